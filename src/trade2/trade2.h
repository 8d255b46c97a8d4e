#pragma once
// src/trade2: the publisher's trade API. Rate limits, requests, the
// reference-data cache and the three trade commands.
//
// The client of the game publisher's trade API: one shared HTTP client, the
// per-address rate limits it keeps to, and the cache of reference data.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/locked.h"
#include "core/result.h"
#include "net/clock.h"
#include "net/http_client.h"

namespace morvi {

struct RateRule {
  std::uint64_t max_hits = 0;
  std::uint64_t window_secs = 0;
  bool operator==(const RateRule&) const = default;
};

struct RateBucket {
  std::vector<RateRule> rules;
  // Send times, oldest first, with the instants reserved by requests that
  // were admitted and wait to go out.
  std::deque<Instant> history;
  std::optional<Instant> blocked_until;
};

using RateLimits = std::map<std::string, RateBucket, std::less<>>;

struct Trade2 {
  std::shared_ptr<net::HttpClient> client;
  Locked<RateLimits> limits;
  // By data path, as JSON text: a fraction of the parsed documents' size,
  // and read again only when a page loads its trade data anew.
  Locked<std::map<std::string, std::string, std::less<>>> cache;
  std::string base;  // no trailing "/"
  Clock* clock = &real_clock();
  // The price window's current item. Its searches and fetches carry the
  // check of the item they are for; once a newer item is current they give
  // up instead of waiting for, or taking, a slot of the limits.
  Locked<std::optional<std::uint64_t>> current_check;
};

// "search", "fetch" and "data" with the limits the API publishes.
RateLimits initial_rate_limits();

// The program's client: the configured API base, 15 s per request.
Result<std::unique_ptr<Trade2>> make_trade2();
Result<std::unique_ptr<Trade2>> make_trade2(std::string base, Clock& clock,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(15));

// True when the request is no longer wanted (its item was retired).
using GivenUp = std::function<bool()>;

// Reserves the request's send instant in the bucket, waits for it, sends,
// learns the limits from the answer and reads it as JSON. Errors:
// "rate_limited:<s>", "network:<text>", "bad_response:<text>",
// "http_<status>:<message>", and "retired" when `given_up` says so before
// the request went out (its reserved instant is freed).
Result<OrderedJson> trade_request(Trade2& trade, std::string_view bucket, const net::HttpRequest& request,
                                  const GivenUp& given_up = {});

// Makes `check` the price window's current item: requests tagged with any
// other check give up.
void trade_retire(Trade2& trade, std::uint64_t check);
// The give-up test of a request tagged with `check` (none: never).
GivenUp retired_unless_current(Trade2& trade, std::optional<std::uint64_t> check);

// How long a request of the bucket must wait now (pruning old history),
// counting only the requests of the history at or before `last_counted`.
std::chrono::nanoseconds admission_wait(RateBucket& bucket, Instant now, Instant last_counted = Instant::max());

// Takes the bucket's rules (x-rate-limit-ip) and its restriction
// (x-rate-limit-ip-state) from an answer's headers.
void learn_limits(RateBucket& bucket, const net::HttpResponse& r, Instant now);

// One "hits:window[:...]" piece of x-rate-limit-ip.
std::optional<RateRule> split_rules(std::string_view piece);
// A header number: an optional "+", then ASCII digits only, fitting 64 bits.
std::optional<std::uint64_t> parse_header_number(std::string_view text);

}  // namespace morvi
