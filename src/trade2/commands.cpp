/*
 * Exposes the trade functions as router commands that work on the application's shared Trade2, so
 * cached data and rate limits carry over between calls. trade_retire sets the current check, after
 * which searches and fetches still waiting with a different one give up; those sent without a
 * check are unaffected.
 */
#include "trade2/commands.h"

#include "core/app.h"
#include "core/router.h"
#include "trade2/api.h"

namespace morvi {

void register_trade2_commands(Router& router) {
  router.handle("trade_data", [](App& app, const std::string& kind) -> CommandResult {
    return trade_data(app.feature_state<Trade2>(), kind);
  });
  router.handle(
      "trade_search",
      [](App& app, const std::string& league, const Json& query, std::optional<std::uint64_t> check) -> CommandResult {
        return trade_search(app.feature_state<Trade2>(), league, query, check);
      });
  router.handle("trade_fetch",
                [](App& app, std::vector<std::string> ids, const std::string& query_id,
                   std::optional<std::uint64_t> check) -> CommandResult {
                  return trade_fetch(app.feature_state<Trade2>(), std::move(ids), query_id, check);
                });
  router.handle("trade_retire",
                [](App& app, std::uint64_t check) { trade_retire(app.feature_state<Trade2>(), check); });
}

}  // namespace morvi
