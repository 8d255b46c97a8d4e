#include "app/setup.h"

#include <QGuiApplication>
#include <QScreen>

#include <chrono>

#include "core/errors.h"
#include "app/wiring.h"
#include "core/window_labels.h"
#include "hotkeys/bindings.h"
#include "core/app_state.h"
#include "trade/placement.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/web_window.h"
#include "toast/toast.h"

namespace morvi {

void prepare_app(shell::Shell& shell) {
  shell.state().hotkeys.set(load_hotkey_bindings(shell));
  // A refused link is answered to its page, and said in a toast where the
  // cursor is: once per burst, so a page that floods gets one notice.
  shell.set_link_refused_handler([&shell,
                                  last = std::chrono::steady_clock::time_point{}](const std::string& why) mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::seconds(3)) return;
    last = now;
    const Point at = shell.platform().cursor_pos().value_or(Point{});
    show_toast(shell, at, {"globe", why == errors::too_many_links ? "links_too_many" : "link_refused", std::nullopt});
  });
}

Result<void> setup_app(shell::Shell& shell) {
  for (const auto& cfg : config::setup_windows()) {
    shell::WebWindow* w = shell.create_window(cfg);
    if (!w) return fail("window " + cfg.label);
    if (cfg.label == kTradeWindow) {
      QScreen* screen = w->screen();
      if (!screen) screen = QGuiApplication::primaryScreen();
      if (screen) {
        const QRect g = screen->geometry();
        const Monitor m = physical_monitor({{g.x(), g.y(), g.width(), g.height()}, screen->devicePixelRatio()});
        const Point p = trade_window_position(m.area, m.scale);
        const Point at = to_logical(shell::screen_layouts(), p).value_or(p);
        w->move(at.x, at.y);
      }
    }
  }

  // Without a tray (plain GNOME, Xvfb) closing the main window quits.
  shell.create_tray();

  start_focus_loop(shell, focus_subscribers());
  return {};
}

}  // namespace morvi
