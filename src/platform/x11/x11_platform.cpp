#include "platform/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/errors.h"
#include "core/files.h"
#include "platform/x11/allocator.h"
#include "platform/x11/capture.h"
#include "platform/x11/clipboard.h"
#include "platform/x11/clipboard_owner.h"
#include "platform/x11/display.h"
#include "platform/x11/keys.h"
#include "platform/x11/shortcuts.h"
#include "platform/x11/process_audio.h"
#include "platform/x11/sound.h"
#include "platform/x11/press_watcher.h"
#include "platform/x11/windows.h"

namespace morvi {
namespace {

using namespace x11;

Window root_of(Display* d) { return DefaultRootWindow(d); }

double xft_scale(Display* d) {
  static std::once_flag once;
  std::call_once(once, [] { XrmInitialize(); });
  auto p = get_property(d, RootWindow(d, 0), XA_RESOURCE_MANAGER, XA_STRING);
  if (!p || !p->present() || p->format != 8) return 1.0;
  std::string text(p->data.begin(), p->data.end());
  std::unique_ptr<_XrmHashBucketRec, decltype(&XrmDestroyDatabase)> db(XrmGetStringDatabase(text.c_str()),
                                                                       XrmDestroyDatabase);
  if (!db) return 1.0;
  char* type = nullptr;
  XrmValue value{};
  if (!XrmGetResource(db.get(), "Xft.dpi", "Xft.Dpi", &type, &value) || !value.addr) return 1.0;
  std::string s(value.addr, value.size);
  char* end = nullptr;
  double dpi = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !(dpi >= 24 && dpi <= 960)) return 1.0;
  return dpi / 96.0;
}

Window top_level_of(Display* d, Window w);

// The top-level window holding the input focus when it is one of ours that
// bypasses the window manager, else 0. (Managers keep the focus on windows
// of their own of that kind too, for a window they cannot focus.)
Window focused_override_redirect(Display* d) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == root_of(d)) return 0;
  const Window top = top_level_of(d, focus);
  XWindowAttributes a{};
  if (!top || !XGetWindowAttributes(d, top, &a) || !a.override_redirect) return 0;
  auto pid = get_cardinals(d, top, atom(d, "_NET_WM_PID"), XA_CARDINAL);
  if (pid.empty() || pid[0] != static_cast<unsigned long>(getpid())) return 0;
  return top;
}

// Whether a window of ours that bypasses the manager (the price window when
// its page takes the keyboard) and holds the keyboard without the manager
// knowing counts as in front. Typing leaves it out: the keyboard's place is
// looked at there anyway.
enum class Unmanaged { counts, left_out };

// The window in front: the manager's active window, or where it announces
// none, the client of the top-level window that holds the input focus.
WindowId foreground_of(Display* d, Unmanaged ours = Unmanaged::counts) {
  ErrorTrap trap(d);
  Window root = root_of(d);
  if (ours == Unmanaged::counts)
    if (Window top = focused_override_redirect(d)) return top;
  if (wm_supports(d, "_NET_ACTIVE_WINDOW")) {
    auto v = get_cardinals(d, root, atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return v.empty() ? 0 : v[0];
  }
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == root) return 0;
  // Up to the child of the root, then into its client.
  const Window top = top_level_of(d, focus);
  return top ? client_of(d, top) : 0;
}

// The child of the root that holds the window, 0 when it is gone.
Window top_level_of(Display* d, Window w) {
  ErrorTrap trap(d);
  // Climbs one parent at a time until the parent is the root. Handed the root itself, which has no
  // parent, it returns the root, so callers must sort that case out first.
  while (w) {
    Window root_ret = 0, parent = 0;
    Window* kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root_ret, &parent, &kids, &n)) return 0;
    XPtr<Window> own(kids);
    if (parent == root_ret || parent == 0) return w;
    w = parent;
  }
  return 0;
}

// True while keys typed now reach the window: it is the window in front and
// the keyboard's focus lies inside its top-level window (with the focus on
// the pointer's window: the one under the pointer).
bool keys_reach(Display* d, Window w) {
  if (!w || foreground_of(d, Unmanaged::left_out) != w) return false;
  ErrorTrap trap(d);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  Window root = root_of(d);
  if (focus == PointerRoot) {
    Window root_ret = 0, child = 0;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(d, root, &root_ret, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    focus = child;
  }
  if (focus == None || focus == root) return false;
  const Window top = top_level_of(d, w);
  return top != 0 && top_level_of(d, focus) == top && trap.finish() == 0;
}

class X11Platform : public Platform {
 public:
  explicit X11Platform(std::function<void(std::function<void()>)> post)
      : post_(std::move(post)), listener_([this](const Shortcut& s) { pressed(s); }) {}
  // The keys lent to characters go back to the player's map.
  ~X11Platform() override {
    std::lock_guard l(typing_);
    return_lent_keys(thread_display());
  }

  std::vector<WindowId> top_level_windows() override {
    Display* d = thread_display();
    if (!d) return {};
    auto list = list_top_level(d);
    return {list.begin(), list.end()};
  }

  std::string window_title(WindowId w) override {
    Display* d = thread_display();
    if (!d || !w) return {};
    ErrorTrap trap(d);
    return read_title(d, w);
  }

  WindowId find_window_titled(std::string_view title) override {
    // The watcher searches the titles it already keeps; without it the base class does the search.
    if (windows_.active()) return windows_.find_titled(title);
    return Platform::find_window_titled(title);
  }

  int window_pid(WindowId w) override {
    Display* d = thread_display();
    if (!d || !w) return 0;
    ErrorTrap trap(d);
    auto v = get_cardinals(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL);
    // The property is written by the client itself, so a value that is 0 or does not fit an int is
    // treated as unknown.
    if (v.empty() || v[0] == 0 || v[0] > static_cast<unsigned long>(INT_MAX)) return 0;
    return static_cast<int>(v[0]);
  }

  std::string process_image(int pid) override {
    if (pid <= 0) return {};
    std::string base = "/proc/" + std::to_string(pid);
    // Under Wine or Proton the executable is the loader; the program's own
    // (Windows) path is in the command line.
    const std::string cmdline = read_user_file_head(base + "/cmdline", std::size_t{1} << 16).value_or("");
    std::size_t start = 0;
    while (start < cmdline.size()) {
      std::size_t end = cmdline.find('\0', start);
      if (end == std::string::npos) end = cmdline.size();
      std::string arg = cmdline.substr(start, end - start);
      if (arg.size() > 4) {
        std::string tail = arg.substr(arg.size() - 4);
        std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
        if (tail == ".exe") return decode_utf8_lossy(arg);
      }
      start = end + 1;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink((base + "/exe").c_str(), buf, sizeof buf);
    if (n <= 0) return {};
    return decode_utf8_lossy(std::string_view(buf, static_cast<std::size_t>(n)));
  }

  bool window_exists(WindowId w) override {
    Display* d = thread_display();
    if (!d || !w) return false;
    ErrorTrap trap(d);
    XWindowAttributes a;
    bool ok = XGetWindowAttributes(d, w, &a) != 0;
    return trap.finish() == 0 && ok;
  }

  // Asked of the game every tick while it is in front: worked out again
  // only after the server has told of a change that can alter it (the
  // window tree, a mapping, a manager's state of the window).
  bool window_shown(WindowId w) override {
    if (!w) return false;
    if (!windows_.active()) return ask_window_shown(w);
    const std::uint64_t generation = windows_.catch_up();
    std::lock_guard l(shown_m_);
    if (shown_.generation != generation || shown_.window != w) {
      shown_.answer = ask_window_shown(w);
      shown_.window = w;
      shown_.generation = generation;
    }
    return shown_.answer;
  }

  bool ask_window_shown(WindowId w) {
    Display* d = thread_display();
    if (!d) return false;
    ErrorTrap trap(d);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || trap.finish()) return false;
    if (a.map_state != IsViewable) return false;
    // Some window managers keep a minimised window mapped and only mark it.
    if (auto st = get_cardinals(d, w, atom(d, "WM_STATE"), atom(d, "WM_STATE")); !st.empty() && st[0] == IconicState)
      return false;
    const Atom hidden = atom(d, "_NET_WM_STATE_HIDDEN");
    for (unsigned long a2 : get_cardinals(d, w, atom(d, "_NET_WM_STATE"), XA_ATOM))
      if (a2 == hidden) return false;
    return true;
  }

  // What foreground_of answers, worked out again only after the server
  // has told of a change of the input focus, the manager's active window or
  // the window tree: a tick in which nothing changed asks the server nothing.
  WindowId foreground_window() override {
    if (!windows_.active()) {
      Display* d = thread_display();
      return d ? foreground_of(d) : 0;
    }
    const std::uint64_t generation = windows_.catch_up();
    std::lock_guard l(front_m_);
    if (front_.generation != generation) {
      // Only a thread that has to ask the server opens a connection.
      Display* d = thread_display();
      if (!d) return 0;
      front_.answer = foreground_of(d);
      front_.generation = generation;
    }
    return front_.answer;
  }

  bool set_foreground(WindowId w) override {
    if (!window_exists(w)) return false;
    Display* d = thread_display();
    ErrorTrap trap(d);
    Window root = root_of(d);
    if (wm_supports(d, "_NET_ACTIVE_WINDOW")) {
      // Already the manager's active window while the keyboard is in one
      // of ours beside it: the manager has nothing to do, so the keyboard
      // goes back directly.
      auto active = get_cardinals(d, root, atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
      if (!active.empty() && active[0] == w && focused_override_redirect(d)) {
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        return trap.finish() == 0;
      }
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = w;
      ev.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = 2;  // a pager's request: not subject to focus-stealing rules
      ev.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
      return trap.finish() == 0;
    }
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    return trap.finish() == 0;
  }

  void keep_above(std::vector<WindowId> windows) override { windows_.keep_above({windows.begin(), windows.end()}); }
  void watch_tray(std::function<void()> on_change) override { windows_.watch_tray(std::move(on_change)); }

  std::optional<Rect> window_rect(WindowId w) override {
    Display* d = thread_display();
    if (!d || !w) return std::nullopt;
    ErrorTrap trap(d);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, often a frame. A client at 5,30 in a
    // borderless frame at 100,200 has to be reported at 105,230, so its origin is translated to
    // the root.
    if (!XTranslateCoordinates(d, w, a.root, 0, 0, &x, &y, &child)) return std::nullopt;
    if (trap.finish()) return std::nullopt;
    return Rect{x, y, a.width, a.height};
  }

  bool notify_window_changes(std::function<void()> f) override {
    if (!windows_.active()) return false;
    windows_.on_change(std::move(f));
    return true;
  }

  int own_pid() override { return static_cast<int>(getpid()); }

  std::optional<Point> cursor_pos() override {
    Display* d = thread_display();
    if (!d) return std::nullopt;
    auto p = query_pointer(d);
    if (!p) return std::nullopt;
    return Point{p->x, p->y};
  }

  // Replaces the whole list; an empty one sends monitor_at back to asking the server.
  void set_monitors(std::vector<Monitor> monitors) override {
    std::lock_guard l(monitors_m_);
    monitors_ = std::move(monitors);
  }

  std::optional<Monitor> monitor_at(Point p) override {
    {
      std::lock_guard l(monitors_m_);
      for (const Monitor& m : monitors_)
        if (m.area.contains(p)) return m;
      if (!monitors_.empty()) return std::nullopt;
    }
    Display* d = thread_display();
    if (!d) return std::nullopt;
    ErrorTrap trap(d);
    std::vector<Rect> areas;
    int ev = 0, err = 0, major = 0, minor = 0;
    if (XRRQueryExtension(d, &ev, &err) && XRRQueryVersion(d, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
      int n = 0;
      std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> mons(XRRGetMonitors(d, root_of(d), True, &n),
                                                                       XRRFreeMonitors);
      for (int i = 0; mons && i < n; ++i)
        areas.push_back({mons.get()[i].x, mons.get()[i].y, mons.get()[i].width, mons.get()[i].height});
    }
    if (areas.empty()) {
      Screen* s = DefaultScreenOfDisplay(d);
      areas.push_back({0, 0, WidthOfScreen(s), HeightOfScreen(s)});
    }
    for (const Rect& r : areas)
      if (r.contains(p)) return Monitor{r, xft_scale(d)};
    return std::nullopt;
  }

  bool key_down(WatchKey k) override {
    Display* d = thread_display();
    if (!d) return false;
    if (unsigned button = watch_button(k)) {
      auto p = query_pointer(d);
      return p && (p->mask & button) != 0;
    }
    ErrorTrap trap(d);
    KeyCode kc = keycode_for_code(d, watch_code(k));
    if (!kc) return false;
    return query_keymap(d).down(kc);
  }

  // A price check's close watcher asks this forty times a second: on one
  // connection kept for it, so a check opens none of its own.
  InputSample sample_input(std::span<const WatchKey> keys) override {
    InputSample s;
    std::lock_guard l(sample_m_);
    if (!sample_display_) sample_display_ = open_display();
    Display* d = sample_display_.get();
    if (!d) return s;
    const auto pointer = query_pointer(d);
    const unsigned mask = pointer ? pointer->mask : 0;
    if (pointer) s.cursor = Point{pointer->x, pointer->y};
    ErrorTrap trap(d);
    bool any_key = false;
    for (WatchKey k : keys) any_key = any_key || !watch_button(k);
    Keymap map;
    if (any_key) map = query_keymap(d);
    for (std::size_t i = 0; i < keys.size() && i < 32; ++i) {
      bool down = false;
      if (unsigned button = watch_button(keys[i])) {
        down = (mask & button) != 0;
      } else if (KeyCode kc = keycode_for_code(d, watch_code(keys[i]))) {
        down = map.down(kc);
      }
      if (down) s.down |= 1u << i;
    }
    return s;
  }

  bool presses_told() override { return press_watcher() != nullptr; }
  std::uint64_t press_count() override {
    PressWatcher* w = press_watcher();
    return w ? w->count() : 0;
  }
  std::vector<Press> wait_presses(std::uint64_t seen, std::chrono::milliseconds at_most) override {
    PressWatcher* w = press_watcher();
    if (!w) return {};
    return w->wait(seen, at_most);
  }
  void wake_press_waiters() override {
    std::lock_guard l(presses_m_);
    if (presses_) presses_->wake();
  }

  // The keystrokes go to the window with the input focus: only while that
  // is `w`, looked at before every few keys.
  Result<void> type_chat_line(WindowId w, const std::string& utf8) override {
    auto text = decode_utf8(utf8);
    if (!text) return fail(errors::invalid_text);
    std::lock_guard l(typing_);
    Display* d = thread_display();
    // Only the game gets the line: it stops as soon as another window has
    // the keyboard.
    return type_text(d, *text, Enter::around, [d, w] { return keys_reach(d, static_cast<Window>(w)); });
  }

  Result<void> send_copy(bool advanced) override {
    Display* d = thread_display();
    if (!d) return fail(errors::no_display);
    std::lock_guard l(typing_);
    KeyCode c = sent_keycode_for_code(d, "KeyC");
    if (advanced) return press_chord(d, {XK_Control_L, XK_Alt_L}, c);
    return press_chord(d, {XK_Control_L}, c);
  }

  // Waits for the shortcut's main key only, not its modifiers. When the limit passes, the keyboard
  // hold of the pressed shortcut is ended so that other windows get keys again, and the result is
  // false.
  bool wait_keys_released(const Shortcut& s, std::chrono::milliseconds limit) override {
    Display* d = thread_display();
    if (!d) return true;
    if (wait_key_up(d, keycode_for_code(d, s.code), limit)) return true;
    listener_.release_keyboard();
    return false;
  }

  std::optional<std::string> clipboard_text(std::chrono::milliseconds limit) override {
    Display* d = thread_display();
    if (!d) return std::nullopt;
    {
      std::lock_guard l(own_m_);
      if (own_text_) {
        ErrorTrap trap(d);
        // While the recorded window still owns the selection, the text is answered from memory.
        // Once another client has taken it, the owner differs and the text is read from that
        // client, with the lock already released.
        if (XGetSelectionOwner(d, atom(d, "CLIPBOARD")) == own_owner_) return own_text_;
      }
    }
    return read_clipboard_text(d, limit);
  }

  void release_free_memory() override { x11::release_free_memory(trims_); }
  void stop_jobs(Deadline deadline) override {
    chimes_.stop(deadline);
    trims_.stop(deadline);
  }

  // To be called once the program has taken the clipboard: whichever window owns the selection at
  // this moment is recorded as its own.
  void set_own_clipboard(std::optional<std::string> text) override {
    Display* d = thread_display();
    std::lock_guard l(own_m_);
    own_text_ = std::move(text);
    own_owner_ = own_text_ && d ? XGetSelectionOwner(d, atom(d, "CLIPBOARD")) : None;
    // Keeps text and owner in step: without a display or an owner the text is dropped, so a kept
    // text has a real window to compare with.
    if (own_owner_ == None) own_text_.reset();
  }
  std::uint64_t clipboard_serial() override { return watcher_.serial(); }
  Result<void> set_clipboard_png(std::shared_ptr<const std::vector<std::uint8_t>> png) override {
    std::lock_guard l(owner_m_);
    if (!owner_) owner_ = std::make_unique<ClipboardOwner>();
    return owner_->offer_png(std::move(png));
  }
  std::uint64_t wait_clipboard_change(std::uint64_t seen, std::chrono::milliseconds at_most) override {
    return watcher_.wait_change(seen, at_most);
  }

  void set_shortcut_handler(std::function<void(const Shortcut&)> on_press) override {
    std::lock_guard l(handler_m_);
    handler_ = std::move(on_press);
  }
  Result<void> register_shortcut(const Shortcut& s) override { return listener_.add(s); }
  void unregister_all_shortcuts() override { listener_.clear(); }

  Result<std::unique_ptr<WindowCapture>> capture_window(WindowId w, CaptureOptions options) override {
    return open_window_capture(w, options);
  }

  Result<void> record_process_audio(int pid, const std::atomic<bool>& stop,
                                    const std::function<void(std::span<const std::uint8_t>)>& on_pcm) override {
    return record_process_tree_audio(pid, stop, on_pcm);
  }
  bool sound_server_answers() override { return x11::sound_server_answers(); }

  void play_wav(std::vector<std::uint8_t> wav) override { play_wav_async(chimes_, std::move(wav)); }

 private:
  // On the listener's thread: hand the press to the main thread.
  void pressed(const Shortcut& s) {
    std::function<void(const Shortcut&)> handler;
    {
      std::lock_guard l(handler_m_);
      handler = handler_;
    }
    if (!handler) return;
    if (post_)
      post_([handler, s] { handler(s); });
    else
      handler(s);
  }

  std::function<void(std::function<void()>)> post_;
  WindowWatcher windows_;
  struct Front {
    // Of the watcher when it was worked out; its generations begin at 1,
    // so 0 is never worked out.
    std::uint64_t generation = 0;
    WindowId answer = 0;
  };
  std::mutex front_m_;
  Front front_;
  // Made at the first price check: a program never checking prices keeps
  // no connection and no thread for it.
  PressWatcher* press_watcher() {
    std::lock_guard l(presses_m_);
    if (!presses_tried_) {
      presses_tried_ = true;
      auto w = std::make_unique<PressWatcher>();
      if (w->active()) presses_ = std::move(w);
    }
    return presses_.get();
  }
  std::mutex presses_m_;
  bool presses_tried_ = false;
  std::unique_ptr<PressWatcher> presses_;

  struct Shown {
    std::uint64_t generation = 0;
    WindowId window = 0;
    bool answer = false;
  };
  std::mutex shown_m_;
  Shown shown_;
  std::mutex sample_m_;
  DisplayPtr sample_display_;
  std::mutex handler_m_;
  std::function<void(const Shortcut&)> handler_;
  // What the program's own clipboard holds, and the window that owns it.
  std::mutex monitors_m_;
  std::vector<Monitor> monitors_;
  std::mutex own_m_;
  std::optional<std::string> own_text_;
  Window own_owner_ = None;
  // Typing changes the shared keyboard map for a moment: one line at a time.
  std::mutex typing_;
  ClipboardWatcher watcher_;
  std::mutex owner_m_;
  std::unique_ptr<ClipboardOwner> owner_;  // made when a picture is first copied
  ShortcutListener listener_;
  // The chimes playing and the memory trim under way; last, so joined first.
  Jobs chimes_;
  Jobs trims_;
};

}  // namespace

void return_lent_keys() { x11::return_lent_keys(thread_display()); }

// With an empty `post_to_main`, shortcut handlers run directly on the listener's thread.
std::unique_ptr<Platform> make_x11_platform(std::function<void(std::function<void()>)> post_to_main) {
  return std::make_unique<X11Platform>(std::move(post_to_main));
}

std::optional<std::string> display_unavailable() {
  const std::string name = XDisplayName(nullptr);
  if (name.empty()) return "DISPLAY is not set";
  Display* d = XOpenDisplay(nullptr);
  if (!d) return "cannot open display \"" + name + "\"";
  XCloseDisplay(d);
  return std::nullopt;
}

}  // namespace morvi
