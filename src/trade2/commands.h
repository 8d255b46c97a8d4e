#pragma once

namespace morvi {

class Router;

// trade_data, trade_search and trade_fetch.
void register_trade2_commands(Router& router);

}  // namespace morvi
