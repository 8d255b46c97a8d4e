#pragma once
// src/app: the top of the program. Start-up, the run loop, creating the
// windows, and the one table of commands with the feature that answers each.
// Nothing below includes this folder.
#include <string_view>
#include <vector>

#include "core/router.h"

namespace morvi {

// Every command in its table order.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// Attaches every feature's command handlers to the router.
void register_all_commands(Router& router);

}  // namespace morvi
