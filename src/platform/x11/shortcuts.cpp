#include "platform/x11/shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "core/errors.h"
#include "platform/x11/keys.h"

namespace morvi::x11 {
namespace {

constexpr unsigned kModMask = ShiftMask | ControlMask | Mod1Mask;

unsigned x_mods(unsigned m) {
  return (m & kAlt ? Mod1Mask : 0u) | (m & kControl ? ControlMask : 0u) | (m & kShift ? ShiftMask : 0u);
}

// The modifier bit a key (Num Lock, Scroll Lock) is mapped to, 0 for none.
unsigned modifier_of(Display* d, KeySym ks) {
  KeyCode kc = XKeysymToKeycode(d, ks);
  // Unused slots of the modifier map hold 0, so a key without a keycode must leave here or it
  // would match one of them.
  if (!kc) return 0;
  std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> mm(XGetModifierMapping(d), XFreeModifiermap);
  if (!mm) return 0;
  // Row m lists the keys of modifier bit m: a key found in row 4 gives 1 << 4 = 16, which is
  // Mod2Mask.
  for (int m = 0; m < 8; ++m)
    for (int k = 0; k < mm->max_keypermod; ++k)
      if (mm->modifiermap[m * mm->max_keypermod + k] == kc) return 1u << m;
  return 0;
}

}  // namespace

ShortcutListener::ShortcutListener(std::function<void(const Shortcut&)> on_press)
    : on_press_(std::move(on_press)), d_(open_display()), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!d_ || wake_.get() < 0) return;
  Bool supported = False;
  XkbSetDetectableAutoRepeat(d_.get(), True, &supported);
  detectable_repeat_ = supported;
  int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
  raw_events_ = XQueryExtension(d_.get(), "XInputExtension", &opcode, &event, &error) &&
                XIQueryVersion(d_.get(), &major, &minor) == Success;
  thread_ = std::thread([this] { loop(); });
}

ShortcutListener::~ShortcutListener() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard l(m_);
    stop_ = true;
  }
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(wake_.get(), &one, sizeof one);
  thread_.join();
}

Result<void> ShortcutListener::run_on_thread(std::function<Result<void>()> work) {
  if (!thread_.joinable()) return fail(errors::no_display);
  std::future<Result<void>> result;
  {
    std::lock_guard l(m_);
    if (stop_) return fail(errors::no_display);
    requests_.push_back({std::move(work), {}});
    result = requests_.back().done.get_future();
  }
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(wake_.get(), &one, sizeof one);
  return result.get();
}

Result<void> ShortcutListener::add(const Shortcut& s) {
  return run_on_thread([this, s] { return grab(s); });
}

void ShortcutListener::clear() {
  run_on_thread([this]() -> Result<void> {
    ungrab_all();
    return {};
  });
}

void ShortcutListener::release_keyboard() {
  run_on_thread([this]() -> Result<void> {
    // A shortcut's key still held repeats, and its next repeat would take
    // the keyboard again (and the keys typed now with it): its grabs wait
    // until the key is up.
    for (KeyCode kc : held_) {
      grab_key(kc, KeyGrab::let_go);
      let_go_.insert(kc);
    }
    // Their releases now go to the focused window; they stay held here
    // until they are seen up, so that a repeat still on its way is no press.
    XUngrabKeyboard(d_.get(), CurrentTime);
    if (!let_go_.empty()) {
      watch_releases(true);
      grab_again_when_up();
    }
    XSync(d_.get(), False);
    return {};
  });
}

void ShortcutListener::grab_key(KeyCode kc, KeyGrab grab) {
  Display* d = d_.get();
  Window root = DefaultRootWindow(d);
  auto combos = lock_combinations();
  ErrorTrap trap(d);
  for (const auto& g : grabs_)
    if (g.keycode == kc)
      for (unsigned lock : combos) {
        if (grab == KeyGrab::take)
          XGrabKey(d, kc, g.mods | lock, root, False, GrabModeAsync, GrabModeAsync);
        else
          XUngrabKey(d, kc, g.mods | lock, root);
      }
  trap.finish();
}

// While keys are let go of, the server tells of every key release, so that
// their grabs come back as soon as they are up; otherwise it tells nothing.
void ShortcutListener::watch_releases(bool on) {
  if (!raw_events_) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  ErrorTrap trap(d_.get());
  XISelectEvents(d_.get(), DefaultRootWindow(d_.get()), &mask, 1);
  trap.finish();
}

void ShortcutListener::grab_again_when_up() {
  const Keymap keys = query_keymap(d_.get());
  for (auto it = let_go_.begin(); it != let_go_.end();) {
    const KeyCode kc = *it;
    if (keys.down(kc)) {
      ++it;
      continue;
    }
    grab_key(kc, KeyGrab::take);
    held_.erase(kc);
    it = let_go_.erase(it);
  }
  if (let_go_.empty()) watch_releases(false);
}

void ShortcutListener::loop() {
  Display* d = d_.get();
  for (;;) {
    // Requests and the end come with a wake-up, presses from the server:
    // nothing to do in between.
    // Keys let go of are looked at now and then too, in case the server
    // cannot tell of their release.
    if (let_go_.empty())
      sleep_until_readable(d, wake_.get());
    else
      wait_readable(d, raw_events_ ? 1000 : 50, wake_.get());
    std::uint64_t v;
    [[maybe_unused]] auto n = read(wake_.get(), &v, sizeof v);
    std::deque<Request> work;
    bool stop;
    {
      std::lock_guard l(m_);
      work.swap(requests_);
      stop = stop_;
    }
    for (auto& r : work) r.done.set_value(r.work());
    if (stop) {
      ungrab_all();
      return;
    }
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      on_event(ev);
    }
    if (!let_go_.empty()) grab_again_when_up();
  }
}

std::vector<unsigned> ShortcutListener::lock_combinations() {
  std::vector<unsigned> locks = {LockMask};
  for (KeySym ks : {XK_Num_Lock, XK_Scroll_Lock})
    if (unsigned m = modifier_of(d_.get(), ks);
        m && !(m & (kModMask | LockMask)) && std::find(locks.begin(), locks.end(), m) == locks.end())
      locks.push_back(m);
  std::vector<unsigned> combos;
  for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < locks.size(); ++i)
      if (subset & (1u << i)) mask |= locks[i];
    combos.push_back(mask);
  }
  return combos;
}

Result<void> ShortcutListener::grab(const Shortcut& s) {
  Display* d = d_.get();
  KeyCode kc = keycode_for_code(d, s.code);
  if (!kc) return fail(errors::invalid_key);
  unsigned mods = x_mods(s.modifiers);
  for (const auto& g : grabs_)
    if (g.keycode == kc && g.mods == mods) return {};
  if (let_go_.contains(kc)) {
    // Grabbed with the key's other shortcuts once it is up.
    grabs_.push_back({kc, mods, s});
    return {};
  }
  Window root = DefaultRootWindow(d);
  auto combos = lock_combinations();
  ErrorTrap trap(d);
  for (unsigned lock : combos) XGrabKey(d, kc, mods | lock, root, False, GrabModeAsync, GrabModeAsync);
  if (trap.finish()) {
    // Another client holds (part of) it: give back what we did get.
    ErrorTrap undo(d);
    for (unsigned lock : combos) XUngrabKey(d, kc, mods | lock, root);
    undo.finish();
    return fail(errors::already_grabbed);
  }
  grabs_.push_back({kc, mods, s});
  return {};
}

void ShortcutListener::ungrab_all() {
  Display* d = d_.get();
  ErrorTrap trap(d);
  XUngrabKey(d, AnyKey, AnyModifier, DefaultRootWindow(d));
  trap.finish();
  grabs_.clear();
  if (!let_go_.empty()) {
    for (KeyCode kc : let_go_) held_.erase(kc);
    let_go_.clear();
    watch_releases(false);
  }
}

void ShortcutListener::on_event(XEvent& ev) {
  Display* d = d_.get();
  if (ev.type == KeyRelease) {
    KeyCode kc = static_cast<KeyCode>(ev.xkey.keycode);
    // Without detectable auto-repeat a held key sends release+press pairs
    // with one time stamp: that is not a new press.
    if (!detectable_repeat_ && XEventsQueued(d, QueuedAfterReading)) {
      XEvent next;
      XPeekEvent(d, &next);
      if (next.type == KeyPress && next.xkey.keycode == ev.xkey.keycode && next.xkey.time == ev.xkey.time) {
        XNextEvent(d, &next);
        return;
      }
    }
    held_.erase(kc);
    return;
  }
  if (ev.type == MappingNotify) {
    XRefreshKeyboardMapping(&ev.xmapping);
    return;
  }
  if (ev.type != KeyPress) return;
  KeyCode kc = static_cast<KeyCode>(ev.xkey.keycode);
  if (!held_.insert(kc).second) return;  // auto-repeat
  // Lock bits are removed before comparing: Control with Num Lock on Mod2 gives 4 | 16 = 20, and
  // 20 & 13 leaves 4.
  unsigned mods = ev.xkey.state & kModMask;
  for (const auto& g : grabs_)
    if (g.keycode == kc && g.mods == mods) {
      if (on_press_) on_press_(g.shortcut);
      return;
    }
}

}  // namespace morvi::x11
