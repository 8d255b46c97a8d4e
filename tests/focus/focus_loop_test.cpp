/*
 * Drives the focus loop tick by tick and checks what it tells the pages, the windows and its
 * subscribers. On each tick focus_tick looks at the foreground window, compares the answer with
 * FocusLoopState, and only on a change sets the app state, sends events, shows or hides windows
 * and calls the subscribers in order. On every fourth tick, starting with the first, it also
 * checks whether the game is running at all. The fixture calls the tick itself, so most tests need
 * neither threads nor waiting; only the quit test runs the real loop.
 */
#include "focus/focus_loop.h"

#include <gtest/gtest.h>

#include "app/wiring.h"
#include "hotkeys/bindings.h"
#include "core/app_state.h"
#include "support/fake_app.h"
#include "trade/chat.h"

namespace morvi {
namespace {

constexpr int kOwnPid = 10;
// These are windows of our own process, yet they do not count alike: the main window in front
// means the game is not, while the overlay, trade and dialog windows leave the last answer
// standing.
constexpr WindowId kOverlay = 100, kMain = 101, kTrade = 102, kPrice = 103, kDialog = 104;
constexpr WindowId kGame = 200, kBrowser = 300;

// The title must match to the letter, case and trailing space included. The image path is compared
// without regard to case and needs both the game's folder and its program name, so the folder with
// Game.exe, or PathOfExile without the 2 in the folder, is not enough. A matching title wins even
// over a foreign program.
TEST(IsGameWindow, ByExactTitleOrByBothMarkersInTheProcessImage) {
  struct Case {
    const char* title;
    const char* image;
    bool game;
  };
  const Case cases[] = {
      {"Path of Exile 2", "", true},
      {"Path of Exile 2", "/usr/bin/xterm", true},
      {"path of exile 2", "", false},
      {"Path of Exile 2 ", "", false},
      {"Path of Exile", "", false},
      {"", "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Path of Exile 2\\PathOfExileSteam.exe", true},
      {"", "C:\\GAMES\\PATH OF EXILE 2\\PATHOFEXILE_X64.EXE", true},
      {"", "C:\\Games\\Path of Exile 2\\Game.exe", false},
      {"", "C:\\Games\\PathOfExile\\PathOfExile.exe", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " | " + c.image);
    // A fresh platform for each row, so no window or image is carried over from the row before.
    FakePlatform p;
    p.add_window(1, {c.title, 7, {}});
    p.set_process_image(7, c.image);
    EXPECT_EQ(is_game_window(p, 1), c.game);
  }
  FakePlatform p;
  p.add_window(1, {"Game", 0, {}});  // owner unknown
  // The image would match, but an owner of 0 means that the process is not known, so it must not
  // be looked up.
  p.set_process_image(0, "C:\\Path of Exile 2\\PathOfExile.exe");
  EXPECT_FALSE(is_game_window(p, 1));
}

class FocusLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    FakePlatform& p = app.fake();
    p.set_own_pid(kOwnPid);
    p.add_window(kOverlay, {"overlay", kOwnPid, {}});
    p.add_window(kMain, {"Morvi", kOwnPid, {}});
    p.add_window(kTrade, {"trade", kOwnPid, {}});
    p.add_window(kPrice, {"price", kOwnPid, {}});
    // The dialog gets no label below, so only its process id marks it as ours.
    p.add_window(kDialog, {"Save as", kOwnPid, {}});
    p.add_window(kBrowser, {"Browser", 60, {}});
    // Process 50 owns the window that start_game adds, so the game is recognised by its image even
    // under another title.
    p.set_process_image(50, "C:\\Program Files\\Path of Exile 2\\PathOfExile.exe");
    app.set_native_window("overlay", kOverlay);
    app.set_native_window("main", kMain);
    app.set_native_window("trade", kTrade);
    app.set_native_window("price", kPrice);
    app.state().hotkeys.set(default_hotkeys());
  }

  // The game's window is not part of SetUp, so each test decides when the game starts.
  void start_game(const char* title = "Path of Exile 2") { app.fake().add_window(kGame, {title, 50, {}}); }
  void front(std::optional<WindowId> w) { app.fake().set_foreground(w); }

  // Runs one tick; what it emitted and did is left in `events` and `ops`.
  // The hotkeys follow the focus as the program wires them; a stand-in for
  // the recorder notes what it was told.
  void tick() {
    // Cleared before the tick and not after it, so events and ops hold what this one tick did.
    app.clear();
    focus_tick(app, s, subscribers);
    events.clear();
    for (const auto& e : app.events()) events.push_back(e.name + "=" + e.payload.dump());
    ops = app.ops();
  }
  // Ticks until the running check is next due.
  void ticks_to_running_check() {
    while (s.tick_count % 4 != 0) tick();
  }

  test::FakeApp app;
  // Holds what the loop remembers between ticks. Assigning {} makes the next tick a first tick
  // again, while the app's own state is kept.
  FocusLoopState s;
  std::vector<std::pair<bool, WindowId>> synced;
  FocusSubscribers subscribers{register_hotkeys_with_focus,
                               [this](App&, const FocusChange& c) { synced.emplace_back(c.focused, c.game_hwnd); }};
  std::vector<std::string> events, ops;
};

using Strings = std::vector<std::string>;

TEST_F(FocusLoop, FirstTickPublishesBothAnswersAndHidesEverything) {
  // The first tick has no earlier answer to compare with, so it publishes even a plain no and
  // hides the windows once, to start from a known state.
  front(kBrowser);
  tick();
  EXPECT_EQ(events, (Strings{"game-running=false", "game-focus=false"}));
  EXPECT_EQ(ops, (Strings{"hide overlay", "hide trade", "hide price"}));
  EXPECT_FALSE(app.state().game_running.get());
  EXPECT_FALSE(app.state().focused.get());
  EXPECT_EQ(app.fake().unregister_calls, 1);
  EXPECT_TRUE(app.fake().registered.empty());
  EXPECT_EQ(synced, (std::vector<std::pair<bool, WindowId>>{{false, 0}}));

  tick();  // nothing changed: nothing happens
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(ops.empty());
  EXPECT_EQ(synced.size(), 1u);
  EXPECT_EQ(app.fake().unregister_calls, 1);
}

TEST_F(FocusLoop, GameInFrontShowsTheOverlayAndRegistersTheShortcuts) {
  start_game();
  front(kGame);
  tick();
  EXPECT_EQ(events, (Strings{"game-running=true", "game-focus=true"}));
  EXPECT_EQ(ops, (Strings{"show overlay", "hide trade", "hide price"}));  // shown without activation
  EXPECT_EQ(app.state().game_hwnd.get(), kGame);
  EXPECT_TRUE(app.state().focused.get());
  EXPECT_TRUE(app.state().hotkeys_active.get());
  // The seven default hotkeys from SetUp are registered only while the game is in front.
  EXPECT_EQ(app.fake().registered.size(), 7u);
  EXPECT_EQ(synced.back(), std::make_pair(true, kGame));
}

TEST_F(FocusLoop, TheGameIsAlsoKnownByItsProcessImage) {
  start_game("Some other title");
  front(kGame);
  tick();
  // The running check comes first and looks for the title only; once the
  // game has been in front it counts as running.
  EXPECT_EQ(events, (Strings{"game-running=false", "game-focus=true"}));
  EXPECT_EQ(app.state().game_hwnd.get(), kGame);
  // Moves on until the tick count is a multiple of four, so the tick after the browser comes to
  // the front makes the running check as well as the focus change.
  ticks_to_running_check();
  front(kBrowser);
  tick();
  EXPECT_EQ(events, (Strings{"game-running=true", "game-focus=false"}));
}

TEST_F(FocusLoop, MainWindowOrAnotherProgramInFrontTakesEverythingDownInOneTick) {
  for (WindowId away : {kMain, kBrowser}) {
    SCOPED_TRACE(away);
    // Without the reset, the second round would only report what changed since the first and not
    // all three windows.
    s = {};
    start_game();
    front(kGame);
    set_trade_visible(app, true);
    // The trade and price windows are shown only if they were asked for, so both flags are set to
    // see them come and go with the overlay.
    app.state().price_visible.set(true);
    tick();
    EXPECT_EQ(ops, (Strings{"show overlay", "show trade", "show price"}));

    front(away);
    tick();
    EXPECT_EQ(events, Strings{"game-focus=false"});
    EXPECT_EQ(ops, (Strings{"hide overlay", "hide trade", "hide price"}));
    EXPECT_TRUE(app.fake().registered.empty());
    EXPECT_FALSE(app.state().hotkeys_active.get());
    EXPECT_EQ(synced.back(), std::make_pair(false, kGame));
    // The window id outlives the loss of focus; the subscribers are given it along with the false.
    EXPECT_EQ(app.state().game_hwnd.get(), kGame);  // kept
  }
}

TEST_F(FocusLoop, OurOtherWindowsAndNoWindowKeepThePreviousAnswer) {
  start_game();
  front(kGame);
  tick();
  // The first tick may already have unregistered hotkeys, so the count is compared with this value
  // and not with zero.
  const int unregistered = app.fake().unregister_calls;
  // Having no foreground window is treated like one of our own windows, since neither says that
  // the player has left the game.
  for (std::optional<WindowId> w : {std::optional<WindowId>(kDialog), std::optional<WindowId>(kTrade),
                                    std::optional<WindowId>(kOverlay), std::optional<WindowId>()}) {
    front(w);
    tick();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(ops.empty());
  }
  EXPECT_TRUE(app.state().focused.get());
  EXPECT_EQ(app.fake().unregister_calls, unregistered);
  EXPECT_EQ(app.fake().registered.size(), 7u);

  // With nothing in front the running answer stands too, even once the
  // game window is gone.
  app.fake().remove_window(kGame);
  ticks_to_running_check();
  // This is the tick that makes the running check. The window is gone, but with nothing in front
  // the old answer is kept.
  tick();
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(app.state().game_running.get());
}

TEST_F(FocusLoop, AMinimisedGameIsNotInFrontWhateverTheDesktopReportsActive) {
  // Some desktops keep the minimised game as the active window, others
  // report none.
  for (std::optional<WindowId> reported : {std::optional<WindowId>(kGame), std::optional<WindowId>()}) {
    SCOPED_TRACE(reported ? "game still active" : "no active window");
    // Each round starts over, so its first tick hides the trade and price windows again and the
    // later ticks have only the overlay left to change.
    s = {};
    start_game();
    front(kGame);
    tick();
    ASSERT_TRUE(app.state().focused.get());

    app.fake().set_window_shown(kGame, false);
    // In the second round no window is active, which in the test above kept the old answer. Here
    // the game's window is known to be minimised, and that decides.
    front(reported);
    tick();
    EXPECT_EQ(events, Strings{"game-focus=false"});
    EXPECT_EQ(ops, (Strings{"hide overlay"}));
    EXPECT_TRUE(app.fake().registered.empty());
    tick();
    EXPECT_TRUE(events.empty());

    // Restored: back in front, also when the same window was active all along.
    app.fake().set_window_shown(kGame, true);
    // Needed for the round in which no window was active; in the other round it changes nothing.
    front(kGame);
    tick();
    EXPECT_EQ(events, Strings{"game-focus=true"});
    EXPECT_EQ(ops, (Strings{"show overlay"}));
    EXPECT_EQ(app.fake().registered.size(), 7u);
  }
}

TEST_F(FocusLoop, AGameStartingBehindAnotherProgramIsSeenRunningWithinFourTicks) {
  front(kBrowser);
  tick();
  start_game();
  // The first tick used up the running check before the game existed. The next three ticks make
  // none, so the fifth is the first that can see it.
  for (int i = 0; i < 3; ++i) {
    tick();
    EXPECT_TRUE(events.empty());
  }
  tick();
  EXPECT_EQ(events, Strings{"game-running=true"});
  EXPECT_TRUE(ops.empty());
  EXPECT_FALSE(app.state().focused.get());
  // The id is stored when the game comes to the front; being found by the running check does not
  // set it.
  EXPECT_EQ(app.state().game_hwnd.get(), 0);
}

TEST_F(FocusLoop, AGameClosingInFrontIsSeenByFocusThenByTheRunningCheck) {
  start_game();
  front(kGame);
  tick();
  app.fake().remove_window(kGame);
  // Another window has to be in front: with none, both earlier answers would stand.
  front(kMain);
  tick();
  EXPECT_EQ(events, Strings{"game-focus=false"});
  // Two ticks have run, so two more pass before the check is due on the fifth.
  ticks_to_running_check();
  tick();
  EXPECT_EQ(events, Strings{"game-running=false"});
  EXPECT_FALSE(app.state().game_running.get());
}

TEST_F(FocusLoop, FlagsTakeEffectOnTheNextTickWithoutAFocusChange) {
  start_game();
  front(kGame);
  tick();

  // The flags are read on each tick, not only when the focus changes, so the overlay follows them
  // while the game stays in front.
  app.state().overlay_hidden.set(true);
  tick();
  EXPECT_EQ(ops, Strings{"hide overlay"});
  app.state().overlay_hidden.set(false);
  tick();
  EXPECT_EQ(ops, Strings{"show overlay"});

  set_guide_off(app, true);
  tick();
  EXPECT_EQ(ops, Strings{"hide overlay"});
  app.state().overlay_hidden.set(true);
  // Set and cleared between two ticks, so the loop never sees the change. The guide is still off
  // and the overlay stays hidden without a second hide.
  app.state().overlay_hidden.set(false);
  tick();
  EXPECT_TRUE(ops.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(FocusLoop, TradeWindowWaitsForTheGameToComeToTheFront) {
  start_game();
  front(kBrowser);
  tick();
  set_trade_visible(app, true);
  // The wish is kept while the browser is in front and is carried out in the same tick that brings
  // the overlay back.
  tick();
  EXPECT_TRUE(ops.empty());
  front(kGame);
  tick();
  EXPECT_EQ(events, Strings{"game-focus=true"});
  EXPECT_EQ(ops, (Strings{"show overlay", "show trade"}));
}

TEST_F(FocusLoop, AMissingTradeWindowIsShownOnceItExists) {
  app.set_native_window("trade", 0);
  start_game();
  front(kGame);
  set_trade_visible(app, true);
  tick();
  // A window without an id is skipped, with no operation recorded for it.
  EXPECT_EQ(ops, (Strings{"show overlay", "hide price"}));
  tick();
  EXPECT_TRUE(ops.empty());
  app.set_native_window("trade", kTrade);
  tick();
  // Skipping it was not remembered as done, so the window is shown on the first tick that finds
  // it, although nothing else has changed.
  EXPECT_EQ(ops, Strings{"show trade"});
}

TEST_F(FocusLoop, EachSubscriberIsToldOfEachChangeInItsOrderOnceTheStateAndThePagesKnow) {
  std::vector<std::string> told;
  for (const char* name : {"first", "second"}) {
    // Added behind the fixture's two subscribers. Each one notes whether the state and the
    // game-focus event were already in place at the moment it was called.
    subscribers.push_back([this, &told, name](App&, const FocusChange& c) {
      const auto emitted = app.events();
      told.push_back(std::string(name) + (c.focused ? " in front" : " behind") +
                     (app.state().focused.get() == c.focused ? "" : " (state not yet set)") +
                     (!emitted.empty() && emitted.back().name == "game-focus" ? "" : " (pages not yet told)"));
    });
  }
  start_game();
  front(kGame);
  tick();
  // A tick without a change must add no line to told.
  tick();
  front(kBrowser);
  tick();
  EXPECT_EQ(told, (Strings{"first in front", "second in front", "first behind", "second behind"}));
  EXPECT_EQ(synced.size(), 2u);
}

// Quit while the loop sleeps between ticks: it wakes, ends and ticks no
// more.
TEST(FocusLoopQuit, TheLoopEndsAtOnceAndTicksNoMore) {
  using namespace std::chrono_literals;
  {
    test::FakeApp app;
    // The loop does nothing without an overlay window, so the first tick would never reach the
    // subscriber.
    app.set_native_window("overlay", kOverlay);
    auto loop = std::make_shared<FocusLoopThread>();
    app.put_feature(loop);
    std::atomic<int> ticks{0};
    start_focus_loop(app, {[&](App&, const FocusChange&) { ticks.fetch_add(1); }});
    // Waits at most about a second for the loop's thread to make its first tick.
    for (int i = 0; i < 500 && ticks.load() == 0; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(ticks.load(), 1) << "the first tick tells the subscriber";
    const auto start = std::chrono::steady_clock::now();
    loop->stop(start + 10s);
    // Far below the ten seconds allowed, so the stop woke the sleeping loop and did not run into
    // its deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    // Cleared after the stop, so that only later events can be found. The poke below is a change
    // that the running loop would wake for.
    app.clear();
    app.state().focus_inputs.poke();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(app.events().empty()) << "no tick after the stop";
  }
}

TEST_F(FocusLoop, WithoutTheOverlayNothingHappens) {
  app.set_native_window("overlay", 0);
  start_game();
  front(kGame);
  // Six ticks are enough for a second running check to come due, had they been counted.
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(app.ops().empty());
  // The count stays at zero, so the first tick with an overlay is a true first tick: it makes the
  // running check and publishes both answers.
  EXPECT_EQ(s.tick_count, 0u);
  EXPECT_EQ(app.fake().unregister_calls, 0);

  app.set_native_window("overlay", kOverlay);
  tick();
  EXPECT_EQ(events, (Strings{"game-running=true", "game-focus=true"}));
}

}  // namespace
}  // namespace morvi
