/*
 * Binds four command names to the trade functions, which share the Trade2 kept as the app's
 * feature state. trade_retire sets the value that the optional `check` of searches and fetches is
 * compared with, so calling it with a new check makes waiting requests of another check give up.
 */
#include "trade2/commands.h"

#include "core/app.h"
#include "core/router.h"
#include "trade2/api.h"

namespace morvi {

namespace {

// contains() comes first because operator[] on a const object requires the key to exist. A null
// `check` is not taken as absent: get() throws on it.
std::optional<std::uint64_t> check_of(const Json& args) {
  if (!args.contains("check")) return std::nullopt;
  return args["check"].get<std::uint64_t>();
}

}  // namespace

void register_trade2_commands(Router& router) {
  router.set_handler("trade_data", [](App& app, const Json& args) -> CommandResult {
    return trade_data(app.feature_state<Trade2>(), args.at("kind").get<std::string>());
  });
  router.set_handler("trade_search", [](App& app, const Json& args) -> CommandResult {
    return trade_search(app.feature_state<Trade2>(), args.at("league").get<std::string>(), args.at("query"), check_of(args));
  });
  router.set_handler("trade_fetch", [](App& app, const Json& args) -> CommandResult {
    return trade_fetch(app.feature_state<Trade2>(), args.at("ids").get<std::vector<std::string>>(), args.at("queryId").get<std::string>(),
                       check_of(args));
  });
  router.set_handler("trade_retire", [](App& app, const Json& args) -> CommandResult {
    trade_retire(app.feature_state<Trade2>(), args.at("check").get<std::uint64_t>());
    return nullptr;
  });
}

}  // namespace morvi
