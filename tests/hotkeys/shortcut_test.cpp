#include "hotkeys/shortcut.h"

#include <gtest/gtest.h>

#include "hotkeys/bindings.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

// A non-null code marks a row that must be accepted, and then the modifiers are compared too. For
// a refused row only the error is compared, so its modifiers value is a filler.
struct NormalizeCase {
  const char* text;
  unsigned modifiers;
  const char* code;   // expected key, or nullptr when refused
  const char* error;  // expected error when refused
};

TEST(NormalizeHotkey, AcceptsAndRefusesTheAcceleratorGrammar) {
  const NormalizeCase cases[] = {
      {"Ctrl+Shift+G", kControl | kShift, "KeyG", nullptr},
      {"ctrl+shift+g", kControl | kShift, "KeyG", nullptr},
      {" Ctrl + Shift\t+ G ", kControl | kShift, "KeyG", nullptr},
      {"G+Shift+Ctrl", kControl | kShift, "KeyG", nullptr},
      {"Ctrl+Ctrl+G", kControl, "KeyG", nullptr},
      {"Control+Alt+1", kControl | kAlt, "Digit1", nullptr},
      {"Ctrl+Numpad1", kControl, "Numpad1", nullptr},
      {"F5", 0, "F5", nullptr},
      {"F12", 0, "F12", nullptr},
      {"F13", 0, nullptr, "needs_modifier"},
      {"Escape", 0, nullptr, "needs_modifier"},
      {"E", 0, nullptr, "needs_modifier"},
      {"Ctrl+F13", kControl, "F13", nullptr},
      {"Ctrl+f5", 0, nullptr, "invalid_key"},
      {"Ctrl+tab", 0, nullptr, "invalid_key"},
      {"Ctrl+F5", kControl, "F5", nullptr},
      {"Ctrl+Tab", kControl, "Tab", nullptr},
      {"Ctrl+A+B", 0, nullptr, "invalid_key"},
      {"F13+Ctrl+X", 0, nullptr, "invalid_key"},
      {"Ctrl", 0, nullptr, "invalid_key"},
      {"Ctrl+Alt", 0, nullptr, "invalid_key"},
      {"", 0, nullptr, "invalid_key"},
      {"+", 0, nullptr, "invalid_key"},
      {"Ctrl+;", 0, nullptr, "invalid_key"},
      {"Ctrl+Semicolon", kControl, "Semicolon", nullptr},
      {"Win+E", 0, nullptr, "invalid_key"},
      {"Alt++E", kAlt, "KeyE", nullptr},
      {"Ctrl+OSLeft", kControl, "MetaLeft", nullptr},
      {"Ctrl+LaunchMediaPlayer", kControl, "MediaSelect", nullptr},
      {"Shift+F35", kShift, "F35", nullptr},
      {"Shift+F36", 0, nullptr, "invalid_key"},
      {"Shift+F05", 0, nullptr, "invalid_key"},
      {"Ctrl+Super", kControl, "Super", nullptr},
      {"Ctrl+\xC3\xA9", 0, nullptr, "invalid_key"},  // é: one character, two bytes
      {"\xE2\x80\x83"
       "Alt\xC2\xA0+E",
       kAlt, "KeyE", nullptr},  // em space, no-break space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = normalize_hotkey(c.text);
    if (c.code) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(got->modifiers, c.modifiers);
      EXPECT_EQ(got->code, c.code);
    } else {
      ASSERT_FALSE(got.has_value()) << got->code;
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(NormalizeHotkey, CombinationsAreEqualExactlyWhenTheyAreTheSame) {
  auto id = [](const char* t) { return normalize_hotkey(t).value(); };
  EXPECT_EQ(id("Ctrl+OSLeft"), id("ctrl+MetaLeft"));
  EXPECT_EQ(id("alt+e"), id("E+Alt"));
  const char* distinct[] = {"Alt+E",          "Ctrl+E",  "Alt+Shift+E",     "Alt+F", "Alt+Digit1",
                            "Alt+Numpad1",    "F1",      "Alt+F1",          "F12",   "Alt+Backquote",
                            "Alt+ZoomToggle", "Alt+F35", "Ctrl+Shift+Alt+E"};
  for (const char* a : distinct) {
    for (const char* b : distinct) {
      if (std::string_view(a) != b) {
        EXPECT_NE(id(a), id(b)) << a << " vs " << b;
      }
    }
  }
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override { app.state().hotkeys.set(default_hotkeys()); }
  test::FakeApp app;
};

TEST_F(Registration, CollectsTheDefaultsInActionOrderWithHideoutLast) {
  auto list = collect_hotkeys(app);
  const std::vector<std::pair<Action, Shortcut>> expected = {
      {Action::toggle_overlay, {kControl | kShift, "KeyG"}},
      {Action::toggle_lock, {kControl | kShift, "KeyL"}},
      {Action::evaluate, {kAlt, "KeyE"}},
      {Action::market, {kAlt, "KeyM"}},
      {Action::screenshot, {0, "F6"}},
      {Action::clip, {0, "F7"}},
      {Action::hideout, {0, "F5"}},
  };
  EXPECT_EQ(list, expected);
}

TEST_F(Registration, LeavesOutABindingThatDoesNotNormalise) {
  app.state().hotkeys.with([](HotkeyMap& m) { m[Action::market] = "M"; });
  auto list = collect_hotkeys(app);
  // "M" has no modifier and is refused, which leaves six of the seven defaults with hideout still
  // at the end.
  ASSERT_EQ(list.size(), 6u);
  for (const auto& [action, combo] : list) EXPECT_NE(action, Action::market);
  EXPECT_EQ(list.back().first, Action::hideout);
}

TEST_F(Registration, ActiveRegistersEveryCombinationAndSkipsARefusedOne) {
  app.fake().refuse_shortcut({kAlt, "KeyE"});
  set_hotkeys_active(app, true);
  EXPECT_TRUE(app.state().hotkeys_active.get());
  const std::vector<Shortcut> expected = {
      {kControl | kShift, "KeyG"}, {kControl | kShift, "KeyL"}, {kAlt, "KeyM"}, {0, "F6"}, {0, "F7"}, {0, "F5"}};
  EXPECT_EQ(app.fake().registered, expected);
}

TEST_F(Registration, InactiveLeavesNothingRegistered) {
  set_hotkeys_active(app, true);
  // The binding changes while Alt+E is still registered. Releasing only what the map now names
  // would leave Alt+E behind, and the empty list below rules that out.
  app.state().hotkeys.with([](HotkeyMap& m) { m[Action::evaluate] = "Alt+Q"; });
  set_hotkeys_active(app, false);
  EXPECT_FALSE(app.state().hotkeys_active.get());
  EXPECT_TRUE(app.fake().registered.empty());
  EXPECT_EQ(app.fake().unregister_calls, 2);
}

}  // namespace
}  // namespace morvi
