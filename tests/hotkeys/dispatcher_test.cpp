#include "hotkeys/dispatcher.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "hotkeys/bindings.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

// A table of stand-ins that note which action ran and with what press.
TEST(Dispatcher, RunsTheHandlerTheTableRegistersForTheBoundActionOnly) {
  test::FakeApp app;
  app.state().hotkeys.set(default_hotkeys());
  std::vector<std::string> ran;
  HotkeyActions actions;
  for (Action a : kAllActions) {
    if (a == Action::market) continue;  // left without a handler
    actions.on(a, [&ran, a](App&, const Shortcut& pressed) {
      ran.push_back(std::string(action_name(a)) + " " + std::to_string(pressed.modifiers) + " " + pressed.code);
    });
  }

  run_hotkey_action(app, actions, {kAlt, "KeyE"});
  run_hotkey_action(app, actions, {0, "F5"});
  run_hotkey_action(app, actions, {kControl | kShift, "KeyL"});
  run_hotkey_action(app, actions, {kAlt, "KeyM"});           // market: nothing, and no other action instead
  run_hotkey_action(app, actions, {kAlt | kShift, "KeyE"});  // bound to nothing
  EXPECT_EQ(ran, (std::vector<std::string>{"evaluate " + std::to_string(kAlt) + " KeyE", "hideout 0 F5",
                                           "toggle_lock " + std::to_string(kControl | kShift) + " KeyL"}));
  EXPECT_TRUE(app.ops().empty());
  EXPECT_TRUE(app.events().empty());
}

}  // namespace
}  // namespace morvi
