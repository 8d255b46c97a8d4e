/*
 * Passes one router through the registration function of each feature in turn; a name that the
 * router's command table does not hold makes set_handler throw, which ends the registration there.
 */
#include "lib/register_commands.h"

#include "lib/app_commands.h"
#include "lib/router.h"
#include "lib/start_watch.h"
#include "evaluate/commands.h"
#include "rates/commands.h"
#include "trade2/commands.h"
#include "hotkeys/commands.h"
#include "trade/commands.h"

namespace morvi {

void register_all_commands(Router& router) {
  register_trade2_commands(router);
  register_rates_commands(router);
  register_evaluate_commands(router);
  register_app_commands(router);
  register_log_commands(router);
  register_hotkeys_commands(router);
  register_trade_commands(router);
}

}  // namespace morvi
