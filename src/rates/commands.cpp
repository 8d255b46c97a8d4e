/*
 * Binds the currency_rates command to the rates code, passing it the app's RatesState and the
 * requested league.
 */
#include "rates/commands.h"

#include "core/app.h"
#include "core/router.h"
#include "rates/rates.h"

namespace morvi {

void register_rates_commands(Router& router) {
  router.set_handler("currency_rates", [](App& app, const Json& args) -> CommandResult {
    return currency_rates(app.feature_state<RatesState>(), args.at("league").get<std::string>());
  });
}

}  // namespace morvi
