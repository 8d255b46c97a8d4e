#pragma once

namespace morvi {

class Router;

// send_chat, set_trade_visible, set_guide_off.
void register_trade_commands(Router& router);

}  // namespace morvi
