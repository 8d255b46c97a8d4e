#pragma once
// The three trade commands' work: reference data (kept for the life of the
// process), searches and listing fetches.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "trade2/trade2.h"

namespace morvi {

// kind: "leagues", "static", "stats" or "items"; else "bad_kind".
Result<OrderedJson> trade_data(Trade2& trade, std::string_view kind);
// `check`: the price window's item the request is for; it gives up
// ("retired") once another item is current (see trade_retire).
Result<OrderedJson> trade_search(Trade2& trade, std::string_view league, const Json& query,
                                 std::optional<std::uint64_t> check = {});
// 1 to 10 ids of [A-Za-z0-9_-]; else "bad_ids" before anything is sent.
Result<OrderedJson> trade_fetch(Trade2& trade, const std::vector<std::string>& ids, std::string_view query_id,
                                std::optional<std::uint64_t> check = {});

// RFC 3986 percent-encoding of every byte but the unreserved characters.
std::string percent_encode(std::string_view text);

}  // namespace morvi
