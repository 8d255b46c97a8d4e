#include "app/setup.h"

#include <QGuiApplication>
#include <QScreen>

#include "focus/focus_loop.h"
#include "hotkeys/bindings.h"
#include "core/app_state.h"
#include "trade/placement.h"
#include "shell/shell.h"

namespace morvi {

Result<void> setup_app(shell::Shell& shell) {
  shell.state().hotkeys.set(load_hotkey_bindings(shell));

  for (const auto& cfg : config::setup_windows()) {
    shell::WebWindow* w = shell.create_window(cfg);
    if (!w) return fail("window " + cfg.label);
    if (cfg.label == "trade") {
      QScreen* screen = w->screen();
      if (!screen) screen = QGuiApplication::primaryScreen();
      if (screen) {
        const qreal scale = screen->devicePixelRatio();
        QRect g = screen->geometry();
        Rect area{static_cast<int>(g.x() * scale), static_cast<int>(g.y() * scale), static_cast<int>(g.width() * scale),
                  static_cast<int>(g.height() * scale)};
        Point p = trade_window_position(area, scale);
        w->move(static_cast<int>(p.x / scale), static_cast<int>(p.y / scale));
      }
    }
  }

  // Without a tray (plain GNOME, Xvfb) closing the main window quits.
  shell.create_tray();

  start_focus_loop(shell);
  return {};
}

}  // namespace morvi
