/*
 * Holds the program's fixed windows and two allow-lists in code. Each window list is built once,
 * on its first call, and every later call returns a reference to the same const vector, so callers
 * may keep the reference but cannot change an entry. The two checks compare against short literal
 * tables and answer false for whatever is not listed.
 */
#include "config/app_config.h"

#include <algorithm>
#include <cctype>

#include "core/events.h"
#include "core/window_labels.h"

namespace morvi::config {

const std::vector<WindowConfig>& configured_windows() {
  static const std::vector<WindowConfig> windows = [] {
    WindowConfig main;
    main.label = kMainWindow;
    main.url = "index.html";
    main.title = "Halvane";
    main.width = 1040;
    main.height = 680;
    main.min_width = 860;
    main.min_height = 560;
    main.center = true;
    main.decorations = false;

    WindowConfig overlay;
    overlay.label = kOverlayWindow;
    overlay.url = "overlay.html";
    overlay.title = "Halvane - Guide";
    overlay.width = 340;
    overlay.height = 520;
    overlay.min_width = 260;
    overlay.min_height = 28;
    overlay.x = 40;
    overlay.y = 140;
    overlay.visible = false;
    overlay.focus = false;
    overlay.decorations = false;
    overlay.transparent = true;
    overlay.always_on_top = true;
    overlay.skip_taskbar = true;
    overlay.shadow = false;
    overlay.no_activate = true;
    return std::vector<WindowConfig>{main, overlay};
  }();
  return windows;
}

const std::vector<WindowConfig>& setup_windows() {
  static const std::vector<WindowConfig> windows = [] {
    // Sets what the three windows share; minimum sizes stay 0 and x and y stay unset, as
    // WindowConfig defaults them.
    auto make = [](std::string label, std::string url, std::string title, int w, int h) {
      WindowConfig c;
      c.label = std::move(label);
      c.url = std::move(url);
      c.title = std::move(title);
      c.width = w;
      c.height = h;
      c.visible = false;
      c.focus = false;
      c.decorations = false;
      c.transparent = true;
      c.always_on_top = true;
      c.skip_taskbar = true;
      c.shadow = false;
      c.no_activate = true;
      return c;
    };
    auto toast = make(kToastWindow, "toast.html", "Halvane Toast", 300, 60);
    toast.ignore_cursor = true;
    return std::vector<WindowConfig>{make(kTradeWindow, "trade.html", "Halvane Trade", 360, 140),
                                     make(kPriceWindow, "price.html", "Halvane Evaluate", 500, 160), toast};
  }();
  return windows;
}

bool page_event_allowed(std::string_view window, std::string_view event) {
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> senders = {
      {events::lang_changed, {kMainWindow}},
      {events::progress_reset, {kMainWindow}},
  };
  // The first row with this event name decides, so a second row for the same event would never be
  // reached. The overlay window sending lang_changed finds the row but not itself in it, and gets
  // false.
  for (const auto& [name, windows] : senders)
    if (name == event) return std::find(windows.begin(), windows.end(), window) != windows.end();
  return false;
}

bool opener_allows(std::string_view url) {
  std::string lower(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  // Taking unsigned char matters: std::tolower is undefined for negative values, which a plain
  // char may hold for non-ASCII bytes.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view prefix : {"https://", "http://", "mailto:", "tel:"})
    if (lower.starts_with(prefix)) return true;
  return false;
}

}  // namespace morvi::config
