#pragma once
// A small stand-in for the game under Xvfb: a top-level window on its own
// connection that records the text of the keys it receives.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <clocale>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvi::test {

// unique_ptr does not call its deleter for a null pointer, so a connection that failed to open
// never reaches XCloseDisplay.
struct CloseDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using TestDisplay = std::unique_ptr<Display, CloseDisplay>;

// The display name comes from the DISPLAY environment variable. The result is null when no server
// answers.
inline TestDisplay open_test_display() { return TestDisplay(XOpenDisplay(nullptr)); }

// Calls ok every 10 ms until it holds or the limit has passed. It may run many times, so it must
// bear being repeated.
inline bool wait_for(const std::function<bool()>& ok, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last try after the deadline, so a condition that came true during the final sleep still
  // counts, and a limit of zero still checks once.
  return ok();
}

inline void set_title(Display* d, Window w, const std::string& title) {
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

// Creates and maps a window, waiting until it is viewable.
inline Window make_window(Display* d, const std::string& title, long events = 0, int x = 10, int y = 10) {
  XSetWindowAttributes a{};
  // StructureNotifyMask is added whatever the caller asks for, because the loop below waits for
  // MapNotify and would block forever without it.
  a.event_mask = events | StructureNotifyMask;
  Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, 200, 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWEventMask, &a);
  if (!title.empty()) set_title(d, w, title);
  XMapWindow(d, w);
  XEvent ev;
  // XWindowEvent flushes the requests and takes only this window's structure events, so other
  // events the caller selected stay in the queue.
  do XWindowEvent(d, w, StructureNotifyMask, &ev);
  while (ev.type != MapNotify);
  return w;
}

// The recording window: its own connection and thread; what the keys typed
// is read the way a text-entry client reads it (an input context). With
// `read_late`, it gets to the events it finds queued only that much later, as
// a busy game does.
class KeyRecorder {
 public:
  explicit KeyRecorder(const std::string& title, std::chrono::milliseconds read_late = {})
      : d_(open_test_display()), read_late_(read_late) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    XSetLocaleModifiers("@im=none");
    w_ = make_window(d_.get(), title, KeyPressMask | KeyReleaseMask | FocusChangeMask);
    // A game has read its key map long before a line is typed into it, and
    // follows every change from then on: read it now, as it would have.
    XKeysymToKeycode(d_.get(), XK_a);
    im_ = XOpenIM(d_.get(), nullptr, nullptr, nullptr);
    if (im_)
      ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w_, XNFocusWindow, w_,
                      nullptr);
    focus();
    thread_ = std::thread([this] { run(); });
  }
  ~KeyRecorder() {
    stop_ = true;
    thread_.join();
    if (ic_) XDestroyIC(ic_);
    if (im_) XCloseIM(im_);
    XDestroyWindow(d_.get(), w_);
  }
  Window window() const { return w_; }
  bool has_input_context() const { return ic_ != nullptr; }
  void focus() {
    std::lock_guard l(m_);
    XSetInputFocus(d_.get(), w_, RevertToParent, CurrentTime);
    XSync(d_.get(), False);
  }
  std::string text() {
    std::lock_guard l(m_);
    return text_;
  }
  // Every key pressed in the window, modifiers included.
  int presses() {
    std::lock_guard l(m_);
    return presses_;
  }
  void clear() {
    std::lock_guard l(m_);
    text_.clear();
    presses_ = 0;
  }

 private:
  void run() {
    Display* d = d_.get();
    while (!stop_) {
      if (read_late_.count() > 0) {
        bool pending = false;
        {
          std::lock_guard l(m_);
          pending = XPending(d) > 0;
        }
        if (pending) std::this_thread::sleep_for(read_late_);
      }
      {
        std::lock_guard l(m_);
        while (XPending(d)) {
          XEvent ev;
          XNextEvent(d, &ev);
          if (ev.type == MappingNotify) XRefreshKeyboardMapping(&ev.xmapping);
          if (ev.type == KeyPress) ++presses_;
          if (XFilterEvent(&ev, None)) continue;
          if (ev.type != KeyPress) continue;
          char buf[64] = {};
          KeySym ks = NoSymbol;
          Status st = 0;
          int n = Xutf8LookupString(ic_, &ev.xkey, buf, sizeof buf - 1, &ks, &st);
          if (ks == XK_Return)
            text_ += '\n';
          else if (n > 0 && (st == XLookupChars || st == XLookupBoth))
            text_.append(buf, static_cast<std::size_t>(n));
        }
      }
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 5);
    }
  }

  TestDisplay d_;
  std::chrono::milliseconds read_late_;
  Window w_ = 0;
  XIM im_ = nullptr;
  XIC ic_ = nullptr;
  std::mutex m_;
  std::string text_;
  int presses_ = 0;
  // Atomic because run() reads it without holding the lock.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A mapped window whose background the server paints from a tile of
// tile_w x tile_h pixels coloured colour(x, y) (0xRRGGBB), repeated.
class PaintedWindow {
 public:
  PaintedWindow(Display* d, int x, int y, int w, int h, int tile_w, int tile_h,
                const std::function<std::uint32_t(int, int)>& colour, bool override_redirect = false)
      : d_(d) {
    const int depth = DefaultDepth(d, DefaultScreen(d));
    pixmap_ = XCreatePixmap(d, DefaultRootWindow(d), static_cast<unsigned>(tile_w), static_cast<unsigned>(tile_h),
                            static_cast<unsigned>(depth));
    XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(tile_w), static_cast<unsigned>(tile_h), 32, 0);
    std::vector<char> data(static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(tile_h));
    img->data = data.data();
    for (int py = 0; py < tile_h; ++py)
      for (int px = 0; px < tile_w; ++px) XPutPixel(img, px, py, colour(px, py));
    GC gc = XCreateGC(d, pixmap_, 0, nullptr);
    XPutImage(d, pixmap_, gc, img, 0, 0, 0, 0, static_cast<unsigned>(tile_w), static_cast<unsigned>(tile_h));
    XFreeGC(d, gc);
    img->data = nullptr;
    XDestroyImage(img);

    XSetWindowAttributes a{};
    a.background_pixmap = pixmap_;
    a.override_redirect = override_redirect ? True : False;
    a.event_mask = StructureNotifyMask;
    w_ =
        XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d, w_);
    XEvent ev;
    do XWindowEvent(d, w_, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    XSync(d, False);
  }
  ~PaintedWindow() {
    XDestroyWindow(d_, w_);
    XFreePixmap(d_, pixmap_);
    XSync(d_, False);
  }
  PaintedWindow(const PaintedWindow&) = delete;
  PaintedWindow& operator=(const PaintedWindow&) = delete;
  Window id() const { return w_; }

 private:
  Display* d_;
  Pixmap pixmap_ = 0;
  Window w_ = 0;
};

}  // namespace morvi::test
