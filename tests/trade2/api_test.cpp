/*
 * Runs the trade client against a local mock server and a clock the tests move by hand. Each test
 * sets the server's answer, calls trade_data, trade_search or trade_fetch, and then checks both
 * the result and the requests the server saw. The request count matters as much as the answer: it
 * shows what came from memory and what was refused before sending. The last test takes the same
 * path from the router's side, through a registered command.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/commands.h"
#include "build_settings.h"

#include "core/json_text.h"
#include "core/router.h"
#include "support/fake_app.h"
#include "trade2/api.h"
#include "trade2/commands.h"
#include "trade2/fake_clock.h"
#include "trade2/mock_server.h"

namespace morvi {
namespace {

using test::FakeClock;
using test::MockServer;

// EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one.
std::unique_ptr<Trade2> client_for(MockServer& server, FakeClock& clock) {
  auto t = make_trade2(server.base("/api/trade2"), clock);
  EXPECT_TRUE(t.has_value());
  return std::move(*t);
}

void ok(httplib::Response& res, const std::string& body) {
  res.status = 200;
  res.set_content(body, "application/json");
}

TEST(TradeData, IsFetchedOnceAndThenAnsweredFromMemory) {
  FakeClock clock;
  const std::string stats =
      R"({"result":[{"label":"Explicit","entries":[{"id":"explicit.stat_1","text":"# to Life","type":"explicit"}]}]})";
  MockServer server([&](const test::SeenRequest&, httplib::Response& res) { ok(res, stats); });
  auto trade = client_for(server, clock);

  auto first = trade_data(*trade, "stats");
  ASSERT_TRUE(first) << first.error();
  // Comparing the dumped text also checks key order: "label" stands before "entries" here, and a
  // JSON type that sorts its keys would swap them.
  EXPECT_EQ(first->dump(), stats) << "passed through unchanged, keys in the API's order";
  clock.advance(std::chrono::hours(5));
  auto again = trade_data(*trade, "stats");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->dump(), stats) << "the same document again, keys in the same order";
  // Two calls five hours apart made one request. This is an ASSERT because the next lines index
  // into the seen requests.
  ASSERT_EQ(server.count(), 1u);
  EXPECT_EQ(server.seen()[0].method, "GET");
  EXPECT_EQ(server.seen()[0].target, "/api/trade2/data/stats");
  // The history holds one entry after two calls, so an answer from memory does not use up the rate
  // limit.
  EXPECT_EQ(trade->limits.with([](RateLimits& l) { return l.at("data").history.size(); }), 1u);

  // Memory is kept per kind: having "stats" does not answer "leagues", which makes its own
  // request.
  ASSERT_TRUE(trade_data(*trade, "leagues"));
  EXPECT_EQ(server.seen().back().target, "/api/trade2/data/leagues");
}

TEST(TradeData, RefusesUnknownKindsWithoutARequest) {
  FakeClock clock;
  MockServer server([&](const test::SeenRequest&, httplib::Response& res) { ok(res, "{}"); });
  auto trade = client_for(server, clock);
  // Near misses on purpose: wrong case, a trailing space, and path parts that would change the
  // request's target if the kind were pasted into it unchecked.
  for (const char* kind : {"Stats", "", "data/stats", "../leagues", "stats "})
    EXPECT_EQ(trade_data(*trade, kind).error(), "bad_kind") << kind;
  EXPECT_EQ(server.count(), 0u);
}

TEST(TradeData, AFailedFetchIsNotCached) {
  FakeClock clock;
  int calls = 0;
  MockServer server([&](const test::SeenRequest&, httplib::Response& res) {
    if (++calls == 1) {
      res.status = 429;
      // A wait of 0 shows up in the error as rate_limited:0 and lets the next call go out without
      // moving the clock.
      res.set_header("Retry-After", "0");
      return;
    }
    ok(res, R"({"result":[]})");
  });
  auto trade = client_for(server, clock);
  EXPECT_EQ(trade_data(*trade, "items").error(), "rate_limited:0");
  EXPECT_TRUE(trade_data(*trade, "items"));
  EXPECT_TRUE(trade_data(*trade, "items"));
  // Three calls, two requests: the first was refused, the second fetched, and the third came from
  // memory.
  EXPECT_EQ(server.count(), 2u);
}

TEST(TradeSearch, PostsTheQueryToThePercentEncodedLeague) {
  // Encoding works on UTF-8 bytes, so the one letter \xC3\xB6 becomes %C3%B6. The marks - . _ ~
  // stay as they are, while / ? # % + are escaped so that a league name cannot end the path or
  // start a query. An empty league leaves the path ending in a slash.
  struct Case {
    const char* league;
    const char* path;
  } cases[] = {
      {"Ember League", "/api/trade2/search/poe2/Ember%20League"},
      {"Dawn \xC3\xB6", "/api/trade2/search/poe2/Dawn%20%C3%B6"},
      {"a-b.c_d~e", "/api/trade2/search/poe2/a-b.c_d~e"},
      {"x/y?z#%+", "/api/trade2/search/poe2/x%2Fy%3Fz%23%25%2B"},
      {"", "/api/trade2/search/poe2/"},
  };
  FakeClock clock;
  MockServer server(
      [&](const test::SeenRequest&, httplib::Response& res) { ok(res, R"({"id":"Q1","total":1,"result":["a"]})"); });
  auto trade = client_for(server, clock);
  Json query = Json::parse(R"({"query":{"status":{"option":"online"},"type":"Heavy Belt"},"sort":{"price":"asc"}})");
  for (const auto& c : cases) {
    clock.advance(std::chrono::seconds(100));  // keep clear of the search limits
    auto r = trade_search(*trade, c.league, query);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["id"], "Q1");
    auto seen = server.seen().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, c.path);
    EXPECT_EQ(seen.content_type, "application/json");
    EXPECT_EQ(seen.body, query.dump()) << "compact JSON";
  }
}

TEST(TradeFetch, ChecksIdsBeforeAnythingIsSent) {
  FakeClock clock;
  MockServer server([&](const test::SeenRequest&, httplib::Response& res) { ok(res, R"({"result":[null]})"); });
  auto trade = client_for(server, clock);
  // One more than the ten ids a single fetch may carry; the list of ten below is accepted.
  std::vector<std::string> eleven(11, "abc");
  struct Case {
    std::vector<std::string> ids;
    const char* query_id;
  } refused[] = {
      {eleven, "Q1"},  {{}, "Q1"},         {{"a/b"}, "Q1"}, {{"a b"}, "Q1"}, {{"ok", "\xC3\xB6"}, "Q1"},
      {{"ok"}, "Q/1"}, {{"ok"}, "Q1&x=1"}, {{"ok"}, "Q 1"},
  };
  for (const auto& c : refused) EXPECT_EQ(trade_fetch(*trade, c.ids, c.query_id).error(), "bad_ids") << c.query_id;
  EXPECT_EQ(server.count(), 0u);
  // A refused call must not be counted against the fetch limit either.
  EXPECT_TRUE(trade->limits.with([](RateLimits& l) { return l.at("fetch").history.empty(); }));

  std::vector<std::string> ten;
  std::string joined;
  for (int i = 0; i < 10; ++i) {
    ten.push_back("id-" + std::to_string(i) + "_x");
    // Commas go between ids but not before the first: id-0_x,id-1_x and so on. The ids also show
    // that - and _ are accepted.
    joined += (i ? "," : "") + ten.back();
  }
  ASSERT_TRUE(trade_fetch(*trade, ten, "Q-1_b"));
  ASSERT_EQ(server.count(), 1u);
  EXPECT_EQ(server.seen()[0].method, "GET");
  EXPECT_EQ(server.seen()[0].target, "/api/trade2/fetch/" + joined + "?query=Q-1_b");

  ASSERT_TRUE(trade_fetch(*trade, {"", "x"}, "")) << "empty texts pass the check";
  EXPECT_EQ(server.seen()[1].target, "/api/trade2/fetch/,x?query=");
}

TEST(TradeAnswers, NestedAMillionDeepOrTooLargeAreRefusedBeforeTheyAreRead) {
  FakeClock clock;
  // Balanced brackets, so the depth is the only thing wrong with the text. A parser that recursed
  // once per level could run out of stack here, which is why the depth must be checked before
  // parsing.
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  const std::string deep_object = R"({"result":)" + std::string(500000, '[') + std::string(500000, ']') + "}";
  // The filler alone has the full permitted size, and the 13 characters around it push the answer
  // over.
  const std::string huge = R"({"result":")" + std::string(kMaxJsonTextBytes, 'x') + R"("})";
  // The server's handler reads this by reference, so assigning it changes the next answer without
  // a new server.
  std::string body;
  MockServer server([&](const test::SeenRequest&, httplib::Response& res) { ok(res, body); });
  auto trade = client_for(server, clock);
  for (const auto* answer : {&deep, &deep_object}) {
    body = *answer;
    EXPECT_EQ(trade_search(*trade, "Standard", Json::object(), std::nullopt).error(),
              "bad_response:nested deeper than 128 levels");
    EXPECT_EQ(trade_fetch(*trade, {"a"}, "Q1", std::nullopt).error(), "bad_response:nested deeper than 128 levels");
    EXPECT_EQ(trade_data(*trade, "stats").error(), "bad_response:nested deeper than 128 levels");
  }
  body = huge;
  // Only the start is compared, so the test does not depend on how the limit is written out.
  EXPECT_TRUE(trade_fetch(*trade, {"a"}, "Q1", std::nullopt).error().starts_with("bad_response:response larger than"));
  // Nesting up to the bound is an answer like any other.
  body = R"({"result":)" + std::string(100, '[') + std::string(100, ']') + "}";
  // The object and its 100 arrays make 101 levels, under the 128 allowed.
  EXPECT_TRUE(trade_fetch(*trade, {"a"}, "Q1", std::nullopt));
}

TEST(TradeCommands, HandlersReachTheAppsTradeState) {
  FakeClock clock;
  MockServer server(
      [&](const test::SeenRequest&, httplib::Response& res) { ok(res, R"({"result":[{"id":"Standard"}]})"); });
  test::FakeApp app;
  app.set_trade2(client_for(server, clock));
  Router router(app, command_table(), 1);
  register_trade2_commands(router);
  // The router answers through the respond callback, so a promise carries the result back to the
  // test. It can be set only once: a second answer would throw.
  std::promise<CommandResult> answer;
  router.dispatch(
      {.name = "trade_data", .args = {{"kind", "leagues"}}, .window = "price", .respond = [&](const CommandResult& r) {
         answer.set_value(r);
       }});
  // Blocks until the handler has responded; the server's list is read only after that.
  auto r = answer.get_future().get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["result"][0]["id"], "Standard");
  EXPECT_EQ(server.seen().at(0).user_agent, std::string("MorviOverlay/0.1.10 (+") + build::site_url + ")");
  // Looks for gzip within the header, as other encodings may be listed beside it.
  EXPECT_NE(server.seen().at(0).accept_encoding.find("gzip"), std::string::npos);
}

}  // namespace
}  // namespace morvi
