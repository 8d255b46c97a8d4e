/*
 * Calls the overlay and store commands through a Router on a FakeApp and checks the JSON answers,
 * the shared state, and the window operations and events that the fake records. The game and lock
 * tests compare state with answers; the document test works on real files in a temporary
 * directory. The refresh tests need no router: they call refresh_overlay directly and then wait,
 * since its work happens after the call returns.
 */
#include "overlay/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "app/commands.h"
#include "store/commands.h"
#include "core/app_state.h"
#include "core/router.h"
#include "support/call_command.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

using namespace std::chrono_literals;

// `router` is built from `app`, so `app` must stay declared before it. Commands are registered in
// SetUp, so every test starts with a new app and a new table.
struct AppCommands : ::testing::Test {
  test::FakeApp app;
  Router router{app, command_table(), 1};
  void SetUp() override {
    register_overlay_commands(router);
    register_store_commands(router);
  }

  CommandResult call(std::string name, Json args, std::string window) {
    return test::call_command(router, std::move(name), std::move(args), std::move(window));
  }
};

TEST_F(AppCommands, GameFactsStartEmptyThenFollowTheState) {
  EXPECT_EQ(*call("get_game_running", {}, "main"), false);
  // Comparing the dumped text also fixes the order of the keys, and shows that unknown facts are
  // sent as null rather than left out.
  EXPECT_EQ(call("get_state", {}, "overlay")->dump(),
            R"({"zone":null,"zone_level":null,"zone_name":null,"char_name":null,"char_class":null,)"
            R"("char_level":null,"log_path":null})");

  app.state().game_running.set(true);
  app.state().game.set({.zone = "G1_town",
                        .zone_level = 15,
                        .zone_name = "Clearfell Encampment",
                        .char_name = "Şölen",
                        .char_class = "Witch",
                        .char_level = 12,
                        .log_path = "/games/poe2/logs/Client.txt"});
  EXPECT_EQ(*call("get_game_running", {}, "main"), true);
  EXPECT_EQ(call("get_state", {}, "overlay")->dump(),
            R"({"zone":"G1_town","zone_level":15,"zone_name":"Clearfell Encampment","char_name":"Şölen",)"
            R"("char_class":"Witch","char_level":12,"log_path":"/games/poe2/logs/Client.txt"})");
}

// An error must reach the caller with its text intact, including the non-ASCII letters; a state
// becomes an object with its fields as keys.
TEST(RespondGameState, PassesAnErrorThroughUnchanged) {
  EXPECT_EQ(respond_game_state(fail("Client.txt bulunamadı / Client.txt not found")).error(),
            "Client.txt bulunamadı / Client.txt not found");
  EXPECT_EQ(respond_game_state(GameState{.char_level = 3})->at("char_level"), 3);
}

TEST_F(AppCommands, EverySetLockedStoresAppliesAndAnnounces) {
  // The repeated `true` checks that setting the value it already has still applies it to the
  // window and sends the event. A command that acted only on changes would fail the second pass.
  for (bool v : {true, true, false}) {
    // Drops what the previous pass recorded, so the exact comparisons below see one call's work.
    app.clear();
    auto r = call("set_locked", {{"locked", v}}, "overlay");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(app.state().locked.get(), v);
    EXPECT_EQ(app.ops(), (std::vector<std::string>{std::string("ignore_cursor overlay ") + (v ? "on" : "off")}));
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "");  // every window
    EXPECT_EQ(events[0].name, "locked");
    EXPECT_EQ(events[0].payload, v);
  }
}

TEST_F(AppCommands, DocumentsRoundTripThroughTheRouter) {
  // mkdtemp writes the chosen name over the X's, so this must be a modifiable string; afterwards
  // `tmpl` names the directory that is removed at the end.
  std::string tmpl = (std::filesystem::temp_directory_path() / "appcmd-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  // The "store" directory does not exist yet: reading from it must give null, and the first write
  // must create it.
  app.set_data_dir(std::filesystem::path(tmpl) / "store");
  // The trailing space would vanish if the document were parsed and written out again, so the
  // comparison below shows that the text is kept byte for byte.
  const std::string doc = "{\"version\":1,\"notes\":[{\"t\":\"a\"}]} ";
  EXPECT_TRUE(call("store_read", {{"name", "notes"}}, "main")->is_null());
  EXPECT_TRUE(call("store_write", {{"name", "notes"}, {"data", doc}}, "main")->is_null());
  EXPECT_EQ(*call("store_read", {{"name", "notes"}}, "main"), doc);
  // The text must be valid JSON: a lone brace is refused with an error code.
  EXPECT_EQ(call("store_write", {{"name", "zones"}, {"data", "{"}}, "main").error(), "bad_json");
  std::filesystem::remove_all(tmpl);
}

TEST(RefreshOverlay, HidesAndReshowsWithoutFocusOnlyWhenTheWindowExists) {
  test::FakeApp app;
  refresh_overlay(app);
  // Longer than the 80 ms that a refresh takes at least, so one wrongly started would have shown
  // up.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(app.ops().empty());

  app.set_native_window("overlay", 0x1e00003);
  const auto start = std::chrono::steady_clock::now();
  refresh_overlay(app);
  // Polls until both operations are recorded; the ten seconds only bound a failing run.
  for (auto until = start + 10s; app.ops().size() < 2 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(2ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);
  // The whole list is compared, so any further operation recorded by now would fail here. The flag
  // below must be false at the end too, since the overlay is shown again.
  EXPECT_EQ(app.ops(), (std::vector<std::string>{"hide overlay", "show overlay"}));
  EXPECT_FALSE(app.state().overlay_hidden.get());
}

TEST(RefreshOverlay, ARefreshDueAfterQuitIsDropped) {
  test::FakeApp app;
  app.set_native_window("overlay", 0x1e00003);
  auto refresh = std::make_shared<OverlayRefresh>();
  app.put_feature(refresh);
  refresh_overlay(app);
  // Stops the feature while the refresh is still pending. Since the list must stay empty, even the
  // hide may not happen inside refresh_overlay itself.
  refresh->stop(std::chrono::steady_clock::now() + 5s);
  refresh_overlay(app);  // refused once stopped
  std::this_thread::sleep_for(120ms);
  EXPECT_TRUE(app.ops().empty());
}

}  // namespace
}  // namespace morvi
