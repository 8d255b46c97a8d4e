/*
 * Prepares the state pages read and then creates the remaining windows, the tray and the focus
 * loop. The hotkey bindings must be set before the pages load, so prepare_app runs first. A window
 * that can't be created stops setup_app at once, before the tray and the loop.
 */
#include "app/setup.h"

#include <QGuiApplication>
#include <QScreen>

#include "focus/focus_loop.h"
#include "hotkeys/bindings.h"
#include "core/app_state.h"
#include "trade/placement.h"
#include "shell/shell.h"

namespace morvi {

void prepare_app(shell::Shell& shell) { shell.state().hotkeys.set(load_hotkey_bindings(shell)); }

Result<void> setup_app(shell::Shell& shell) {
  for (const auto& cfg : config::setup_windows()) {
    shell::WebWindow* w = shell.create_window(cfg);
    if (!w) return fail("window " + cfg.label);
    if (cfg.label == "trade") {
      QScreen* screen = w->screen();
      if (!screen) screen = QGuiApplication::primaryScreen();
      if (screen) {
        const QRect g = screen->geometry();
        const Monitor m = physical_monitor({{g.x(), g.y(), g.width(), g.height()}, screen->devicePixelRatio()});
        const Point p = trade_window_position(m.area, m.scale);
        // Placement is worked out in physical pixels but move takes logical ones; without a
        // conversion, the physical point is used.
        const Point at = to_logical(shell::screen_layouts(), p).value_or(p);
        w->move(at.x, at.y);
      }
    }
  }

  // Without a tray (plain GNOME, Xvfb) closing the main window quits.
  shell.create_tray();

  start_focus_loop(shell);
  return {};
}

}  // namespace morvi
