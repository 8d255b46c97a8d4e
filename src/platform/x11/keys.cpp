#include "platform/x11/keys.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/errors.h"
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

void press(Display* d, KeyCode kc) { XTestFakeKeyEvent(d, kc, True, CurrentTime); }
void release(Display* d, KeyCode kc) { XTestFakeKeyEvent(d, kc, False, CurrentTime); }

}  // namespace

KeySym keysym_for_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') return XK_a + (code[3] - 'A');
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') return XK_0 + (code[5] - '0');
  if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9')
    return XK_KP_0 + (code[6] - '0');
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
  KeySym ks = XStringToKeysym(it->second.keysym);
  return ks == NoSymbol ? 0 : ks;
}

namespace {

std::string position_of_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') return letter_position(code[3]);
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return "AE" + std::string(code[5] == '0' ? "10" : std::string("0") + code[5]);
  if (auto it = code_table().find(code); it != code_table().end() && it->second.position) return it->second.position;
  return {};
}

XkbPtr sending_map(Display* d, unsigned mask, bool* is_core = nullptr);

// The key that gives the keysym in the map: on its first level where one
// does, else anywhere.
KeyCode keycode_in(XkbDescPtr xkb, KeySym ks) {
  if (!xkb || !ks) return 0;
  for (bool first_level_only : {true, false})
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
      const int n = first_level_only ? std::min(1, XkbKeyNumSyms(xkb, kc)) : XkbKeyNumSyms(xkb, kc);
      const KeySym* syms = XkbKeySymsPtr(xkb, kc);
      for (int i = 0; i < n; ++i)
        if (syms[i] == ks) return static_cast<KeyCode>(kc);
    }
  return 0;
}

}  // namespace

KeyCode keycode_for_code(Display* d, std::string_view code) {
  if (KeySym ks = keysym_for_code(code))
    if (KeyCode kc = XKeysymToKeycode(d, ks)) return kc;
  return keycode_by_position(d, position_of_code(code));
}

KeyCode sent_keycode_for_code(Display* d, std::string_view code) {
  if (!d) return 0;
  if (KeySym ks = keysym_for_code(code)) {
    XkbPtr xkb = sending_map(d, XkbAllClientInfoMask);
    if (KeyCode kc = keycode_in(xkb.get(), ks)) return kc;
  }
  return keycode_by_position(d, position_of_code(code));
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

// Every keysym of the key, across its groups and levels.
bool key_has(XkbDescPtr xkb, int kc, KeySym ks) {
  const int n = XkbKeyNumSyms(xkb, kc);
  const KeySym* syms = XkbKeySymsPtr(xkb, kc);
  for (int i = 0; i < n; ++i)
    if (syms[i] == ks) return true;
  return false;
}

// A key lent to a character holds that keysym and nothing else.
bool key_holds_only(XkbDescPtr xkb, KeyCode kc, KeySym ks) {
  if (kc < xkb->min_key_code || kc > xkb->max_key_code) return false;
  const int n = XkbKeyNumSyms(xkb, kc);
  const KeySym* syms = XkbKeySymsPtr(xkb, kc);
  if (n == 0) return false;
  for (int i = 0; i < n; ++i)
    if (syms[i] != ks && syms[i] != NoSymbol) return false;
  return true;
}

bool key_empty(XkbDescPtr xkb, int kc) {
  return kc < xkb->min_key_code || kc > xkb->max_key_code || XkbKeyNumSyms(xkb, kc) == 0;
}

// The keyboards of the core keyboard. `sending` is the one whose map the
// server reads XTest's key events with: the XTest keyboard. On X.Org it
// carries the same map as the player's keyboard; under XWayland it keeps the
// X server's own map while the compositor's map (the player's layout) goes to
// the keyboard that the compositor feeds, so keys planned on the core map
// would type other characters. XkbUseCoreKbd where the server has no such
// device. `others` are the rest, the player's keyboards.
struct Keyboards {
  unsigned sending = XkbUseCoreKbd;
  std::vector<unsigned> others;
};

Keyboards find_keyboards(Display* d) {
  Keyboards found;
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return found;
  ErrorTrap trap(d);
  int major = 2, minor = 0;
  if (XIQueryVersion(d, &major, &minor) != Success) return found;
  // The core keyboard is the one paired with this client's pointer; a
  // client that has not used one yet gets the first master.
  int pointer = 0;
  XIGetClientPointer(d, None, &pointer);
  int n = 0;
  std::unique_ptr<XIDeviceInfo, decltype(&XIFreeDeviceInfo)> all(XIQueryDevice(d, XIAllDevices, &n), XIFreeDeviceInfo);
  if (!all) return found;
  int keyboard = 0;
  for (int i = 0; i < n && !keyboard; ++i)
    if (all.get()[i].use == XIMasterPointer && (all.get()[i].deviceid == pointer || pointer == 0))
      keyboard = all.get()[i].attachment;
  const Atom xtest = XInternAtom(d, "XTEST Device", True);
  for (int i = 0; i < n && keyboard; ++i) {
    const XIDeviceInfo& dev = all.get()[i];
    if (dev.use != XISlaveKeyboard || dev.attachment != keyboard) continue;
    bool is_xtest = false;
    if (xtest != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XIGetProperty(d, dev.deviceid, xtest, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
          Success) {
        is_xtest = data && format == 8 && items == 1 && data[0] != 0;
        if (data) XFree(data);
      }
    }
    if (!is_xtest && dev.name) is_xtest = std::string_view(dev.name).ends_with(" XTEST keyboard");
    if (is_xtest && found.sending == XkbUseCoreKbd)
      found.sending = static_cast<unsigned>(dev.deviceid);
    else
      found.others.push_back(static_cast<unsigned>(dev.deviceid));
  }
  if (trap.finish()) return {};
  return found;
}

// Looked for once a connection: the time between a hotkey's release and its
// first typed key is kept short, since a key held on auto-repeats.
const Keyboards& keyboards(Display* d, bool again = false) {
  thread_local Display* found_for = nullptr;
  thread_local Keyboards found;
  if (found_for != d || again) {
    found = find_keyboards(d);
    found_for = d;
  }
  return found;
}

XkbPtr device_map(Display* d, unsigned mask, unsigned device) {
  ErrorTrap trap(d);
  XkbPtr xkb(XkbGetMap(d, mask, device));
  if (trap.finish()) xkb.reset();
  return xkb;
}

// The sending keyboard's map; `is_core` tells whether it is the core map.
XkbPtr sending_map(Display* d, unsigned mask, bool* is_core) {
  XkbPtr xkb;
  if (unsigned dev = keyboards(d).sending; dev != XkbUseCoreKbd) {
    xkb = device_map(d, mask, dev);
    if (!xkb && (dev = keyboards(d, true).sending) != XkbUseCoreKbd) xkb = device_map(d, mask, dev);
  }
  if (is_core) *is_core = !xkb;
  if (!xkb) xkb.reset(XkbGetMap(d, mask, XkbUseCoreKbd));
  return xkb;
}

// The key (and Shift state) that gives the keysym in the group, without any
// other modifier; `skip` leaves keys out of the search.
std::optional<Stroke> find_stroke(XkbDescPtr xkb, unsigned group, KeyCode shift_kc, KeySym want,
                                  const std::function<bool(KeyCode)>& skip = {}) {
  for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
    if (XkbKeyNumSyms(xkb, kc) == 0 || !key_has(xkb, kc, want)) continue;
    if (skip && skip(static_cast<KeyCode>(kc))) continue;
    for (bool shift : {false, true}) {
      if (shift && !shift_kc) continue;
      unsigned mods_used = 0;
      KeySym got = NoSymbol;
      unsigned state = XkbBuildCoreState(shift ? ShiftMask : 0, group);
      if (XkbTranslateKeyCode(xkb, static_cast<KeyCode>(kc), state, &mods_used, &got) && got == want)
        return Stroke{static_cast<KeyCode>(kc), shift};
    }
  }
  return std::nullopt;
}

// The stroke that types the character: its keysym (Latin-1 or Unicode), or
// any character keysym that stands for it (layouts carry Cyrillic, Greek and
// the Turkish ğ, ş, ı as older keysyms). Keypad and function keysyms are
// left out: they type characters only by the way.
std::optional<Stroke> find_char_stroke(XkbDescPtr xkb, unsigned group, KeyCode shift_kc, char32_t c,
                                       const std::function<bool(KeyCode)>& skip = {}) {
  const KeySym ks = keysym_for_char(c);
  if (auto s = find_stroke(xkb, group, shift_kc, ks, skip)) return s;
  if (ks < 0x01000000)
    if (auto s = find_stroke(xkb, group, shift_kc, 0x01000000 | c, skip)) return s;
  for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
    const int n = XkbKeyNumSyms(xkb, kc);
    const KeySym* syms = XkbKeySymsPtr(xkb, kc);
    for (int i = 0; i < n; ++i) {
      const KeySym sym = syms[i];
      if (sym == NoSymbol || sym == ks || (sym >= 0xff00 && (sym & 0xff000000) != 0x01000000)) continue;
      if (xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym)) != c) continue;
      if (auto s = find_stroke(xkb, group, shift_kc, sym, skip)) return s;
    }
  }
  return std::nullopt;
}

// Keys lent to characters the map lacks. A lent key keeps its character
// after the line: a client that reads the changed map only when it gets to
// the key, however late, still finds it there, and the next line with that
// character changes no map at all. When every spare key is lent, they are
// lent again in turn, the one used longest ago first. They are given back
// (cleared) when the program ends.
struct LentKeys {
  std::mutex m;
  // Least recently used first.
  std::vector<std::pair<KeyCode, KeySym>> keys;
};

LentKeys& lent_keys() {
  static LentKeys l;
  return l;
}

// Modifier keys held and locks set would change what the keys type: release
// and unlock them while typing (Caps Lock is put back afterwards).
struct NeutralModifiers {
  Display* d;
  unsigned relock = 0;
  explicit NeutralModifiers(Display* dpy) : d(dpy) {
    XkbStateRec st{};
    if (XkbGetState(d, XkbUseCoreKbd, &st) == Success) {
      relock = st.locked_mods & LockMask;
      if (st.latched_mods) XkbLatchModifiers(d, XkbUseCoreKbd, st.latched_mods, 0);
      if (relock) XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
    }
    char keys[32];
    XQueryKeymap(d, keys);
    std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> mm(XGetModifierMapping(d), XFreeModifiermap);
    if (!mm) return;
    for (int m = 0; m < 8; ++m) {
      if (m == LockMapIndex) continue;
      for (int k = 0; k < mm->max_keypermod; ++k) {
        KeyCode kc = mm->modifiermap[m * mm->max_keypermod + k];
        if (kc && (keys[kc / 8] & (1 << (kc % 8)))) {
          KeySym ks = XkbKeycodeToKeysym(d, kc, 0, 0);
          if (ks == XK_Num_Lock || ks == XK_Scroll_Lock) continue;
          release(d, kc);
        }
      }
    }
  }
  ~NeutralModifiers() {
    if (relock) XkbLockModifiers(d, XkbUseCoreKbd, LockMask, relock);
    XSync(d, False);
  }
};

// Before a key typed on in this line is lent to another character.
constexpr auto kRelendPause = std::chrono::milliseconds(80);

// Characters typed between two looks at the focus.
constexpr std::size_t kCharactersPerLook = 4;

// The layout that has most of the line's characters (a player with a Russian
// and an English layout answers in English too), so fewer keys are lent;
// every key event carries its layout, so a client reads it right however late.
unsigned layout_for_line(XkbDescPtr xkb, unsigned group, KeyCode shift_kc, std::u32string_view text) {
  int groups = 1;
  for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc)
    groups = std::max<int>(groups, XkbKeyNumGroups(xkb, kc));
  unsigned best = group;
  std::size_t most = 0;
  for (int g = 0; g < groups && groups > 1; ++g) {
    std::size_t found = 0;
    for (char32_t c : text)
      if (find_char_stroke(xkb, static_cast<unsigned>(g), shift_kc, c)) ++found;
    if (found > most || (found == most && static_cast<unsigned>(g) == group && found > 0)) {
      most = found;
      best = static_cast<unsigned>(g);
    }
  }
  return best;
}

// Locks the keyboard to the line's layout while it is typed, and back after.
struct GroupLock {
  Display* d;
  bool moved;
  unsigned back;
  GroupLock(Display* dpy, bool move, unsigned to, unsigned from) : d(dpy), moved(move), back(from) {
    if (moved) XkbLockGroup(d, XkbUseCoreKbd, to);
  }
  ~GroupLock() {
    if (!moved) return;
    XkbLockGroup(d, XkbUseCoreKbd, back);
    XSync(d, False);
  }
};

struct Planned {
  Stroke stroke;
  KeySym lend = NoSymbol;  // typed on a lent key
};

// The keys that no keyboard uses: without a symbol in the sending map and in
// each of the player's, since a lent key changes on every keyboard.
Result<std::vector<KeyCode>> free_keys(Display* d, XkbDescPtr sending, bool sending_is_core) {
  std::vector<XkbPtr> players;
  if (!sending_is_core) {
    players.emplace_back(XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd));
    if (!players.back()) return fail(errors::no_keymap);
    for (unsigned dev : keyboards(d).others)
      if (XkbPtr m = device_map(d, XkbAllClientInfoMask, dev)) players.push_back(std::move(m));
  }
  std::vector<KeyCode> pool;
  for (int kc = sending->min_key_code; kc <= sending->max_key_code; ++kc)
    if (key_empty(sending, kc) &&
        std::all_of(players.begin(), players.end(), [kc](const XkbPtr& m) { return key_empty(m.get(), kc); }))
      pool.push_back(static_cast<KeyCode>(kc));
  return pool;
}

// Sends a planned line: lends keys batch by batch and types each batch in
// small groups, each only while the target still has the keyboard.
class LineSender {
 public:
  LineSender(Display* d, KeyCode shift_kc, const std::function<bool()>& still_in_front)
      : d_(d), shift_kc_(shift_kc), still_in_front_(still_in_front) {}

  // Keys that can be lent: the free ones first, then those lent before, used
  // longest ago first.
  void take_keys(std::vector<KeyCode> pool, const std::vector<std::pair<KeyCode, KeySym>>& lent) {
    pool_ = std::move(pool);
    for (auto [kc, ks] : lent) {
      pool_.push_back(kc);
      holds_[kc] = ks;
      where_[ks] = kc;
    }
  }
  bool has_keys() const { return !pool_.empty(); }

  // `opening` and `closing` (an Enter each, or none) go out around the line.
  void send(const std::vector<Planned>& plan, const std::optional<Stroke>& opening,
            const std::optional<Stroke>& closing) {
    // The opening Enter goes out only after the first keys are lent: a
    // client that reads the map for the first time at that key (a game that
    // has not had a key yet) would otherwise read it while the map changes,
    // and miss the change.
    bool opened = !opening;
    auto open_line = [&] {
      if (opened) return;
      opened = true;
      group_of_keys([&] { stroke(*opening); });
    };
    for (std::size_t i = 0; i < plan.size() && !lost_;) {
      const std::size_t j = lend_batch(plan, i);
      open_line();
      for (std::size_t k = i; k < j && !lost_; k += kCharactersPerLook)
        group_of_keys([&] {
          for (std::size_t c = k; c < std::min(j, k + kCharactersPerLook); ++c) type(plan[c]);
        });
      XSync(d_, False);
      i = j;
    }
    open_line();
    if (closing) group_of_keys([&] { stroke(*closing); });
    XSync(d_, False);
  }

  bool lost() const { return lost_; }

  // What the keys hold now, those used last at the end.
  std::vector<std::pair<KeyCode, KeySym>> lent_after(const std::vector<std::pair<KeyCode, KeySym>>& before) {
    std::vector<KeyCode> order;
    for (auto [kc, ks] : before) order.push_back(kc);
    for (auto [kc, ks] : holds_)
      if (std::find(order.begin(), order.end(), kc) == order.end()) order.push_back(kc);
    std::erase_if(order, [&](KeyCode kc) { return std::find(used_.begin(), used_.end(), kc) != used_.end(); });
    order.insert(order.end(), used_.begin(), used_.end());
    std::vector<std::pair<KeyCode, KeySym>> out;
    for (KeyCode kc : order) out.emplace_back(kc, holds_[kc]);
    return out;
  }

 private:
  // Lends keys to the batch from plan[i]: up to the point where a key would
  // have to be lent twice. A key keeps what it holds until the server has
  // answered a round trip after the batch's key events. Returns the batch's end.
  std::size_t lend_batch(const std::vector<Planned>& plan, std::size_t i) {
    std::map<KeyCode, bool> busy;  // keys the batch types on
    std::vector<std::pair<KeyCode, KeySym>> changes;
    std::size_t j = i;
    for (; j < plan.size(); ++j) {
      const KeySym ks = plan[j].lend;
      if (ks == NoSymbol) continue;
      if (auto w = where_.find(ks); w != where_.end()) {
        busy[w->second] = true;
        continue;
      }
      std::optional<KeyCode> free;
      for (std::size_t n = 0; n < pool_.size() && !free; ++n) {
        KeyCode kc = pool_[(next_ + n) % pool_.size()];
        if (!busy.contains(kc)) {
          free = kc;
          next_ = (next_ + n + 1) % pool_.size();
        }
      }
      if (!free) break;
      if (auto h = holds_.find(*free); h != holds_.end()) where_.erase(h->second);
      holds_[*free] = ks;
      where_[ks] = *free;
      busy[*free] = true;
      changes.emplace_back(*free, ks);
    }
    // A line with more characters off the map than there are spare keys
    // lends keys it has typed on already. A client reads the map when it
    // gets to a key, so one that has not got to the earlier keys yet would
    // read them with the new characters: give it a moment first.
    if (std::any_of(changes.begin(), changes.end(),
                    [&](const auto& c) { return std::find(used_.begin(), used_.end(), c.first) != used_.end(); }))
      std::this_thread::sleep_for(kRelendPause);
    for (auto [kc, ks] : changes) {
      KeySym both[2] = {ks, ks};  // same on both levels: Shift cannot change it
      XChangeKeyboardMapping(d_, kc, 2, both, 1);
    }
    // The server has changed the map, and sent every client its notice,
    // before any key event that needs the change.
    if (!changes.empty()) XSync(d_, False);
    return j;
  }

  // The look and the group run under a server grab, so no other client can
  // move the focus between them.
  template <typename Send>
  void group_of_keys(Send&& send) {
    if (lost_) return;
    if (!still_in_front_) {
      send();
      return;
    }
    XGrabServer(d_);
    if (still_in_front_())
      send();
    else
      lost_ = true;
    XSync(d_, False);
    XUngrabServer(d_);
    XFlush(d_);
  }

  void stroke(const Stroke& s) {
    if (s.shift) press(d_, shift_kc_);
    press(d_, s.kc);
    release(d_, s.kc);
    if (s.shift) release(d_, shift_kc_);
  }

  void type(const Planned& p) {
    if (p.lend == NoSymbol) {
      stroke(p.stroke);
      return;
    }
    const KeyCode kc = where_[p.lend];
    stroke(Stroke{kc, false});
    std::erase(used_, kc);
    used_.push_back(kc);
  }

  Display* d_;
  KeyCode shift_kc_;
  const std::function<bool()>& still_in_front_;
  std::vector<KeyCode> pool_;
  std::size_t next_ = 0;  // where in the pool the next key to lend is
  std::map<KeyCode, KeySym> holds_;
  std::map<KeySym, KeyCode> where_;
  std::vector<KeyCode> used_;  // lent keys in the order of their last use
  bool lost_ = false;
};

}  // namespace

Result<void> type_text(Display* d, std::u32string_view text, Enter enter, const std::function<bool()>& still_in_front) {
  if (!d) return fail(errors::no_display);
  int ev, err, maj, min;
  if (!XTestQueryExtension(d, &ev, &err, &maj, &min)) return fail(errors::no_xtest);
  for (char32_t c : text)
    if (c < 0x20 && c != '\t')
      return fail(errors::invalid_text);
    else if (c >= 0x7f && c < 0xa0)
      return fail(errors::invalid_text);

  // The keys are planned on the map that the server reads them with.
  bool sending_is_core = false;
  XkbPtr xkb = sending_map(d, XkbAllClientInfoMask, &sending_is_core);
  if (!xkb) return fail(errors::no_keymap);
  unsigned group = 0;
  XkbStateRec st{};
  const bool have_state = XkbGetState(d, XkbUseCoreKbd, &st) == Success;
  if (have_state) group = st.group;
  KeyCode shift_kc = 0;
  if (auto s = find_stroke(xkb.get(), group, 0, XK_Shift_L))
    shift_kc = s->kc;
  else if (auto r = find_stroke(xkb.get(), group, 0, XK_Shift_R))
    shift_kc = r->kc;

  const unsigned typed_in = layout_for_line(xkb.get(), group, shift_kc, text);
  GroupLock group_lock(d, have_state && typed_in != group, typed_in, have_state ? st.locked_group : 0);
  if (group_lock.moved) group = typed_in;

  std::lock_guard lent_lock(lent_keys().m);
  auto& lent = lent_keys().keys;
  // A key that no longer holds what it was lent (a new layout, another
  // program) is no longer ours.
  std::erase_if(lent, [&](const auto& k) { return !key_holds_only(xkb.get(), k.first, k.second); });
  auto is_lent = [&](KeyCode kc) {
    return std::any_of(lent.begin(), lent.end(), [kc](const auto& k) { return k.first == kc; });
  };
  auto find = [&](KeySym ks) { return find_stroke(xkb.get(), group, shift_kc, ks, is_lent); };
  std::optional<Stroke> enter_key;
  if (enter == Enter::around && !(enter_key = find(XK_Return))) return fail(errors::no_keycode);

  // Plan first, so that a line that cannot be typed types nothing.
  std::vector<Planned> plan;
  bool lends = false;
  for (char32_t c : text) {
    if (c == '\t') {
      auto tab = find(XK_Tab);
      if (!tab) return fail(errors::no_keycode);
      plan.push_back({*tab, NoSymbol});
    } else if (auto s = find_char_stroke(xkb.get(), group, shift_kc, c, is_lent)) {
      plan.push_back({*s, NoSymbol});
    } else {
      plan.push_back({Stroke{}, keysym_for_char(c)});
      lends = true;
    }
  }

  LineSender sender(d, shift_kc, still_in_front);
  std::vector<KeyCode> pool;
  if (lends) {
    auto free = free_keys(d, xkb.get(), sending_is_core);
    if (!free) return fail(free.error());
    pool = std::move(*free);
  }
  sender.take_keys(std::move(pool), lent);
  if (lends && !sender.has_keys()) return fail(errors::no_spare_keycode);

  ErrorTrap trap(d);
  NeutralModifiers neutral(d);
  sender.send(plan, enter_key, enter_key);
  lent = sender.lent_after(lent);

  if (sender.lost()) {
    trap.finish();
    return fail(errors::game_not_focused);
  }
  if (trap.finish()) return fail(errors::type_failed);
  return {};
}

void return_lent_keys(Display* d) {
  if (!d) return;
  std::lock_guard lock(lent_keys().m);
  auto& lent = lent_keys().keys;
  if (lent.empty()) return;
  ErrorTrap trap(d);
  XkbPtr xkb = sending_map(d, XkbAllClientInfoMask);
  for (auto [kc, ks] : lent) {
    if (!xkb || !key_holds_only(xkb.get(), kc, ks)) continue;
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(d, kc, 1, &none, 1);
  }
  lent.clear();
  XSync(d, False);
  trap.finish();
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

Result<void> press_chord(Display* d, std::initializer_list<KeySym> modifiers, KeyCode kc) {
  if (!d) return fail(errors::no_display);
  std::vector<KeyCode> wanted;
  XkbPtr sending = sending_map(d, XkbAllClientInfoMask);
  for (KeySym m : modifiers) {
    KeyCode mk = keycode_in(sending.get(), m);
    if (!mk) mk = XKeysymToKeycode(d, m);
    if (!mk) return fail(errors::no_keycode);
    wanted.push_back(mk);
  }
  if (!kc) return fail(errors::no_keycode);
  ErrorTrap trap(d);
  // A wanted modifier the player still holds (Alt of Alt+E) stays as it is,
  // so the next press of the hotkey still has it; other held modifiers would
  // change the chord and are let go.
  char keys[32];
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
        bool keep = false;
        for (KeySym w : modifiers)
          keep = keep || ks == w || (w == XK_Alt_L && (ks == XK_Alt_R || ks == XK_Meta_L)) ||
                 (w == XK_Control_L && ks == XK_Control_R);
        if (!keep) release(d, mk);
      }
    }
    // Wanted modifiers already down (on either side) need no press.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      KeySym w = *(modifiers.begin() + i);
      bool down = held(wanted[i]);
      if (!down && w == XK_Alt_L) down = held(XKeysymToKeycode(d, XK_Alt_R)) || held(XKeysymToKeycode(d, XK_Meta_L));
      if (!down && w == XK_Control_L) down = held(XKeysymToKeycode(d, XK_Control_R));
      if (!down) pressed.push_back(wanted[i]);
    }
  }
  for (KeyCode m : pressed) press(d, m);
  press(d, kc);
  release(d, kc);
  for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) release(d, *it);
  XSync(d, False);
  if (trap.finish()) return fail(errors::type_failed);
  return {};
}

}  // namespace morvi::x11
