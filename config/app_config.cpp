#include "config/app_config.h"

#include <algorithm>
#include <cctype>


namespace morvi::config {

const std::vector<WindowConfig>& configured_windows() {
  static const std::vector<WindowConfig> windows = [] {
    WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = "Halvane";
    main.width = 1040;
    main.height = 680;
    main.min_width = 860;
    main.min_height = 560;
    main.center = true;
    main.decorations = false;

    WindowConfig overlay;
    overlay.label = "overlay";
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
    auto toast = make("toast", "toast.html", "Halvane Toast", 300, 60);
    toast.ignore_cursor = true;
    return std::vector<WindowConfig>{make("trade", "trade.html", "Halvane Trade", 360, 140),
                                     make("price", "price.html", "Halvane Evaluate", 500, 160), toast};
  }();
  return windows;
}

const std::set<std::string>& capability_windows() {
  static const std::set<std::string> labels = {"main", "overlay", "price", "toast", "trade"};
  return labels;
}

const std::set<std::string>& allowed_window_ops() {
  static const std::set<std::string> ops = {
      // read-only queries
      "inner_size", "outer_size", "inner_position", "outer_position", "scale_factor", "is_maximized",
      "is_minimized", "is_focused", "is_visible", "is_decorated", "is_resizable", "title", "app_version",
      "app_name", "current_monitor", "cursor_position",
      // the twelve granted one by one
      "close", "hide", "minimize", "set_focus", "set_max_size", "set_min_size", "set_resizable", "set_size", "show",
      "start_dragging", "toggle_maximize", "unminimize"};
  return ops;
}

bool window_op_allowed(std::string_view window, std::string_view op) {
  if (!capability_windows().contains(std::string(window))) return false;
  // The web-service token lives in the desktop's secret store; only the
  // main window's pages talk to the service.
  if (op == "token_get" || op == "token_set" || op == "service_url") return window == "main";
  // The pages that show the publisher's pictures.
  if (op == "image_host") return window == "main" || window == "price";
  // Updating replaces the program and restarts it: the main window's home
  // page alone offers it.
  if (op == "updater_check" || op == "updater_download_and_install" || op == "process_restart")
    return window == "main";
  return allowed_window_ops().contains(std::string(op));
}

bool page_event_allowed(std::string_view window, std::string_view event) {
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> senders = {
      {"lang-changed", {"main"}},
      {"progress-reset", {"main"}},
  };
  for (const auto& [name, windows] : senders)
    if (name == event) return std::find(windows.begin(), windows.end(), window) != windows.end();
  return false;
}

bool opener_allows(std::string_view url) {
  std::string lower(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view prefix : {"https://", "http://", "mailto:", "tel:"})
    if (lower.starts_with(prefix)) return true;
  return false;
}

}  // namespace morvi::config
