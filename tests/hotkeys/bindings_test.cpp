#include "hotkeys/bindings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "hotkeys/shortcut.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

class HotkeyFiles : public ::testing::Test {
 protected:
  test::TempDir tmp_{"hotkeys-test"};
  void SetUp() override {
    root = tmp_.path();
    dir = root / "com.morvi.overlay";
    app.set_data_dir(dir);
  }

  void write(const std::string& text) {
    fs::create_directories(dir);
    std::ofstream(dir / "hotkeys.json", std::ios::binary) << text;
  }
  std::string read() { return test::file_text(dir / "hotkeys.json"); }
  void load() { app.state().hotkeys.set(load_hotkey_bindings(app)); }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    const OrderedJson list = get_hotkeys(app).value();
    for (const auto& b : list) out.push_back(b["keys"].get<std::string>());
    return out;
  }

  fs::path root, dir;
  test::FakeApp app;
};

// In the order of get_hotkeys, which the tests index into: 2 is evaluate, 3 is market and 5 is
// clip.
const std::vector<std::string> kDefaultKeys = {"Ctrl+Shift+G", "Ctrl+Shift+L", "Alt+E", "Alt+M", "F6", "F7", "F5"};

TEST_F(HotkeyFiles, WithoutAFileTheDefaultsAreListed) {
  load();
  const OrderedJson expected = OrderedJson::parse(R"([
    {"action":"toggle_overlay","keys":"Ctrl+Shift+G","default":"Ctrl+Shift+G","fixed":false},
    {"action":"toggle_lock","keys":"Ctrl+Shift+L","default":"Ctrl+Shift+L","fixed":false},
    {"action":"evaluate","keys":"Alt+E","default":"Alt+E","fixed":false},
    {"action":"market","keys":"Alt+M","default":"Alt+M","fixed":false},
    {"action":"screenshot","keys":"F6","default":"F6","fixed":false},
    {"action":"clip","keys":"F7","default":"F7","fixed":false},
    {"action":"hideout","keys":"F5","default":"F5","fixed":true}])");
  EXPECT_EQ(get_hotkeys(app).value().dump(), expected.dump());
  EXPECT_EQ(app.state().hotkeys.get(), default_hotkeys());
}

TEST_F(HotkeyFiles, LoadingOverlaysTheUsableEntriesOfAWellFormedFile) {
  struct Case {
    const char* file;
    std::vector<std::string> keys;
  };
  auto with = [](int index, std::string text) {
    auto k = kDefaultKeys;
    k[index] = std::move(text);
    return k;
  };
  // Two kinds of damage are told apart. An entry with unusable keys is skipped alone: `Q` lacks a
  // modifier, yet the market entry beside it is taken. An unknown action, a value that is not text
  // or broken JSON drops the whole file, so the good `Alt+Q` in it is lost too.
  const Case cases[] = {
      {R"({"evaluate": "Alt+Q", "hideout": "F9"})", with(2, "Alt+Q")},
      {R"({"evaluate": "alt+q"})", with(2, "alt+q")},
      {R"({"evaluate": "Q", "market": "Ctrl+M"})", with(3, "Ctrl+M")},
      {R"({"evaluate": "Alt+Q", "foo": "Alt+W"})", kDefaultKeys},
      {R"({"evaluate": "Alt+Q", "Market": "Alt+W"})", kDefaultKeys},
      {R"({"evaluate": "Alt+Q", "market": 5})", kDefaultKeys},
      {R"({"evaluate": "Alt+Q"} x)", kDefaultKeys},
      {R"({"evaluate": "Alt+Q")", kDefaultKeys},
      {R"(["evaluate", "Alt+Q"])", kDefaultKeys},
      {"", kDefaultKeys},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write(c.file);
    load();
    EXPECT_EQ(keys(), c.keys);
    // The fixed hideout must not get into the map, even when the file names it.
    EXPECT_EQ(app.state().hotkeys.get().size(), 6u);
  }
}

TEST_F(HotkeyFiles, WithoutADataFolderTheDefaultsApply) {
  app.set_data_dir(std::nullopt);
  EXPECT_EQ(load_hotkey_bindings(app), default_hotkeys());
  EXPECT_EQ(hotkeys_path(app).error(), "unknown path");
}

TEST_F(HotkeyFiles, SetHotkeyRefusalsChangeNothing) {
  struct Case {
    Action action;
    const char* keys;
    const char* error;
  };
  // Keys are compared by meaning, so `e+ALT` collides with `Alt+E`. The fixed check comes before
  // the keys are judged, which is why `not a key` gives `fixed` for hideout. Letters and modifiers
  // may be in either case, but `f5` is not accepted as a key name.
  const Case cases[] = {
      {Action::hideout, "F9", "fixed"},
      {Action::hideout, "not a key", "fixed"},
      {Action::evaluate, "E", "needs_modifier"},
      {Action::evaluate, "Ctrl+f5", "invalid_key"},
      {Action::market, "Alt+E", "conflict:evaluate"},
      {Action::market, "e+ALT", "conflict:evaluate"},
      {Action::clip, "F5", "conflict:hideout"},
      {Action::evaluate, "ctrl+shift+g", "conflict:toggle_overlay"},
  };
  load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    auto got = set_hotkey(app, c.action, c.keys);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error);
  }
  EXPECT_EQ(app.state().hotkeys.get(), default_hotkeys());
  EXPECT_FALSE(fs::exists(dir / "hotkeys.json"));
}

TEST_F(HotkeyFiles, SetHotkeyStoresTheTextAsGivenAndWritesTheWholeMap) {
  load();
  // These are the keys that evaluate already has: an action does not conflict with itself, and the
  // new spelling is kept.
  auto got = set_hotkey(app, Action::evaluate, "alt+e");
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ((*got)[2]["keys"], "alt+e");
  EXPECT_EQ((*got)[2]["default"], "Alt+E");
  ASSERT_TRUE(set_hotkey(app, Action::clip, "Ctrl+\tDigit7").has_value());
  EXPECT_EQ(read(),
            "{\n"
            "  \"toggle_overlay\": \"Ctrl+Shift+G\",\n"
            "  \"toggle_lock\": \"Ctrl+Shift+L\",\n"
            "  \"evaluate\": \"alt+e\",\n"
            "  \"market\": \"Alt+M\",\n"
            "  \"screenshot\": \"F6\",\n"
            "  \"clip\": \"Ctrl+\\tDigit7\"\n"
            "}");
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1);
  // What was written loads back as it stands.
  app.state().hotkeys.set(default_hotkeys());
  // The state was just set to the defaults, so the two changed texts can come from the file alone.
  load();
  EXPECT_EQ(keys()[2], "alt+e");
  EXPECT_EQ(keys()[5], "Ctrl+\tDigit7");
}

TEST_F(HotkeyFiles, ResetWritesTheDefaultsEvenWithoutAFile) {
  // Changes the state without writing, so the reset has something to undo while no file exists
  // yet.
  app.state().hotkeys.with([](HotkeyMap& m) { m[Action::evaluate] = "Alt+Q"; });
  auto got = reset_hotkeys(app);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(keys(), kDefaultKeys);
  write(read());  // still readable as written
  load();
  EXPECT_EQ(app.state().hotkeys.get(), default_hotkeys());
  EXPECT_TRUE(read().starts_with("{\n  \"toggle_overlay\": \"Ctrl+Shift+G\",\n"));
  EXPECT_TRUE(read().ends_with("\"F7\"\n}"));
}

TEST_F(HotkeyFiles, AFailedWriteIsReportedAndKeepsTheOldBindings) {
  // A plain file where the data folder should be: no user, not even root,
  // can write below it.
  fs::create_directories(root);
  std::ofstream(root / "blocker") << "x";
  app.set_data_dir(root / "blocker" / "com.morvi.overlay");
  load();
  auto set = set_hotkey(app, Action::evaluate, "Alt+Q");
  ASSERT_FALSE(set.has_value());
  EXPECT_FALSE(set.error().empty());
  EXPECT_EQ(app.state().hotkeys.get(), default_hotkeys());

  // Puts a value that is not a default into the state; otherwise a reset that failed to write but
  // still changed the state would go unnoticed.
  app.state().hotkeys.with([](HotkeyMap& m) { m[Action::evaluate] = "Alt+Q"; });
  EXPECT_FALSE(reset_hotkeys(app).has_value());
  EXPECT_EQ(app.state().hotkeys.get().at(Action::evaluate), "Alt+Q");

  app.set_data_dir(std::nullopt);
  EXPECT_EQ(set_hotkey(app, Action::evaluate, "Alt+W").error(), "unknown path");
}

TEST_F(HotkeyFiles, AFileThatCannotBeReplacedIsReported) {
  fs::create_directories(dir / "hotkeys.json");  // a folder in the file's place
  load();
  EXPECT_EQ(app.state().hotkeys.get(), default_hotkeys());
  auto set = set_hotkey(app, Action::evaluate, "Alt+Q");
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(app.state().hotkeys.get(), default_hotkeys());
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  // The one entry is the folder itself, so the failed replacement has left no temporary file
  // behind.
  EXPECT_EQ(entries, 1);
}

TEST_F(HotkeyFiles, AChangeIsRegisteredAtOnceOnlyWhileTheShortcutsAreActive) {
  load();
  ASSERT_TRUE(set_hotkey(app, Action::market, "Alt+K").has_value());
  EXPECT_TRUE(app.fake().registered.empty());
  EXPECT_EQ(app.fake().unregister_calls, 0);

  set_hotkeys_active(app, true);
  ASSERT_TRUE(set_hotkey(app, Action::market, "Alt+J").has_value());
  // A reference to the fake's own list, so the check after the reset sees the new registrations
  // without fetching it again.
  const auto& reg = app.fake().registered;
  EXPECT_NE(std::find(reg.begin(), reg.end(), Shortcut{kAlt, "KeyJ"}), reg.end());
  EXPECT_EQ(std::find(reg.begin(), reg.end(), Shortcut{kAlt, "KeyK"}), reg.end());
  // Still seven: a change replaces the full set instead of adding to it.
  EXPECT_EQ(reg.size(), 7u);

  ASSERT_TRUE(reset_hotkeys(app).has_value());
  EXPECT_NE(std::find(reg.begin(), reg.end(), Shortcut{kAlt, "KeyM"}), reg.end());
}

}  // namespace
}  // namespace morvi
