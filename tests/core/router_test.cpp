/*
 * Checks how a page's call becomes a handler's answer: the name is looked up in the command table,
 * the calling window and the JSON arguments are checked against that row, and only then does the
 * handler run. The first tests read the table and call bind_arguments directly, while those built
 * on RouterFixture attach handlers to a real Router and send calls through it. Handlers go in
 * through set_handler, which passes the bound JSON, or through handle, which matches a typed C++
 * signature against the row. Error texts are compared word for word, so a changed wording fails
 * here.
 */
#include "core/router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <thread>

#include "app/commands.h"
#include "support/call_command.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

// The count and both lists are written out by hand, so adding a command or changing where one runs
// has to be repeated here. Names are collected in table order and compared element by element, so
// reordering these rows in the table fails too.
TEST(CommandTable, HoldsTheSeventyThreeCommandsWithSevenTasksAndTheFileReadsOffTheMainThread) {
  const auto& t = command_table();
  ASSERT_EQ(t.size(), 73u);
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

// One call to bind: a name that must exist in the table, the JSON a page would send, and the exact
// error text expected back.
struct BindCase {
  const char* command;
  Json args;
  std::string expected_error;  // empty: binds
};

TEST(BindArguments, MissingWrongTypeOptionalAndExtraKeys) {
  // Keys are matched exactly, so query_id does not stand in for queryId. A wrong element inside a
  // list is reported under the list's own key, as with the 3 in ids. Null is refused for a
  // required string such as store_read's name, but binds for open_clip's name and trade_search's
  // query.
  const BindCase cases[] = {
      {"set_locked", Json::object(), "command set_locked missing required key locked"},
      {"set_locked",
       {{"locked", "true"}},
       "invalid args `locked` for command `set_locked`: invalid type: string \"true\", expected a boolean"},
      {"set_locked", {{"locked", true}}, ""},
      {"store_read",
       {{"name", nullptr}},
       "invalid args `name` for command `store_read`: invalid type: null, expected a string"},
      {"trade_fetch", {{"ids", {"a"}}, {"query_id", "q"}}, "command trade_fetch missing required key queryId"},
      {"trade_fetch",
       {{"ids", {"a", 3}}, {"queryId", "q"}},
       "invalid args `ids` for command `trade_fetch`: invalid type: integer `3`, expected a string"},
      {"open_screenshot", Json::object(), ""},
      {"open_clip", {{"name", nullptr}}, ""},
      {"set_trade_visible", {{"visible", true}, {"extra", 1}}, ""},
      {"set_hotkey",
       {{"action", "jump"}, {"keys", "F6"}},
       "invalid args `action` for command `set_hotkey`: unknown variant `jump`, expected one of `toggle_overlay`, "
       "`toggle_lock`, `evaluate`, `market`, `screenshot`, `clip`, `hideout`"},
      {"set_replay_settings",
       {{"settings", {{"fps", "60"}}}},
       "invalid args `settings` for command `set_replay_settings`: invalid type: string \"60\", expected u32"},
      {"set_replay_settings", {{"settings", Json::object()}}, ""},
      {"trade_search", {{"league", "Standard"}, {"query", nullptr}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.args.dump());
    // find_command returns null for a name that is not in the table, so a misspelt command in a
    // row would crash here instead of failing a check.
    auto r = bind_arguments(*find_command(c.command), c.args);
    if (c.expected_error.empty()) {
      // The streamed r.error() is evaluated only when the expectation fails, so it is not read
      // from a result that holds a value.
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      // This has to be an ASSERT: reading the error below is valid only when there is no value.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.expected_error);
    }
  }
}

// Binding returns a cleaned copy of the arguments: custom is optional and null, x is not declared,
// so of the two keys sent neither is left. A handler can therefore treat an absent key and a null
// one alike.
TEST(BindArguments, OptionalNullComesOutAbsentAndExtraKeysDropped) {
  auto r = bind_arguments(*find_command("start_watch"), {{"custom", nullptr}, {"x", 1}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json::object());
}

// The app is declared before the router that refers to it, so the router is destroyed first.
struct RouterFixture : ::testing::Test {
  test::FakeApp app;
  Router router{app, command_table(), 2};

  // Returns only once the command has been answered, even when the answer comes from another
  // thread, so a test may read what its handler wrote right after the call.
  CommandResult call(std::string name, Json args, std::string window = "main") {
    return test::call_command(router, std::move(name), std::move(args), std::move(window));
  }
};

TEST_F(RouterFixture, ExactNamesOnlyAndUnhandledAnswersAsUnknown) {
  int runs = 0;
  // The counter shows whether a refused call still reached the handler.
  router.set_handler("get_state", [&](App&, const Json&) -> CommandResult {
    ++runs;
    return OrderedJson(nullptr);
  });
  EXPECT_EQ(call("get_states", {}, "overlay").error(), "command get_states not found");
  EXPECT_EQ(call("Get_state", {}, "overlay").error(), "command Get_state not found");
  // store_read is in the table but has no handler in this router, and a page sees the same words
  // as for a name that does not exist.
  EXPECT_EQ(call("store_read", {{"name", "notes"}}).error(), "command store_read not found");
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(call("get_state", {}, "overlay").has_value());
  EXPECT_EQ(runs, 1);
}

// The same valid arguments are sent from two windows, so only the window's label decides between
// the refusal and the run.
TEST_F(RouterFixture, WindowsMayCallOnlyWhatTheirPagesCall) {
  router.set_handler("set_locked", [](App& a, const Json& args) -> CommandResult {
    a.state().locked.set(args["locked"].get<bool>());
    return OrderedJson(nullptr);
  });
  EXPECT_EQ(call("set_locked", {{"locked", true}}, "trade").error(),
            "command set_locked is not allowed from window trade");
  // The error text alone would not show that the handler was skipped; the untouched state does.
  EXPECT_FALSE(app.state().locked.get());
  EXPECT_TRUE(call("set_locked", {{"locked", true}}, "overlay").has_value());
  EXPECT_TRUE(app.state().locked.get());
  // A binding failure leaves the state alone.
  EXPECT_FALSE(call("set_locked", Json::object(), "overlay").has_value());
  // Still the value from the successful call above, since the handler does not run when its
  // required key is missing.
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
  // A thread id that was never written would differ from this thread's as well. The answer checked
  // above, which only the handler can give, is what proves that it ran.
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(call("trade_data", {{"kind", 1}}, "price").error(),
            "invalid args `kind` for command `trade_data`: invalid type: integer `1`, expected a string");
}

// The operations a window asks of the shell, and which windows' pages may:
// every window its own size, place and state, and the program's name and
// version; the main window alone the web service, its token, updates, the
// restart and the end of a quit; the main and price windows the picture host.
TEST_F(RouterFixture, EachShellOperationIsRefusedFromTheWindowsThatMayNotCallItAndAnsweredForTheOthers) {
  const std::vector<std::string> every = {"main", "overlay", "price", "trade", "toast"};
  const std::vector<std::string> main_only = {"main"};
  // Each row refers to one of the two vectors above instead of copying it, so both must stay alive
  // as long as the rows are used.
  const std::pair<const char*, const std::vector<std::string>&> rows[] = {
      {"minimize", every},
      {"unminimize", every},
      {"toggle_maximize", every},
      {"hide", every},
      {"show", every},
      {"close", every},
      {"set_focus", every},
      {"start_dragging", every},
      {"set_size", every},
      {"set_min_size", every},
      {"set_max_size", every},
      {"set_resizable", every},
      {"inner_size", every},
      {"outer_size", every},
      {"inner_position", every},
      {"outer_position", every},
      {"scale_factor", every},
      {"is_maximized", every},
      {"is_minimized", every},
      {"is_focused", every},
      {"is_visible", every},
      {"is_decorated", every},
      {"is_resizable", every},
      {"title", every},
      {"current_monitor", every},
      {"cursor_position", every},
      {"app_version", every},
      {"app_name", every},
      {"service_url", main_only},
      {"token_get", main_only},
      {"token_set", main_only},
      {"updater_check", main_only},
      {"updater_download_and_install", main_only},
      {"process_restart", main_only},
      {"quit_ready", main_only},
  };
  const std::vector<std::string> pictures = {"main", "price"};
  std::vector<std::pair<const char*, const std::vector<std::string>*>> all;
  // Here windows names the vector the row refers to, so its address stays valid after the loop
  // step ends.
  for (const auto& [op, windows] : rows) all.push_back({op, &windows});
  all.push_back({"image_host", &pictures});

  for (const auto& [op, windows] : all) {
    int runs = 0;
    // The handler keeps a reference to this round's counter and stays attached afterwards, so an
    // operation must be called only within its own round.
    router.set_handler(op, [&runs](App&, const Json&) -> CommandResult {
      ++runs;
      return OrderedJson(nullptr);
    });
    // set_size has required numbers; with an empty object it would fail at binding even from an
    // allowed window.
    const Json args = std::string_view(op) == "set_size" ? Json{{"width", 300}, {"height", 200}} : Json::object();
    // The last two labels, an unknown one and an empty one, are in no list, so each operation must
    // refuse them. The loop variable is a std::string so that the labels compare by content.
    for (const std::string label : {"main", "overlay", "price", "trade", "toast", "other", ""}) {
      SCOPED_TRACE(std::string(op) + " from " + label);
      const bool may = std::find(windows->begin(), windows->end(), label) != windows->end();
      // The count is compared before and after each call: an allowed call runs the handler exactly
      // once, a refused one not at all.
      const int before = runs;
      auto r = call(op, args, label);
      if (may) {
        EXPECT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(runs, before + 1);
      } else {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "command " + std::string(op) + " is not allowed from window " + label);
        EXPECT_EQ(runs, before);
      }
    }
  }
  // What no page may ask for is no command at all.
  for (const char* op : {"set_position", "set_always_on_top", "set_ignore_cursor_events", "set_decorations", "create",
                         "exit", "register_shortcut"})
    EXPECT_EQ(find_command(op), nullptr) << op;
}

// The features answer every row of the table but the shell's and the
// updater's (the rows with small arguments), which the program registers
// beside them; it does not start with a row that nothing answers.
TEST_F(RouterFixture, TheFeaturesAnswerEveryRowButTheShellsAndTheUpdaters) {
  // A fresh router has no handlers, so each row of the table starts out unanswered.
  EXPECT_EQ(router.unanswered().size(), command_table().size());
  register_all_commands(router);
  const auto left = router.unanswered();
  // With nothing left over, the loop below would pass without checking a single row.
  EXPECT_FALSE(left.empty());
  for (const auto& name : left) EXPECT_EQ(find_command(name)->max_args_chars, kSmallArgsChars) << name;
}

// Handlers take their arguments as the table declares them, and one that
// does not is refused when it is attached.
TEST_F(RouterFixture, TypedHandlersGetTheirArgumentsInTheTablesOrderAndTheirCaller) {
  std::string got;
  // The parameters after the app and the optional Caller are filled in the table's order: tag,
  // level, style, name, custom, overwrite. style is not sent, so it arrives as nullopt and is
  // printed as a dash.
  router.handle(
      "filter_install",
      [&](App&, const Caller& c, const std::string& tag, const std::string& level, std::optional<std::string> style,
          const std::string& name, const std::string& custom, bool overwrite) -> CommandResult {
        got = c.window + " " + tag + " " + level + " " + style.value_or("-") + " " + name + " " + custom + " " +
              (overwrite ? "yes" : "no");
        return OrderedJson(1);
      });
  auto r =
      call("filter_install", {{"tag", "v1"}, {"level", "strict"}, {"name", "n"}, {"custom", "c"}, {"overwrite", true}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 1);
  EXPECT_EQ(got, "main v1 strict - n c yes");

  // A handler may leave out the Caller and return nothing, in which case the answer is null. The
  // whole number 4 is accepted for a double, and 2.5 * 4 gives 10.
  router.handle("set_size", [&](App&, double width, double height) { got = std::to_string(int(width * height)); });
  EXPECT_EQ(*call("set_size", {{"width", 2.5}, {"height", 4}}, "toast"), nullptr);
  EXPECT_EQ(got, "10");
  EXPECT_EQ(call("set_size", {{"width", "2"}, {"height", 4}}, "toast").error(),
            "invalid args `width` for command `set_size`: invalid type: string \"2\", expected f64");

  // Answering later, from another thread.
  std::thread later;
  // With a Reply parameter the handler may return before the answer exists; the call ends when
  // done is invoked. The thread takes its own copy of done because the handler's parameter is gone
  // by then.
  router.handle("token_get", [&](App&, Reply done) { later = std::thread([done] { done(OrderedJson("later")); }); });
  EXPECT_EQ(*call("token_get", Json::object()), "later");
  // Destroying a std::thread that is still joinable ends the program, so it is joined before the
  // test leaves.
  later.join();

  // The signature is compared with the table when the handler is attached, so a mismatch shows up
  // without any call: a wrong type, a missing parameter, and a plain string where the argument is
  // optional all throw.
  EXPECT_THROW(router.handle("set_locked", [](App&, const std::string&) {}), std::logic_error);
  EXPECT_THROW(router.handle("set_locked", [](App&) {}), std::logic_error);
  EXPECT_THROW(router.handle("open_clip", [](App&, const std::string&) {}), std::logic_error);
  EXPECT_NO_THROW(router.handle("open_clip", [](App&, std::optional<std::string>) {}));
}

}  // namespace
}  // namespace morvi
