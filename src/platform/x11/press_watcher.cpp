/*
 * Listens for raw key and button presses on a thread with its own X connection and hands them to
 * callers as numbered entries. The constructor selects the events and starts the thread, which
 * turns each watched press into an entry through told(). Callers pass the last number they saw to
 * wait() and get the later entries. The mutex guards the counters and the recent list, while the
 * connection and the keycodes belong to the thread once it runs.
 */
#include "platform/x11/press_watcher.h"

#include <X11/extensions/XInput2.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/x11/keys.h"

namespace morvi::x11 {

namespace {

// Enough for the presses that can come between two looks of the watcher.
constexpr std::size_t kKept = 32;
// The order matters: codes_[i] holds the keycode of kKeys[i], and codes_ has room for five.
constexpr WatchKey kKeys[] = {WatchKey::escape, WatchKey::w, WatchKey::a, WatchKey::s, WatchKey::d};

}  // namespace

unsigned watch_button(WatchKey k) {
  switch (k) {
    case WatchKey::mouse_left:
      return Button1Mask;
    case WatchKey::mouse_middle:
      return Button2Mask;
    case WatchKey::mouse_right:
      return Button3Mask;
    default:
      return 0;
  }
}

const char* watch_code(WatchKey k) {
  switch (k) {
    case WatchKey::escape:
      return "Escape";
    case WatchKey::w:
      return "KeyW";
    case WatchKey::a:
      return "KeyA";
    case WatchKey::s:
      return "KeyS";
    case WatchKey::d:
      return "KeyD";
    default:
      return "";
  }
}

PressWatcher::PressWatcher() : d_(open_display()), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  Display* d = d_.get();
  int event = 0, error = 0, major = 2, minor = 0;
  if (!d || wake_.get() < 0 || !XQueryExtension(d, "XInputExtension", &opcode_, &event, &error) ||
      XIQueryVersion(d, &major, &minor) != Success) {
    // A null display makes active() answer false, and with no thread started the destructor has
    // nothing to join.
    d_.reset();
    return;
  }
  // Raw events come from every device whatever window has the focus, and a
  // key held down sends no more of them while it repeats.
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
  map_keys();
  // Makes the server take the event selection before the connection passes to the thread.
  XSync(d, False);
  thread_ = std::thread([this] { run(); });
}

PressWatcher::~PressWatcher() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    // Wakes the thread from its sleep so that join() can return; it must end before the members it
    // uses are destroyed.
    [[maybe_unused]] auto n = write(wake_.get(), &one, sizeof one);
    thread_.join();
  }
}

void PressWatcher::map_keys() {
  for (std::size_t i = 0; i < std::size(kKeys); ++i) codes_[i] = keycode_for_code(d_.get(), watch_code(kKeys[i]));
}

void PressWatcher::run() {
  Display* d = d_.get();
  hear_until_woken(d, wake_.get(), [this, d] {
    // Empties the whole queue, since Xlib may already have read events off the socket, where
    // waiting on the descriptor would no longer show them.
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == MappingNotify) {
        // Keys lent to typed letters, or the player's layout changed.
        XRefreshKeyboardMapping(&ev.xmapping);
        map_keys();
        continue;
      }
      if (ev.type != GenericEvent || ev.xcookie.extension != opcode_ || !XGetEventData(d, &ev.xcookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
      const int type = ev.xcookie.evtype;
      const int detail = raw->detail;
      // Frees the data `raw` points into, so type and detail are copied out first.
      XFreeEventData(d, &ev.xcookie);
      if (type == XI_RawButtonPress) {
        WatchKey key;
        if (detail == 1)
          key = WatchKey::mouse_left;
        else if (detail == 2)
          key = WatchKey::mouse_middle;
        else if (detail == 3)
          key = WatchKey::mouse_right;
        else
          continue;  // wheel and side buttons
        std::optional<Point> at;
        if (auto p = query_pointer(d)) at = Point{p->x, p->y};
        told(key, at);
      } else if (type == XI_RawKeyPress) {
        for (std::size_t i = 0; i < std::size(kKeys); ++i)
          if (codes_[i] && codes_[i] == detail) told(kKeys[i], std::nullopt);
      }
    }
  });
}

void PressWatcher::told(WatchKey key, std::optional<Point> cursor) {
  {
    std::lock_guard l(m_);
    // Numbers start at 1, so wait(0) asks for all that is kept. After 40 presses the list holds 9
    // to 40, and wait(5) returns those 32.
    recent_.push_back(Press{++count_, key, cursor});
    if (recent_.size() > kKept) recent_.pop_front();
  }
  cv_.notify_all();
}

std::uint64_t PressWatcher::count() {
  std::lock_guard l(m_);
  return count_;
}

std::vector<Press> PressWatcher::wait(std::uint64_t seen, std::chrono::milliseconds at_most) {
  std::unique_lock l(m_);
  // Compared with a snapshot, so one wake() ends every wait in progress but not those begun later.
  const std::uint64_t wakes = wakes_;
  cv_.wait_for(l, at_most, [&] { return count_ > seen || wakes_ != wakes; });
  std::vector<Press> out;
  for (const Press& p : recent_)
    if (p.count > seen) out.push_back(p);
  return out;
}

void PressWatcher::wake() {
  {
    std::lock_guard l(m_);
    ++wakes_;
  }
  cv_.notify_all();
}

}  // namespace morvi::x11
