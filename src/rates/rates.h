#pragma once
// src/rates: currency rates from the publisher's exchange snapshots.
//
// How many Exalted and Chaos Orbs one Divine Orb buys, from the publisher's
// hourly currency-exchange snapshots.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/locked.h"
#include "core/result.h"
#include "net/clock.h"
#include "net/http_client.h"

namespace morvi {

inline constexpr std::string_view kDivineOrb = "Metadata/Items/Currency/CurrencyModValues";
inline constexpr std::string_view kExaltedOrb = "Metadata/Items/Currency/CurrencyAddModToRare";
inline constexpr std::string_view kChaosOrb = "Metadata/Items/Currency/CurrencyRerollRare";

struct LeagueRates {
  std::string league;
  std::uint64_t hour = 0;
  std::optional<double> exalted;  // per Divine Orb
  std::optional<double> chaos;    // per Divine Orb
  double divine_volume = 0;       // of the exalted market; picks the fallback league
};

using LeagueMap = std::map<std::string, LeagueRates, std::less<>>;

struct RatesCache {
  LeagueMap snapshot;
  std::uint64_t hour = 0;  // Unix seconds, a multiple of 3600
  Instant fetched_at;
};

struct RatesState {
  std::shared_ptr<net::HttpClient> client;
  Locked<std::optional<RatesCache>> cache;
  std::string base;  // ends in /api/currency-exchange/poe2, no trailing "/"
  Clock* clock = &real_clock();
};

// The program's state: the configured exchange base, 30 s per request.
Result<std::unique_ptr<RatesState>> make_rates_state();
Result<std::unique_ptr<RatesState>> make_rates_state(std::string base, Clock& clock,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The answer of currency_rates: null, or {league, hour, exalted, chaos}.
Result<OrderedJson> currency_rates(RatesState& rates, std::string_view league);

double currency_pair_volume(const Json& market, std::string_view currency);
// The usable leagues of a snapshot body, stamped with its hour.
LeagueMap parse_snapshot(const Json& body, std::uint64_t hour);
// The league asked for when it has an exalted rate, else the busiest public one.
std::optional<LeagueRates> rates_from_cache(const LeagueMap& snapshot, std::string_view league);

}  // namespace morvi
