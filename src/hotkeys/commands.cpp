#include "hotkeys/commands.h"

#include "hotkeys/bindings.h"
#include "core/router.h"

namespace morvi {

void register_hotkeys_commands(Router& router) {
  router.set_handler("get_hotkeys", [](App& app, const Json&) { return get_hotkeys(app); });
  router.set_handler("set_hotkey", [](App& app, const Json& args) {
    // The router has already refused a name that is no action.
    const auto action = parse_action(args.at("action").get<std::string>());
    return set_hotkey(app, *action, args.at("keys").get<std::string>());
  });
  router.set_handler("reset_hotkeys", [](App& app, const Json&) { return reset_hotkeys(app); });
}

}  // namespace morvi
