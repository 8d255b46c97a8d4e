#pragma once
// src/trade2: the publisher's trade API. Rate limits, requests, the
// reference-data cache and the three trade commands.
//
// The client of the game publisher's trade API: one shared HTTP client, the
// per-address rate limits it keeps to, and the cache of reference data.
#include <cstdint>
#include <deque>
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
  std::deque<Instant> history;  // send times, oldest first
  std::optional<Instant> blocked_until;
};

using RateLimits = std::map<std::string, RateBucket, std::less<>>;

struct Trade2 {
  std::shared_ptr<net::HttpClient> client;
  Locked<RateLimits> limits;
  Locked<std::map<std::string, OrderedJson, std::less<>>> cache;  // by data path
  std::string base;                                              // no trailing "/"
  Clock* clock = &real_clock();
};

// "search", "fetch" and "data" with the limits the API publishes.
RateLimits initial_rate_limits();

// The program's client: the configured API base, 15 s per request.
Result<std::unique_ptr<Trade2>> make_trade2();
Result<std::unique_ptr<Trade2>> make_trade2(std::string base, Clock& clock,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Waits for the bucket, sends, learns the limits from the answer and reads
// it as JSON. Errors: "rate_limited:<s>", "network:<text>",
// "bad_response:<text>", "http_<status>:<message>".
Result<OrderedJson> trade_request(Trade2& trade, std::string_view bucket, const net::HttpRequest& request);

// How long a request of the bucket must wait now (pruning old history).
std::chrono::nanoseconds admission_wait(RateBucket& bucket, Instant now);

// One "hits:window[:...]" piece of x-rate-limit-ip.
std::optional<RateRule> split_rules(std::string_view piece);
// A header number: an optional "+", then ASCII digits only, fitting 64 bits.
std::optional<std::uint64_t> parse_header_number(std::string_view text);

}  // namespace morvi
