#pragma once
// The fixed description of the program compiled into it: identity, the
// windows the shell creates by itself, the events pages send each other, and
// the schemes the opener hands to the default browser. Which window may call
// which command (its own window's operations among them) is the command
// table's (app/commands.cpp).
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"

namespace morvi::config {

inline constexpr std::string_view product_name = "Halvane";
inline constexpr std::string_view version = build::version;
// The maker's web service; the pages accept it only over https, or http on loopback.
inline constexpr std::string_view service_url = build::service_url;
// The publisher's picture host: the only place item and currency pictures
// load from (https, no path).
inline constexpr std::string_view image_host = build::image_host;
inline constexpr std::string_view identifier = "com.morvi.overlay";
inline constexpr std::string_view description = "PoE2 overlay";
inline constexpr std::string_view package_name = "morvioverlay";
// The custom scheme and host every page is served from (one origin).
inline constexpr std::string_view scheme = "morvi";
inline constexpr std::string_view host = "app";
// The host of the same scheme that serves local files the pages may play:
// the clips of the Videos folder's "Morvi Overlay" folder, "*.mp4" only.
inline constexpr std::string_view asset_host = "asset";

struct WindowConfig {
  std::string label;
  std::string url;  // app-relative page
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  std::optional<int> x, y;  // none: centred
  bool center = false;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  // Windows made at set-up never take the focus from the game.
  bool no_activate = false;
  bool ignore_cursor = false;
};

// `main` and `overlay`, in this order.
const std::vector<WindowConfig>& configured_windows();
// `trade`, `price` and `toast`, created hidden at set-up.
const std::vector<WindowConfig>& setup_windows();

// The events pages send each other, each from the windows that send it
// (`lang-changed` and `progress-reset` from the main window's settings).
// Every other event is the native side's own and never comes from a page.
bool page_event_allowed(std::string_view window, std::string_view event);

// Schemes the opener may hand to the default application.
bool opener_allows(std::string_view url);

}  // namespace morvi::config
