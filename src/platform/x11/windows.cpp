#include "platform/x11/windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/unicode.h"

namespace morvi::x11 {
namespace {

bool has_wm_state(Display* d, Window w) {
  auto p = get_property(d, w, atom(d, "WM_STATE"), AnyPropertyType, 0);
  return p && p->present();
}

Window find_with_state(Display* d, Window w, int depth) {
  if (has_wm_state(d, w)) return w;
  if (depth < 3)
    for (Window c : children(d, w))
      if (Window found = find_with_state(d, c, depth + 1)) return found;
  return 0;
}

}  // namespace

Window wm_check_window(Display* d) {
  ErrorTrap own(d);  // a manager's vanished check window is no error of the caller
  const Window root = DefaultRootWindow(d);
  const Atom check = atom(d, "_NET_SUPPORTING_WM_CHECK");
  auto on_root = get_cardinals(d, root, check, XA_WINDOW);
  if (on_root.empty() || !on_root[0]) return 0;
  auto on_child = get_cardinals(d, on_root[0], check, XA_WINDOW);
  if (on_child.empty() || on_child[0] != on_root[0]) return 0;
  return on_root[0];
}

bool wm_supports(Display* d, const char* hint) {
  if (!wm_check_window(d)) return false;
  const Atom want = atom(d, hint);
  for (unsigned long a : get_cardinals(d, DefaultRootWindow(d), atom(d, "_NET_SUPPORTED"), XA_ATOM))
    if (a == want) return true;
  return false;
}

std::vector<Window> children(Display* d, Window w) {
  Window root_ret = 0, parent = 0;
  Window* kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root_ret, &parent, &kids, &n)) return {};
  XPtr<Window> own(kids);
  return std::vector<Window>(kids, kids + n);
}

Window client_of(Display* d, Window w) {
  Window found = find_with_state(d, w, 0);
  return found ? found : w;
}

std::vector<Window> list_top_level(Display* d) {
  ErrorTrap trap(d);
  const Window root = DefaultRootWindow(d);
  if (wm_supports(d, "_NET_CLIENT_LIST_STACKING") || wm_supports(d, "_NET_CLIENT_LIST")) {
    auto list = get_cardinals(d, root, atom(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (list.empty()) list = get_cardinals(d, root, atom(d, "_NET_CLIENT_LIST"), XA_WINDOW);
    if (!list.empty()) return {list.begin(), list.end()};
  }
  // No window manager: the children of the root, bottom first.
  std::vector<Window> out;
  for (Window w : children(d, root)) out.push_back(client_of(d, w));
  return out;
}

std::string read_title(Display* d, Window w) {
  const Atom utf8 = atom(d, "UTF8_STRING");
  if (auto p = get_property(d, w, atom(d, "_NET_WM_NAME"), utf8); p && p->type == utf8 && p->format == 8)
    return decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(p->data.data()), p->data.size()));
  XTextProperty tp{};
  if (!XGetWMName(d, w, &tp) || !tp.value) return {};
  XPtr<unsigned char> own(tp.value);
  if (tp.format != 8) return {};
  if (tp.encoding == XA_STRING) return latin1_to_utf8(tp.value, tp.nitems);
  if (tp.encoding == utf8)
    return decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(tp.value), tp.nitems));
  char** list = nullptr;
  int count = 0;
  std::string out;
  if (Xutf8TextPropertyToTextList(d, &tp, &list, &count) >= Success && list) {
    for (int i = 0; i < count; ++i) out += list[i];
    XFreeStringList(list);
  }
  return decode_utf8_lossy(out);
}

WindowWatcher::WindowWatcher() : d_(open_display()), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!d_ || wake_.get() < 0) {
    d_.reset();
    return;
  }
  Display* d = d_.get();
  root_ = DefaultRootWindow(d);
  net_wm_name_ = atom(d, "_NET_WM_NAME");
  wm_name_ = XA_WM_NAME;
  wm_state_ = atom(d, "WM_STATE");
  net_wm_state_ = atom(d, "_NET_WM_STATE");
  net_active_window_ = atom(d, "_NET_ACTIVE_WINDOW");
  for (const char* name :
       {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
    hint_atoms_.push_back(atom(d, name));
  char tray[32];
  std::snprintf(tray, sizeof tray, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(d));
  tray_selection_ = atom(d, tray);
  if (int error_base = 0, event_base = 0; XFixesQueryExtension(d, &event_base, &error_base)) {
    fixes_event_ = event_base;
    XFixesSelectSelectionInput(d, root_, tray_selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  // Listen first, then read: whatever changes after the reading is told.
  XSelectInput(d, root_, SubstructureNotifyMask | PropertyChangeMask | FocusChangeMask);
  {
    std::lock_guard l(m_);
    rebuild();
    drain();
  }
  thread_ = std::thread([this] {
    hear_until_woken(d_.get(), wake_.get(), [this] {
      std::lock_guard l(m_);
      drain();
    });
  });
}

WindowWatcher::~WindowWatcher() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake_.get(), &one, sizeof one);
    thread_.join();
  }
}

Window WindowWatcher::find_titled(std::string_view title) {
  if (!d_) return 0;
  std::lock_guard l(m_);
  drain();  // what the server has sent and the thread has not yet taken
  for (const auto& [w, e] : windows_)
    if (e.title == title) return w;
  return 0;
}

void WindowWatcher::keep_above(std::vector<Window> windows) {
  if (!d_) return;
  std::lock_guard l(m_);
  kept_ = std::move(windows);
  restacked_ = true;
  drain();
}

void WindowWatcher::watch_tray(std::function<void()> on_change) {
  if (!d_) return;
  std::lock_guard l(m_);
  on_tray_ = std::move(on_change);
}

std::uint64_t WindowWatcher::catch_up() {
  if (!d_) return 0;
  std::lock_guard l(m_);
  drain();
  return generation_;
}

// Takes every notice queued, and makes the list again when one of them
// asks for it, until nothing is left: the reading may bring more notices.
void WindowWatcher::drain() {
  Display* d = d_.get();
  for (;;) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      handle(ev);
    }
    if (restacked_) raise_kept();
    if (!dirty_) break;
    rebuild();
  }
  // Whichever thread took the notices tells of the change.
  if (generation_ != told_ && on_change_) {
    told_ = generation_;
    on_change_();
  }
}

void WindowWatcher::on_change(std::function<void()> f) {
  std::lock_guard l(m_);
  on_change_ = std::move(f);
  told_ = generation_;
}

void WindowWatcher::handle(const XEvent& ev) {
  // A window of another program coming up in the stack may cover ours.
  const auto moved = [&](Window w, Bool override_redirect) {
    if (override_redirect)
      override_.insert(w);
    else
      override_.erase(w);
    if (!override_redirect && !is_kept(w) && !kept_.empty()) restacked_ = true;
  };
  if (fixes_event_ >= 0 && ev.type == fixes_event_ + XFixesSelectionNotify) {
    if (on_tray_) on_tray_();
    return;
  }
  switch (ev.type) {
    case DestroyNotify:
      // Forgotten at once: a window made later may get the same number.
      windows_.erase(ev.xdestroywindow.window);
      selected_.erase(ev.xdestroywindow.window);
      override_.erase(ev.xdestroywindow.window);
      below_.erase(ev.xdestroywindow.window);
      stale();
      return;
    case ConfigureNotify: {
      // Only the root's children are told; none changes a title. A window
      // dragged about is told many times a second with the same sibling
      // below it: only a new place in the stack counts.
      if (ev.xconfigure.event != root_) return;
      auto [it, fresh] = below_.try_emplace(ev.xconfigure.window, ev.xconfigure.above);
      if (!fresh && it->second == ev.xconfigure.above) return;
      it->second = ev.xconfigure.above;
      moved(ev.xconfigure.window, ev.xconfigure.override_redirect);
      return;
    }
    case MapNotify:
      if (ev.xmap.event == root_) {
        moved(ev.xmap.window, ev.xmap.override_redirect);
        // Mapped where it was made, which may be under the game by now, or
        // over one of ours that should lie above it (the toast over all).
        if (is_kept(ev.xmap.window)) restacked_ = reorder_ = true;
      }
      stale();
      return;
    case CreateNotify:
      if (ev.xcreatewindow.override_redirect) override_.insert(ev.xcreatewindow.window);
      stale();
      return;
    case ReparentNotify:
    case UnmapNotify:
      // From the root's children, or the manager's check window going away.
      stale();
      return;
    case FocusIn:
    case FocusOut:
      ++generation_;  // the window in front may be another one now
      return;
    case PropertyNotify:
      on_property(ev.xproperty);
      return;
    default:
      return;
  }
}

// The active window, the manager's hints, or a title or state of a window
// we know.
void WindowWatcher::on_property(const XPropertyEvent& p) {
  if (p.window == root_) {
    if (std::find(hint_atoms_.begin(), hint_atoms_.end(), p.atom) != hint_atoms_.end())
      stale();
    else if (p.atom == net_active_window_) {
      ++generation_;
      // An activated window is raised by the manager, often in the same
      // breath as this notice and without a stacking notice of its own.
      if (!kept_.empty()) restacked_ = true;
    }
    return;
  }
  auto it = windows_.find(p.window);
  if (it == windows_.end()) return;
  if (p.atom == net_wm_name_ || p.atom == wm_name_) {
    ErrorTrap trap(d_.get());  // the window may be gone already; its destruction is told next
    it->second.title = read_title(d_.get(), p.window);
    ++generation_;  // the game may be running now, or no more
  } else if (p.atom == wm_state_) {
    stale();  // a manager has taken the window: its client may now lie deeper
  } else if (p.atom == net_wm_state_) {
    ++generation_;  // minimised or hidden by the manager, or shown again
  }
}

// Raises the kept windows that are mapped when a window that is neither
// ours nor override-redirect lies above one of them: one question to the
// server when nothing needs raising.
void WindowWatcher::raise_kept() {
  restacked_ = false;
  const bool reorder = std::exchange(reorder_, false);
  if (kept_.empty()) return;
  Display* d = d_.get();
  ErrorTrap trap(d);  // ours may be gone already
  const std::vector<Window> stack = children(d, root_);
  std::size_t lowest_ours = stack.size();
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (!is_kept(stack[i])) continue;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, stack[i], &a) && a.map_state == IsViewable) {
      lowest_ours = i;
      break;
    }
  }
  bool covered = false;
  for (std::size_t i = lowest_ours + 1; i < stack.size() && !covered; ++i) {
    const Window w = stack[i];
    if (is_kept(w) || override_.contains(w)) continue;
    XWindowAttributes a{};
    covered = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && !a.override_redirect;
    if (a.override_redirect) override_.insert(w);
  }
  if (!covered && !reorder) return;
  for (Window w : kept_) XRaiseWindow(d, w);
  XFlush(d);
}

void WindowWatcher::rebuild() {
  Display* d = d_.get();
  dirty_ = false;
  ErrorTrap trap(d);  // windows vanish meanwhile; each such loss is told as a notice
  // What to hear of each window: the titles of the applications' windows,
  // the focus entering or leaving each child of the root, and the end of
  // the manager's check window.
  std::unordered_map<Window, long> want;
  const std::vector<Window> listed = list_top_level(d);
  for (Window w : listed) want[w] |= PropertyChangeMask;
  for (Window w : children(d, root_)) want[w] |= FocusChangeMask;
  if (const Window check = wm_check_window(d)) want[check] |= StructureNotifyMask;
  for (const auto& [w, mask] : want)
    if (auto it = selected_.find(w); it == selected_.end() || it->second != mask) XSelectInput(d, w, mask);
  selected_ = std::move(want);

  for (auto& [w, e] : windows_) e.seen = false;
  for (Window w : listed) {
    auto [it, fresh] = windows_.try_emplace(w);
    it->second.seen = true;
    if (fresh) it->second.title = read_title(d, w);
  }
  std::erase_if(windows_, [](const auto& kv) { return !kv.second.seen; });
}

}  // namespace morvi::x11
