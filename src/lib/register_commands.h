#pragma once

namespace morvi {

class Router;

// Attaches every feature's command handlers to the router.
void register_all_commands(Router& router);

}  // namespace morvi
