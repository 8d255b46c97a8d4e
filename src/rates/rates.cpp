/*
 * Works out how many exalted and chaos orbs trade for one divine orb in a league, from hourly
 * market snapshots fetched over HTTP. currency_rates looks in the cache of RatesState first; when
 * that is too old it requests up to two past hours, parse_snapshot turns the JSON into rates per
 * league, and the result replaces the cached one. rates_from_cache then picks the league to answer
 * with. The requests run between two separate visits to the cache, not inside either.
 */
#include "rates/rates.h"

#include "core/errors.h"
#include "core/json_text.h"

#include <cmath>

#include "build_settings.h"

namespace morvi {

namespace {

constexpr std::uint64_t kHour = 3600;
constexpr auto kRefreshAfter = std::chrono::seconds(1140);

// JSON has no infinity or NaN, so a quotient that overflowed goes out as null, like a missing
// rate.
OrderedJson rate_json(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

OrderedJson answer(const std::optional<LeagueRates>& r) {
  if (!r) return nullptr;
  OrderedJson out = OrderedJson::object();
  out["league"] = r->league;
  out["hour"] = r->hour;
  out["exalted"] = rate_json(r->exalted);
  out["chaos"] = rate_json(r->chaos);
  return out;
}

// `hour` is the start of the current hour. The hour before it is the newest currency_rates would
// request, so a snapshot of that hour stays fresh until the clock reaches the next one; an older
// snapshot is kept for 1140 seconds after fetched_at. Below kHour the subtraction would wrap
// around.
bool fresh(const RatesCache& cache, std::uint64_t hour, Instant now) {
  if (hour < kHour || cache.hour >= hour - kHour) return true;
  // A fetch time after now cannot be aged: treat it as fresh.
  if (cache.fetched_at > now) return true;
  return std::chrono::duration_cast<std::chrono::seconds>(now - cache.fetched_at) < kRefreshAfter;
}

}  // namespace

// The state keeps a pointer to `clock`, which must outlive it.
Result<std::unique_ptr<RatesState>> make_rates_state(std::string base, Clock& clock,
                                                     std::chrono::milliseconds timeout) {
  auto client =
      net::HttpClient::make({.user_agent = net::user_agent(), .timeout = timeout, .max_body = kMaxJsonTextBytes});
  if (!client) return fail(client.error());
  auto state = std::make_unique<RatesState>();
  state->client = std::move(*client);
  while (base.ends_with('/')) base.pop_back();
  // Stored without trailing slashes because currency_rates puts its own before the hour.
  state->base = std::move(base);
  state->clock = &clock;
  return state;
}

Result<std::unique_ptr<RatesState>> make_rates_state() {
  return make_rates_state(build::exchange_api_base, real_clock());
}

double currency_pair_volume(const Json& market, std::string_view currency) {
  if (!market.is_object()) return 0;
  auto volumes = market.find("volume_traded");
  if (volumes == market.end() || !volumes->is_object()) return 0;
  auto v = volumes->find(std::string(currency));
  if (v == volumes->end() || !v->is_number()) return 0;
  return v->get<double>();
}

LeagueMap parse_snapshot(const Json& body, std::uint64_t hour) {
  LeagueMap leagues;
  if (!body.is_object()) return leagues;
  auto markets = body.find("markets");
  if (markets == body.end() || !markets->is_array()) return leagues;
  for (const auto& market : *markets) {
    if (!market.is_object()) continue;
    auto league = market.find("league");
    auto pair = market.find("market_pair");
    if (league == market.end() || !league->is_string() || pair == market.end() || !pair->is_array()) continue;
    bool divine = false, exalted = false, chaos = false;
    for (const auto& c : *pair) {
      if (!c.is_string()) continue;
      const auto& id = c.get_ref<const std::string&>();
      divine |= id == kDivineOrb;
      exalted |= id == kExaltedOrb;
      chaos |= id == kChaosOrb;
    }
    if (!divine || (!exalted && !chaos)) continue;
    // With all three orbs in one market, exalted wins and chaos is ignored.
    const std::string_view other = exalted ? kExaltedOrb : kChaosOrb;
    double d = currency_pair_volume(market, kDivineOrb);
    double v = currency_pair_volume(market, other);
    if (!(d > 0) || !(v > 0)) continue;
    const auto& name = league->get_ref<const std::string&>();
    auto it = leagues.find(name);
    if (it == leagues.end()) {
      LeagueRates fresh_league;
      fresh_league.league = name;
      fresh_league.hour = hour;
      it = leagues.emplace(name, std::move(fresh_league)).first;
    }
    if (exalted) {
      // Units per divine: 300 exalted traded against 2 divine gives 150. Only this branch sets
      // divine_volume, by which rates_from_cache ranks leagues.
      it->second.exalted = v / d;
      it->second.divine_volume = d;
    } else {
      it->second.chaos = v / d;
    }
  }
  return leagues;
}

// A league known only by its chaos rate does not count as found. The fallback is the league with
// the largest divine volume, so the league named in the answer can differ from the one asked for.
std::optional<LeagueRates> rates_from_cache(const LeagueMap& snapshot, std::string_view league) {
  if (auto it = snapshot.find(league); it != snapshot.end() && it->second.exalted) return it->second;
  const LeagueRates* best = nullptr;
  for (const auto& [name, r] : snapshot) {
    if (!r.exalted || name.find("(PL") != std::string::npos) continue;
    // Volumes are above zero (never NaN); later entries win ties.
    if (!best || r.divine_volume >= best->divine_volume) best = &r;
  }
  if (!best) return std::nullopt;
  return *best;
}

Result<OrderedJson> currency_rates(RatesState& rates, std::string_view league) {
  Clock& clock = *rates.clock;
  const std::uint64_t hour = clock.unix_seconds() / kHour * kHour;

  std::optional<std::uint64_t> stale_hour;
  std::optional<OrderedJson> cached =
      rates.cache.with([&](std::optional<RatesCache>& cache) -> std::optional<OrderedJson> {
        if (!cache) return std::nullopt;
        if (fresh(*cache, hour, clock.now())) return answer(rates_from_cache(cache->snapshot, league));
        stale_hour = cache->hour;
        return std::nullopt;
      });
  if (cached) return std::move(*cached);

  std::optional<std::pair<LeagueMap, std::uint64_t>> fetched;
  // At 14500 `hour` is 14400, so 10800 is tried, then 7200 if that held no usable market. With
  // 7200 already cached the second request is skipped. A failure returns before the cache is
  // changed, so the next call tries again.
  for (std::uint64_t back : {kHour, 2 * kHour}) {
    if (hour < back) break;
    const std::uint64_t candidate = hour - back;
    if (stale_hour && *stale_hour >= candidate) break;
    auto sent = rates.client->send(net::http_get(rates.base + "/" + std::to_string(candidate)));
    if (!sent) return fail(std::string(errors::network) + ":" + sent.error());
    if (sent->status < 200 || sent->status > 299) return fail(std::string(errors::http) + std::to_string(sent->status));
    if (sent->body_error) return fail(std::string(errors::network) + ":" + *sent->body_error);
    auto parsed = parse_outside_json(sent->body);
    if (!parsed) return fail(std::string(errors::bad_response) + ":" + parsed.error());
    const Json body = std::move(*parsed);
    auto leagues = parse_snapshot(body, candidate);
    if (!leagues.empty()) {
      fetched.emplace(std::move(leagues), candidate);
      break;
    }
  }

  return rates.cache.with([&](std::optional<RatesCache>& cache) -> OrderedJson {
    if (fetched) {
      cache = RatesCache{.snapshot = std::move(fetched->first), .hour = fetched->second, .fetched_at = clock.now()};
    } else if (cache) {
      // Nothing newer was found: the old snapshot stays, and renewing its time holds off further
      // requests for 1140 seconds.
      cache->fetched_at = clock.now();
    } else {
      return nullptr;
    }
    return answer(rates_from_cache(cache->snapshot, league));
  });
}

}  // namespace morvi
