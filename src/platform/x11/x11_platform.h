#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace morvi {

// The Linux desktop backend (X11; Wayland sessions through XWayland).
// `post_to_main` delivers shortcut presses to the main thread.
std::unique_ptr<Platform> make_x11_platform(std::function<void(std::function<void()>)> post_to_main);

// Gives the spare keys that typing lent to characters back to the player's
// key map; for the end of the program, which ends without taking the
// backend down.
void return_lent_keys();

// Why no X server answers at $DISPLAY ("DISPLAY is not set", "cannot open
// display \":9\""), or nothing when one does. Asked before the toolkit
// starts, which would otherwise abort.
std::optional<std::string> display_unavailable();

}  // namespace morvi
