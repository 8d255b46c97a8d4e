/*
 * Checks global shortcuts against a real X server: a second connection fakes key presses, the
 * platform's grabs catch them, and the handler's calls travel through MainQueue into `presses`.
 * Nothing reaches `presses` until the test runs the queue, which settle() does while it waits. Key
 * and lock state live in the server and not in the fixture, so a test that changes them has to put
 * them back. The last test needs no grabs and checks only the key code tables.
 */
#include <gtest/gtest.h>
// clang-format off
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <deque>
#include <mutex>

#include "platform/x11/keys.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_fixture.h"

namespace morvi {
namespace {

using test::wait_for;

// Stands in for the main thread: posted work waits until the test runs it.
struct MainQueue {
  std::mutex m;
  std::deque<std::function<void()>> work;
  void post(std::function<void()> f) {
    std::lock_guard l(m);
    work.push_back(std::move(f));
  }
  void run() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard l(m);
      // Taking the whole batch lets the work run with the mutex free: a function that posts again
      // does not deadlock, and what it posts waits for the next run().
      now.swap(work);
    }
    for (auto& f : now) f();
  }
};

// The platform's callback uses `main`, so `main` is declared first and destroyed after the
// platform.
struct ShortcutsFixture : ::testing::Test {
  MainQueue main;
  std::unique_ptr<Platform> platform = make_x11_platform([this](std::function<void()> f) { main.post(std::move(f)); });
  test::TestDisplay keyboard = test::open_test_display();
  std::vector<Shortcut> presses;

  void SetUp() override {
    // No lock here: the handler is expected to run inside main.run(), on the test's own thread.
    platform->set_shortcut_handler([this](const Shortcut& s) { presses.push_back(s); });
  }
  void key(KeySym ks, bool down) {
    XTestFakeKeyEvent(keyboard.get(), XKeysymToKeycode(keyboard.get(), ks), down, CurrentTime);
    // Xlib buffers requests; the sync returns only when the server has handled the key, so later
    // steps see it done.
    XSync(keyboard.get(), False);
  }
  // Modifiers go down before the key and come up after it, so the key event carries them all and
  // none stays held for the next chord.
  void chord(std::initializer_list<KeySym> mods, KeySym k) {
    for (KeySym m : mods) key(m, true);
    key(k, true);
    key(k, false);
    for (KeySym m : mods) key(m, false);
  }
  // Runs posted presses until `count` arrived or time is up; then a little
  // longer, so that extra presses would show.
  std::size_t settle(std::size_t count) {
    // The outcome of the wait is not checked because the returned count shows it. With a count of
    // 0 the condition holds at once, and only the 100 ms below remain to catch an unwanted press.
    wait_for([&] {
      main.run();
      return presses.size() >= count;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    main.run();
    return presses.size();
  }
};

TEST_F(ShortcutsFixture, GrabbedKeysReachTheHandlerOnTheMainQueueWhateverTheLocks) {
  const Shortcut alt_e{kAlt, "KeyE"}, f5{0, "F5"}, ctrl_shift_g{kControl | kShift, "KeyG"};
  for (const auto& s : {alt_e, f5, ctrl_shift_g}) ASSERT_TRUE(platform->register_shortcut(s).has_value());

  chord({XK_Alt_L}, XK_e);
  // Counts run from the start of the test, so the later calls ask for 3 and then 4 presses in
  // total.
  ASSERT_EQ(settle(1), 1u) << "the handler runs only through the posted queue";
  EXPECT_EQ(presses.back(), alt_e);

  chord({}, XK_F5);
  chord({XK_Control_L, XK_Shift_L}, XK_g);
  ASSERT_EQ(settle(3), 3u);
  EXPECT_EQ(presses[1], f5);
  EXPECT_EQ(presses[2], ctrl_shift_g);

  // Num Lock and Caps Lock on: the same keys still fire.
  unsigned num = XkbKeysymToModifiers(keyboard.get(), XK_Num_Lock);
  // With a mask of 0 the step below would lock Caps Lock alone and prove nothing about Num Lock.
  ASSERT_NE(num, 0u);
  XkbLockModifiers(keyboard.get(), XkbUseCoreKbd, num | LockMask, num | LockMask);
  XSync(keyboard.get(), False);
  chord({XK_Alt_L}, XK_e);
  // EXPECT and not ASSERT, so that a failure still reaches the lines that turn the locks off.
  EXPECT_EQ(settle(4), 4u);
  XkbLockModifiers(keyboard.get(), XkbUseCoreKbd, num | LockMask, 0);
  XSync(keyboard.get(), False);
}

TEST_F(ShortcutsFixture, OtherModifiersAutoRepeatAndReleasesDoNotFire) {
  ASSERT_TRUE(platform->register_shortcut({kAlt, "KeyE"}).has_value());
  chord({}, XK_e);                      // no Alt
  chord({XK_Alt_L, XK_Shift_L}, XK_e);  // Alt+Shift is another combination
  key(XK_Alt_L, true);
  key(XK_e, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(900));  // held past the repeat delay
  key(XK_e, false);
  key(XK_Alt_L, false);
  // Three key-downs by hand, one match: neither the first two nor the repeats of the held key may
  // add to the count.
  EXPECT_EQ(settle(1), 1u);
}

TEST_F(ShortcutsFixture, UnregisterAllStopsEveryShortcut) {
  ASSERT_TRUE(platform->register_shortcut({kAlt, "KeyM"}).has_value());
  ASSERT_TRUE(platform->register_shortcut({0, "F6"}).has_value());
  platform->unregister_all_shortcuts();
  chord({XK_Alt_L}, XK_m);
  chord({}, XK_F6);
  EXPECT_EQ(settle(0), 0u);
  // Registering again afterwards works.
  ASSERT_TRUE(platform->register_shortcut({0, "F6"}).has_value());
  chord({}, XK_F6);
  EXPECT_EQ(settle(1), 1u);
}

TEST_F(ShortcutsFixture, AKeyAnotherClientHoldsIsRefusedCleanly) {
  auto other = test::open_test_display();
  KeyCode l = XKeysymToKeycode(other.get(), XK_l);
  // The other client holds only the plain combination, so some of ours would
  // succeed: all of them must be given back.
  XGrabKey(other.get(), l, ControlMask | ShiftMask, DefaultRootWindow(other.get()), False, GrabModeAsync,
           GrabModeAsync);
  // The rival grab must be in place at the server before the platform asks for the same key.
  XSync(other.get(), False);

  auto taken = platform->register_shortcut({kControl | kShift, "KeyL"});
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error(), "already_grabbed");
  // Our partial grabs were released: the other client can take the rest.
  static int other_error = 0;
  // Xlib's default handler ends the process on an error such as BadAccess, which a grab still held
  // by the platform would cause. The handler is a plain function pointer, so the lambda captures
  // nothing and reports through a static.
  auto previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
    other_error = e->error_code;
    return 0;
  });
  unsigned num = XkbKeysymToModifiers(other.get(), XK_Num_Lock);
  XGrabKey(other.get(), l, ControlMask | ShiftMask | num, DefaultRootWindow(other.get()), False, GrabModeAsync,
           GrabModeAsync);
  // Grab errors arrive later than the call; the sync brings them in while our handler is still
  // set.
  XSync(other.get(), False);
  XSetErrorHandler(previous);
  EXPECT_EQ(other_error, 0);

  EXPECT_TRUE(platform->register_shortcut({kAlt, "KeyE"}).has_value());
  chord({XK_Alt_L}, XK_e);
  EXPECT_EQ(settle(1), 1u);
}

TEST_F(ShortcutsFixture, RegistrationFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (const char* code : {"KeyA", "KeyB", "KeyC", "KeyD", "F7", "F8"})
    threads.emplace_back([&, code] {
      if (platform->register_shortcut({kAlt, code})) ++ok;
    });
  // Joined before the count is read, so each thread has finished its registration.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 6);
  chord({XK_Alt_L}, XK_F8);
  ASSERT_EQ(settle(1), 1u);
  EXPECT_EQ(presses[0], (Shortcut{kAlt, "F8"}));
}

TEST(X11Keys, CodesMapToTheirKeys) {
  auto d = test::open_test_display();
  struct Case {
    const char* code;
    KeySym keysym;
  };
  for (auto c :
       {Case{"KeyE", XK_e}, Case{"KeyZ", XK_z}, Case{"Digit1", XK_1}, Case{"Digit0", XK_0}, Case{"Numpad1", XK_KP_1},
        Case{"F6", XK_F6}, Case{"F12", XK_F12}, Case{"Semicolon", XK_semicolon}, Case{"Space", XK_space},
        Case{"Escape", XK_Escape}, Case{"OSLeft", XK_Super_L}, Case{"MetaLeft", XK_Super_L}}) {
    EXPECT_EQ(x11::keysym_for_code(c.code), c.keysym) << c.code;
    EXPECT_EQ(x11::keycode_for_code(d.get(), c.code), XKeysymToKeycode(d.get(), c.keysym)) << c.code;
  }
  // Near misses: F0 and F36 lie just outside F1 to F35, F05 has a leading zero, and f5 and Keye
  // have the wrong case.
  for (const char* bad : {"", "Key", "Keye", "F0", "F36", "F05", "f5", "Unidentified", "Win"}) {
    EXPECT_EQ(x11::keysym_for_code(bad), 0u) << bad;
    EXPECT_EQ(x11::keycode_for_code(d.get(), bad), 0) << bad;
  }
  EXPECT_EQ(x11::keysym_for_code("F35"), static_cast<KeySym>(XK_F35));
}

}  // namespace
}  // namespace morvi
