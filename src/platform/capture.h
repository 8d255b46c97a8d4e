#pragma once
// The picture of one window, grabbed as often as the caller likes: once for
// a screenshot, sixty times a second for the replay recorder.
#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
#include "core/result.h"

namespace morvi {

// One grabbed picture: 32-bit pixels in the byte order blue, green, red,
// unused; rows top-down and packed (width * 4 bytes each).
struct Frame {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t bytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; }
};

struct CaptureOptions {
  bool cursor = false;  // draw the mouse pointer into the picture
  // What the player sees over the window's client area, on every desktop:
  // the screen's picture there, whatever lies on top included, even where
  // the desktop composites windows (which would otherwise give the window's
  // own picture).
  bool as_seen = false;
  // A window of ours just hidden (0: none): the first grab waits until the
  // desktop shows it no more.
  WindowId hidden_first = 0;
};

// The picture of this window, now. Made for one window: every grab reuses
// the buffer of the one before and allocates only when the window's size
// changed. Use it from one thread at a time; it keeps its own connection to
// the display, so that thread may be any thread.
class WindowCapture {
 public:
  virtual ~WindowCapture() = default;
  // The window's client area as it is now. Where the desktop composites
  // windows this is the window's own picture; elsewhere it is what the
  // screen shows over the window (a window on top included) and parts off
  // the screen are black. The frame points into this object's buffer and
  // stays valid until the next grab. Errors: "window_gone" (the window no
  // longer exists), "not_viewable" (unmapped or minimised),
  // "unsupported_format" (a pixel format other than 32-bit true colour),
  // "capture_failed".
  virtual Result<Frame> grab() = 0;
};

}  // namespace morvi
