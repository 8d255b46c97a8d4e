// The hotkey actions as the program wires them: the dispatcher running the
// table of src/app against the in-memory platform.
#include "app/wiring.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "evaluate/evaluate.h"
#include "hotkeys/key_release.h"
#include "hotkeys/bindings.h"
#include "core/app_state.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

// Each test gets its own fake app with the default hotkeys. press calls run_hotkey_action
// directly, so the tests cover the lookup and the actions, not the capture of real keys.
class HotkeyAction : public ::testing::Test {
 protected:
  void SetUp() override {
    app.state().hotkeys.set(default_hotkeys());
    app.state().game_hwnd.set(200);
  }
  void press(Shortcut s) { run_hotkey_action(app, actions, s); }
  test::FakeApp app;
  const HotkeyActions actions = hotkey_actions();
  std::filesystem::path dir;
};

// Pressed twice to show a toggle and not a one-way switch. The empty lists show that the action
// changes only the state, with no platform call or event.
TEST_F(HotkeyAction, ToggleOverlayFlipsTheFlagEachPress) {
  press({kControl | kShift, "KeyG"});
  EXPECT_TRUE(app.state().overlay_hidden.get());
  press({kControl | kShift, "KeyG"});
  EXPECT_FALSE(app.state().overlay_hidden.get());
  EXPECT_TRUE(app.ops().empty());
  EXPECT_TRUE(app.events().empty());
}

// Unlike the overlay flag, each change of the lock also reaches the platform. The recorded calls
// add up over both presses, so one comparison at the end covers their order.
TEST_F(HotkeyAction, ToggleLockSetsTheOppositeLock) {
  press({kControl | kShift, "KeyL"});
  EXPECT_TRUE(app.state().locked.get());
  press({kControl | kShift, "KeyL"});
  EXPECT_FALSE(app.state().locked.get());
  EXPECT_EQ(app.ops(), (std::vector<std::string>{"ignore_cursor overlay on", "ignore_cursor overlay off"}));
}

TEST_F(HotkeyAction, MarketBringsTheMainWindowAndOpensItsPage) {
  press({kAlt, "KeyM"});
  EXPECT_EQ(app.ops(), std::vector<std::string>{"show_main"});
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "");
  EXPECT_EQ(events[0].name, "open-page");
  EXPECT_EQ(events[0].payload, "market");
}

TEST_F(HotkeyAction, EvaluateCopiesOnceTheKeyIsUpWithAltForTheAdvancedCopy) {
  press({kAlt, "KeyE"});
  wait_for_hotkey_work(app);
  // "wait" stands first because the copy must not be sent while the hotkey is still held. The list
  // keeps growing, so the second comparison repeats these two entries.
  EXPECT_EQ(app.fake().inputs, (std::vector<std::string>{"wait", "copy+alt"}));
  // Bound without Alt, the plain copy.
  app.state().hotkeys.with([](HotkeyMap& m) { m[Action::evaluate] = "F2"; });
  press({0, "F2"});
  wait_for_hotkey_work(app);
  EXPECT_EQ(app.fake().inputs, (std::vector<std::string>{"wait", "copy+alt", "wait", "copy"}));
  // The checks run on their own threads; they must be over before the app goes.
  while (app.feature_state<PriceCheck>().threads() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(HotkeyAction, HideoutIsTypedOnAWorkerOnlyAfterF5IsUp) {
  app.fake().hold_keys();
  press({0, "F5"});  // returns at once: the main thread never waits on the key
  // That nothing happens cannot be waited for, so the worker gets 80 ms in which a wrong early
  // line would show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_TRUE(app.fake().typed.empty()) << "nothing typed while F5 is down";
  app.fake().release_keys();
  wait_for_hotkey_work(app);
  EXPECT_EQ(app.fake().typed, std::vector<std::string>{"/hideout"});
  // Exactly one wait was recorded, and on a thread other than the test's, so the press itself did
  // not block.
  ASSERT_EQ(app.fake().wait_threads.size(), 1u);
  EXPECT_NE(app.fake().wait_threads[0], std::this_thread::get_id());
}

// All three presses are made before anything is waited for. Each "wait" must be followed by its
// own input; work running side by side could put two waits next to each other or swap the lines.
TEST_F(HotkeyAction, PressesInQuickSuccessionAreTypedInTheirOrder) {
  press({0, "F5"});
  press({kAlt, "KeyE"});
  press({0, "F5"});
  wait_for_hotkey_work(app);
  EXPECT_EQ(app.fake().inputs,
            (std::vector<std::string>{"wait", "line /hideout", "wait", "copy+alt", "wait", "line /hideout"}));
  while (app.feature_state<PriceCheck>().threads() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(HotkeyAction, ACombinationBoundToNothingDoesNothing) {
  // The process id keeps test runs at the same time out of each other's folder.
  dir = std::filesystem::temp_directory_path() / ("dispatcher-test-" + std::to_string(::getpid()));
  app.set_data_dir(dir);
  ASSERT_TRUE(set_hotkey(app, Action::market, "ctrl+k").has_value());
  press({kAlt, "KeyM"});  // the old combination
  // The same key with Shift added: modifiers must match exactly, so an extra one is a different
  // combination.
  press({kAlt | kShift, "KeyM"});
  press({0, "F8"});
  EXPECT_TRUE(app.ops().empty());
  EXPECT_TRUE(app.events().empty());

  // The new combination works, so the silence above came from the lookup and not from a dispatcher
  // that runs nothing. The single entry also confirms that the earlier presses left none.
  press({kControl, "KeyK"});
  EXPECT_EQ(app.ops(), std::vector<std::string>{"show_main"});
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace morvi
