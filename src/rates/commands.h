#pragma once

namespace morvi {

class Router;

// currency_rates.
void register_rates_commands(Router& router);

}  // namespace morvi
