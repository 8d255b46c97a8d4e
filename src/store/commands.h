#pragma once

namespace morvi {

class Router;

// store_read and store_write.
void register_store_commands(Router& router);

}  // namespace morvi
