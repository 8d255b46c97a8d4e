#pragma once
#include <memory>

#include "platform/platform.h"

namespace morvi {

// The Linux desktop backend (X11; Wayland sessions through XWayland).
// `post_to_main` delivers shortcut presses to the main thread.
std::unique_ptr<Platform> make_x11_platform(std::function<void(std::function<void()>)> post_to_main);

}  // namespace morvi
