#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
// clang-format on
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <climits>

#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_fixture.h"

namespace morvi {
namespace {

using test::make_window;

// Xlib takes the data of a format 32 property as an array of long, also where long has 64 bits, so
// pid must stay a long and not become a pid_t or an int32_t. The XSync also carries out earlier
// requests on d, such as the XStoreName before the call in the first test.
void set_pid(Display* d, Window w, long pid) {
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XSync(d, False);
}

// A process whose command line names the game the way Wine shows it.
struct FakeGameProcess {
  pid_t pid = -1;
  explicit FakeGameProcess(const char* image) {
    pid = fork();
    if (pid == 0) {
      // The image path goes in as argv[0] while the program that runs is sleep, so the process's
      // command line starts with the Windows path although no such file exists. The 30 seconds
      // outlast the test.
      const char* argv[] = {image, "30", nullptr};
      execv("/bin/sleep", const_cast<char* const*>(argv));
      // Reached only when execv fails. _exit ends the child without running the exit handlers and
      // stream flushes it inherited from the test program.
      _exit(127);
    }
  }
  ~FakeGameProcess() {
    // The kill ends the sleep early, and the waitpid collects the dead child so that no zombie
    // stays behind for the rest of the run.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

TEST(X11Windows, FindsWindowsByTitleAndProcessImage) {
  auto d = test::open_test_display();
  Window game = make_window(d.get(), "Path of Exile 2");
  // The empty title makes make_window leave _NET_WM_NAME unset, so the title can only come from
  // the WM_NAME stored next.
  Window other = make_window(d.get(), "");
  XStoreName(d.get(), other, "caf\xE9 notes");  // WM_NAME only, Latin-1
  const char* image = "C:\\Program Files (x86)\\Grinding Gear Games\\Path of Exile 2\\PathOfExile.exe";
  FakeGameProcess proc(image);
  ASSERT_GT(proc.pid, 0);
  set_pid(d.get(), other, proc.pid);

  auto platform = make_x11_platform(nullptr);
  auto all = platform->top_level_windows();
  auto game_at = std::find(all.begin(), all.end(), game);
  auto other_at = std::find(all.begin(), all.end(), other);
  ASSERT_NE(game_at, all.end());
  ASSERT_NE(other_at, all.end());
  EXPECT_LT(game_at, other_at) << "bottom first: the later window is on top";

  EXPECT_EQ(platform->window_title(game), "Path of Exile 2");
  // The single byte E9 of the Latin-1 name has to come back as the two-byte UTF-8 form of the same
  // letter.
  EXPECT_EQ(platform->window_title(other), "caf\u00e9 notes");
  // No _NET_WM_PID was ever set on this window, and a missing property reads as 0.
  EXPECT_EQ(platform->window_pid(game), 0);
  EXPECT_EQ(platform->window_pid(other), proc.pid);
  // fork returns before the child has exec'd: wait for its new command line.
  ASSERT_TRUE(test::wait_for([&] { return platform->process_image(proc.pid) == image; }));

  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self);
  ASSERT_GT(n, 0);
  // readlink writes no terminating zero, so the string is built from the returned length n.
  EXPECT_EQ(platform->process_image(platform->own_pid()), std::string(self, static_cast<std::size_t>(n)));
  EXPECT_EQ(platform->own_pid(), getpid());
  // None of these is the id of a running process; the answer is an empty image, not an error.
  for (int bad : {0, -1, INT_MAX}) EXPECT_EQ(platform->process_image(bad), "") << bad;
}

TEST(X11Windows, ForegroundFollowsTheInputFocus) {
  auto d = test::open_test_display();
  // The 0 asks for no extra events; 100 and 50 are the position that the window_rect check below
  // expects back.
  Window game = make_window(d.get(), "Path of Exile 2", 0, 100, 50);
  Window other = make_window(d.get(), "Notes");
  auto platform = make_x11_platform(nullptr);

  XSetInputFocus(d.get(), game, RevertToParent, CurrentTime);
  XSync(d.get(), False);
  EXPECT_EQ(platform->foreground_window(), game);

  // Focus on a child still counts as its top-level window.
  Window child = XCreateSimpleWindow(d.get(), other, 5, 5, 20, 20, 0, 0, 0);
  // Only a viewable window can take the focus, otherwise the server answers BadMatch, so the child
  // is mapped before XSetInputFocus. Its parent is viewable already because make_window waited for
  // it.
  XMapWindow(d.get(), child);
  XSync(d.get(), False);
  XSetInputFocus(d.get(), child, RevertToParent, CurrentTime);
  XSync(d.get(), False);
  EXPECT_EQ(platform->foreground_window(), other);

  EXPECT_TRUE(platform->set_foreground(game));
  EXPECT_EQ(platform->foreground_window(), game);

  // A window that takes the focus as soon as it is shown; when it goes, the
  // focus falls back to the root, which is no window in front.
  Window fresh = make_window(d.get(), "Fresh");
  XSetInputFocus(d.get(), fresh, RevertToParent, CurrentTime);
  XSync(d.get(), False);
  EXPECT_EQ(platform->foreground_window(), fresh);
  XDestroyWindow(d.get(), fresh);
  XSync(d.get(), False);
  EXPECT_EQ(platform->foreground_window(), 0u);
  XSetInputFocus(d.get(), game, RevertToParent, CurrentTime);
  XSync(d.get(), False);
  EXPECT_EQ(platform->foreground_window(), game);

  // Focus on None differs from focus on the root: no window at all gets the keys. Both read as 0.
  XSetInputFocus(d.get(), None, RevertToNone, CurrentTime);
  XSync(d.get(), False);
  EXPECT_EQ(platform->foreground_window(), 0u);

  auto r = platform->window_rect(game);
  ASSERT_TRUE(r.has_value());
  // The position comes from the make_window call above, the 200 x 100 size from make_window
  // itself.
  EXPECT_EQ(*r, (Rect{100, 50, 200, 100}));

  // From here on the id names a window that no longer exists. The queries must answer false, no
  // value or an empty title, and the platform must go on working for the window that is left.
  XDestroyWindow(d.get(), other);
  XSync(d.get(), False);
  EXPECT_FALSE(platform->window_exists(other));
  EXPECT_FALSE(platform->set_foreground(other));
  EXPECT_FALSE(platform->window_rect(other).has_value());
  EXPECT_EQ(platform->window_title(other), "");
  EXPECT_TRUE(platform->window_exists(game));
}

// Replaces a whole list property on a window; with XA_ATOM as type it writes atoms as well as
// windows. The elements are long because Xlib reads format 32 data that way. Nothing is flushed
// here, so a caller must XSync before the platform looks.
void set_windows(Display* d, Window on, const char* name, Atom type, std::vector<long> values) {
  XChangeProperty(d, on, XInternAtom(d, name, False), type, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
}

TEST(X11Windows, UsesTheWindowManagersAnswersOnlyWhileItIsThere) {
  auto d = test::open_test_display();
  Display* dp = d.get();
  Window root = DefaultRootWindow(dp);
  Window a = make_window(dp, "A"), b = make_window(dp, "B");
  auto platform = make_x11_platform(nullptr);
  XSetInputFocus(dp, a, RevertToParent, CurrentTime);
  XSync(dp, False);
  EXPECT_EQ(platform->foreground_window(), a);
  // Play a window manager: announce EWMH support, list the clients, and take
  // the requests sent to the root.
  Window check = XCreateSimpleWindow(dp, root, 0, 0, 1, 1, 0, 0, 0);
  set_windows(dp, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
  set_windows(dp, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
  set_windows(dp, root, "_NET_SUPPORTED", XA_ATOM,
              {static_cast<long>(XInternAtom(dp, "_NET_ACTIVE_WINDOW", False)),
               static_cast<long>(XInternAtom(dp, "_NET_CLIENT_LIST_STACKING", False))});
  set_windows(dp, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, {static_cast<long>(b), static_cast<long>(a)});
  set_windows(dp, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, {static_cast<long>(b)});
  XSelectInput(dp, root, SubstructureRedirectMask);
  XSetInputFocus(dp, a, RevertToParent, CurrentTime);
  XSync(dp, False);

  EXPECT_EQ(platform->top_level_windows(), (std::vector<WindowId>{b, a}));
  EXPECT_EQ(platform->foreground_window(), b);
  EXPECT_TRUE(platform->set_foreground(a));
  XEvent ev;
  ASSERT_TRUE(test::wait_for([&] { return XCheckTypedEvent(dp, ClientMessage, &ev); }));
  EXPECT_EQ(ev.xclient.window, a);
  EXPECT_EQ(ev.xclient.message_type, XInternAtom(dp, "_NET_ACTIVE_WINDOW", False));
  set_windows(dp, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, {static_cast<long>(a)});
  XSync(dp, False);
  EXPECT_EQ(platform->foreground_window(), a) << "the manager's answer, not the input focus";
  XSetInputFocus(dp, b, RevertToParent, CurrentTime);
  XSync(dp, False);
  EXPECT_EQ(platform->foreground_window(), a);
  XSetInputFocus(dp, a, RevertToParent, CurrentTime);

  // The manager is gone; what it left on the root no longer counts.
  XSelectInput(dp, root, 0);
  XDestroyWindow(dp, check);
  XSync(dp, False);
  EXPECT_EQ(platform->foreground_window(), a);
  auto all = platform->top_level_windows();
  EXPECT_NE(std::find(all.begin(), all.end(), a), all.end());
  EXPECT_TRUE(platform->set_foreground(b));
  EXPECT_EQ(platform->foreground_window(), b);

  for (const char* p :
       {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW"})
    XDeleteProperty(dp, root, XInternAtom(dp, p, False));
  XSync(dp, False);
}

// The focus loop looks for the game once a second; each of these windows is
// found within that time of the change that makes it the game's.
TEST(X11Windows, FindsTheGameWindowAsItComesRenamesAndGoes) {
  constexpr const char* kGame = "Path of Exile 2";
  constexpr auto kLoop = std::chrono::seconds(1);
  auto d = test::open_test_display();
  Display* dp = d.get();
  auto platform = make_x11_platform(nullptr);
  Window before = make_window(dp, "Notes");
  auto found = [&](Window w) {
    return test::wait_for([&] { return platform->find_window_titled(kGame) == w; }, kLoop);
  };
  ASSERT_EQ(platform->find_window_titled(kGame), 0u);

  // Created after the search began.
  Window game = make_window(dp, kGame);
  EXPECT_TRUE(found(game));
  XDestroyWindow(dp, game);
  XSync(dp, False);
  EXPECT_TRUE(found(0));

  // Titled only after it was created, with either property; and a window
  // already seen that renames itself.
  for (bool net_name : {true, false}) {
    Window late = make_window(dp, net_name ? "Loading" : "");
    if (!net_name) XStoreName(dp, late, "Loading");
    XSync(dp, False);
    EXPECT_NE(platform->find_window_titled(kGame), late);
    if (net_name)
      test::set_title(dp, late, kGame);
    else
      XStoreName(dp, late, kGame);
    XSync(dp, False);
    EXPECT_TRUE(found(late)) << net_name;
    XDestroyWindow(dp, late);
    XSync(dp, False);
  }
  test::set_title(dp, before, kGame);
  XSync(dp, False);
  EXPECT_TRUE(found(before));
  test::set_title(dp, before, "Notes");
  XSync(dp, False);
  EXPECT_TRUE(found(0));

  // Under a window manager only the windows it lists count: one created
  // hidden is found once the manager lists it, after mapping it.
  Window root = DefaultRootWindow(dp);
  Window check = XCreateSimpleWindow(dp, root, 0, 0, 1, 1, 0, 0, 0);
  set_windows(dp, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
  set_windows(dp, root, "_NET_SUPPORTED", XA_ATOM, {static_cast<long>(XInternAtom(dp, "_NET_CLIENT_LIST", False))});
  set_windows(dp, root, "_NET_CLIENT_LIST", XA_WINDOW, {static_cast<long>(before)});
  set_windows(dp, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
  Window hidden = XCreateSimpleWindow(dp, root, 0, 0, 50, 50, 0, 0, 0);
  test::set_title(dp, hidden, kGame);
  XSync(dp, False);
  EXPECT_NE(platform->find_window_titled(kGame), hidden);
  XMapWindow(dp, hidden);
  XSync(dp, False);
  EXPECT_NE(platform->find_window_titled(kGame), hidden) << "mapped but not listed yet";
  set_windows(dp, root, "_NET_CLIENT_LIST", XA_WINDOW, {static_cast<long>(before), static_cast<long>(hidden)});
  XSync(dp, False);
  EXPECT_TRUE(found(hidden));

  // The manager goes: the root's children count again.
  XDestroyWindow(dp, check);
  for (const char* p : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST"})
    XDeleteProperty(dp, root, XInternAtom(dp, p, False));
  XUnmapWindow(dp, hidden);
  XSync(dp, False);
  EXPECT_TRUE(found(hidden)) << "a hidden window counts while no manager lists the windows";
  XDestroyWindow(dp, hidden);
  XSync(dp, False);
  EXPECT_TRUE(found(0));
}

// Asked every tick while the game is in front, answered from the server's
// notices: each change of the game's state is seen, asked the same way
// again and again, also when the game sits in a manager's frame.
TEST(X11Windows, ShownFollowsMappingMinimisingAndHiding) {
  auto d = test::open_test_display();
  Display* dp = d.get();
  auto platform = make_x11_platform(nullptr);
  auto shown_is = [&](Window w, bool want) {
    return test::wait_for([&] { return platform->window_shown(w) == want; }, std::chrono::seconds(1));
  };
  auto set_atoms = [&](Window w, const char* prop, Atom type, std::vector<long> v) {
    XChangeProperty(dp, w, XInternAtom(dp, prop, False), type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(v.data()), static_cast<int>(v.size()));
    XSync(dp, False);
  };
  const Atom wm_state = XInternAtom(dp, "WM_STATE", False);
  const long hidden = static_cast<long>(XInternAtom(dp, "_NET_WM_STATE_HIDDEN", False));
  const long above = static_cast<long>(XInternAtom(dp, "_NET_WM_STATE_ABOVE", False));

  Window frame = XCreateSimpleWindow(dp, DefaultRootWindow(dp), 0, 0, 300, 200, 0, 0, 0);
  Window game = make_window(dp, "Path of Exile 2");
  for (bool framed : {false, true}) {
    if (framed) {
      XReparentWindow(dp, game, frame, 0, 0);
      XMapWindow(dp, game);
      XMapWindow(dp, frame);
      XSync(dp, False);
    }
    EXPECT_TRUE(shown_is(game, true)) << framed;
    EXPECT_TRUE(platform->window_shown(game));
    set_atoms(game, "_NET_WM_STATE", XA_ATOM, {above, hidden});
    EXPECT_TRUE(shown_is(game, false)) << framed;
    set_atoms(game, "_NET_WM_STATE", XA_ATOM, {above});
    EXPECT_TRUE(shown_is(game, true)) << framed;
    set_atoms(game, "WM_STATE", wm_state, {IconicState, 0});
    EXPECT_TRUE(shown_is(game, false)) << framed;
    set_atoms(game, "WM_STATE", wm_state, {NormalState, 0});
    EXPECT_TRUE(shown_is(game, true)) << framed;
    XUnmapWindow(dp, framed ? frame : game);
    XSync(dp, False);
    EXPECT_TRUE(shown_is(game, false)) << framed;
    XMapWindow(dp, framed ? frame : game);
    XSync(dp, False);
    EXPECT_TRUE(shown_is(game, true)) << framed;
  }
  XDestroyWindow(dp, frame);
  XSync(dp, False);
  EXPECT_TRUE(shown_is(game, false));
}

// The focus loop sleeps until the desktop tells of a change: each change
// is told, and a quiet desktop tells nothing.
TEST(X11Windows, TellsOfWindowChangesAndOfNothingElse) {
  using namespace std::chrono_literals;
  auto d = test::open_test_display();
  Display* dp = d.get();
  auto platform = make_x11_platform(nullptr);
  std::atomic<int> told{0};
  ASSERT_TRUE(platform->notify_window_changes([&] { ++told; }));
  auto told_after = [&](auto change) {
    const int before = told.load();
    change();
    XSync(dp, False);
    return test::wait_for([&] { return told.load() > before; }, std::chrono::seconds(1));
  };
  Window game = 0;
  EXPECT_TRUE(told_after([&] { game = make_window(dp, "Path of Exile 2"); })) << "a window comes";
  EXPECT_TRUE(told_after([&] { XSetInputFocus(dp, game, RevertToParent, CurrentTime); })) << "the focus moves";
  EXPECT_TRUE(told_after([&] { test::set_title(dp, game, "Path of Exile 2 "); })) << "a title changes";
  EXPECT_TRUE(told_after([&] {
    long hidden = static_cast<long>(XInternAtom(dp, "_NET_WM_STATE_HIDDEN", False));
    XChangeProperty(dp, game, XInternAtom(dp, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hidden), 1);
  })) << "the game is minimised";
  EXPECT_TRUE(told_after([&] { XUnmapWindow(dp, game); })) << "the game is unmapped";

  std::this_thread::sleep_for(200ms);
  const int quiet = told.load();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(told.load(), quiet) << "nothing changed, nothing told";
  EXPECT_TRUE(told_after([&] { XDestroyWindow(dp, game); })) << "the game goes";
}

// The price window's close watcher sleeps until a press comes: each new
// press of a watched key or button is told once (with the pointer for a
// button), other keys are not, and a waiter can be woken without one.
TEST(X11Windows, TellsOfPressesOfTheWatchedKeys) {
  using namespace std::chrono_literals;
  auto d = test::open_test_display();
  Display* dp = d.get();
  auto platform = make_x11_platform(nullptr);
  ASSERT_TRUE(platform->presses_told());
  XTestFakeMotionEvent(dp, -1, 321, 123, CurrentTime);
  XSync(dp, False);
  auto press = [&](bool button, unsigned code) {
    if (button) {
      XTestFakeButtonEvent(dp, code, True, CurrentTime);
      XTestFakeButtonEvent(dp, code, False, CurrentTime);
    } else {
      const KeyCode kc = XKeysymToKeycode(dp, code);
      XTestFakeKeyEvent(dp, kc, True, CurrentTime);
      XTestFakeKeyEvent(dp, kc, False, CurrentTime);
    }
    XSync(dp, False);
  };
  struct Case {
    bool button;
    unsigned code;
    WatchKey key;
  };
  for (auto c :
       {Case{false, XK_Escape, WatchKey::escape}, Case{false, XK_w, WatchKey::w}, Case{false, XK_d, WatchKey::d},
        Case{true, 1, WatchKey::mouse_left}, Case{true, 3, WatchKey::mouse_right}}) {
    const std::uint64_t seen = platform->press_count();
    press(false, XK_q);  // not watched
    press(c.button, c.code);
    auto got = platform->wait_presses(seen, 2s);
    ASSERT_EQ(got.size(), 1u) << c.code;
    EXPECT_EQ(got[0].key, c.key);
    EXPECT_EQ(got[0].count, seen + 1);
    if (c.button) {
      EXPECT_EQ(got[0].cursor, (Point{321, 123}));
    }
  }
  // Two presses before a look are both told, in order.
  const std::uint64_t seen = platform->press_count();
  press(false, XK_Escape);
  press(true, 1);
  std::vector<Press> got;
  ASSERT_TRUE(test::wait_for([&] {
    got = platform->wait_presses(seen, 100ms);
    return got.size() == 2;
  }));
  EXPECT_EQ(got[0].key, WatchKey::escape);
  EXPECT_EQ(got[1].key, WatchKey::mouse_left);

  // Woken without a press, at once rather than after the time asked.
  const auto t0 = std::chrono::steady_clock::now();
  std::thread waker([&] {
    std::this_thread::sleep_for(100ms);
    platform->wake_press_waiters();
  });
  EXPECT_TRUE(platform->wait_presses(platform->press_count(), 5s).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
  waker.join();
}

TEST(X11Windows, CursorMonitorAndButtons) {
  auto d = test::open_test_display();
  auto platform = make_x11_platform(nullptr);
  XTestFakeMotionEvent(d.get(), -1, 640, 360, CurrentTime);
  XSync(d.get(), False);
  EXPECT_EQ(platform->cursor_pos(), (Point{640, 360}));

  auto m = platform->monitor_at({640, 360});
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->area, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(m->scale, 1.0);
  EXPECT_FALSE(platform->monitor_at({1920, 10}).has_value());

  // Xft.dpi in the resource database sets the scale.
  std::string res = "Xft.dpi:\t144\n";
  XChangeProperty(d.get(), DefaultRootWindow(d.get()), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(res.data()), static_cast<int>(res.size()));
  XSync(d.get(), False);
  EXPECT_EQ(platform->monitor_at({0, 0})->scale, 1.5);
  XDeleteProperty(d.get(), DefaultRootWindow(d.get()), XA_RESOURCE_MANAGER);
  XSync(d.get(), False);

  // Once the toolkit tells its monitors, each answers with its own scale,
  // also one right of the origin.
  auto toolkit = make_x11_platform(nullptr);
  toolkit->set_monitors({{{0, 0, 1920, 1080}, 1.0}, {{1920, 0, 2880, 1620}, 1.5}});
  EXPECT_EQ(toolkit->monitor_at({100, 100})->scale, 1.0);
  auto right = toolkit->monitor_at({1920 + 2000, 1000});
  ASSERT_TRUE(right.has_value());
  EXPECT_EQ(right->area, (Rect{1920, 0, 2880, 1620}));
  EXPECT_EQ(right->scale, 1.5);
  EXPECT_FALSE(toolkit->monitor_at({1920 + 2880, 10}).has_value());

  struct Case {
    WatchKey key;
    bool button;
    unsigned code;  // button number or keysym
  };
  for (auto c : {Case{WatchKey::mouse_left, true, 1}, Case{WatchKey::mouse_right, true, 3},
                 Case{WatchKey::mouse_middle, true, 2}, Case{WatchKey::escape, false, XK_Escape},
                 Case{WatchKey::w, false, XK_w}, Case{WatchKey::d, false, XK_d}}) {
    auto press = [&](bool down) {
      if (c.button)
        XTestFakeButtonEvent(d.get(), c.code, down, CurrentTime);
      else
        XTestFakeKeyEvent(d.get(), XKeysymToKeycode(d.get(), c.code), down, CurrentTime);
      XSync(d.get(), False);
    };
    // The close watcher's single look sees the same, with the pointer.
    const WatchKey asked[] = {WatchKey::a, c.key, WatchKey::s};
    EXPECT_FALSE(platform->key_down(c.key)) << c.code;
    EXPECT_EQ(platform->sample_input(asked).down, 0u) << c.code;
    press(true);
    EXPECT_TRUE(platform->key_down(c.key)) << c.code;
    EXPECT_FALSE(platform->key_down(c.key == WatchKey::a ? WatchKey::s : WatchKey::a));
    const InputSample held = platform->sample_input(asked);
    EXPECT_EQ(held.down, 2u) << c.code;
    EXPECT_EQ(held.cursor, platform->cursor_pos());
    press(false);
    EXPECT_FALSE(platform->key_down(c.key)) << c.code;
    EXPECT_EQ(platform->sample_input(asked).down, 0u) << c.code;
  }
}

// The root's children bottom first, as the server stacks them.
std::vector<Window> stacking(Display* d) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
  std::vector<Window> out(kids, kids + n);
  XFree(kids);
  return out;
}

bool above(Display* d, Window upper, Window lower) {
  auto s = stacking(d);
  auto u = std::find(s.begin(), s.end(), upper), l = std::find(s.begin(), s.end(), lower);
  return u != s.end() && l != s.end() && u > l;
}

Window make_override_redirect(Display* d) {
  XSetWindowAttributes a{};
  a.override_redirect = True;
  Window w = XCreateWindow(d, DefaultRootWindow(d), 20, 20, 100, 50, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect, &a);
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

TEST(X11Windows, KeptWindowsAreRaisedAgainOverOtherProgramsWindowsButNotOverMenus) {
  auto d = test::open_test_display();
  Window game = make_window(d.get(), "Path of Exile 2");
  Window overlay = make_override_redirect(d.get()), toast = make_override_redirect(d.get());
  auto platform = make_x11_platform(nullptr);
  platform->keep_above({overlay, toast});

  // The game is raised (a click, an activation) and a new window maps.
  XRaiseWindow(d.get(), game);
  XSync(d.get(), False);
  EXPECT_TRUE(test::wait_for([&] { return above(d.get(), overlay, game) && above(d.get(), toast, overlay); }));
  Window other = make_window(d.get(), "Terminal");
  EXPECT_TRUE(test::wait_for([&] { return above(d.get(), overlay, other) && above(d.get(), toast, overlay); }));

  // Another program's menu stays above: nobody raises over it in turn.
  Window menu = make_override_redirect(d.get());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(above(d.get(), menu, toast));

  // Hidden, ours are left where they are; shown again, kept above.
  XUnmapWindow(d.get(), overlay);
  XUnmapWindow(d.get(), toast);
  XRaiseWindow(d.get(), game);
  XSync(d.get(), False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(above(d.get(), game, toast));
  XMapWindow(d.get(), overlay);
  XSync(d.get(), False);
  EXPECT_TRUE(test::wait_for([&] { return above(d.get(), overlay, game); }));
  XRaiseWindow(d.get(), other);
  XSync(d.get(), False);
  EXPECT_TRUE(test::wait_for([&] { return above(d.get(), overlay, other); }));

  // The toast, shown first, stays above the overlay shown after it (the
  // toolkit raises a window that bypasses the manager as it maps it).
  XUnmapWindow(d.get(), overlay);
  XMapWindow(d.get(), toast);
  XSync(d.get(), False);
  EXPECT_TRUE(test::wait_for([&] { return above(d.get(), toast, other); }));
  XMapRaised(d.get(), overlay);
  XSync(d.get(), False);
  EXPECT_TRUE(test::wait_for([&] { return above(d.get(), toast, overlay) && above(d.get(), overlay, other); }));
  XDestroyWindow(d.get(), menu);
  XSync(d.get(), False);
}

}  // namespace
}  // namespace morvi
