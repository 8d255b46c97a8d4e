#include "platform/x11/display.h"

#include <X11/Xatom.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace morvi::x11 {
namespace {

using Handler = int (*)(Display*, XErrorEvent*);

std::mutex g_displays_m;
std::vector<Display*> g_displays;  // our connections
std::atomic<Handler> g_previous{nullptr};

thread_local ErrorTrap::State* t_trap = nullptr;

bool is_ours(Display* d) {
  std::lock_guard l(g_displays_m);
  return std::find(g_displays.begin(), g_displays.end(), d) != g_displays.end();
}

int on_error(Display* d, XErrorEvent* e) {
  if (t_trap && t_trap->d == d) {
    if (!t_trap->error) t_trap->error = e->error_code;
    return 0;
  }
  // Windows vanish between our requests all the time; that is no reason to
  // end the process. Errors of connections that are not ours (the toolkit's)
  // go to whoever handled them before.
  if (is_ours(d)) return 0;
  if (Handler prev = g_previous.load(); prev) return prev(d, e);
  return 0;
}

// Someone (a toolkit) may install its own handler after us: put ours back and
// keep theirs for their connections.
void assert_handler() {
  Handler prev = XSetErrorHandler(on_error);
  if (prev != on_error) g_previous.store(prev);
}

}  // namespace

void DisplayCloser::operator()(Display* d) const {
  if (!d) return;
  {
    std::lock_guard l(g_displays_m);
    std::erase(g_displays, d);
  }
  XCloseDisplay(d);
}

DisplayPtr open_display() {
  static std::once_flag once;
  std::call_once(once, [] { XInitThreads(); });
  Display* d = XOpenDisplay(nullptr);
  if (!d) return nullptr;
  {
    std::lock_guard l(g_displays_m);
    g_displays.push_back(d);
  }
  assert_handler();
  return DisplayPtr(d);
}

Display* thread_display() {
  thread_local DisplayPtr d;
  thread_local bool tried = false;
  if (!d && !tried) {
    tried = true;
    d = open_display();
  }
  return d.get();
}

ErrorTrap::ErrorTrap(Display* d) : state_{d, 0}, outer_(t_trap) {
  assert_handler();
  t_trap = &state_;
}

int ErrorTrap::finish() {
  if (done_) return state_.error;
  done_ = true;
  // When the last request sent has been answered, every error of the
  // requests before it has come in already (the server answers in order):
  // a round trip more would tell nothing new.
  if (NextRequest(state_.d) - 1 != LastKnownRequestProcessed(state_.d)) XSync(state_.d, False);
  t_trap = outer_;
  return state_.error;
}

ErrorTrap::~ErrorTrap() { finish(); }

OwnedWindow& OwnedWindow::operator=(OwnedWindow&& o) noexcept {
  if (this != &o) {
    if (w_) XDestroyWindow(d_, w_);
    d_ = o.d_;
    w_ = o.w_;
    o.w_ = 0;
  }
  return *this;
}

OwnedWindow::~OwnedWindow() {
  if (w_) XDestroyWindow(d_, w_);
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

bool wait_readable(Display* d, int timeout_ms, int extra_fd) {
  XFlush(d);
  if (XPending(d)) return true;
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {extra_fd, POLLIN, 0}};
  int n = poll(fds, extra_fd >= 0 ? 2 : 1, timeout_ms < 0 ? 0 : timeout_ms);
  return n > 0;
}

std::optional<PointerState> query_pointer(Display* d) {
  ErrorTrap trap(d);
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
  return PointerState{rx, ry, mask};
}

Keymap query_keymap(Display* d) {
  Keymap k;
  XQueryKeymap(d, k.bits);
  return k;
}

void sleep_until_readable(Display* d, int wake) {
  XFlush(d);
  if (XPending(d)) return;
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake, POLLIN, 0}};
  poll(fds, 2, -1);  // a signal ends it early: the caller looks and comes back
}

void hear_until_woken(Display* d, int wake, const std::function<void()>& on_readable) {
  for (;;) {
    // Nothing to do between notices: wake for the server or the end only.
    sleep_until_readable(d, wake);
    std::uint64_t v;
    if (read(wake, &v, sizeof v) == sizeof v) return;
    on_readable();
  }
}

std::optional<Property> get_property(Display* d, Window w, Atom prop, Atom type, long max_longs, AfterRead after_read) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* raw = nullptr;
  const Bool remove = after_read == AfterRead::remove ? True : False;
  if (XGetWindowProperty(d, w, prop, 0, max_longs, remove, type, &actual, &format, &items, &after, &raw) != Success)
    return std::nullopt;
  XPtr<unsigned char> owned(raw);
  Property p;
  p.type = actual;
  p.format = format;
  p.items = items;
  p.bytes_after = after;
  if (raw && actual != None) {
    std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    p.data.assign(raw, raw + items * unit);
  }
  return p;
}

std::vector<unsigned long> get_cardinals(Display* d, Window w, Atom prop, Atom type) {
  auto p = get_property(d, w, prop, type);
  std::vector<unsigned long> out;
  if (!p || p->format != 32) return out;
  out.resize(p->items);
  std::memcpy(out.data(), p->data.data(), p->items * sizeof(long));
  return out;
}

std::string latin1_to_utf8(const unsigned char* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

}  // namespace morvi::x11
