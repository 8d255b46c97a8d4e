#pragma once
// The window tree as the backend sees it: the window manager's hints, the
// top-level windows and their titles, and a watcher that follows them by
// the server's notices instead of asking again and again.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/x11/display.h"

namespace morvi::x11 {

// The window manager's EWMH announcement of `hint`, checked against a live
// window so that properties left behind by a manager that has gone do not
// count.
bool wm_supports(Display* d, const char* hint);

// The manager's live check window, 0 when no manager announces itself.
Window wm_check_window(Display* d);

std::vector<Window> children(Display* d, Window w);

// The application's window inside a frame (the one with WM_STATE); without
// a window manager there is no frame and the window is its own client.
Window client_of(Display* d, Window w);

// The applications' top-level windows in stacking order, bottom first: the
// manager's client list, or without one the clients of the root's children.
std::vector<Window> list_top_level(Display* d);

// The window's title as UTF-8: _NET_WM_NAME, else WM_NAME in its encoding.
std::string read_title(Display* d, Window w);

// Follows the top-level windows, their titles and the input focus on a
// connection and a thread of its own. The titles are read once and again
// only when the server reports a new one; the list of windows is made again
// only when windows come, go, change parents, are mapped or unmapped, or the
// window manager's hints change. Nothing runs while nothing changes.
class WindowWatcher {
 public:
  WindowWatcher();
  ~WindowWatcher();
  WindowWatcher(const WindowWatcher&) = delete;
  WindowWatcher& operator=(const WindowWatcher&) = delete;

  // False when no server answered; the callers then ask the server.
  bool active() const { return d_ != nullptr; }
  // A top-level window titled exactly `title`, 0 for none. Every notice
  // the server has sent so far is taken into account.
  Window find_titled(std::string_view title);
  // Takes the notices the server has sent so far (without asking it
  // anything) and answers the generation: a number that grows each time
  // the window tree, the manager's hints, its active window, the input
  // focus, a window's title or its state (minimised, hidden) change, so that the window
  // in front, or whether a window is shown, worked out before is known to
  // be stale.
  std::uint64_t catch_up();
  // Called (under the watcher's lock, on whichever thread took the
  // notices) each time the generation grows; it must not call back in.
  void on_change(std::function<void()> f);

  // Keeps these windows (override-redirect ones of ours, bottom first)
  // above every managed window while they are mapped: whenever a window
  // that is not override-redirect is restacked or mapped, or another
  // window is activated, they are raised again; when one of them is
  // mapped, they are raised in their order, so the last stays on top. Other programs'
  // override-redirect windows (menus, tooltips, their own overlays) are
  // left above, so two such programs never raise each other in turn.
  void keep_above(std::vector<Window> windows);
  // Told (on the watcher's thread) each time the system tray's selection
  // changes owner or its owner goes away.
  void watch_tray(std::function<void()> on_change);

 private:
  struct Entry {
    std::string title;
    bool seen = false;  // in the latest list
  };
  void drain();
  void rebuild();
  void handle(const XEvent& ev);
  void on_property(const XPropertyEvent& p);
  void raise_kept();
  bool is_kept(Window w) const { return std::find(kept_.begin(), kept_.end(), w) != kept_.end(); }
  void stale() {
    dirty_ = true;
    ++generation_;
  }

  DisplayPtr d_;
  UniqueFd wake_;
  Window root_ = 0;
  Atom net_wm_name_ = 0, wm_name_ = 0, wm_state_ = 0, net_wm_state_ = 0, net_active_window_ = 0;
  std::vector<Atom> hint_atoms_;  // root properties that change the list
  std::mutex m_;                  // held while notices are handled: a search waits for them
  std::unordered_map<Window, Entry> windows_;
  std::unordered_map<Window, long> selected_;  // the notices asked for, by window
  bool dirty_ = false;
  std::vector<Window> kept_;                  // kept above, bottom first
  std::unordered_set<Window> override_;       // root children known to be override-redirect
  std::unordered_map<Window, Window> below_;  // the sibling each root child was last told to lie on
  bool restacked_ = false;                    // a managed window moved in the stack since the last raise
  bool reorder_ = false;                      // one of ours was mapped: ours are put back in their order
  Atom tray_selection_ = 0;
  int fixes_event_ = -1;  // XFixes' first event, -1 without the extension
  std::function<void()> on_tray_;
  std::uint64_t generation_ = 1;  // never 0, which callers keep for "not yet worked out"
  std::uint64_t told_ = 1;        // the generation on_change_ was last called for
  std::function<void()> on_change_;
  std::thread thread_;
};

}  // namespace morvi::x11
