// gtest first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "platform/x11/display.h"
#include "platform/x11/keys.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_fixture.h"

namespace morvi {
namespace {

using test::KeyRecorder;
using test::wait_for;

// Copies the server's whole key map, `width` keysyms for each keycode. For keycodes 8 to 255 and a
// width of 7 that is 1736 entries. Comparing two copies also shows a changed width, because their
// sizes then differ.
std::vector<KeySym> keymap(Display* d) {
  int min = 0, max = 0, width = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &width);
  std::vector<KeySym> out(syms, syms + (max - min + 1) * width);
  XFree(syms);
  return out;
}

bool empty_key(const std::vector<KeySym>& map, std::size_t width, std::size_t key) {
  for (std::size_t i = 0; i < width; ++i)
    if (map[key * width + i] != NoSymbol) return false;
  return true;
}

std::size_t keymap_width(Display* d) {
  int min = 0, max = 0, width = 0;
  XDisplayKeycodes(d, &min, &max);
  XFree(XGetKeyboardMapping(d, static_cast<KeyCode>(min), 1, &width));
  return static_cast<std::size_t>(width);
}

TEST(X11Typing, ChatLineArrivesExactlyAndLentKeysAreGivenBackAtTheEnd) {
  KeyRecorder game("Path of Exile 2");
  ASSERT_TRUE(game.has_input_context());
  auto platform = make_x11_platform(nullptr);
  auto probe = test::open_test_display();
  auto before = keymap(probe.get());
  const std::size_t width = keymap_width(probe.get());

  // Shifted ASCII, Latin-1 and Turkish letters outside the US map, Cyrillic,
  // a character beyond the BMP, and a repeated non-ASCII letter.
  const std::vector<std::string> lines = {
      "@Gökçe_Şahin Привет ğüşıöç İ",
      "/hideout",
      "@Zrax  ty, gl! ~{}|\"<>? 😀 ğğ",
  };
  std::vector<KeySym> lent;
  for (int round = 0; round < 2; ++round) {
    for (const auto& line : lines) {
      game.clear();
      ASSERT_TRUE(platform->type_chat_line(game.window(), line).has_value());
      EXPECT_TRUE(wait_for([&] { return game.text().size() >= line.size() + 2; }));
      EXPECT_EQ(game.text(), "\n" + line + "\n");
    }
    // Only keys without a symbol were lent; the second round found all its
    // letters there and changed no map.
    auto now = keymap(probe.get());
    ASSERT_EQ(now.size(), before.size());
    for (std::size_t k = 0; k * width < now.size(); ++k)
      for (std::size_t i = 0; i < width; ++i)
        if (now[k * width + i] != before[k * width + i]) {
          EXPECT_TRUE(empty_key(before, width, k)) << k;
        }
    if (round == 0)
      lent = now;
    else
      EXPECT_EQ(now, lent);
  }
  EXPECT_NE(lent, before);
  platform.reset();
  EXPECT_EQ(keymap(probe.get()), before);
}

// A busy game gets to its key events long after they were sent, and only
// then reads the map for them: the letters lent keys must still be there,
// also when the next line comes before the game has read the first.
TEST(X11Typing, LettersOffTheMapReachAGameThatReadsLate) {
  KeyRecorder game("Path of Exile 2", std::chrono::milliseconds(300));
  auto platform = make_x11_platform(nullptr);
  const std::string first = "@Gökçe_Şahin şimdi geliyorum, ığdır";
  const std::string second = "@Gökçe_Şahin İyi oyunlar ĞÜÇÖ ñ€";
  ASSERT_TRUE(platform->type_chat_line(game.window(), first).has_value());
  ASSERT_TRUE(platform->type_chat_line(game.window(), second).has_value());
  const std::string whole = "\n" + first + "\n\n" + second + "\n";
  EXPECT_TRUE(wait_for([&] { return game.text().size() >= whole.size(); }, std::chrono::seconds(5)));
  EXPECT_EQ(game.text(), whole);
}

// A game that has had no key yet reads the key map at the line's first key;
// had the map changed after that key, it would look up the lent letters in
// the map it read before. The map changes for the line come first.
TEST(X11Typing, TheMapIsChangedBeforeTheLinesFirstKey) {
  KeyRecorder game("Path of Exile 2");
  auto platform = make_x11_platform(nullptr);
  auto probe = test::open_test_display();
  int xkb_event = 0, xkb_error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, opcode = 0;
  ASSERT_TRUE(XkbQueryExtension(probe.get(), &opcode, &xkb_event, &xkb_error, &major, &minor));
  XkbSelectEvents(probe.get(), XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
  XSelectInput(probe.get(), game.window(), KeyPressMask);
  XSync(probe.get(), False);

  ASSERT_TRUE(platform->type_chat_line(game.window(), "Ŧ ok").has_value());
  std::vector<std::string> order;  // "map" or "key", as the server sent them
  int keys = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (keys < 2 + 4 && std::chrono::steady_clock::now() < until) {
    if (!XPending(probe.get())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    XEvent ev;
    XNextEvent(probe.get(), &ev);
    if (ev.type == xkb_event && reinterpret_cast<XkbAnyEvent&>(ev).xkb_type == XkbMapNotify) order.push_back("map");
    if (ev.type == KeyPress) {
      order.push_back("key");
      ++keys;
    }
  }
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "map");
  EXPECT_TRUE(wait_for([&] { return game.text() == "\nŦ ok\n"; })) << game.text();
}

// The syms of keys on one keyboard device.
std::vector<KeySym> device_keys(Display* d, int device, std::initializer_list<int> keys) {
  std::vector<KeySym> out;
  XkbDescPtr xkb = XkbGetMap(d, XkbAllClientInfoMask, static_cast<unsigned>(device));
  if (!xkb) return out;
  for (int kc : keys)
    for (int i = 0; i < XkbKeyNumSyms(xkb, kc); ++i) out.push_back(XkbKeySymsPtr(xkb, kc)[i]);
  XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
  return out;
}

// A key without a symbol on the US map can be a key of the player's own
// keyboard (the Japanese layout's ¥ and \\ keys): lending a letter changes it
// on every keyboard, so such keys are never lent.
TEST(X11Typing, KeysOfThePlayersKeyboardAreNotLent) {
  auto probe = test::open_test_display();
  int n = 0, player = 0;
  XIDeviceInfo* all = XIQueryDevice(probe.get(), XIAllDevices, &n);
  for (int i = 0; i < n; ++i)
    if (all[i].use == XISlaveKeyboard && !std::string_view(all[i].name).ends_with("XTEST keyboard"))
      player = all[i].deviceid;
  XIFreeDeviceInfo(all);
  ASSERT_NE(player, 0);
  const std::string layout = "setxkbmap -device " + std::to_string(player) + " ";
  ASSERT_EQ(std::system((layout + "jp").c_str()), 0);
  const auto before = device_keys(probe.get(), player, {97, 132});
  ASSERT_FALSE(before.empty());
  {
    KeyRecorder game("Path of Exile 2");
    auto platform = make_x11_platform(nullptr);
    const std::string line = "@Zrax Привет, как дела? Жду у портала, щас буду ёжик";
    ASSERT_TRUE(platform->type_chat_line(game.window(), line).has_value());
    EXPECT_TRUE(wait_for([&] { return game.text().size() >= line.size() + 2; }));
    EXPECT_EQ(game.text(), "\n" + line + "\n");
    EXPECT_EQ(device_keys(probe.get(), player, {97, 132}), before);
  }
  EXPECT_EQ(std::system((layout + "us").c_str()), 0);
}

// A player with an English and a Russian layout, the Russian one on: an
// English line is typed in the English layout and a Russian one in the
// Russian layout (its letters are older keysyms, not Unicode ones), no key is
// lent for either (a game reading late gets them right), and the Russian
// layout is on again after.
TEST(X11Typing, ALineIsTypedInTheLayoutThatHasItsLetters) {
  ASSERT_EQ(std::system("setxkbmap -layout us,ru"), 0);
  auto probe = test::open_test_display();
  XkbLockGroup(probe.get(), XkbUseCoreKbd, 1);
  XSync(probe.get(), False);
  const auto before = keymap(probe.get());
  {
    KeyRecorder game("Path of Exile 2", std::chrono::milliseconds(300));
    auto platform = make_x11_platform(nullptr);
    const std::vector<std::string> lines = {
        "@Zrax Hi, is the ring still for sale? Quick brown fox jumps over lazy dogs",
        "Привет, кольцо ещё продаётся? Жду у портала"};
    std::string whole;
    for (const auto& line : lines) {
      ASSERT_TRUE(platform->type_chat_line(game.window(), line).has_value());
      whole += "\n" + line + "\n";
    }
    EXPECT_TRUE(wait_for([&] { return game.text().size() >= whole.size(); }, std::chrono::seconds(5)));
    EXPECT_EQ(game.text(), whole);
    EXPECT_EQ(keymap(probe.get()), before);
  }
  XkbStateRec st{};
  XkbGetState(probe.get(), XkbUseCoreKbd, &st);
  EXPECT_EQ(st.locked_group, 1);
  EXPECT_EQ(std::system("setxkbmap -layout us"), 0);
}

TEST(X11Typing, MoreDistinctCharactersThanSpareKeysStillArrive) {
  KeyRecorder game("Path of Exile 2");
  auto platform = make_x11_platform(nullptr);
  std::string line;
  // Encodes two-byte UTF-8 by hand: 0x0410 becomes D0 90. The 64 letters are all different, so the
  // line has 128 bytes and no character in it can reuse the key of an earlier one.
  for (char32_t c = 0x0410; c < 0x0450; ++c) {  // the 64 basic Cyrillic letters
    char buf[4] = {static_cast<char>(0xc0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3f))};
    line.append(buf, 2);
  }
  ASSERT_TRUE(platform->type_chat_line(game.window(), line).has_value());
  EXPECT_TRUE(wait_for([&] { return game.text().size() >= line.size() + 2; }));
  EXPECT_EQ(game.text(), "\n" + line + "\n");
}

TEST(X11Typing, CapsLockDoesNotChangeTheTextAndStaysOn) {
  KeyRecorder game("Path of Exile 2");
  auto platform = make_x11_platform(nullptr);
  auto probe = test::open_test_display();
  XkbLockModifiers(probe.get(), XkbUseCoreKbd, LockMask, LockMask);
  // The lock must be in force on the server before the platform starts to type from its own
  // connection.
  XSync(probe.get(), False);
  ASSERT_TRUE(platform->type_chat_line(game.window(), "/invite Zrax").has_value());
  EXPECT_TRUE(wait_for([&] { return game.text().size() >= 14; }));
  EXPECT_EQ(game.text(), "\n/invite Zrax\n");
  XkbStateRec st{};
  XkbGetState(probe.get(), XkbUseCoreKbd, &st);
  EXPECT_TRUE(st.locked_mods & LockMask);
  // Caps Lock is server state and would outlast this test.
  XkbLockModifiers(probe.get(), XkbUseCoreKbd, LockMask, 0);
  XSync(probe.get(), False);
}

TEST(X11Typing, RefusesMalformedTextAndControlCharactersWithoutTyping) {
  KeyRecorder game("Path of Exile 2");
  auto platform = make_x11_platform(nullptr);
  for (std::string bad :
       {std::string("ab\xC3"), std::string("\xED\xA0\x80"), std::string("a\x01z"), std::string("\xC0\xAF")}) {
    auto r = platform->type_chat_line(game.window(), bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error(), "invalid_text");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(game.text(), "");
}

// The player clicks another window while a line is being typed: the rest of
// the line never reaches it. The focus moves at a random moment, on another
// connection, as a window manager would move it.
TEST(X11Typing, ALineStopsAtOnceWhenAnotherWindowTakesTheKeyboard) {
  KeyRecorder other("Notes");
  KeyRecorder game("Path of Exile 2");
  auto platform = make_x11_platform(nullptr);
  const std::vector<std::string> kinds = {
      "@Zrax ty, gl! the item is still listed for 5 exalted, see you",  // ASCII
      "@Gökçe_Şahin şimdi geliyorum, ığdır çok güzel İstanbul ÖÜÇ",     // Turkish
      "@Zrax Привет 😀 你好 ありがとう ✓ ∑ ½",                           // off the key map
  };
  // The moments span the time a line takes, measured here: with the lent
  // keys in place a line needs no map change and is over in a few
  // milliseconds.
  long longest_us = 1000;
  for (const auto& line : kinds) {
    game.focus();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(platform->type_chat_line(game.window(), line).has_value());
    longest_us = std::max<long>(
        longest_us,
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  }
  std::mt19937 random(20261226);
  std::uniform_int_distribution<long> moment_us(0, longest_us);
  int stopped = 0;
  for (int n = 0; n < 60; ++n) {
    const std::string& line = kinds[n % kinds.size()];
    game.focus();
    game.clear();
    other.clear();
    std::thread mover([&, us = moment_us(random)] {
      std::this_thread::sleep_for(std::chrono::microseconds(us));
      other.focus();
    });
    auto r = platform->type_chat_line(game.window(), line);
    mover.join();
    if (!r) {
      EXPECT_EQ(r.error(), "game_not_focused");
      ++stopped;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(other.presses(), 0) << "line " << n << " sent keys into the other window: " << other.text();
    const std::string whole = "\n" + line + "\n";
    if (r) {
      EXPECT_TRUE(wait_for([&] { return game.text() == whole; })) << game.text();
    } else {
      EXPECT_EQ(whole.compare(0, game.text().size(), game.text()), 0) << "the game got a prefix: " << game.text();
    }
  }
  EXPECT_GT(stopped, 0) << "the focus never moved during a line";
  RecordProperty("stopped", stopped);
}

TEST(X11Typing, CopyKeystrokeReachesTheFocusedWindowWithItsModifiers) {
  auto rec = test::open_test_display();
  Window w = test::make_window(rec.get(), "Path of Exile 2", KeyPressMask);
  XSetInputFocus(rec.get(), w, RevertToParent, CurrentTime);
  XSync(rec.get(), False);
  auto platform = make_x11_platform(nullptr);
  for (bool advanced : {false, true}) {
    ASSERT_TRUE(platform->send_copy(advanced).has_value());
    XEvent ev;
    // The modifiers send key presses of their own, so events are skipped until the C key comes;
    // its state then shows which modifiers were down.
    do XWindowEvent(rec.get(), w, KeyPressMask, &ev);
    while (XkbKeycodeToKeysym(rec.get(), static_cast<KeyCode>(ev.xkey.keycode), 0, 0) != XK_c);
    EXPECT_TRUE(ev.xkey.state & ControlMask);
    EXPECT_EQ((ev.xkey.state & Mod1Mask) != 0, advanced);
  }
}

KeyCode code_of(Display* d, KeySym ks) { return XKeysymToKeycode(d, ks); }

void hand(Display* d, KeySym ks, bool down) {
  XTestFakeKeyEvent(d, code_of(d, ks), down ? True : False, CurrentTime);
  XSync(d, False);
}

TEST(X11Typing, AHotkeyHeldAsAHandHoldsItIsWaitedForAndTheLineReachesTheGame) {
  KeyRecorder game("Path of Exile 2");
  auto platform = make_x11_platform(nullptr);
  std::atomic<int> presses{0};
  platform->set_shortcut_handler([&](const Shortcut&) { ++presses; });
  const Shortcut f5{0, "F5"};
  ASSERT_TRUE(platform->register_shortcut(f5).has_value());
  auto probe = test::open_test_display();
  for (int hold_ms : {150, 1300}) {
    game.clear();
    hand(probe.get(), XK_F5, true);
    ASSERT_TRUE(wait_for([&] { return presses.load() > 0; }));
    presses = 0;
    std::atomic<bool> released_in_time{false};
    std::thread worker([&] {
      released_in_time = platform->wait_keys_released(f5, std::chrono::milliseconds(1000));
      (void)platform->type_chat_line(game.window(), "/hideout");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    hand(probe.get(), XK_F5, false);
    worker.join();
    // Held past the limit, the program lets go of the keyboard instead.
    EXPECT_EQ(released_in_time.load(), hold_ms < 1000) << hold_ms;
    EXPECT_TRUE(wait_for([&] { return game.text().size() >= 10; })) << hold_ms;
    EXPECT_EQ(game.text(), "\n/hideout\n") << hold_ms;
    // The key's auto-repeat while it was held started no second line.
    EXPECT_EQ(presses.load(), 0) << hold_ms;
  }
  // Still registered and seen as a new press after the hold was ended (a
  // hand presses again some 50 ms later at the soonest).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  hand(probe.get(), XK_F5, true);
  hand(probe.get(), XK_F5, false);
  EXPECT_TRUE(wait_for([&] { return presses.load() == 1; }));
}

// Kept down past the limit, the hotkey's key repeats while the line is
// typed; no repeat may take the keyboard back from the game mid-line, nor
// start another line. A fast repeat makes every line long enough to meet one.
TEST(X11Typing, AHotkeyKeptDownPastTheLimitDoesNotTakeTheKeyboardFromTheLine) {
  KeyRecorder game("Path of Exile 2");
  auto platform = make_x11_platform(nullptr);
  std::atomic<int> presses{0};
  platform->set_shortcut_handler([&](const Shortcut&) { ++presses; });
  const Shortcut f5{0, "F5"};
  ASSERT_TRUE(platform->register_shortcut(f5).has_value());
  auto probe = test::open_test_display();
  unsigned delay = 0, interval = 0;
  ASSERT_TRUE(XkbGetAutoRepeatRate(probe.get(), XkbUseCoreKbd, &delay, &interval));
  XkbSetAutoRepeatRate(probe.get(), XkbUseCoreKbd, 100, 5);
  XSync(probe.get(), False);
  hand(probe.get(), XK_F5, true);
  ASSERT_TRUE(wait_for([&] { return presses.load() > 0; }));
  presses = 0;
  EXPECT_FALSE(platform->wait_keys_released(f5, std::chrono::milliseconds(300)));
  std::string line = "@Zrax";
  while (line.size() < 150) line += " hi, is the ring still for sale?";
  EXPECT_TRUE(platform->type_chat_line(game.window(), line).has_value());
  hand(probe.get(), XK_F5, false);
  EXPECT_TRUE(wait_for([&] { return game.text().size() >= line.size() + 2; })) << game.text();
  EXPECT_EQ(game.text(), "\n" + line + "\n");
  EXPECT_EQ(presses.load(), 0);
  XkbSetAutoRepeatRate(probe.get(), XkbUseCoreKbd, delay, interval);
  XSync(probe.get(), False);
}

TEST(X11Typing, TheAdvancedCopyKeepsTheAltThePlayerHolds) {
  auto rec = test::open_test_display();
  Window w = test::make_window(rec.get(), "Path of Exile 2", KeyPressMask);
  XSetInputFocus(rec.get(), w, RevertToParent, CurrentTime);
  XSync(rec.get(), False);
  auto platform = make_x11_platform(nullptr);
  auto probe = test::open_test_display();
  hand(probe.get(), XK_Alt_L, true);
  ASSERT_TRUE(platform->send_copy(true).has_value());
  XEvent ev;
  do XWindowEvent(rec.get(), w, KeyPressMask, &ev);
  while (XkbKeycodeToKeysym(rec.get(), static_cast<KeyCode>(ev.xkey.keycode), 0, 0) != XK_c);
  EXPECT_TRUE(ev.xkey.state & ControlMask);
  EXPECT_TRUE(ev.xkey.state & Mod1Mask);
  // Alt is still down for the next Alt+E.
  EXPECT_TRUE(x11::query_keymap(probe.get()).down(code_of(probe.get(), XK_Alt_L)));
  hand(probe.get(), XK_Alt_L, false);
}

}  // namespace
}  // namespace morvi
