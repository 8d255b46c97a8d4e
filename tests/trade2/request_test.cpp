#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <deque>
#include <future>
#include <thread>
#include <numeric>

#include "trade2/api.h"
#include "trade2/fake_clock.h"
#include "trade2/mock_server.h"
#include "trade2/trade2.h"

namespace morvi {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::MockServer;

std::unique_ptr<Trade2> client_for(MockServer& server, FakeClock& clock, std::chrono::milliseconds timeout = 15s) {
  auto t = make_trade2(server.base("/api/trade2"), clock, timeout);
  EXPECT_TRUE(t.has_value());
  return std::move(*t);
}

RateBucket bucket_of(Trade2& t, const std::string& name) {
  return t.limits.with([&](RateLimits& l) { return l.at(name); });
}

Result<OrderedJson> send(Trade2& t, const std::string& bucket = "search") {
  return trade_request(t, bucket, net::http_get(t.base + "/data/leagues"));
}

bool wait_until(const std::function<bool()>& ok) {
  for (int i = 0; i < 500 && !ok(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return ok();
}

void ok_json(httplib::Response& res, const std::string& body = R"({"result":[]})") {
  res.status = 200;
  res.set_content(body, "application/json");
}

TEST(TradeState, StartsWithThePublishedBucketsEmptyAndUnblocked) {
  auto limits = initial_rate_limits();
  ASSERT_EQ(limits.size(), 3u);
  EXPECT_EQ(limits.at("search").rules, (std::vector<RateRule>{{5, 10}, {15, 60}, {30, 300}}));
  EXPECT_EQ(limits.at("fetch").rules, (std::vector<RateRule>{{12, 4}, {16, 12}, {50, 300}}));
  EXPECT_EQ(limits.at("data").rules, (std::vector<RateRule>{{5, 10}}));
  for (const auto& [name, b] : limits) {
    EXPECT_TRUE(b.history.empty()) << name;
    EXPECT_FALSE(b.blocked_until) << name;
  }
}

TEST(HeaderNumbers, FollowTheStrictNumberRule) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"12", 12},
      {"+12", 12},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"++1", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_header_number(c.text), c.value) << '"' << c.text << '"';

  EXPECT_EQ(split_rules("5:10:60"), (RateRule{5, 10}));
  EXPECT_EQ(split_rules("+5:10:anything:else"), (RateRule{5, 10}));
  EXPECT_EQ(split_rules("5"), std::nullopt);
  EXPECT_EQ(split_rules("5:x"), std::nullopt);
  EXPECT_EQ(split_rules(""), std::nullopt);
}

// The earliest instant at or after `ask` at which every rule's window
// holds fewer than max_hits - 1 earlier sends: the schedule the limiter
// must keep, found by counting rather than by the limiter's own indexing.
Instant earliest_admissible(const std::vector<RateRule>& rules, const std::vector<Instant>& sends, Instant ask) {
  auto admissible = [&](Instant t) {
    for (const auto& r : rules) {
      std::size_t in_window = 0;
      for (Instant s : sends)
        if (t - s < std::chrono::seconds(r.window_secs)) ++in_window;
      if (in_window >= r.max_hits - 1) return false;
    }
    return true;
  };
  std::vector<Instant> candidates{ask};
  for (Instant s : sends)
    for (const auto& r : rules) candidates.push_back(s + std::chrono::seconds(r.window_secs));
  std::sort(candidates.begin(), candidates.end());
  for (Instant c : candidates)
    if (c >= ask && admissible(c)) return c;
  ADD_FAILURE() << "no admissible instant";
  return ask;
}

TEST(TradeRequest, BurstOfSearchesKeepsUnderTheServersLimitsAndWaitsNoLongerThanNeeded) {
  FakeClock clock;
  const std::vector<RateRule> published{{5, 10}, {15, 60}, {30, 300}};
  std::mutex m;
  std::vector<Instant> hits;  // as the server saw them
  int refusals_by_server = 0;
  MockServer server([&](const test::SeenRequest&, httplib::Response& res) {
    std::lock_guard l(m);
    Instant now = clock.now();
    std::string state;
    bool over = false;
    for (const auto& r : published) {
      std::size_t n = 1;
      for (Instant h : hits)
        if (now - h < std::chrono::seconds(r.window_secs)) ++n;
      over |= n > r.max_hits;
      if (!state.empty()) state += ",";
      state += std::to_string(n) + ":" + std::to_string(r.window_secs) + ":" + (n > r.max_hits ? "60" : "0");
    }
    res.set_header("X-Rate-Limit-Ip", "5:10:60,15:60:120,30:300:1800");
    res.set_header("X-Rate-Limit-Ip-State", state);
    if (over) {
      ++refusals_by_server;
      res.status = 429;
      res.set_header("Retry-After", "60");
      return;
    }
    hits.push_back(now);
    ok_json(res, R"({"id":"q","total":0,"result":[]})");
  });
  auto trade = client_for(server, clock);

  // The page asks again as soon as it may (after the seconds it was told).
  std::vector<Instant> sends;
  for (int k = 0; k < 40; ++k) {
    while (true) {
      Instant ask = clock.now();
      Instant due = earliest_admissible(published, sends, ask);
      auto r = trade_search(*trade, "Standard", Json::object());
      if (r) {
        std::lock_guard l(m);
        ASSERT_EQ(hits.back(), due) << "search " << k << " was sent later or earlier than it could be";
        sends.push_back(hits.back());
        break;
      }
      ASSERT_TRUE(r.error().starts_with("rate_limited:")) << r.error();
      auto told = std::stoll(r.error().substr(13));
      auto need = due - ask;
      EXPECT_GT(need, 6s) << "search " << k << " refused though the wait was short";
      EXPECT_EQ(told, std::chrono::duration_cast<std::chrono::seconds>(need).count() + 1);
      clock.advance(std::chrono::seconds(told));
    }
  }
  EXPECT_EQ(refusals_by_server, 0);
  for (auto s : clock.sleeps()) EXPECT_LE(s, 6s);
}

// Many searches at once from several threads, against a stand-in that
// enforces the limit it publishes (11 per second) by the instants it sees
// them: none is refused by the server, and the burst takes no longer than
// the limits need (ten per second, one below the limit, five seconds' worth).
TEST(TradeRequest, ConcurrentBurstNeverTripsTheServersLimitAndTakesTheLeastTime) {
  using Clock = std::chrono::steady_clock;
  std::mutex m;
  std::vector<Clock::time_point> hits;
  int refused_by_server = 0;
  MockServer server([&](const test::SeenRequest&, httplib::Response& res) {
    std::lock_guard l(m);
    const auto now = Clock::now();
    res.set_header("X-Rate-Limit-Ip", "11:1:60");
    std::size_t in_window = 1;
    for (auto h : hits)
      if (now - h < 1s) ++in_window;
    if (in_window > 11) {
      ++refused_by_server;
      res.status = 429;
      res.set_header("Retry-After", "60");
      return;
    }
    hits.push_back(now);
    // The answer names its hit, so the client knows when it was counted.
    ok_json(res, R"({"id":")" + std::to_string(hits.size() - 1) + R"(","total":0,"result":[]})");
  });
  auto made = make_trade2(server.base("/api/trade2"), real_clock());
  ASSERT_TRUE(made);
  Trade2& trade = **made;
  // The first answer teaches the limiter the stand-in's rule.
  ASSERT_TRUE(trade_search(trade, "Standard", Json::object()));
  std::this_thread::sleep_for(1100ms);

  constexpr int kSearches = 50, kThreads = 10;
  std::atomic<int> ok{0}, refused{0};
  std::atomic<Clock::duration::rep> slowest{0};  // the longest time from send to answer
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < kSearches / kThreads; ++k) {
        auto r = trade_search(trade, "Standard", Json::object());
        if (!r) {
          ++refused;
          continue;
        }
        ++ok;
        std::lock_guard l(m);
        const auto answered = (Clock::now() - hits.at(std::stoul((*r)["id"].get<std::string>()))).count();
        if (answered > slowest) slowest = answered;
      }
    });
  for (auto& t : threads) t.join();
  const auto took = Clock::now() - start;

  EXPECT_EQ(refused_by_server, 0);
  EXPECT_EQ(ok.load(), kSearches) << refused.load() << " refused by the limiter";
  // Ten go out at once, then ten each second after the answers of the ten
  // before: the last ten after 4 s and four round trips (on a loaded or
  // instrumented build these take a while; a request's way to the server
  // takes about as long as its answer's way back).
  EXPECT_GE(took, 4s);
  EXPECT_LE(took, 4200ms + 8 * Clock::duration(slowest.load()))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, answers up to "
      << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(slowest.load())).count() << " ms";
}

// A newer item retires the searches and fetches of the older one: a waiting
// request gives up its wait and the slot it had reserved, and one that has
// not started sends nothing.
TEST(TradeRequest, RetiredRequestsGiveUpTheirWaitAndTheirSlot) {
  // Each sleep also takes a little real time, so the test can act while a
  // request waits.
  struct SlowClock : FakeClock {
    void sleep_for(std::chrono::nanoseconds d) override {
      FakeClock::sleep_for(d);
      std::this_thread::sleep_for(1ms);
    }
  } clock;
  MockServer server([](const test::SeenRequest&, httplib::Response& res) { ok_json(res); });
  auto trade = client_for(server, clock);
  trade_retire(*trade, 1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(trade_search(*trade, "L", Json::object(), 1));
  clock.advance(5s);

  // The fifth of item 1 waits five seconds for its slot; item 2 arrives
  // meanwhile.
  auto waiting = std::async(std::launch::async, [&] { return trade_search(*trade, "L", Json::object(), 1); });
  ASSERT_TRUE(wait_until([&] { return !clock.sleeps().empty(); }));
  trade_retire(*trade, 2);
  auto r = waiting.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "retired");
  EXPECT_EQ(server.count(), 4u);
  EXPECT_EQ(bucket_of(*trade, "search").history.size(), 4u) << "its reserved slot is free again";

  // Item 1's fetches that come later go nowhere; item 2's search is sent.
  EXPECT_EQ(trade_fetch(*trade, {"a"}, "q", 1).error(), "retired");
  EXPECT_EQ(trade_search(*trade, "L", Json::object(), 1).error(), "retired");
  EXPECT_EQ(server.count(), 4u);
  EXPECT_TRUE(trade_search(*trade, "L", Json::object(), 2));
  EXPECT_TRUE(trade_search(*trade, "L", Json::object()));  // the market page's, untagged
  EXPECT_EQ(server.count(), 6u);
}

// The player checks a new item every second for 30 s, each with the price
// window's search and two fetches, against a stand-in that enforces the
// published limits of both buckets. The server never refuses a request;
// once an item is retired nothing more of it is sent and its waits end.
TEST(TradeRequest, ANewItemEverySecondNeverTripsTheLimits) {
  using Clock = std::chrono::steady_clock;
  using Rules = std::vector<RateRule>;
  const Rules search_rules{{5, 10}, {15, 60}, {30, 300}}, fetch_rules{{12, 4}, {16, 12}, {50, 300}};
  struct Hit {
    Clock::time_point at;
    int item;
  };
  std::mutex m;
  std::vector<Hit> searches, fetches;
  int refused_by_server = 0;
  MockServer server([&](const test::SeenRequest& req, httplib::Response& res) {
    std::lock_guard l(m);
    const auto now = Clock::now();
    const bool search = req.target.find("/search/") != std::string::npos;
    auto& hits = search ? searches : fetches;
    const Rules& rules = search ? search_rules : fetch_rules;
    res.set_header("X-Rate-Limit-Ip", search ? "5:10:60,15:60:120,30:300:1800" : "12:4:10,16:12:300,50:300:1800");
    bool over = false;
    for (const auto& r : rules) {
      std::uint64_t n = 1;
      for (const auto& h : hits)
        if (now - h.at < std::chrono::seconds(r.window_secs)) ++n;
      over |= n > r.max_hits;
    }
    if (over) {
      ++refused_by_server;
      res.status = 429;
      res.set_header("Retry-After", "60");
      return;
    }
    // The item's number travels in the league ("L7") and the query id ("Q7").
    const auto mark = req.target.find(search ? "/poe2/L" : "query=Q");
    hits.push_back({now, std::stoi(req.target.substr(mark + 7))});
    if (search) {
      std::string ids;
      for (int i = 0; i < 20; ++i) ids += std::string(i ? "," : "") + "\"i" + std::to_string(i) + "\"";
      ok_json(res, R"({"id":"Q)" + req.target.substr(mark + 7) + R"(","total":20,"result":[)" + ids + "]}");
    } else {
      ok_json(res, R"({"result":[]})");
    }
  });
  auto made = make_trade2(server.base("/api/trade2"), real_clock());
  ASSERT_TRUE(made);
  Trade2& trade = **made;

  constexpr int kItems = 30;
  // Item i is retired the moment item i + 1 becomes current.
  std::vector<Clock::time_point> current_at(kItems + 2), done_at(kItems + 1);
  std::vector<std::thread> checks;
  std::atomic<int> priced{0};
  const auto start = Clock::now();
  for (int item = 1; item <= kItems; ++item) {
    std::this_thread::sleep_until(start + std::chrono::seconds(item - 1));
    {
      std::lock_guard l(m);
      current_at[item] = Clock::now();
    }
    trade_retire(trade, static_cast<std::uint64_t>(item));
    // What the price window does for one item: the search, then its fetches
    // one after the other, until one fails.
    checks.emplace_back([&, item] {
      const auto check = static_cast<std::uint64_t>(item);
      auto found = trade_search(trade, "L" + std::to_string(item), Json::object(), check);
      bool all = found.has_value();
      for (int batch = 0; all && batch < 2; ++batch) {
        std::vector<std::string> ids;
        for (int i = batch * 10; i < batch * 10 + 10; ++i) ids.push_back("i" + std::to_string(i));
        all = trade_fetch(trade, ids, (*found)["id"].get<std::string>(), check).has_value();
      }
      if (all) ++priced;
      std::lock_guard l(m);
      done_at[item] = Clock::now();
    });
  }
  for (auto& t : checks) t.join();

  std::lock_guard l(m);
  EXPECT_EQ(refused_by_server, 0);
  EXPECT_GT(priced.load(), 0);
  // Nothing of an item leaves once the next one is current (a request that
  // had already left may still arrive a moment later).
  for (const auto* hits : {&searches, &fetches})
    for (const auto& h : *hits) {
      if (h.item >= kItems) continue;
      EXPECT_LT(h.at, current_at[h.item + 1] + 50ms) << "item " << h.item << " sent after it was retired";
    }
  // A retired item's waits end at once.
  for (int item = 1; item < kItems; ++item)
    EXPECT_LT(done_at[item], current_at[item + 1] + 300ms) << "item " << item << " kept waiting";
}

TEST(TradeRequest, FifthSearchInTenSecondsSleepsUpToSixSecondsElseIsRefused) {
  struct Case {
    std::chrono::milliseconds fifth_at;  // after the first of four searches, one per second
    const char* outcome;                 // "" when it is sent
    std::chrono::milliseconds slept;
  } cases[] = {
      {4000ms, "", 6000ms},  // exactly 6 s still waits
      {4500ms, "", 5500ms}, {3500ms, "rate_limited:7", 0ms}, {3999ms, "rate_limited:7", 0ms}, {10000ms, "", 0ms},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    MockServer server([](const test::SeenRequest&, httplib::Response& res) { ok_json(res); });
    auto trade = client_for(server, clock);
    for (int i = 0; i < 4; ++i) {
      if (i) clock.advance(1s);
      ASSERT_TRUE(send(*trade));
    }
    clock.advance(c.fifth_at - 3s);
    auto r = send(*trade);
    if (*c.outcome) {
      EXPECT_EQ(r.error(), c.outcome) << c.fifth_at.count();
      EXPECT_EQ(server.count(), 4u);
      EXPECT_EQ(bucket_of(*trade, "search").history.size(), 4u) << "a refusal must not count";
    } else {
      EXPECT_TRUE(r) << c.fifth_at.count();
      EXPECT_EQ(server.count(), 5u);
    }
    auto sleeps = clock.sleeps();
    auto slept = std::accumulate(sleeps.begin(), sleeps.end(), std::chrono::nanoseconds{0});
    EXPECT_EQ(slept, c.slept) << c.fifth_at.count();
  }
}

TEST(TradeRequest, LearnsRulesAndRestrictionsFromTheHeaders) {
  struct Case {
    const char* ip;     // nullptr: header absent
    const char* state;  // nullptr: header absent
    std::vector<RateRule> rules;
    std::optional<int> blocked_secs;
  } cases[] = {
      {"abc", nullptr, {{5, 10}, {15, 60}, {30, 300}}, std::nullopt},
      {"", nullptr, {{5, 10}, {15, 60}, {30, 300}}, std::nullopt},
      {"8:10:60", nullptr, {{8, 10}}, std::nullopt},
      {"8:10:60,junk,20:60:60", nullptr, {{8, 10}, {20, 60}}, std::nullopt},
      {"8:10:60\x7f", nullptr, {{5, 10}, {15, 60}, {30, 300}}, std::nullopt},  // not visible ASCII
      {nullptr, "1:10:0,3:60:120", {{5, 10}, {15, 60}, {30, 300}}, 120},
      {nullptr, "2:10:30,5:60:20", {{5, 10}, {15, 60}, {30, 300}}, 20},
      {nullptr, "2:10:30,5:60:0", {{5, 10}, {15, 60}, {30, 300}}, 30},
      {nullptr, "1:10,2:60:-5,3:300:+7", {{5, 10}, {15, 60}, {30, 300}}, 7},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    MockServer server([&](const test::SeenRequest&, httplib::Response& res) {
      if (c.ip) res.set_header("X-Rate-Limit-Ip", c.ip);
      if (c.state) res.set_header("X-Rate-Limit-Ip-State", c.state);
      ok_json(res);
    });
    auto trade = client_for(server, clock);
    ASSERT_TRUE(send(*trade));
    auto b = bucket_of(*trade, "search");
    std::string label = std::string(c.ip ? c.ip : "-") + " / " + (c.state ? c.state : "-");
    EXPECT_EQ(b.rules, c.rules) << label;
    EXPECT_EQ(b.history.size(), 1u) << label;
    if (c.blocked_secs) {
      ASSERT_TRUE(b.blocked_until) << label;
      EXPECT_EQ(*b.blocked_until - clock.now(), std::chrono::seconds(*c.blocked_secs)) << label;
    } else {
      EXPECT_FALSE(b.blocked_until) << label;
    }
  }
}

TEST(TradeRequest, TooManyRequestsBlocksTheBucketForRetryAfter) {
  struct Case {
    const char* retry_after;  // nullptr: absent
    const char* error;
    int blocked;
  } cases[] = {
      {"12", "rate_limited:12", 12},
      {nullptr, "rate_limited:60", 60},
      {"soon", "rate_limited:60", 60},
      {"0", "rate_limited:0", 0},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    bool refuse = true;
    MockServer server([&](const test::SeenRequest&, httplib::Response& res) {
      if (refuse) {
        res.status = 429;
        if (c.retry_after) res.set_header("Retry-After", c.retry_after);
        res.set_content("<html>slow down</html>", "text/html");
        return;
      }
      ok_json(res);
    });
    auto trade = client_for(server, clock);
    auto r = send(*trade, "data");
    EXPECT_EQ(r.error(), c.error);
    refuse = false;

    auto next = send(*trade, "data");
    if (c.blocked > 6) {
      EXPECT_EQ(next.error(), "rate_limited:" + std::to_string(c.blocked + 1)) << "the block must hold";
      clock.advance(std::chrono::seconds(c.blocked - 6));
      EXPECT_TRUE(send(*trade, "data")) << "six seconds before the end of the block it waits";
      EXPECT_EQ(clock.sleeps().back(), 6s);
    } else {
      EXPECT_TRUE(next) << "retry-after 0 leaves no block";
      EXPECT_TRUE(clock.sleeps().empty());
    }
  }
}

TEST(TradeRequest, TurnsAnswersIntoTheErrorTextsThePagesKnow) {
  struct Case {
    int status;
    const char* content_type;
    const char* body;
    const char* error;  // the whole text, or a prefix ending in ':'
  } cases[] = {
      {502, "text/html", "<html><body>Bad gateway</body></html>", "bad_response:"},
      {200, "text/plain", "not json", "bad_response:"},
      {400, "application/json", R"({"error":{"code":2,"message":"Invalid query"}})", "http_400:Invalid query"},
      {404, "application/json", R"({"error":{"code":1}})", "http_404:error"},
      {503, "application/json", R"({"error":{"message":7}})", "http_503:error"},
      {500, "application/json", "[]", "http_500:error"},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    MockServer server([&](const test::SeenRequest&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, c.content_type);
    });
    auto trade = client_for(server, clock);
    auto r = send(*trade);
    ASSERT_FALSE(r) << c.status;
    std::string want = c.error;
    if (want.ends_with(':')) {
      EXPECT_TRUE(r.error().starts_with(want)) << r.error();
      EXPECT_GT(r.error().size(), want.size()) << "the parser's text follows";
    } else {
      EXPECT_EQ(r.error(), want);
    }
  }
}

TEST(TradeRequest, TransportFailuresAreNetworkErrorsAndStillCount) {
  FakeClock clock;
  std::string closed_base;
  {
    MockServer gone([](const test::SeenRequest&, httplib::Response&) {});
    closed_base = gone.base("/api/trade2");
  }
  auto refused = make_trade2(closed_base, clock);
  ASSERT_TRUE(refused);
  auto r = send(**refused);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("network:")) << r.error();
  EXPECT_EQ(bucket_of(**refused, "search").history.size(), 1u);

  MockServer slow([](const test::SeenRequest&, httplib::Response& res) {
    std::this_thread::sleep_for(1000ms);
    ok_json(res);
  });
  auto trade = client_for(slow, clock, 200ms);
  auto timed_out = send(*trade);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().starts_with("network:")) << timed_out.error();
  EXPECT_EQ(bucket_of(*trade, "search").history.size(), 1u);

  auto bad_url = trade_request(*trade, "search", net::http_get("not a url"));
  ASSERT_FALSE(bad_url);
  EXPECT_TRUE(bad_url.error().starts_with("network:")) << bad_url.error();
}

TEST(TradeRequest, AnUnknownBucketHasNoLimitsAndIsAddedWhenUsed) {
  FakeClock clock;
  MockServer server([](const test::SeenRequest&, httplib::Response& res) {
    res.set_header("X-Rate-Limit-Ip", "2:5:5");
    ok_json(res);
  });
  auto trade = client_for(server, clock);
  ASSERT_TRUE(send(*trade, "other"));
  auto b = bucket_of(*trade, "other");
  EXPECT_EQ(b.rules, (std::vector<RateRule>{{2, 5}}));
  EXPECT_EQ(b.history.size(), 1u);
}

TEST(TradeRequest, ALoneHalfOfACharacterInOneListingSpoilsOnlyThatText) {
  FakeClock clock;
  MockServer server([&](const test::SeenRequest&, httplib::Response& res) {
    res.set_content(
        R"({"result":[{"id":"a","item":{"name":"Ember \udc00Beads"}},{"id":"b","item":{"name":"Ruby Ring"}}]})",
        "application/json");
  });
  auto trade = client_for(server, clock);
  auto r = send(*trade);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["result"][0]["item"]["name"],
            "Ember \xEF\xBF\xBD"
            "Beads");
  EXPECT_EQ((*r)["result"][1]["item"]["name"], "Ruby Ring");
}

}  // namespace
}  // namespace morvi
