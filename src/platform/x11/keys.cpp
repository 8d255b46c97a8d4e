/*
 * Turns key code names into X keycodes and sends key presses through XTest, either as typed text
 * or as a chord. A code is looked up by the symbol it gives and then by its place on the keyboard,
 * so it can still be found on a layout without Latin letters. Typing first plans every character
 * against a snapshot of the keymap, then neutralises the modifiers and sends the strokes in small
 * groups; characters that no key gives are bound to spare keycodes for a while. Bindings, strokes
 * and clearing have to stay in that order, with pauses for other clients to read the map.
 */
#include "platform/x11/keys.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/x11/display.h"

namespace morvi::x11 {
namespace {

// One key in two forms: the symbol is tried first, and the position serves when no key of the
// layout gives that symbol.
struct CodeEntry {
  const char* keysym;    // name for XStringToKeysym, null for none
  const char* position;  // XKB key name of the physical key, null for none
};

// Built once, on first use. Letters, digits, numpad digits and function keys are not listed,
// because keysym_for_code computes them. The map's keys are views of string literals, so they stay
// valid for the whole run.
const std::map<std::string_view, CodeEntry>& code_table() {
  static const std::map<std::string_view, CodeEntry> table = [] {
    std::map<std::string_view, CodeEntry> t = {
        {"Backquote", {"grave", "TLDE"}},
        {"Backslash", {"backslash", "BKSL"}},
        {"BracketLeft", {"bracketleft", "AD11"}},
        {"BracketRight", {"bracketright", "AD12"}},
        {"Comma", {"comma", "AB08"}},
        {"Equal", {"equal", "AE12"}},
        {"IntlBackslash", {nullptr, "LSGT"}},
        {"IntlRo", {nullptr, "AB11"}},
        {"IntlYen", {nullptr, "AE13"}},
        {"Minus", {"minus", "AE11"}},
        {"Period", {"period", "AB09"}},
        {"Quote", {"apostrophe", "AC11"}},
        {"Semicolon", {"semicolon", "AC10"}},
        {"Slash", {"slash", "AB10"}},
        {"AltLeft", {"Alt_L", "LALT"}},
        {"AltRight", {"Alt_R", "RALT"}},
        {"Backspace", {"BackSpace", "BKSP"}},
        {"CapsLock", {"Caps_Lock", "CAPS"}},
        {"ContextMenu", {"Menu", "COMP"}},
        {"ControlLeft", {"Control_L", "LCTL"}},
        {"ControlRight", {"Control_R", "RCTL"}},
        {"Enter", {"Return", "RTRN"}},
        {"MetaLeft", {"Super_L", "LWIN"}},
        {"MetaRight", {"Super_R", "RWIN"}},
        {"ShiftLeft", {"Shift_L", "LFSH"}},
        {"ShiftRight", {"Shift_R", "RTSH"}},
        {"Space", {"space", "SPCE"}},
        {"Tab", {"Tab", "TAB"}},
        {"Convert", {"Henkan_Mode", "HENK"}},
        {"KanaMode", {"Hiragana_Katakana", "HKTG"}},
        {"Lang1", {"Hangul", "HNGL"}},
        {"Lang2", {"Hangul_Hanja", "HJCV"}},
        {"Lang3", {"Katakana", "KATA"}},
        {"Lang4", {"Hiragana", "HIRA"}},
        {"Lang5", {"Zenkaku_Hankaku", nullptr}},
        {"NonConvert", {"Muhenkan", "MUHE"}},
        {"Delete", {"Delete", "DELE"}},
        {"End", {"End", "END"}},
        {"Help", {"Help", "HELP"}},
        {"Home", {"Home", "HOME"}},
        {"Insert", {"Insert", "INS"}},
        {"PageDown", {"Next", "PGDN"}},
        {"PageUp", {"Prior", "PGUP"}},
        {"ArrowDown", {"Down", "DOWN"}},
        {"ArrowLeft", {"Left", "LEFT"}},
        {"ArrowRight", {"Right", "RGHT"}},
        {"ArrowUp", {"Up", "UP"}},
        {"NumLock", {"Num_Lock", "NMLK"}},
        {"NumpadAdd", {"KP_Add", "KPAD"}},
        {"NumpadClear", {"Clear", nullptr}},
        {"NumpadComma", {"KP_Separator", "KPCO"}},
        {"NumpadDecimal", {"KP_Decimal", "KPDL"}},
        {"NumpadDivide", {"KP_Divide", "KPDV"}},
        {"NumpadEnter", {"KP_Enter", "KPEN"}},
        {"NumpadEqual", {"KP_Equal", "KPEQ"}},
        {"NumpadMultiply", {"KP_Multiply", "KPMU"}},
        {"NumpadStar", {"KP_Multiply", "KPMU"}},
        {"NumpadSubtract", {"KP_Subtract", "KPSU"}},
        {"NumpadParenLeft", {"parenleft", nullptr}},
        {"NumpadParenRight", {"parenright", nullptr}},
        {"Escape", {"Escape", "ESC"}},
        {"PrintScreen", {"Print", "PRSC"}},
        {"ScrollLock", {"Scroll_Lock", "SCLK"}},
        {"Pause", {"Pause", "PAUS"}},
        {"BrowserBack", {"XF86Back", nullptr}},
        {"BrowserFavorites", {"XF86Favorites", nullptr}},
        {"BrowserForward", {"XF86Forward", nullptr}},
        {"BrowserHome", {"XF86HomePage", nullptr}},
        {"BrowserRefresh", {"XF86Refresh", nullptr}},
        {"BrowserSearch", {"XF86Search", nullptr}},
        {"BrowserStop", {"XF86Stop", nullptr}},
        {"Eject", {"XF86Eject", nullptr}},
        {"LaunchApp1", {"XF86MyComputer", nullptr}},
        {"LaunchApp2", {"XF86Calculator", nullptr}},
        {"LaunchMail", {"XF86Mail", nullptr}},
        {"MediaPlayPause", {"XF86AudioPlay", nullptr}},
        {"MediaSelect", {"XF86AudioMedia", nullptr}},
        {"MediaStop", {"XF86AudioStop", nullptr}},
        {"MediaTrackNext", {"XF86AudioNext", nullptr}},
        {"MediaTrackPrevious", {"XF86AudioPrev", nullptr}},
        {"Power", {"XF86PowerOff", nullptr}},
        {"Sleep", {"XF86Sleep", nullptr}},
        {"AudioVolumeDown", {"XF86AudioLowerVolume", nullptr}},
        {"AudioVolumeMute", {"XF86AudioMute", nullptr}},
        {"AudioVolumeUp", {"XF86AudioRaiseVolume", nullptr}},
        {"WakeUp", {"XF86WakeUp", nullptr}},
        {"Hyper", {"Hyper_L", nullptr}},
        {"Super", {"Super_L", nullptr}},
        {"Abort", {"Cancel", nullptr}},
        {"Suspend", {"XF86Suspend", nullptr}},
        {"Again", {"Redo", nullptr}},
        {"Copy", {"XF86Copy", nullptr}},
        {"Cut", {"XF86Cut", nullptr}},
        {"Find", {"Find", nullptr}},
        {"Open", {"XF86Open", nullptr}},
        {"Paste", {"XF86Paste", nullptr}},
        {"Select", {"Select", nullptr}},
        {"Undo", {"Undo", nullptr}},
        {"Hiragana", {"Hiragana", nullptr}},
        {"Katakana", {"Katakana", nullptr}},
        {"BrightnessDown", {"XF86MonBrightnessDown", nullptr}},
        {"BrightnessUp", {"XF86MonBrightnessUp", nullptr}},
        {"DisplayToggleIntExt", {"XF86Display", nullptr}},
        {"KeyboardLayoutSelect", {"XF86Keyboard", nullptr}},
        {"LaunchScreenSaver", {"XF86ScreenSaver", nullptr}},
        {"MailForward", {"XF86MailForward", nullptr}},
        {"MailReply", {"XF86Reply", nullptr}},
        {"MailSend", {"XF86Send", nullptr}},
        {"MediaFastForward", {"XF86AudioForward", nullptr}},
        {"MediaPause", {"XF86AudioPause", nullptr}},
        {"MediaPlay", {"XF86AudioPlay", nullptr}},
        {"MediaRecord", {"XF86AudioRecord", nullptr}},
        {"MediaRewind", {"XF86AudioRewind", nullptr}},
        {"MicrophoneMuteToggle", {"XF86AudioMicMute", nullptr}},
        {"ZoomToggle", {"XF86ZoomIn", nullptr}},
    };
    // Accepted spellings of the same keys.
    t["OSLeft"] = t["MetaLeft"];
    t["OSRight"] = t["MetaRight"];
    t["VolumeDown"] = t["AudioVolumeDown"];
    t["VolumeMute"] = t["AudioVolumeMute"];
    t["VolumeUp"] = t["AudioVolumeUp"];
    t["LaunchMediaPlayer"] = t["MediaSelect"];
    return t;
  }();
  return table;
}

// Physical rows of the main block, for letters and digits.
std::string letter_position(char c) {
  // Gives the place a letter has on a QWERTY keyboard, whatever the layout in use: S is second in
  // the second row, so AC02, and M is seventh in the third, so AB07. Callers pass only A to Z;
  // strchr would also match a zero character.
  static const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const char* names[] = {"AD", "AC", "AB"};
  for (int r = 0; r < 3; ++r)
    if (const char* p = std::strchr(rows[r], c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%s%02d", names[r], static_cast<int>(p - rows[r]) + 1);
      return buf;
    }
  return {};
}

struct XkbDeleter {
  void operator()(XkbDescPtr x) const { XkbFreeKeyboard(x, XkbAllComponentsMask, True); }
};
using XkbPtr = std::unique_ptr<XkbDescRec, XkbDeleter>;

// Returns 0 for an empty name or one that the keyboard does not have. The names are fetched from
// the server on every call.
KeyCode keycode_by_position(Display* d, const std::string& name) {
  if (name.empty()) return 0;
  XkbPtr xkb(XkbGetKeyboard(d, XkbNamesMask, XkbUseCoreKbd));
  if (!xkb || !xkb->names || !xkb->names->keys) return 0;
  // XKB names hold four bytes, padded with zeros and without a terminator when full. TLDE is
  // therefore compared over four bytes, while TAB also needs a zero after its third.
  for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc)
    if (std::strncmp(xkb->names->keys[kc].name, name.c_str(), XkbKeyNameLength) == 0 &&
        (name.size() >= XkbKeyNameLength || xkb->names->keys[kc].name[name.size()] == 0))
      return static_cast<KeyCode>(kc);
  return 0;
}

// Only queues the event, with no delay; callers flush or sync to get it to the server.
void fake_key(Display* d, KeyCode kc, bool down) { XTestFakeKeyEvent(d, kc, down ? True : False, CurrentTime); }

}  // namespace

// Returns 0 for a code that is unknown or has no symbol. Letters give the lower-case symbol, the
// one a key has without Shift: KeyC becomes XK_a + 2, which is XK_c.
KeySym keysym_for_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return XK_a + (code[3] - 'A');
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return XK_0 + (code[5] - '0');
  if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9')
    return XK_KP_0 + (code[6] - '0');
  // F1 to F35 have consecutive keysyms, so F12 gives XK_F1 + 11. A leading zero, as in F05, is
  // refused, and so is any other code of two or three characters that starts with F; longer ones
  // such as Find go on to the table.
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 35 && code[1] != '0') return XK_F1 + (n - 1);
    return 0;
  }
  auto it = code_table().find(code);
  if (it == code_table().end() || !it->second.keysym) return 0;
  // The name may be unknown to the installed Xlib, which then returns NoSymbol.
  KeySym ks = XStringToKeysym(it->second.keysym);
  return ks == NoSymbol ? 0 : ks;
}

// The symbol decides first, so KeyA follows the layout to wherever its letter is. On a layout
// without Latin letters the lookup gives 0 and the physical position is used. Numpad digits and
// function keys have no position here and end as 0.
KeyCode keycode_for_code(Display* d, std::string_view code) {
  if (KeySym ks = keysym_for_code(code))
    if (KeyCode kc = XKeysymToKeycode(d, ks)) return kc;
  std::string position;
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    position = letter_position(code[3]);
  else if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    position = "AE" + std::string(code[5] == '0' ? "10" : std::string("0") + code[5]);
  else if (auto it = code_table().find(code); it != code_table().end() && it->second.position)
    position = it->second.position;
  return keycode_by_position(d, position);
}

// Printable Latin-1 characters are their own keysyms; the rest use the Unicode form, so U+20AC
// becomes 0x010020AC.
KeySym keysym_for_char(char32_t c) {
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
  return 0x01000000 | c;
}

namespace {

struct Stroke {
  KeyCode kc = 0;
  bool shift = false;
};

// The keymap as it was when typing began, with the layout group, the Shift key and the keycodes
// free for binding. type_text fills it in steps, and find depends on what is set by then.
struct Typist {
  Display* d;
  XkbPtr xkb;
  unsigned group = 0;
  KeyCode shift_kc = 0;
  std::vector<KeyCode> spare;

  // The key (and Shift state) that gives the keysym in the current group,
  // without any other modifier.
  std::optional<Stroke> find(KeySym want) const {
    // Keycodes are tried from the lowest up, and each without Shift before with it, so a symbol
    // found on several keys gets the first match.
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
      if (XkbKeyNumSyms(xkb.get(), kc) == 0) continue;
      for (bool shift : {false, true}) {
        // While no Shift key is known only the plain level counts; the search for Shift itself
        // runs in that state.
        if (shift && !shift_kc) continue;
        unsigned mods_used = 0;
        KeySym got = NoSymbol;
        // The group goes into the state as a real key event would carry it, so the translation
        // uses the layout that is active now.
        unsigned state = XkbBuildCoreState(shift ? ShiftMask : 0, group);
        if (XkbTranslateKeyCode(xkb.get(), static_cast<KeyCode>(kc), state, &mods_used, &got) && got == want)
          return Stroke{static_cast<KeyCode>(kc), shift};
      }
    }
    return std::nullopt;
  }

  std::optional<Stroke> find_char(char32_t c) const {
    KeySym ks = keysym_for_char(c);
    if (auto s = find(ks)) return s;
    // For é this means 0xE9 first and then 0x010000E9.
    if (ks < 0x01000000) return find(0x01000000 | c);  // a map may use the Unicode form
    return std::nullopt;
  }

  void stroke(const Stroke& s) {
    // Shift is pressed and released around this one key, so nothing carries over to the next
    // stroke.
    if (s.shift) fake_key(d, shift_kc, true);
    fake_key(d, s.kc, true);
    fake_key(d, s.kc, false);
    if (s.shift) fake_key(d, shift_kc, false);
  }
};

// Modifier keys held and locks set would change what the keys type: release
// and unlock them while typing (Caps Lock is put back afterwards).
struct NeutralModifiers {
  Display* d;
  unsigned relock = 0;
  explicit NeutralModifiers(Display* dpy) : d(dpy) {
    XkbStateRec st{};
    if (XkbGetState(d, XkbUseCoreKbd, &st) == Success) {
      // Of the locks only Caps Lock is remembered and undone; Num Lock stays as it is.
      relock = st.locked_mods & LockMask;
      if (st.latched_mods) XkbLatchModifiers(d, XkbUseCoreKbd, st.latched_mods, 0);
      if (relock) XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
    }
    char keys[32];
    // One bit for each keycode: keycode 50 is bit 2 of byte 6.
    XQueryKeymap(d, keys);
    std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> mm(XGetModifierMapping(d), XFreeModifiermap);
    if (!mm) return;
    for (int m = 0; m < 8; ++m) {
      // Caps Lock was dealt with above through its lock state.
      if (m == LockMapIndex) continue;
      for (int k = 0; k < mm->max_keypermod; ++k) {
        // The map has eight rows of max_keypermod keycodes, one row per modifier; unused places
        // are 0.
        KeyCode kc = mm->modifiermap[m * mm->max_keypermod + k];
        if (kc && (keys[kc / 8] & (1 << (kc % 8)))) {
          KeySym ks = XkbKeycodeToKeysym(d, kc, 0, 0);
          // These keys set locks rather than act while held, so they are left alone.
          if (ks == XK_Num_Lock || ks == XK_Scroll_Lock) continue;
          fake_key(d, kc, false);
        }
      }
    }
  }
  // Only Caps Lock comes back. Modifier keys released above are not pressed again, as the user may
  // have let go of them meanwhile.
  ~NeutralModifiers() {
    if (relock) XkbLockModifiers(d, XkbUseCoreKbd, LockMask, relock);
    XSync(d, False);
  }
};

// Clients read a changed map back from the server when they see the change;
// give them a moment before the spare keys are cleared again.
constexpr auto kMapSettle = std::chrono::milliseconds(80);
// The pause between binding the spare keys and sending their strokes.
constexpr auto kMapRead = std::chrono::milliseconds(20);

// Characters typed between two looks at the focus.
constexpr std::size_t kCharactersPerLook = 4;

}  // namespace

// Types the text, with Enter before and after it if asked. All checks and the whole plan come
// before the first event, so a refusal up to there leaves the keyboard untouched. A later loss of
// focus stops the typing, but what has already gone out stays typed. An empty still_in_front means
// typing without looks or grabs.
Result<void> type_text(Display* d, std::u32string_view text, bool enter_around,
                       const std::function<bool()>& still_in_front) {
  if (!d) return fail("no_display");
  int ev, err, maj, min;
  if (!XTestQueryExtension(d, &ev, &err, &maj, &min)) return fail("no_xtest");
  for (char32_t c : text)
    if (c < 0x20 && c != '\t') return fail("invalid_text");
    else if (c >= 0x7f && c < 0xa0) return fail("invalid_text");

  // The group, the Shift key and the spare keys start empty and are filled below.
  Typist t{d, XkbPtr(XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd)), 0, 0, {}};
  if (!t.xkb) return fail("no_keymap");
  XkbStateRec st{};
  if (XkbGetState(d, XkbUseCoreKbd, &st) == Success) t.group = st.group;
  // Must come before any other search: until shift_kc is set, find sees no shifted symbols and
  // capitals would seem to be missing.
  if (auto s = t.find(XK_Shift_L)) t.shift_kc = s->kc;
  else if (auto r = t.find(XK_Shift_R)) t.shift_kc = r->kc;
  // Keycodes without any symbol can be bound to a character for a while without taking a key from
  // the user.
  for (int kc = t.xkb->min_key_code; kc <= t.xkb->max_key_code; ++kc)
    if (XkbKeyNumSyms(t.xkb.get(), kc) == 0) t.spare.push_back(static_cast<KeyCode>(kc));
  auto enter = t.find(XK_Return);
  if (enter_around && !enter) return fail("no_keycode");

  // Plan first, so that a line that cannot be typed types nothing.
  struct Planned {
    Stroke stroke;
    KeySym bind = NoSymbol;  // for spare keys: the keysym to bind
  };
  std::vector<Planned> plan;
  for (char32_t c : text) {
    if (c == '\t') {
      // Tab is a key symbol of its own, not one derived from the character code.
      auto tab = t.find(XK_Tab);
      if (!tab) return fail("no_keycode");
      plan.push_back({*tab, NoSymbol});
    } else if (auto s = t.find_char(c)) {
      plan.push_back({*s, NoSymbol});
    } else {
      if (t.spare.empty()) return fail("no_spare_keycode");
      // The keycode is not known yet; the batch that types this character chooses it.
      plan.push_back({Stroke{}, keysym_for_char(c)});
    }
  }

  ErrorTrap trap(d);
  // Created only now, since the returns above must leave held keys and Caps Lock alone.
  NeutralModifiers neutral(d);
  // Keys go out in small groups, each only after a look that the target
  // still has the keyboard. The look and the group run under a server grab,
  // so no other client can move the focus between them.
  bool lost = false;
  // Once the focus is lost, later groups do nothing, the closing Enter included. still_in_front
  // runs while the server is grabbed, so it has to ask through this same connection: the server
  // does not serve requests from others until the ungrab, and waiting for one would never end.
  auto group = [&](auto&& send) {
    if (lost) return;
    if (!still_in_front) {
      send();
      return;
    }
    XGrabServer(d);
    if (still_in_front()) send();
    else lost = true;
    // The server has processed the keys before the grab ends. The flush after it sends the ungrab
    // at once, so other clients are not held up until our next request.
    XSync(d, False);
    XUngrabServer(d);
    XFlush(d);
  };
  if (enter_around) group([&] { t.stroke(*enter); });
  std::size_t i = 0;
  while (i < plan.size() && !lost) {
    // One batch: as many characters as the spare keys can hold at once.
    std::map<KeySym, KeyCode> bound;
    // The batch ends at the first character that needs a new binding when all spare keys are
    // taken. With two spare keys and characters needing A, B, A, C, it covers the first three and
    // C opens the next. It always holds at least one character, because the plan refuses bindings
    // when there are no spare keys.
    std::size_t j = i;
    for (; j < plan.size(); ++j) {
      KeySym b = plan[j].bind;
      if (b == NoSymbol || bound.contains(b)) continue;
      if (bound.size() == t.spare.size()) break;
      // The number of bindings so far is also the index of the next free spare key.
      KeyCode kc = t.spare[bound.size()];
      bound[b] = kc;
    }
    for (auto [ks, kc] : bound) {
      KeySym both[2] = {ks, ks};  // same on both levels: Shift cannot change it
      XChangeKeyboardMapping(d, kc, 2, both, 1);
    }
    if (!bound.empty()) {
      // Let the clients read the changed map before its keys arrive: the
      // keys below go out under server grabs, during which they cannot.
      XSync(d, False);
      std::this_thread::sleep_for(kMapRead);
    }
    // Ten characters go out as 4, 4 and 2, with a fresh look before each group.
    for (std::size_t k = i; k < j && !lost; k += kCharactersPerLook) {
      group([&] {
        for (std::size_t c = k; c < std::min(j, k + kCharactersPerLook); ++c) {
          const Planned& p = plan[c];
          // A bound key gives the same symbol on both levels, so it goes out without Shift.
          t.stroke(p.bind == NoSymbol ? p.stroke : Stroke{bound[p.bind], false});
        }
      });
    }
    // Done even when the focus was lost, so that the spare keys end up empty again. The pause
    // comes first because a client that reads the map only after the clearing could not tell what
    // the keys meant.
    if (!bound.empty()) {
      XSync(d, False);
      std::this_thread::sleep_for(kMapSettle);
      KeySym none = NoSymbol;
      for (auto [ks, kc] : bound) XChangeKeyboardMapping(d, kc, 1, &none, 1);
      XSync(d, False);
    }
    i = j;
  }
  if (enter_around) group([&] { t.stroke(*enter); });
  XSync(d, False);
  // Lost focus is reported ahead of any X error.
  if (lost) {
    trap.finish();
    return fail("game_not_focused");
  }
  if (trap.finish()) return fail("type_failed");
  return {};
}

// Looks at the key every 5 ms until it is up, and returns false if it is still down at the limit.
// Without a display or keycode there is nothing to wait for, so the answer is true. The state is
// read at least once, even with a limit of zero.
bool wait_key_up(Display* d, KeyCode kc, std::chrono::milliseconds limit) {
  if (!d || !kc) return true;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    char keys[32];
    XQueryKeymap(d, keys);
    if (!(keys[kc / 8] & (1 << (kc % 8)))) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Presses one key with the given modifiers, reusing those that are already down. All keycodes are
// resolved before the first event, so a missing key sends nothing.
Result<void> press_chord(Display* d, std::initializer_list<KeySym> modifiers, KeyCode kc) {
  if (!d) return fail("no_display");
  std::vector<KeyCode> wanted;
  for (KeySym m : modifiers) {
    KeyCode mk = XKeysymToKeycode(d, m);
    if (!mk) return fail("no_keycode");
    wanted.push_back(mk);
  }
  if (!kc) return fail("no_keycode");
  ErrorTrap trap(d);
  // A wanted modifier the player still holds (Alt of Alt+E) stays as it is,
  // so the next press of the hotkey still has it; other held modifiers would
  // change the chord and are let go.
  char keys[32];
  // Taken once, before any event of ours: the decisions below rest on what was held at this
  // moment.
  XQueryKeymap(d, keys);
  auto held = [&](KeyCode k) { return (keys[k / 8] & (1 << (k % 8))) != 0; };
  std::vector<KeyCode> pressed;
  {
    std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> mm(XGetModifierMapping(d), XFreeModifiermap);
    for (int m = 0; mm && m < 8; ++m) {
      if (m == LockMapIndex) continue;
      for (int k = 0; k < mm->max_keypermod; ++k) {
        KeyCode mk = mm->modifiermap[m * mm->max_keypermod + k];
        if (!mk || !held(mk)) continue;
        KeySym ks = XkbKeycodeToKeysym(d, mk, 0, 0);
        if (ks == XK_Num_Lock || ks == XK_Scroll_Lock) continue;
        // With Control_L wanted, a held Control_R stays down while a held Shift is released.
        bool keep = false;
        for (KeySym w : modifiers)
          keep = keep || ks == w || (w == XK_Alt_L && (ks == XK_Alt_R || ks == XK_Meta_L)) ||
                 (w == XK_Control_L && ks == XK_Control_R);
        if (!keep) fake_key(d, mk, false);
      }
    }
    // Wanted modifiers already down (on either side) need no press.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      // wanted was filled in the order of modifiers, so the same index names the same key.
      KeySym w = *(modifiers.begin() + i);
      bool down = held(wanted[i]);
      // A symbol that is on no key gives keycode 0, whose bit is never set because X keycodes
      // start at 8.
      if (!down && w == XK_Alt_L) down = held(XKeysymToKeycode(d, XK_Alt_R)) || held(XKeysymToKeycode(d, XK_Meta_L));
      if (!down && w == XK_Control_L) down = held(XKeysymToKeycode(d, XK_Control_R));
      if (!down) pressed.push_back(wanted[i]);
    }
  }
  // Pressed in the order given and released in reverse. Only keys pressed here are released, so a
  // modifier that was already held stays down afterwards.
  for (KeyCode m : pressed) fake_key(d, m, true);
  fake_key(d, kc, true);
  fake_key(d, kc, false);
  for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) fake_key(d, *it, false);
  XSync(d, False);
  if (trap.finish()) return fail("type_failed");
  return {};
}

}  // namespace morvi::x11
