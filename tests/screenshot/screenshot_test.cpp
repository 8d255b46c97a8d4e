/*
 * Drives the screenshot feature from capture to files, events, commands, clipboard and toast, with
 * a fake app in place of the desktop. Each test gets its own home folder through environment
 * variables, so the tests change state of the whole process and put it back in TearDown. Some
 * tests hand a made-up capture straight to take_screenshot; the hotkey tests go through
 * take_screenshot_action and poll for events, since the result may come later. The checks then
 * read the saved files back and compare them with the events and operations the fake app recorded.
 */
#include "screenshot/screenshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "app/commands.h"
#include "core/app_state.h"
#include "core/router.h"
#include "screenshot/commands.h"
#include "screenshot/png.h"
#include "screenshot/png_fixture.h"
#include "support/fake_app.h"
#include "toast/toast.h"
#include "support/files.h"
#include "core/media_files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A private home: HOME and XDG_CONFIG_HOME point into a temporary folder
// whose user-dirs.dirs names the Pictures folder.
struct Screenshots : ::testing::Test {
  fs::path root, pictures, shots;
  test::FakeApp app;
  Router router{app, command_table(), 1};
  // Empty means the variable was not set before the test.
  std::optional<std::string> old_home, old_config;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "screenshots-XXXXXX").string();
    // mkdtemp replaces the X characters inside tmpl itself, so the string holds the real path
    // afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    pictures = root / "home" / "Resimler";
    shots = pictures / "Morvi Overlay";
    fs::create_directories(root / "home" / ".config");
    // This names the Pictures folder but does not create it, so the code under test has to make
    // both levels below home. With XDG_CONFIG_HOME unset, the file is looked for under
    // HOME/.config.
    std::ofstream(root / "home" / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Resimler\"\n";
    // The values are copied into strings because a later setenv may invalidate the pointer getenv
    // returned.
    if (const char* h = std::getenv("HOME")) old_home = h;
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) old_config = c;
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    app.set_data_dir(root / "data");
    register_screenshot_commands(router);
  }
  void TearDown() override {
    if (old_home) ::setenv("HOME", old_home->c_str(), 1);
    if (old_config) ::setenv("XDG_CONFIG_HOME", old_config->c_str(), 1);
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }

  // Turns the router's callback into a plain return value by waiting on a future. The callback
  // refers to the promise on this stack frame, so the function must not return before it has run.
  // A command that never answers blocks the test here, and a second answer would make set_value
  // throw.
  CommandResult call(std::string name, Json args = Json::object()) {
    std::promise<CommandResult> p;
    auto f = p.get_future();
    router.dispatch({std::move(name), std::move(args), "main", [&p](const CommandResult& r) { p.set_value(r); }});
    return f.get();
  }

  // A capture of w x h pixels: blue = x, green = y, red = x + y.
  static ShotCapture capture(std::uint32_t w, std::uint32_t h, Meta meta = {}) {
    ShotCapture c;
    c.width = w;
    c.height = h;
    c.pixels.resize(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        // Four bytes a pixel, blue first. The casts keep the low 8 bits, so x = 300 is stored as
        // 44. The fourth byte is filler that must not turn up in the saved colours.
        auto* p = &c.pixels[(std::size_t{y} * w + x) * 4];
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = static_cast<std::uint8_t>(x + y);
        p[3] = 0x5a;
      }
    // The size in the metadata always follows the capture, so callers fill in only the game
    // fields.
    meta.width = w;
    meta.height = h;
    c.meta = meta;
    return c;
  }

  std::vector<std::string> taken_names() {
    std::vector<std::string> out;
    for (const auto& e : app.events())
      if (e.name == "screenshot-taken") out.push_back(e.payload.get<std::string>());
    return out;
  }
  // A toast's hide timer holds the app until it has hidden the window: a
  // test that shows one waits for that before the app goes.
  void wait_for_the_toast_to_hide() {
    auto hidden = [&] {
      const auto ops = app.ops();
      return std::find(ops.begin(), ops.end(), "hide toast") != ops.end();
    };
    // Gives up after 500 waits of 10 ms, about 5 seconds, and lets the check below fail instead of
    // hanging.
    for (int i = 0; i < 500 && !hidden(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(hidden());
  }
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (const auto& e : app.events())
      if (e.name == "screenshot-error") out.push_back(e.payload.get<std::string>());
    return out;
  }
};

TEST_F(Screenshots, SavesPictureThumbnailAndSidecarThenAnnouncesTheName) {
  Meta meta;
  meta.zone = "The Riverbank";
  meta.zone_level = 1;
  meta.char_name = "Şölen";
  take_screenshot(app, capture(800, 450, meta));
  ASSERT_EQ(errors(), std::vector<std::string>{});
  auto names = taken_names();
  ASSERT_EQ(names.size(), 1u);
  const std::string n = names[0];
  EXPECT_TRUE(is_valid_media_name(n));
  // The length of a name such as 2025-01-01_00-00-00: 10 for the date, 1 for the underscore, 8 for
  // the time.
  EXPECT_EQ(n.size(), 19u);

  auto pic = read_png(shots / (n + ".png"));
  ASSERT_TRUE(pic) << pic.error();
  EXPECT_EQ(pic->width, 800u);
  EXPECT_EQ(pic->height, 450u);
  // Three bytes a pixel in the picture read back: (7 * 800 + 300) * 3 = 17700. Red now comes
  // first, 307 cut to 51, then green 7, then blue 300 cut to 44. Swapped channels or a wrong row
  // length would show here.
  const std::size_t at = (std::size_t{7} * 800 + 300) * 3;  // (300, 7)
  EXPECT_EQ(pic->rgb[at], static_cast<std::uint8_t>(307));
  EXPECT_EQ(pic->rgb[at + 1], 7);
  EXPECT_EQ(pic->rgb[at + 2], static_cast<std::uint8_t>(300));

  auto thumb = read_png(shots / (n + ".thumb.png"));
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ(thumb->width, 360u);
  // 450 * 360 / 800 is 202.5, and the half is dropped.
  EXPECT_EQ(thumb->height, 202u);
  // Fields the game did not supply are written as null, not left out, and the text is compared
  // byte for byte, key order included.
  EXPECT_EQ(test::file_text(shots / (n + ".json")),
            R"({"zone":"The Riverbank","zone_level":1,"char_name":"Şölen","char_class":null,"char_level":null,)"
            R"("width":800,"height":450})");
  // Nothing else is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator()), 3);
}

TEST_F(Screenshots, SavesAtOnceNeverShareAName) {
  std::vector<std::thread> threads;
  // Four saves started together are likely to fall within the same second, where a name made from
  // the time alone would clash.
  for (int i = 0; i < 4; ++i) threads.emplace_back([this] { take_screenshot(app, capture(40, 30)); });
  for (auto& t : threads) t.join();
  auto names = taken_names();
  ASSERT_EQ(names.size(), 4u);
  std::sort(names.begin(), names.end());
  // unique only finds neighbours that are equal, hence the sort above. It returns the end when
  // nothing was removed.
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  // Reading each picture back shows that no save overwrote or cut short another.
  for (const auto& n : names) EXPECT_TRUE(read_png(shots / (n + ".png"))) << n;
}

TEST_F(Screenshots, NoPicturesFolderOrAFolderThatCannotBeMade) {
  ::unsetenv("HOME");
  take_screenshot(app, capture(4, 4));
  EXPECT_EQ(errors(), std::vector<std::string>{"unknown path"});
  EXPECT_EQ(call("list_screenshots").error(), "unknown path");

  ::setenv("HOME", (root / "home").c_str(), 1);
  // The parent must exist before a plain file can be put where the screenshot folder belongs.
  fs::create_directories(pictures);
  std::ofstream(shots) << "a file where the folder should be";
  // Drops the "unknown path" event, so the count below covers the second attempt alone.
  app.clear();
  take_screenshot(app, capture(4, 4));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("os error"), std::string::npos) << errors()[0];
  EXPECT_TRUE(taken_names().empty());
}

TEST_F(Screenshots, UnwritableFolderReportsAndWritesNothing) {
  // Permission bits do not stop root, so the write would succeed and the test would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  fs::create_directories(shots);
  // Read and execute stay, so that the folder can still be listed by the emptiness check.
  fs::permissions(shots, fs::perms::owner_read | fs::perms::owner_exec);
  take_screenshot(app, capture(4, 4));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_TRUE(fs::is_empty(shots));
}

TEST_F(Screenshots, OldFolderMovesInOnceAndKeepsWhatWouldBeReplaced) {
  fs::create_directories(root / "data" / "screenshots");
  std::ofstream(root / "data" / "screenshots" / "a.png") << "old a";
  std::ofstream(root / "data" / "screenshots" / "b.png") << "old b";
  fs::create_directories(shots);
  // b.png now exists in both places. The move must leave the new one alone and keep the old one
  // where it was, while a.png has no rival and moves.
  std::ofstream(shots / "b.png") << "new b";
  // The qualified name is needed because plain Screenshots means the fixture here.
  morvi::Screenshots latch;
  auto dir = latch.dir(app);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(test::file_text(shots / "a.png"), "old a");
  EXPECT_EQ(test::file_text(shots / "b.png"), "new b");
  EXPECT_EQ(test::file_text(root / "data" / "screenshots" / "b.png"), "old b");
  EXPECT_FALSE(fs::exists(root / "data" / "screenshots" / "a.png"));

  // Not tried again in this process.
  fs::remove(shots / "b.png");
  // With b.png gone from the new folder, a second move would succeed and bring "old b" in. That it
  // stays away shows that this object remembers its first try.
  ASSERT_TRUE(latch.dir(app));
  EXPECT_FALSE(fs::exists(shots / "b.png"));
  // Emptied, the old folder goes.
  morvi::Screenshots fresh;
  // A new object has not tried yet, so it moves b.png into the free place, and the old folder is
  // then empty and removed.
  ASSERT_TRUE(fresh.dir(app));
  EXPECT_FALSE(fs::exists(root / "data" / "screenshots"));
}

// None of these names has a file, so an answer of "invalid_name" instead of a missing-file error
// shows that the name is checked before the disk is touched. The bad names cover empty, 41
// characters, a letter, a dot and both kinds of path separator.
TEST_F(Screenshots, CommandsRefuseBadNamesFirst) {
  for (const char* cmd :
       {"screenshot_thumb", "screenshot_full", "delete_screenshot", "open_screenshot", "copy_screenshot"})
    for (const std::string& bad : {std::string(), std::string(41, '1'), std::string("a"), std::string("1.2"),
                                   std::string("../1"), std::string("..\\1")})
      EXPECT_EQ(call(cmd, {{"name", bad}}).error(), "invalid_name") << cmd << " " << bad;
  // Nothing may have reached the opener, even for open_screenshot.
  EXPECT_TRUE(app.ops().empty());
}

TEST_F(Screenshots, ThumbFallsBackToThePictureAndDeleteTakesAllThree) {
  // 400 pixels is wider than a 360-pixel thumbnail, so thumbnail and picture are different images
  // and the comparison below means something.
  take_screenshot(app, capture(400, 100));
  const std::string n = taken_names().at(0);
  auto listed = call("list_screenshots");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["name"], n);
  EXPECT_EQ((*listed)[0]["width"], 400);
  // The size is that of the picture alone, without thumbnail and sidecar.
  EXPECT_EQ((*listed)[0]["bytes"], fs::file_size(shots / (n + ".png")));

  auto thumb = call("screenshot_thumb", {{"name", n}});
  auto full = call("screenshot_full", {{"name", n}});
  ASSERT_TRUE(thumb && full);
  EXPECT_TRUE(thumb->get<std::string>().starts_with("data:image/png;base64,"));
  EXPECT_NE(*thumb, *full);
  fs::remove(shots / (n + ".thumb.png"));
  EXPECT_EQ(*call("screenshot_thumb", {{"name", n}}), *full);

  // The thumbnail was removed above, so this also shows that a missing companion file does not
  // make the deletion fail. The picture is what decides.
  EXPECT_TRUE(call("delete_screenshot", {{"name", n}})->is_null());
  EXPECT_TRUE(fs::is_empty(shots));
  EXPECT_NE(call("screenshot_thumb", {{"name", n}}).error().find("No such file"), std::string::npos);
  // Nothing left, or only a stray sidecar: the shot is missing and the answer says so.
  std::ofstream(shots / "5.json") << "{}";
  for (const std::string& gone : {n, std::string("5")}) {
    auto missing = call("delete_screenshot", {{"name", gone}});
    ASSERT_FALSE(missing) << gone;
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
  }
  // A refused deletion leaves the stray sidecar in place.
  EXPECT_TRUE(fs::exists(shots / "5.json"));
}

// The texts name the desktop's own folders, under the home folder as "~",
// and say whether clips will have sound. Nothing is created for asking.
TEST_F(Screenshots, MediaInfoNamesTheDesktopsFoldersAndTheSound) {
  // Only the Pictures folder is configured so far, so the clips path falls back to Videos under
  // home.
  auto info = call("media_info");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->dump(),
            R"({"screenshots":"~/Resimler/Morvi Overlay","clips":"~/Videos/Morvi Overlay","sound":true})");
  EXPECT_FALSE(fs::exists(shots));

  // Replaces the whole file, so now Pictures falls back and Videos is configured. A folder outside
  // home is given in full, without "~". The new answer also shows that the file is read again, not
  // remembered from the first call.
  std::ofstream(root / "home" / ".config" / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"/media/videolar\"\n";
  app.fake().sound_server = false;
  info = call("media_info");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->dump(),
            R"({"screenshots":"~/Pictures/Morvi Overlay","clips":"/media/videolar/Morvi Overlay","sound":false})");

  ::unsetenv("HOME");
  // Without a home folder both paths are null, yet the command still succeeds.
  info = call("media_info");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->dump(), R"({"screenshots":null,"clips":null,"sound":false})");
}

TEST_F(Screenshots, OpenGoesToTheOpenerWithThePathOrTheFolder) {
  EXPECT_TRUE(call("open_screenshot", {{"name", nullptr}})->is_null());
  EXPECT_TRUE(call("open_screenshot", Json::object())->is_null());
  // No such picture exists. The path is handed over all the same, and any failure is the opener's
  // to report.
  EXPECT_TRUE(call("open_screenshot", {{"name", "2025-01-01_00-00-00"}})->is_null());
  EXPECT_EQ(app.ops(), (std::vector<std::string>{"open " + shots.string(), "open " + shots.string(),
                                                 "open " + (shots / "2025-01-01_00-00-00.png").string()}));
  app.set_open_error("No such file or directory (os error 2)");
  EXPECT_EQ(call("open_screenshot", {{"name", "1"}}).error(), "No such file or directory (os error 2)");
}

TEST_F(Screenshots, CopyPutsThePictureOnTheClipboardOrSaysWhy) {
  take_screenshot(app, capture(3, 2));
  const std::string n = taken_names().at(0);
  ASSERT_TRUE(call("copy_screenshot", {{"name", n}})->is_null());
  auto& fake = app.fake();
  ASSERT_TRUE(fake.clipboard_png);
  auto copied = decode_png(*fake.clipboard_png);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(copied->rgb, read_png(shots / (n + ".png"))->rgb);
  // Our own picture goes as it is; one with alpha goes without it.
  const std::string file = test::file_text(shots / (n + ".png"));
  // Compares the raw bytes, which is stricter than equal pixels: the file must not be encoded
  // again on the way.
  EXPECT_EQ(std::string(fake.clipboard_png->begin(), fake.clipboard_png->end()), file);
  // A picture with alpha that a user put there goes without it.
  std::ofstream(shots / "8.png", std::ios::binary) << [] {
    // Two pixels, the first fully transparent and the second opaque.
    auto f = test::png_file(PNG_COLOR_TYPE_RGB_ALPHA, 8, 2, 1, {1, 2, 3, 0, 4, 5, 6, 255});
    return std::string(f.begin(), f.end());
  }();
  ASSERT_TRUE(call("copy_screenshot", {{"name", "8"}})->is_null());
  ASSERT_GT(fake.clipboard_png->size(), 25u);
  // Byte 25 of a PNG is the colour type: 8 bytes of signature, 8 of chunk length and name, 4 each
  // for width and height, and 1 for the depth come before it.
  EXPECT_EQ((*fake.clipboard_png)[25], PNG_COLOR_TYPE_RGB);
  // The transparent pixel keeps its 1, 2, 3: alpha is dropped, not blended into the colours.
  EXPECT_EQ(decode_png(*fake.clipboard_png)->rgb, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));

  // Busy for 9 tries: the tenth takes it; busy for 10: "clipboard_busy".
  fake.set_clipboard_busy(9);
  fake.clipboard_tries = 0;
  EXPECT_TRUE(call("copy_screenshot", {{"name", n}})->is_null());
  EXPECT_EQ(fake.clipboard_tries, 10);
  fake.set_clipboard_busy(10);
  fake.clipboard_tries = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("copy_screenshot", {{"name", n}}).error(), "clipboard_busy");
  // The tries must be spread out in time. Ten tries have nine gaps between them, and together
  // these must last at least 140 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
  EXPECT_EQ(fake.clipboard_tries, 10);

  // A missing file and a file that is no picture give different errors, neither of them
  // "clipboard_busy".
  EXPECT_NE(call("copy_screenshot", {{"name", "404"}}).error().find("os error 2"), std::string::npos);
  std::ofstream(shots / "7.png") << "not a picture";
  EXPECT_EQ(call("copy_screenshot", {{"name", "7"}}).error(), "not a PNG file");
}

TEST_F(Screenshots, HotkeyGrabsTheWindowInFrontSavesAndThenShowsTheToast) {
  auto& fake = app.fake();
  fake.add_window(42, {"Path of Exile 2", 7, {100, 50, 2, 1}});
  fake.set_foreground(42);
  // The picture is blue first with a zero fourth byte, so 10, 20, 30 is expected in the file as
  // 30, 20, 10.
  fake.set_window_picture(42, {2, 1, {10, 20, 30, 0, 40, 50, 60, 0}});
  fake.add_monitor({{0, 0, 1920, 1080}, 1.0});
  app.set_native_window("toast", 9);
  // Both zone and zone_name are set to show that the sidecar and the toast use the readable name,
  // not "G1_1". No zone level is given, so the sidecar holds null.
  app.state().game.set({.zone = "G1_1", .zone_name = "The Riverbank", .char_name = "Şölen", .char_level = 9});
  take_screenshot_action(app);
  const auto toasts = [&] {
    std::vector<std::string> out;
    for (const auto& e : app.events())
      if (e.name == "toast") out.push_back(e.payload.dump());
    return out;
  };
  // Waits up to about 2 seconds for the toast, not for the save, because the toast is the last
  // event of a successful run.
  for (int i = 0; i < 200 && toasts().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(errors(), std::vector<std::string>{});
  ASSERT_EQ(taken_names().size(), 1u);
  const std::string n = taken_names()[0];
  EXPECT_EQ(read_png(shots / (n + ".png"))->rgb, (std::vector<std::uint8_t>{30, 20, 10, 60, 50, 40}));
  EXPECT_EQ(test::file_text(shots / (n + ".json")),
            R"({"zone":"The Riverbank","zone_level":null,"char_name":"Şölen","char_class":null,"char_level":9,)"
            R"("width":2,"height":1})");
  EXPECT_EQ(toasts(),
            std::vector<std::string>{R"({"icon":"camera","title":"screenshot_saved","sub":"The Riverbank · Şölen"})"});
  // Said only once the picture was there: after the save's own news.
  std::vector<std::string> order;
  for (const auto& e : app.events())
    if (e.name == "toast" || e.name == "screenshot-taken") order.push_back(e.name);
  EXPECT_EQ(order, (std::vector<std::string>{"screenshot-taken", "toast"}));

  // A picture that cannot be written says so in the toast, never "saved".
  app.clear();
  fs::remove_all(shots);
  std::ofstream(shots) << "a file where the folder should be";
  take_screenshot_action(app);
  for (int i = 0; i < 200 && toasts().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(errors().size(), 1u);
  // Dumping the error as JSON adds the quotes and escapes it needs to match the payload text.
  EXPECT_EQ(toasts(), std::vector<std::string>{R"({"icon":"camera","title":"screenshot_failed","sub":)" +
                                               Json(errors()[0]).dump() + "}"});
  EXPECT_TRUE(taken_names().empty());
  wait_for_the_toast_to_hide();
}

// The shot is the screen as seen over the game, without our own toast: one
// still shown is taken away before the grab, and its pending hide no longer
// touches the new toast.
TEST_F(Screenshots, AToastStillShownIsTakenAwayBeforeTheGrab) {
  auto& fake = app.fake();
  fake.add_window(42, {"Path of Exile 2", 7, {0, 0, 2, 1}});
  fake.set_foreground(42);
  fake.set_window_picture(42, {2, 1, {10, 20, 30, 0, 40, 50, 60, 0}});
  fake.add_monitor({{0, 0, 1920, 1080}, 1.0});
  app.set_native_window("toast", 9);
  std::promise<void> release;
  std::shared_future<void> later = release.get_future().share();
  // The callback holds back this toast's hide until release is set, so the test and not a clock
  // decides when it comes due.
  show_toast(app, Point{0, 0}, ToastPayload{"video", "clip_saved", std::nullopt}, [later] { later.wait(); });
  // Forgets the first toast's own operations, so that the first one recorded from here on belongs
  // to the screenshot.
  app.clear();

  take_screenshot_action(app);
  for (int i = 0; i < 200 && taken_names().empty() && errors().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(taken_names().size(), 1u);
  const auto options = fake.last_capture_options();
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->as_seen);
  // 9 is the native window given to the toast above. The grab is told which window must be gone
  // before it starts.
  EXPECT_EQ(options->hidden_first, 9u);
  const auto ops = app.ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), "hide toast");
  EXPECT_NE(std::find(ops.begin(), ops.end(), "show toast"), ops.end());

  // The earlier toast's hide comes due: the new toast stays.
  app.clear();
  release.set_value();
  // A hide that must not happen cannot be waited for, so the old one gets 50 ms to do its damage.
  // The new toast's own hide has to come later than this, or the count below would not be zero.
  std::this_thread::sleep_for(50ms);
  const auto after = app.ops();
  EXPECT_EQ(std::count(after.begin(), after.end(), std::string("hide toast")), 0);
  wait_for_the_toast_to_hide();  // the screenshot's own toast
}

TEST_F(Screenshots, HotkeyWithNothingToGrabSaysCaptureFailedAndShowsNoToast) {
  auto& fake = app.fake();
  take_screenshot_action(app);  // nothing in front
  // This window has a picture but no area, so it is the size that makes the capture fail.
  fake.add_window(42, {"Path of Exile 2", 7, {0, 0, 0, 0}});
  fake.set_foreground(42);
  fake.set_window_picture(42, {1, 1, {0, 0, 0, 0}});
  take_screenshot_action(app);  // zero-sized (minimised)
  // The reverse case: a window with a proper size but no picture set for it.
  fake.add_window(43, {"Path of Exile 2", 7, {0, 0, 5, 5}});
  fake.set_foreground(43);
  take_screenshot_action(app);  // no picture to be had
  for (int i = 0; i < 200 && errors().size() < 3; ++i) std::this_thread::sleep_for(10ms);
  // The three texts are the same, so the order in which the attempts finish does not matter.
  EXPECT_EQ(errors(), (std::vector<std::string>{"capture_failed", "capture_failed", "capture_failed"}));
  for (const auto& e : app.events()) EXPECT_NE(e.name, "toast");
}

}  // namespace
}  // namespace morvi
