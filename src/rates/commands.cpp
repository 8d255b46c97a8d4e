/*
 * Connects the "currency_rates" command to the rates code, passing the league name and the app's
 * shared RatesState.
 */
#include "rates/commands.h"

#include "core/app.h"
#include "core/router.h"
#include "rates/rates.h"

namespace morvi {

void register_rates_commands(Router& router) {
  router.handle("currency_rates", [](App& app, const std::string& league) -> CommandResult {
    return currency_rates(app.feature_state<RatesState>(), league);
  });
}

}  // namespace morvi
