#pragma once

namespace morvi {

class Router;

// set_price_visible.
void register_evaluate_commands(Router& router);

}  // namespace morvi
