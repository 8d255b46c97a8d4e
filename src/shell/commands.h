#pragma once
// What pages may ask of the shell through the command table: their own
// window's operations and questions, the program's name, version and hosts,
// the web-service token, updates, the restart after one and the end of a
// quit. Which window may call which is the table's.
namespace morvi {
class Router;
}

namespace morvi::shell {

class Shell;

void register_shell_commands(Router& router, Shell& shell);

}  // namespace morvi::shell
