/*
 * Drives the price check from the copy keystroke to the closing of its window, against a fake
 * desktop. copy_hovered_item starts a thread that asks the game to copy and waits for the
 * clipboard, and ends in an evaluate-item or evaluate-error event. evaluate_item does the second
 * half directly: it places the price window, sets price_visible, sends the event and leaves a
 * watcher thread that hides the window on certain presses. Desk holds the app and the PriceCheck
 * feature whose threads() counts both kinds of thread. As these threads run on their own, tests
 * poll for what should happen and sleep to show that something does not.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/commands.h"
#include "evaluate/commands.h"
#include "evaluate/evaluate.h"
#include "core/router.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

using namespace std::chrono_literals;

constexpr WindowId kPrice = 100;
constexpr WindowId kGame = 7;
// Carries both markers of an item text. A Rarity line alone is also accepted below, while
// lower-case markers are not.
const std::string kItem = "Item Class: Belts\nRarity: Rare\nGrim Bane\nHeavy Belt\n";

// Polls every 2 ms and returns false once the limit has passed. The condition is tested before the
// clock, so it gets one more try after the last sleep even if that sleep overran.
template <typename F>
bool wait_until(F f, std::chrono::milliseconds limit = 2000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::vector<test::RecordedEvent> named(test::FakeApp& app, const std::string& name) {
  std::vector<test::RecordedEvent> out;
  for (auto& e : app.events())
    if (e.name == name) out.push_back(e);
  return out;
}

// Compares the whole text of an operation, so a move has to be given with its coordinates.
int count_op(test::FakeApp& app, const std::string& op) {
  int n = 0;
  for (auto& o : app.ops()) n += o == op;
  return n;
}

// A game in front on one 1920 × 1080 monitor, the price window known.
struct Desk {
  test::FakeApp app;
  std::shared_ptr<PriceCheck> check = std::make_shared<PriceCheck>();
  Desk() {
    app.put_feature(check);
    auto& p = app.fake();
    app.set_native_window("price", kPrice);
    // The rectangle is x, y, width and height, so the price window covers 670 up to 1170 across
    // and 180 up to 340 down. The click tests rely on these edges.
    p.add_window(kPrice, {"Price", 1, {670, 180, 500, 160}});
    p.add_window(kGame, {"Path of Exile 2", 2, {0, 0, 1920, 1080}});
    p.add_monitor({{0, 0, 1920, 1080}, 1.0});
    p.set_cursor(Point{400, 300});
    // The watcher heeds presses only with the game in front, so the foreground window, the focused
    // flag and game_hwnd are set up to agree.
    p.set_foreground(std::optional<WindowId>(kGame));
    app.state().focused.set(true);
    app.state().game_hwnd.set(kGame);
  }
  ~Desk() {
    // No thread may outlive the app it was given.
    app.state().price_visible.set(false);
    EXPECT_TRUE(wait_until([this] { return threads() == 0; }));
  }
  // Counts the copy flows and the watchers together.
  int threads() const { return check->threads(); }
  // The game answers the copy keystroke with this text.
  void game_copies(std::optional<std::string> text) {
    // The text is captured by value, since the keystroke is sent later from the flow's thread.
    // With nullopt the clipboard is left without text.
    app.fake().on_copy = [this, text](bool) { app.fake().set_clipboard(text); };
  }
  void open_check() {
    app.fake().set_clipboard(kItem);
    evaluate_item(app, {});
    ASSERT_TRUE(app.state().price_visible.get());
    // A key that is down in the first sample counts as held and does not close the window. Without
    // this pause, a press made right after opening could be mistaken for one.
    std::this_thread::sleep_for(60ms);  // the watcher has taken its first sample
  }
  // Reads the recorded operations and not price_visible, which the tests and the destructor also
  // change.
  bool closed() { return count_op(app, "hide price") > 0; }
};

TEST(PriceCheck, OpensBesideTheCursorAndHandsTheTextToThePage) {
  Desk d;
  d.app.fake().set_clipboard("some note");
  d.game_copies(kItem);
  copy_hovered_item(d.app, false);
  // The flow runs on its own thread, so the event arrives some time after copy_hovered_item has
  // returned.
  ASSERT_TRUE(wait_until([&] { return !named(d.app, "evaluate-item").empty(); }));
  EXPECT_EQ(d.app.fake().copies, 1);
  auto e = named(d.app, "evaluate-item").at(0);
  EXPECT_EQ(e.target, "");
  EXPECT_EQ(e.payload.dump(), OrderedJson({{"text", kItem}}).dump());
  // The cursor is at 400,300 in the left half of the screen: x is the 670 kept free on that side,
  // y is 300 - 120 = 180.
  EXPECT_EQ(count_op(d.app, "move price 670,180"), 1);
  EXPECT_TRUE(d.app.state().price_visible.get());
}

TEST(PriceCheck, TheSameItemCheckedTwiceOpensBothTimes) {
  Desk d;
  // The same text is already there, so comparing the clipboard before and after the keystroke
  // would show no change and the check would never open.
  d.app.fake().set_clipboard(kItem);
  d.game_copies(kItem);  // the game copies the very text that is there
  for (int i = 1; i <= 2; ++i) {
    copy_hovered_item(d.app, false);
    // Each round waits for its own event, so the second copy starts only after the first has been
    // delivered.
    ASSERT_TRUE(wait_until([&] { return named(d.app, "evaluate-item").size() == static_cast<std::size_t>(i); })) << i;
  }
  EXPECT_TRUE(named(d.app, "evaluate-error").empty());
}

TEST(PriceCheck, ClipboardWithoutTextBeforeTakesTheFirstText) {
  Desk d;
  d.app.fake().set_clipboard(std::nullopt);
  d.game_copies("Rarity: Unique\nWanderlust\n");
  copy_hovered_item(d.app, false);
  ASSERT_TRUE(wait_until([&] { return !named(d.app, "evaluate-item").empty(); }));
}

TEST(PriceCheck, NoItemLeavesEverythingAsItWas) {
  struct Case {
    const char* what;
    // When false, no on_copy is set and the keystroke changes nothing.
    bool game_answers;
    std::optional<std::string> copied;
  } cases[] = {
      {"the game never answers", false, std::nullopt},
      {"text from elsewhere", true, "hello from a text editor"},
      {"markers in the wrong case", true, "rarity: rare\nitem class: belts"},
      {"no text on the clipboard", true, std::nullopt},
  };
  for (const auto& c : cases) {
    Desk d;
    // A valid item from earlier lies on the clipboard. If the game does not answer, this old text
    // must not be taken for its reply.
    d.app.fake().set_clipboard(kItem);
    d.app.state().price_visible.set(true);  // an open check stays open
    if (c.game_answers) d.game_copies(c.copied);
    copy_hovered_item(d.app, false);
    ASSERT_TRUE(wait_until([&] { return !named(d.app, "evaluate-error").empty(); })) << c.what;
    // The events and operations are read only after the flow has ended, so nothing can still be
    // added behind the checks.
    ASSERT_TRUE(wait_until([&] { return d.threads() == 0; }));
    EXPECT_EQ(named(d.app, "evaluate-error")[0].payload, "no_item") << c.what;
    EXPECT_TRUE(named(d.app, "evaluate-item").empty()) << c.what;
    EXPECT_TRUE(d.app.ops().empty()) << c.what << ": the window is neither moved nor hidden";
    EXPECT_TRUE(d.app.state().price_visible.get()) << c.what;
  }
}

TEST(PriceWindowPosition, SitsBesideTheCursorInsideItsMonitor) {
  // Across, a left-half cursor gives the monitor's left edge plus a gap, a right-half one the
  // mirror image: 1920 - 670 - 500 = 750. The gap grows with the monitor's height, 670 at 1080 and
  // 375 at 600. Down, y is the cursor less 120, held between the top and 720 above the bottom:
  // 1000 would give 880 and becomes 1080 - 720 = 360. At scale 1.5 these lengths are 180 and 1080,
  // so 500 gives 320.
  struct Case {
    Monitor monitor;
    Point cursor;
    // Without a width, 500 times the scale is used: 750 at 1.5, which gives 4480 - 894 - 750 =
    // 2836 in the first row of the scaled monitor.
    std::optional<int> width;
    Point at;
  } cases[] = {
      {{{0, 0, 1920, 1080}, 1.0}, {400, 300}, 500, {670, 180}},
      {{{0, 0, 1920, 1080}, 1.0}, {1500, 100}, 500, {750, 0}},
      {{{0, 0, 1920, 1080}, 1.0}, {400, 1000}, 500, {670, 360}},
      {{{0, 0, 1920, 1080}, 1.0}, {959, 300}, 500, {670, 180}},  // left of the middle
      {{{0, 0, 1920, 1080}, 1.0}, {960, 300}, 500, {750, 180}},  // the middle counts as right
      {{{0, 0, 1280, 600}, 1.0}, {100, 500}, 500, {375, 0}},     // shorter than 720: always the top
      {{{0, 0, 800, 1080}, 1.0}, {500, 500}, 500, {0, 360}},     // never left of the monitor
      {{{1920, 0, 2560, 1440}, 1.5}, {3920, 1400}, std::nullopt, {2836, 360}},
      {{{1920, 0, 2560, 1440}, 1.5}, {2000, 100}, std::nullopt, {2814, 0}},
      {{{1920, 0, 2560, 1440}, 1.5}, {2000, 500}, 750, {2814, 320}},
      {{{-1920, -200, 1920, 1080}, 1.25}, {-1800, 100}, std::nullopt, {-1920 + 10 + 662, -50}},
  };
  for (const auto& c : cases) {
    Point got = price_window_position(c.monitor, c.cursor, c.width);
    EXPECT_EQ(got, c.at) << "monitor at " << c.monitor.area.x << "," << c.monitor.area.y << " scale " << c.monitor.scale
                         << ", cursor " << c.cursor.x << "," << c.cursor.y << " -> " << got.x << "," << got.y;
  }
}

TEST(PriceCheck, PlacesTheWindowOnTheCursorsMonitorWithItsScale) {
  struct Case {
    // Without a cursor position there is no monitor to choose, so the window stays put but the
    // check still opens.
    std::optional<Point> cursor;
    const char* move;  // nullptr: not moved
  } cases[] = {
      {Point{3920, 1400}, "move price 2836,360"},  // right monitor, scale 1.5, window 750 wide
      {Point{400, 1000}, "move price 670,360"},
      {Point{9000, 9000}, "move price 500,360"},  // off every monitor: the one at the origin
      {std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    Desk d;
    d.app.fake().add_monitor({{1920, 0, 2560, 1440}, 1.5});
    // Adding the same id again replaces the 500 wide window. The cursor off every monitor then
    // counts as right of the middle of the first one, and 1920 - 670 - 750 gives 500.
    d.app.fake().add_window(kPrice, {"Price", 1, {0, 0, 750, 240}});
    d.app.fake().set_cursor(c.cursor);
    d.app.fake().set_clipboard(kItem);
    evaluate_item(d.app, {});
    // evaluate_item moves the window and sends its event before it returns, so no waiting is
    // needed here.
    auto ops = d.app.ops();
    if (c.move) {
      EXPECT_EQ(ops, std::vector<std::string>{c.move});
    } else {
      EXPECT_TRUE(ops.empty());
    }
    EXPECT_EQ(named(d.app, "evaluate-item").size(), 1u) << "the check opens wherever the window is";
  }
}

TEST(PriceCloseWatcher, ClosesOnKeysAndOnClicksOutsideTheWindow) {
  // The window's left and top edges belong to it, the right and bottom ones do not: 1169,339 is
  // the last point inside, while 700,340 is just below it. The middle button does not close the
  // window even on a click outside.
  struct Case {
    WatchKey key;
    Point cursor;
    bool closes;
  } cases[] = {
      {WatchKey::escape, {400, 300}, true},
      {WatchKey::w, {400, 300}, true},
      {WatchKey::a, {400, 300}, true},
      {WatchKey::s, {400, 300}, true},
      {WatchKey::d, {400, 300}, true},
      {WatchKey::mouse_left, {670, 180}, false},  // inside: left/top edges belong to it
      {WatchKey::mouse_left, {1169, 339}, false},
      {WatchKey::mouse_left, {1170, 200}, true},  // right edge is outside
      {WatchKey::mouse_left, {400, 300}, true},
      {WatchKey::mouse_right, {700, 340}, true},
      {WatchKey::mouse_middle, {400, 300}, false},
  };
  for (const auto& c : cases) {
    Desk d;
    d.open_check();
    d.app.fake().set_cursor(c.cursor);
    // The cursor is placed before the press, because a click is judged by where the cursor is when
    // the watcher sees it.
    d.app.fake().set_key(c.key, true);
    std::string label = std::to_string(static_cast<int>(c.key)) + " at " + std::to_string(c.cursor.x) + "," +
                        std::to_string(c.cursor.y);
    if (c.closes) {
      ASSERT_TRUE(wait_until([&] { return d.closed(); })) << label;
      EXPECT_FALSE(d.app.state().price_visible.get()) << label;
      // The game was in front all along, so closing has no focus to give back.
      EXPECT_TRUE(d.app.fake().foregrounded.empty()) << label << ": the game kept the focus";
    } else {
      // That nothing happens can only be shown by giving the watcher time to act.
      std::this_thread::sleep_for(150ms);
      EXPECT_FALSE(d.closed()) << label;
      EXPECT_TRUE(d.app.state().price_visible.get()) << label;
    }
  }
}

TEST(PriceCloseWatcher, OnlyNewPressesAimedAtTheGameCount) {
  Desk d;
  // W held while walking: only a fresh press closes.
  d.app.fake().set_key(WatchKey::w, true);
  // The watcher's first sample already has W down, so the key is held and not newly pressed.
  d.open_check();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(d.closed());

  // The game not in front: presses and clicks elsewhere are ignored.
  d.app.state().focused.set(false);
  d.app.fake().set_key(WatchKey::w, false);
  // The pause lets the watcher see W released. The cursor is still at 400,300, outside the window,
  // so both presses below would close it if the game were focused.
  std::this_thread::sleep_for(50ms);
  d.app.fake().set_key(WatchKey::escape, true);
  d.app.fake().set_key(WatchKey::mouse_left, true);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(d.closed());

  // The price window itself in front: keys go to its page.
  d.app.state().focused.set(true);
  d.app.fake().set_foreground(std::optional<WindowId>(kPrice));
  d.app.fake().set_key(WatchKey::escape, false);
  d.app.fake().set_key(WatchKey::mouse_left, false);
  // Escape and the button must be seen as up first, so that A is the only new press while the
  // price window is in front.
  std::this_thread::sleep_for(50ms);
  d.app.fake().set_key(WatchKey::a, true);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(d.closed());

  d.app.fake().set_foreground(std::optional<WindowId>(kGame));
  d.app.fake().set_key(WatchKey::a, false);
  // After this pause A is known to be up, and W, released long ago, counts as a fresh press once
  // the game is in front again.
  std::this_thread::sleep_for(50ms);
  d.app.fake().set_key(WatchKey::w, true);
  EXPECT_TRUE(wait_until([&] { return d.closed(); }));
}

TEST(PriceCloseWatcher, ANewerCheckRetiresTheOlderWatcher) {
  Desk d;
  d.open_check();
  EXPECT_EQ(d.threads(), 1);
  // Opening again starts a second watcher beside the first, so for a moment two threads may be
  // running.
  d.open_check();
  EXPECT_TRUE(wait_until([&] { return d.threads() == 1; }, 100ms)) << "the first watcher ends within a tick";
  d.app.fake().set_key(WatchKey::escape, true);
  ASSERT_TRUE(wait_until([&] { return d.closed(); }));
  EXPECT_TRUE(wait_until([&] { return d.threads() == 0; }));
  // Two live watchers could each have hidden the window on the one press.
  EXPECT_EQ(count_op(d.app, "hide price"), 1);
}

// Quit while a check waits for the game's copy and while its watcher waits
// for a press: both end at once and neither touches the window again.
TEST(PriceCheckQuit, TheFlowAndTheWatcherEndWhenQuitStopsThem) {
  {
    Desk d;
    d.open_check();
    d.game_copies(std::nullopt);  // the next copy is never answered
    copy_hovered_item(d.app, false);
    // The watcher from open_check and the flow that waits for the copy. The flow is already
    // counted when copy_hovered_item returns.
    ASSERT_EQ(d.threads(), 2);
    const auto start = std::chrono::steady_clock::now();
    d.check->stop(start + 5s);
    // The deadline is five seconds away, so returning this soon means both waits were woken and
    // did not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_EQ(d.threads(), 0);
    EXPECT_TRUE(named(d.app, "evaluate-error").empty()) << "the cut-off wait reports nothing";
    EXPECT_FALSE(d.closed());
    d.app.state().price_visible.set(false);
  }
}

TEST(PriceCloseWatcher, EndsWhenThePriceWindowIsGone) {
  Desk d;
  d.open_check();
  // An id of 0 stands for a window that does not exist; the watcher ends without recording a hide
  // for it.
  d.app.set_native_window("price", 0);
  EXPECT_TRUE(wait_until([&] { return d.threads() == 0; }, 200ms));
  EXPECT_FALSE(d.closed());
}

TEST(SetPriceVisible, OpensTheFlagOrHidesAndReturnsTheFocusToTheGame) {
  struct Case {
    // The focus is handed over only if the price window is in front and a game window is known.
    // Otherwise closing leaves the foreground window alone.
    WindowId foreground;
    WindowId game;
    std::vector<WindowId> focus_given_to;
  } cases[] = {
      {kPrice, kGame, {kGame}},  // the price window had become the foreground
      {kGame, kGame, {}},        // the usual case: focus stays where it is
      {kPrice, 0, {}},           // no game window known
  };
  for (const auto& c : cases) {
    Desk d;
    d.app.state().game_hwnd.set(c.game);
    d.app.fake().set_foreground(std::optional<WindowId>(c.foreground));
    Router router(d.app, command_table(), 1);
    register_evaluate_commands(router);
    // The result is written through a reference to a local, so this works only because
    // set_price_visible is answered before dispatch returns.
    auto call = [&](bool visible) {
      CommandResult got;
      router.dispatch({.name = "set_price_visible",
                       .args = {{"visible", visible}},
                       .window = "price",
                       .respond = [&](const CommandResult& r) { got = r; }});
      return got;
    };
    EXPECT_EQ(call(true), CommandResult(OrderedJson(nullptr)));
    EXPECT_TRUE(d.app.state().price_visible.get());
    // Showing changes nothing but the flag, whereas hiding acts on the window at once.
    EXPECT_TRUE(d.app.ops().empty()) << "the focus loop shows the window";
    EXPECT_EQ(call(false), CommandResult(OrderedJson(nullptr)));
    EXPECT_FALSE(d.app.state().price_visible.get());
    EXPECT_EQ(d.app.ops(), std::vector<std::string>{"hide price"});
    EXPECT_EQ(d.app.fake().foregrounded, c.focus_given_to);
  }
}

}  // namespace
}  // namespace morvi
