#pragma once
// Window capture on X11: the window's named pixmap where a compositor
// redirects it (XComposite), else its area of the root window; read through
// MIT-SHM into one reused shared-memory image; the pointer from XFixes.
#include <memory>

#include "platform/capture.h"
#include "platform/platform.h"

namespace morvi::x11 {

// Fails with "no_display" when no X server answers and "window_gone" when
// the window does not exist.
Result<std::unique_ptr<WindowCapture>> open_window_capture(WindowId w, CaptureOptions options);

}  // namespace morvi::x11
