#include "evaluate/commands.h"

#include "evaluate/evaluate.h"
#include "core/app.h"
#include "core/app_state.h"
#include "core/router.h"

namespace morvi {

void register_evaluate_commands(Router& router) {
  router.handle("set_price_visible", [](App& app, bool visible) {
    if (visible) {
      app.state().price_visible.set(true);
      app.state().focus_inputs.poke();
    } else {
      hide_price_window(app);
    }
  });
}

}  // namespace morvi
