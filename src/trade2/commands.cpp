#include "trade2/commands.h"

#include "core/app.h"
#include "core/router.h"
#include "trade2/api.h"

namespace morvi {

void register_trade2_commands(Router& router) {
  router.set_handler("trade_data", [](App& app, const Json& args) -> CommandResult {
    return trade_data(app.feature_state<Trade2>(), args.at("kind").get<std::string>());
  });
  router.set_handler("trade_search", [](App& app, const Json& args) -> CommandResult {
    return trade_search(app.feature_state<Trade2>(), args.at("league").get<std::string>(), args.at("query"));
  });
  router.set_handler("trade_fetch", [](App& app, const Json& args) -> CommandResult {
    return trade_fetch(app.feature_state<Trade2>(), args.at("ids").get<std::vector<std::string>>(), args.at("queryId").get<std::string>());
  });
}

}  // namespace morvi
