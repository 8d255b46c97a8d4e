#include "core/router.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/commands.h"
#include "support/call_command.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

TEST(CommandTable, HoldsTheThirtySevenCommandsWithSevenTasksAndTheFileReadsOffTheMainThread) {
  const auto& t = command_table();
  ASSERT_EQ(t.size(), 37u);
  std::vector<std::string> tasks, files;
  for (const auto& c : t) {
    if (c.runs_on == RunsOn::task) tasks.push_back(c.name);
    if (c.runs_on == RunsOn::files) files.push_back(c.name);
  }
  EXPECT_EQ(tasks, (std::vector<std::string>{"filter_release", "filter_install", "trade_data", "trade_search",
                                              "trade_fetch", "currency_rates", "media_info"}));
  EXPECT_EQ(files, (std::vector<std::string>{"store_read", "filter_list", "filter_custom", "list_screenshots",
                                              "screenshot_thumb", "screenshot_full", "copy_screenshot", "list_clips"}));
}

struct BindCase {
  const char* command;
  Json args;
  std::string expected_error;  // empty: binds
};

TEST(BindArguments, MissingWrongTypeOptionalAndExtraKeys) {
  const BindCase cases[] = {
      {"set_locked", Json::object(), "command set_locked missing required key locked"},
      {"set_locked", {{"locked", "true"}},
       "invalid args `locked` for command `set_locked`: invalid type: string \"true\", expected a boolean"},
      {"set_locked", {{"locked", true}}, ""},
      {"store_read", {{"name", nullptr}},
       "invalid args `name` for command `store_read`: invalid type: null, expected a string"},
      {"trade_fetch", {{"ids", {"a"}}, {"query_id", "q"}}, "command trade_fetch missing required key queryId"},
      {"trade_fetch", {{"ids", {"a", 3}}, {"queryId", "q"}},
       "invalid args `ids` for command `trade_fetch`: invalid type: integer `3`, expected a string"},
      {"open_screenshot", Json::object(), ""},
      {"open_clip", {{"name", nullptr}}, ""},
      {"set_trade_visible", {{"visible", true}, {"extra", 1}}, ""},
      {"set_hotkey", {{"action", "jump"}, {"keys", "F6"}},
       "invalid args `action` for command `set_hotkey`: unknown variant `jump`, expected one of `toggle_overlay`, "
       "`toggle_lock`, `evaluate`, `market`, `screenshot`, `clip`, `hideout`"},
      {"set_replay_settings", {{"settings", {{"fps", "60"}}}},
       "invalid args `settings` for command `set_replay_settings`: invalid type: string \"60\", expected u32"},
      {"set_replay_settings", {{"settings", Json::object()}}, ""},
      {"trade_search", {{"league", "Standard"}, {"query", nullptr}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.args.dump());
    auto r = bind_arguments(*find_command(c.command), c.args);
    if (c.expected_error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.expected_error);
    }
  }
}

TEST(BindArguments, OptionalNullComesOutAbsentAndExtraKeysDropped) {
  auto r = bind_arguments(*find_command("start_watch"), {{"custom", nullptr}, {"x", 1}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json::object());
}

struct RouterFixture : ::testing::Test {
  test::FakeApp app;
  Router router{app, command_table(), 2};

  CommandResult call(std::string name, Json args, std::string window = "main") {
    return test::call_command(router, std::move(name), std::move(args), std::move(window));
  }
};

TEST_F(RouterFixture, ExactNamesOnlyAndUnhandledAnswersAsUnknown) {
  int runs = 0;
  router.set_handler("get_state", [&](App&, const Json&) -> CommandResult {
    ++runs;
    return OrderedJson(nullptr);
  });
  EXPECT_EQ(call("get_states", {}, "overlay").error(), "command get_states not found");
  EXPECT_EQ(call("Get_state", {}, "overlay").error(), "command Get_state not found");
  EXPECT_EQ(call("store_read", {{"name", "notes"}}).error(), "command store_read not found");
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(call("get_state", {}, "overlay").has_value());
  EXPECT_EQ(runs, 1);
}

TEST_F(RouterFixture, WindowsMayCallOnlyWhatTheirPagesCall) {
  router.set_handler("set_locked", [](App& a, const Json& args) -> CommandResult {
    a.state().locked.set(args["locked"].get<bool>());
    return OrderedJson(nullptr);
  });
  EXPECT_EQ(call("set_locked", {{"locked", true}}, "trade").error(),
            "command set_locked is not allowed from window trade");
  EXPECT_FALSE(app.state().locked.get());
  EXPECT_TRUE(call("set_locked", {{"locked", true}}, "overlay").has_value());
  EXPECT_TRUE(app.state().locked.get());
  // A binding failure leaves the state alone.
  EXPECT_FALSE(call("set_locked", Json::object(), "overlay").has_value());
  EXPECT_TRUE(app.state().locked.get());
}

TEST_F(RouterFixture, NetworkCommandsRunOffTheCallingThreadAndBindThere) {
  std::thread::id ran_on;
  router.set_handler("trade_data", [&](App&, const Json& args) -> CommandResult {
    ran_on = std::this_thread::get_id();
    return OrderedJson(args["kind"]);
  });
  auto ok = call("trade_data", {{"kind", "stats"}}, "price");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "stats");
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(call("trade_data", {{"kind", 1}}, "price").error(),
            "invalid args `kind` for command `trade_data`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace morvi
