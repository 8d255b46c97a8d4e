#include "evaluate/commands.h"

#include "evaluate/evaluate.h"
#include "core/app.h"
#include "core/app_state.h"
#include "core/router.h"

namespace morvi {

void register_evaluate_commands(Router& router) {
  router.set_handler("set_price_visible", [](App& app, const Json& args) -> CommandResult {
    if (args.at("visible").get<bool>()) {
      app.state().price_visible.set(true);
      app.state().focus_inputs.poke();
    } else {
      hide_price_window(app);
    }
    return OrderedJson(nullptr);
  });
}

}  // namespace morvi
