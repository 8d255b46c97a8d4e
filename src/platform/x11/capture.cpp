#include "platform/x11/capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "platform/x11/display.h"

namespace morvi::x11 {
namespace {

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

Area intersect(const Area& a, const Area& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The image the server copies into: shared memory when MIT-SHM works (one
// copy of the pixels, no protocol traffic for them), else a plain buffer
// that XGetSubImage fills. Made again only when size or depth change.
class Image {
 public:
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { reset(); }

  bool matches(int w, int h, int depth) const {
    return img_ && img_->width == w && img_->height == h && depth_ == depth;
  }

  bool make(Display* d, Visual* visual, int depth, int w, int h, bool try_shm) {
    reset();
    d_ = d;
    depth_ = depth;
    if (!(try_shm && make_shared(visual, depth, w, h))) {
      img_ = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 32, 0);
      if (!img_) return false;
      own_.assign(static_cast<std::size_t>(img_->bytes_per_line) * static_cast<std::size_t>(h), 0);
      img_->data = reinterpret_cast<char*>(own_.data());
    }
    bgrx_ = img_->bits_per_pixel == 32 && img_->byte_order == LSBFirst && img_->red_mask == 0xff0000 &&
            img_->green_mask == 0xff00 && img_->blue_mask == 0xff && img_->bytes_per_line == w * 4;
    return true;
  }

  XImage* get() const { return img_; }
  bool shared() const { return shared_; }
  // Blue, green, red, one spare byte: what a frame promises. Decided when
  // the image is made (a pixmap's reply carries no colour masks).
  bool true_colour_32() const { return bgrx_; }

 private:
  bool make_shared(Visual* visual, int depth, int w, int h) {
    img_ = XShmCreateImage(d_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_, static_cast<unsigned>(w),
                           static_cast<unsigned>(h));
    if (!img_) return false;
    const std::size_t size = static_cast<std::size_t>(img_->bytes_per_line) * static_cast<std::size_t>(h);
    shm_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shm_.shmid >= 0) {
      shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
      if (shm_.shmaddr == reinterpret_cast<char*>(-1)) shm_.shmaddr = nullptr;
    }
    bool attached = false;
    if (shm_.shmaddr) {
      img_->data = shm_.shmaddr;
      shm_.readOnly = False;
      ErrorTrap trap(d_);
      attached = XShmAttach(d_, &shm_) && trap.finish() == 0;
    }
    // Marked for removal at once: the segment goes away with its last user,
    // even if this process ends abruptly.
    if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (attached) {
      shared_ = true;
      return true;
    }
    if (shm_.shmaddr) shmdt(shm_.shmaddr);
    shm_ = {};
    img_->data = nullptr;
    XDestroyImage(img_);
    img_ = nullptr;
    return false;
  }

  void reset() {
    if (!img_) return;
    if (shared_) {
      XShmDetach(d_, &shm_);
      XSync(d_, False);
      shmdt(shm_.shmaddr);
      shm_ = {};
      shared_ = false;
    }
    img_->data = nullptr;  // the memory is ours, not Xlib's
    XDestroyImage(img_);
    img_ = nullptr;
    own_.clear();
  }

  Display* d_ = nullptr;
  XImage* img_ = nullptr;
  int depth_ = 0;
  bool shared_ = false;
  bool bgrx_ = false;
  XShmSegmentInfo shm_{};
  std::vector<std::uint8_t> own_;
};

class X11WindowCapture final : public WindowCapture {
 public:
  X11WindowCapture(DisplayPtr display, Window w, CaptureOptions options)
      : d_(std::move(display)), w_(w), options_(options), root_(DefaultRootWindow(d_.get())) {
    Display* d = d_.get();
    int ev = 0, err = 0, major = 0, minor = 0;
    Bool pixmaps = False;
    shm_ = XShmQueryExtension(d) && XShmQueryVersion(d, &major, &minor, &pixmaps);
    // Naming a window's pixmap came with version 0.2.
    composite_ = XCompositeQueryExtension(d, &ev, &err) && XCompositeQueryVersion(d, &major, &minor) &&
                 (major > 0 || minor >= 2);
    if (options_.cursor) xfixes_ = XFixesQueryExtension(d, &ev, &err) && XFixesQueryVersion(d, &major, &minor);
    // Reparenting (a window manager wrapping the window in its frame)
    // changes where the picture lives under a compositor.
    XSelectInput(d, w_, StructureNotifyMask);
    top_ = find_top();
  }

  Result<Frame> grab() override {
    Display* d = d_.get();
    if (options_.hidden_first) {
      wait_until_gone(static_cast<Window>(options_.hidden_first));
      options_.hidden_first = 0;
    }
    drain_events();
    ErrorTrap trap(d);
    XWindowAttributes wa;
    if (!XGetWindowAttributes(d, w_, &wa)) {
      trap.finish();
      return fail(errors::window_gone);
    }
    if (wa.map_state != IsViewable) return fail(errors::not_viewable);
    if (wa.width < 1 || wa.height < 1) return fail(errors::capture_failed);
    int rx = 0, ry = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, w_, root_, 0, 0, &rx, &ry, &child)) return fail(errors::capture_failed);

    Source src = options_.as_seen ? Source{} : redirected_source(wa, rx, ry);
    if (!src.drawable) src = root_source(rx, ry);
    if (!src.drawable) return fail(errors::capture_failed);
    struct FreePixmap {
      Display* d;
      const Source& s;
      ~FreePixmap() {
        if (s.pixmap) XFreePixmap(d, s.drawable);
      }
    } free_pixmap{d, src};

    if (!image_.matches(wa.width, wa.height, src.depth) &&
        !image_.make(d, src.visual, src.depth, wa.width, wa.height, shm_))
      return fail(errors::capture_failed);
    if (!image_.true_colour_32()) return fail(errors::unsupported_format);
    XImage* img = image_.get();

    const Area want{src.x, src.y, wa.width, wa.height};
    const Area have = intersect(want, {0, 0, src.width, src.height});
    if (have.width == want.width && have.height == want.height && image_.shared()) {
      XShmGetImage(d, src.drawable, img, want.x, want.y, AllPlanes);
    } else {
      // Partly outside what can be read (off the screen): black there.
      std::memset(img->data, 0, static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(wa.height));
      if (have.width > 0)
        XGetSubImage(d, src.drawable, have.x, have.y, static_cast<unsigned>(have.width),
                     static_cast<unsigned>(have.height), AllPlanes, ZPixmap, img, have.x - want.x, have.y - want.y);
    }
    if (trap.finish()) return fail(errors::capture_failed);

    // The fourth byte is undefined for 24-bit windows and alpha for 32-bit
    // ones; nobody reads it, so it is left as the server wrote it.
    auto* pixels = reinterpret_cast<std::uint8_t*>(img->data);
    if (options_.cursor && xfixes_) draw_cursor(pixels, wa.width, wa.height, rx, ry);
    return Frame{pixels, wa.width, wa.height};
  }

 private:
  struct Source {
    Drawable drawable = 0;
    bool pixmap = false;
    int x = 0, y = 0;  // the client area's origin in the drawable
    int width = 0, height = 0;
    int depth = 0;
    Visual* visual = nullptr;
  };

  // Until the window is unmapped (at most 500 ms), then two frames at 60 Hz
  // for the desktop to paint what lay under it: a compositor redraws the
  // screen, a bare server has the window below draw the uncovered part.
  void wait_until_gone(Window w) {
    Display* d = d_.get();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
      ErrorTrap trap(d);
      XWindowAttributes a;
      const bool shown = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
      trap.finish();
      if (!shown || std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(34));
  }

  // The child of the root that holds our window (its frame, or itself).
  Window find_top() {
    Display* d = d_.get();
    ErrorTrap trap(d);
    for (Window w = w_;;) {
      Window root_ret = 0, parent = 0;
      Window* kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(d, w, &root_ret, &parent, &kids, &n)) return w_;
      XPtr<Window> own(kids);
      if (parent == root_ret || parent == 0) return w;
      w = parent;
    }
  }

  void drain_events() {
    Display* d = d_.get();
    bool reparented = false;
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == ReparentNotify) reparented = true;
    }
    if (reparented) top_ = find_top();
  }

  // Under a compositor the window (or the frame around it) is redirected
  // and its picture is complete even where other windows cover it. Tried on
  // every grab: compositors stop redirecting full-screen windows and start
  // again, and a named pixmap belongs to one size of the window.
  Source redirected_source(const XWindowAttributes& wa, int rx, int ry) {
    Source s;
    if (!composite_) return s;
    Display* d = d_.get();
    const Window candidates[2] = {w_, top_};
    for (int i = 0; i < (top_ != w_ ? 2 : 1); ++i) {
      const Window c = candidates[i];
      ErrorTrap trap(d);
      Pixmap p = XCompositeNameWindowPixmap(d, c);
      if (trap.finish() != 0) continue;  // not redirected
      XWindowAttributes ca = wa;
      if (c != w_ && !XGetWindowAttributes(d, c, &ca)) {
        XFreePixmap(d, p);
        continue;
      }
      // The pixmap holds the window with its border.
      int ox = 0, oy = 0;
      if (c == w_) {
        ox = oy = wa.border_width;
      } else {
        int tx = 0, ty = 0;
        Window child = 0;
        XTranslateCoordinates(d, c, root_, 0, 0, &tx, &ty, &child);
        ox = rx - tx + ca.border_width;
        oy = ry - ty + ca.border_width;
      }
      s.drawable = p;
      s.pixmap = true;
      s.x = ox;
      s.y = oy;
      s.width = ca.width + 2 * ca.border_width;
      s.height = ca.height + 2 * ca.border_width;
      s.depth = ca.depth;
      s.visual = ca.visual;
      return s;
    }
    return s;
  }

  Source root_source(int rx, int ry) {
    Display* d = d_.get();
    Window root_ret = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, root_, &root_ret, &x, &y, &w, &h, &border, &depth)) return {};
    Source s;
    s.drawable = root_;
    s.x = rx;
    s.y = ry;
    s.width = static_cast<int>(w);
    s.height = static_cast<int>(h);
    s.depth = static_cast<int>(depth);
    s.visual = DefaultVisual(d, DefaultScreen(d));
    return s;
  }

  // The pointer's picture is premultiplied ARGB, one pixel to a long.
  void draw_cursor(std::uint8_t* out, int width, int height, int rx, int ry) {
    XPtr<XFixesCursorImage> cursor(XFixesGetCursorImage(d_.get()));
    if (!cursor) return;
    const int left = cursor->x - cursor->xhot - rx, top = cursor->y - cursor->yhot - ry;
    const Area box = intersect({left, top, cursor->width, cursor->height}, {0, 0, width, height});
    for (int y = box.y; y < box.y + box.height; ++y) {
      for (int x = box.x; x < box.x + box.width; ++x) {
        const auto argb = static_cast<std::uint32_t>(cursor->pixels[(y - top) * cursor->width + (x - left)]);
        const unsigned a = argb >> 24;
        if (!a) continue;
        std::uint8_t* px =
            out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        const unsigned src[3] = {argb & 0xff, (argb >> 8) & 0xff, (argb >> 16) & 0xff};
        for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(src[c] + (px[c] * (255 - a) + 127) / 255);
      }
    }
  }

  DisplayPtr d_;
  Window w_;
  CaptureOptions options_;
  Window root_;
  Window top_ = 0;
  bool shm_ = false;
  bool composite_ = false;
  bool xfixes_ = false;
  Image image_;
};

}  // namespace

Result<std::unique_ptr<WindowCapture>> open_window_capture(WindowId w, CaptureOptions options) {
  DisplayPtr d = open_display();
  if (!d) return fail(errors::no_display);
  {
    ErrorTrap trap(d.get());
    XWindowAttributes wa;
    const bool ok = w && XGetWindowAttributes(d.get(), static_cast<Window>(w), &wa);
    if (trap.finish() || !ok) return fail(errors::window_gone);
  }
  return std::make_unique<X11WindowCapture>(std::move(d), static_cast<Window>(w), options);
}

}  // namespace morvi::x11
