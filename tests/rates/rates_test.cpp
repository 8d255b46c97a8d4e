/*
 * Checks the currency rates from two sides: the request path against a local HTTP server, and the
 * parsing and league choice on JSON built in memory. Each request test puts hourly snapshots into
 * an Exchange, builds a state on a FakeClock and calls currency_rates, then compares the answer
 * and the list of paths the server saw, so that caching shows as a request that was not made. The
 * clock moves only when a test advances it, and every age in these tests is counted from H. The
 * server runs its handler beside the test, so the table of hours is read and written under a
 * mutex.
 */
#include <gtest/gtest.h>

#include <map>

#include "rates/rates.h"
#include "trade2/fake_clock.h"
#include "trade2/mock_server.h"

namespace morvi {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::MockServer;

// Integer division drops the part of the hour already gone: 1,700,000,000 / 3600 is 472,222, and
// times 3600 that is 1,699,999,200. Snapshots are keyed by such whole hours, so a test must add or
// subtract multiples of 3600 to name one.
constexpr std::uint64_t H = 1'700'000'000 / 3600 * 3600;  // the current hour in these tests

// One market as JSON text, with the Divine Orb first in the pair. The rate the tests expect is
// other_volume / divine: volumes of 10 and 4000 stand for a rate of 400.
std::string market(const std::string& league, std::string_view other, double divine, double other_volume) {
  Json m = {{"league", league},
            {"market_pair", {std::string(kDivineOrb), std::string(other)}},
            {"volume_traded", {{std::string(kDivineOrb), divine}, {std::string(other), other_volume}}}};
  return m.dump();
}

// Joins the markets as raw text and does not parse them, so a test can also slip in entries that
// market() could not build.
std::string snapshot(const std::vector<std::string>& markets) {
  std::string s = R"({"next_change_id":1,"markets":[)";
  for (std::size_t i = 0; i < markets.size(); ++i) s += (i ? "," : "") + markets[i];
  return s + "]}";
}

// A well-formed snapshot without markets: it parses, but holds no league to answer from.
const std::string kEmpty = R"({"markets":[]})";

// Snapshots by hour; an hour that is not listed answers 404.
struct Exchange {
  // Guards hours, which the test fills through serve() while the server may be reading it for a
  // request.
  std::mutex m;
  std::map<std::uint64_t, std::pair<int, std::string>> hours;
  // Declared after the mutex and the map because its handler uses both: members are destroyed in
  // reverse order, so the server goes first.
  MockServer server{[this](const test::SeenRequest& req, httplib::Response& res) {
    std::lock_guard l(m);
    // The hour is whatever follows the last slash of the request path. std::stoull throws if no
    // digits stand there, so a path must end in its hour.
    auto hour = std::stoull(req.target.substr(req.target.rfind('/') + 1));
    auto it = hours.find(hour);
    if (it == hours.end()) {
      res.status = 404;
      return;
    }
    res.status = it->second.first;
    res.set_content(it->second.second, "application/json");
  }};
  // Replaces the answer for an hour that is already listed, which lets a test change what the next
  // request gets.
  void serve(std::uint64_t hour, std::string body, int status = 200) {
    std::lock_guard l(m);
    hours[hour] = {status, std::move(body)};
  }
  // The requested paths in the order they are listed by the server; the tests compare them with
  // path().
  std::vector<std::string> targets() {
    std::vector<std::string> t;
    for (const auto& s : server.seen()) t.push_back(s.target);
    return t;
  }
  std::string path(std::uint64_t hour) { return "/api/currency-exchange/poe2/" + std::to_string(hour); }
};

std::unique_ptr<RatesState> state_for(Exchange& ex, FakeClock& clock) {
  auto r = make_rates_state(ex.server.base("/api/currency-exchange/poe2"), clock);
  // An ASSERT macro returns without a value and so cannot stand in a function that returns one;
  // hence EXPECT here.
  EXPECT_TRUE(r);
  return std::move(*r);
}

TEST(CurrencyRates, AnswersTheLeagueFromTheLastFullHour) {
  FakeClock clock(H + 100);
  Exchange ex;
  // Expected rates: 4000 / 10 = 400 exalted and 70 / 2 = 35 chaos.
  ex.serve(H - 3600, snapshot({market("Dawn", kExaltedOrb, 10, 4000), market("Dawn", kChaosOrb, 2, 70)}));
  auto rates = state_for(ex, clock);
  auto r = currency_rates(*rates, "Dawn");
  ASSERT_TRUE(r) << r.error();
  // Compared as text, so the order of the fields and the form of the numbers (400.0, not 400) are
  // checked too.
  EXPECT_EQ(r->dump(), R"({"league":"Dawn","hour":)" + std::to_string(H - 3600) + R"(,"exalted":400.0,"chaos":35.0})");
  EXPECT_EQ(ex.targets(), std::vector<std::string>{ex.path(H - 3600)});

  // The previous hour's snapshot is served however long it has been kept.
  clock.advance(3400s);
  // The clock now stands at H + 3500, still inside the same hour, so H - 3600 is still the last
  // full hour and the count stays at one request.
  ASSERT_TRUE(currency_rates(*rates, "Dawn"));
  EXPECT_EQ(ex.server.count(), 1u);
}

TEST(CurrencyRates, AnOlderSnapshotIsRefreshedAfterNineteenMinutes) {
  FakeClock clock(H + 100);
  Exchange ex;
  // The last full hour answers but has no markets, which makes the lookup go one hour further
  // back.
  ex.serve(H - 3600, kEmpty);
  ex.serve(H - 7200, snapshot({market("Dawn", kExaltedOrb, 10, 1000)}));
  auto rates = state_for(ex, clock);
  auto r = currency_rates(*rates, "Dawn");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["hour"], H - 7200);
  EXPECT_EQ(ex.targets(), (std::vector<std::string>{ex.path(H - 3600), ex.path(H - 7200)}));

  // 1139 s after the first fetch, one second short of the limit at which an older snapshot is
  // asked for again.
  clock.advance(1139s);
  ASSERT_TRUE(currency_rates(*rates, "Dawn"));
  EXPECT_EQ(ex.server.count(), 2u) << "1139 s old: still served";

  // Still nothing newer: the older snapshot is kept, the hour before it is
  // not asked again, and the next 1140 s need no request.
  clock.advance(1s);
  r = currency_rates(*rates, "Dawn");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["exalted"], 100.0);
  // Two requests from the first call and one from this refresh; asking for H - 7200 again would
  // make it four.
  EXPECT_EQ(ex.targets().size(), 3u);
  EXPECT_EQ(ex.targets().back(), ex.path(H - 3600));
  // 1100 s after the last refresh, so the age is counted from that refresh and not from the first
  // fetch.
  clock.advance(1100s);
  ASSERT_TRUE(currency_rates(*rates, "Dawn"));
  EXPECT_EQ(ex.server.count(), 3u);

  // Once the newer hour has data it replaces the old snapshot.
  ex.serve(H - 3600, snapshot({market("Dawn", kExaltedOrb, 10, 2000)}));
  // 1100 s + 40 s = 1140 s since the last refresh, so the newer hour is asked again and now gives
  // 2000 / 10 = 200.
  clock.advance(40s);
  r = currency_rates(*rates, "Dawn");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["hour"], H - 3600);
  EXPECT_EQ((*r)["exalted"], 200.0);
}

TEST(CurrencyRates, NoUsableSnapshotInEitherHourIsNull) {
  FakeClock clock(H + 5);
  Exchange ex;
  ex.serve(H - 3600, kEmpty);
  // Valid JSON whose markets field is no array: it counts as a snapshot without usable markets,
  // not as an error.
  ex.serve(H - 7200, R"({"markets":"none"})");
  auto rates = state_for(ex, clock);
  auto r = currency_rates(*rates, "Dawn");
  ASSERT_TRUE(r);
  // Having no data is a successful answer of null, which a caller must tell apart from a failed
  // request.
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(ex.server.count(), 2u);
}

TEST(CurrencyRates, FailuresAreReportedAndLeaveTheCacheAsItWas) {
  FakeClock clock(H + 5);
  Exchange ex;
  auto rates = state_for(ex, clock);
  // 404 for the last hour: the hour before is not tried.
  EXPECT_EQ(currency_rates(*rates, "Dawn").error(), "http_404");
  EXPECT_EQ(ex.server.count(), 1u);

  // Status 200 with a body that is not JSON: the failure comes from parsing, not from the status.
  ex.serve(H - 3600, "<html>", 200);
  auto bad = currency_rates(*rates, "Dawn");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("bad_response:")) << bad.error();
  // Nested a million deep: refused before it is read, and the process stays.
  ex.serve(H - 3600, std::string(1000000, '[') + std::string(1000000, ']'), 200);
  EXPECT_EQ(currency_rates(*rates, "Dawn").error(), "bad_response:nested deeper than 128 levels");

  // A stale cache is not served when its refresh fails, and is tried again.
  ex.serve(H - 3600, snapshot({market("Dawn", kExaltedOrb, 1, 300)}));
  ASSERT_TRUE(currency_rates(*rates, "Dawn"));
  // The clock goes to H + 7205, so the last full hour is now H + 3600 and the snapshot kept from H
  // - 3600 is too old to answer.
  clock.advance(7200s);
  ex.serve(H + 3600, "", 503);
  EXPECT_EQ(currency_rates(*rates, "Dawn").error(), "http_503");
  EXPECT_EQ(currency_rates(*rates, "Dawn").error(), "http_503");

  std::string closed;
  {
    // The server lives just long enough to give its address; after this block nothing listens
    // there, so the request fails before any HTTP status exists.
    Exchange gone;
    closed = gone.server.base("/api/currency-exchange/poe2");
  }
  auto unreachable = make_rates_state(closed, clock);
  ASSERT_TRUE(unreachable);
  auto net = currency_rates(**unreachable, "Dawn");
  ASSERT_FALSE(net);
  EXPECT_TRUE(net.error().starts_with("network:")) << net.error();
}

// Every entry but the three of league F lacks something a rate needs: a volume above zero, the
// Divine Orb in the pair, a volume for both sides, a pair of two strings, a league name that is
// text, or being an object at all. Each is skipped by itself and does not spoil the rest of the
// snapshot.
TEST(CurrencySnapshot, KeepsOnlyUsableMarkets) {
  Json body = Json::parse(snapshot({
      market("A", kExaltedOrb, 0, 100),  // no divine volume
      market("B", kChaosOrb, 5, 0),      // no chaos volume
      R"({"league":"C","market_pair":["Metadata/Items/Currency/CurrencyAddModToRare","Metadata/Items/Currency/CurrencyRerollRare"],"volume_traded":{"Metadata/Items/Currency/CurrencyAddModToRare":5,"Metadata/Items/Currency/CurrencyRerollRare":9}})",
      R"({"league":"D","market_pair":["Metadata/Items/Currency/CurrencyModValues","Metadata/Items/Currency/CurrencyAddModToRare"],"volume_traded":{"Metadata/Items/Currency/CurrencyAddModToRare":5}})",
      R"({"league":"E","market_pair":["Metadata/Items/Currency/CurrencyModValues",7,"Metadata/Items/Currency/CurrencyAddModToRare"],"volume_traded":{"Metadata/Items/Currency/CurrencyModValues":"2","Metadata/Items/Currency/CurrencyAddModToRare":5}})",
      R"({"league":7,"market_pair":[]})",
      R"("not a market")",
      market("F", kExaltedOrb, 4, 100),
      market("F", kExaltedOrb, 5, 200),  // a later market of the same kind wins
      market("F", kChaosOrb, 2, 50),
  }));
  auto leagues = parse_snapshot(body, H);
  ASSERT_EQ(leagues.size(), 1u);
  const auto& f = leagues.at("F");
  // 200 / 5 from the second exalted market; the first would have given 100 / 4 = 25.
  EXPECT_EQ(f.exalted, 40.0);
  EXPECT_EQ(f.chaos, 25.0);
  // The divine volume of the winning exalted market, neither the 2 of the chaos market that comes
  // after it nor a sum.
  EXPECT_EQ(f.divine_volume, 5.0);
  EXPECT_EQ(f.hour, H);
  // A body that is not an object gives no leagues instead of failing.
  EXPECT_TRUE(parse_snapshot(Json::array(), H).empty());
}

TEST(CurrencySnapshot, PicksTheLeagueOrTheBusiestPublicOne) {
  Json body = Json::parse(snapshot({
      market("Dawn", kExaltedOrb, 50, 5000),
      market("Standard", kExaltedOrb, 20, 3000),
      market("Rich (PL123)", kExaltedOrb, 900, 9000),
      market("ChaosOnly", kChaosOrb, 999, 999),
  }));
  auto leagues = parse_snapshot(body, H);
  // The league with the largest divine volume is the fallback, but private leagues and those
  // without an exalted rate do not compete for it. So Dawn with 50 wins over Standard with 20,
  // although Rich has 900 and ChaosOnly 999. A private league is still answered when asked for by
  // its exact name.
  struct Case {
    const char* asked;
    const char* answered;
  } cases[] = {
      {"Standard", "Standard"},
      {"", "Dawn"},
      {"dawn", "Dawn"},       // exact, case-sensitive match only
      {"ChaosOnly", "Dawn"},  // no exalted rate: passed over
      {"Rich (PL123)", "Rich (PL123)"},
      {"Unknown", "Dawn"},
  };
  for (const auto& c : cases) {
    auto r = rates_from_cache(leagues, c.asked);
    ASSERT_TRUE(r) << c.asked;
    EXPECT_EQ(r->league, c.answered) << c.asked;
  }

  auto private_only = parse_snapshot(Json::parse(snapshot({market("Mine (PL1)", kExaltedOrb, 1, 1)})), H);
  // With just a private league in the cache there is nothing to fall back on, so the result is
  // empty.
  EXPECT_FALSE(rates_from_cache(private_only, "Elsewhere"));
}

}  // namespace
}  // namespace morvi
