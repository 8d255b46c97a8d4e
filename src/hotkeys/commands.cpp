#include "hotkeys/commands.h"

#include "hotkeys/bindings.h"
#include "core/router.h"

namespace morvi {

void register_hotkeys_commands(Router& router) {
  router.handle("get_hotkeys", [](App& app) { return get_hotkeys(app); });
  router.handle("set_hotkey", [](App& app, const std::string& action, const std::string& keys) {
    // The router has already refused a name that is no action.
    return set_hotkey(app, *parse_action(action), keys);
  });
  router.handle("reset_hotkeys", [](App& app) { return reset_hotkeys(app); });
}

}  // namespace morvi
