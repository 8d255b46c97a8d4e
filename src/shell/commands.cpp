#include "shell/commands.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "core/geometry.h"
#include "core/router.h"
#include "shell/shell.h"
#include "shell/web_window.h"

namespace morvi::shell {

namespace {

// Window and cursor positions the pages see are physical pixels.
OrderedJson physical_json(QPoint logical) {
  const Point p = to_physical(screen_layouts(), {logical.x(), logical.y()}).value_or(Point{logical.x(), logical.y()});
  return OrderedJson{{"x", p.x}, {"y", p.y}};
}

// A page's size never exceeds the screens: a window far larger than them
// only exhausts the graphics memory.
QSize page_size(double width, double height) {
  QRect desk(0, 0, 16384, 16384);
  if (QScreen* s = QGuiApplication::primaryScreen()) desk = s->virtualGeometry();
  const auto clamp = [](double v, int most) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(most))); };
  return QSize(clamp(width, desk.width()), clamp(height, desk.height()));
}

CommandResult window_not_found() { return fail("window not found"); }

using WindowOp = CommandResult (*)(WebWindow&);

// The calling window's operations that take no arguments.
const std::pair<const char*, WindowOp> kWindowOps[] = {
    {"minimize", [](WebWindow& w) -> CommandResult { return w.showMinimized(), OrderedJson(nullptr); }},
    {"unminimize",
     [](WebWindow& w) -> CommandResult {
       w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
       return OrderedJson(nullptr);
     }},
    {"toggle_maximize",
     [](WebWindow& w) -> CommandResult {
       w.isMaximized() ? w.showNormal() : w.showMaximized();
       return OrderedJson(nullptr);
     }},
    {"hide", [](WebWindow& w) -> CommandResult { return w.hide(), OrderedJson(nullptr); }},
    {"show", [](WebWindow& w) -> CommandResult { return w.show(), OrderedJson(nullptr); }},
    {"close", [](WebWindow& w) -> CommandResult { return w.close(), OrderedJson(nullptr); }},
    {"set_focus", [](WebWindow& w) -> CommandResult { return w.take_keyboard(), OrderedJson(nullptr); }},
    {"start_dragging", [](WebWindow& w) -> CommandResult { return w.start_move(), OrderedJson(nullptr); }},
    {"inner_size",
     [](WebWindow& w) -> CommandResult {
       const qreal dpr = w.devicePixelRatioF();
       return OrderedJson{{"width", static_cast<int>(w.width() * dpr)}, {"height", static_cast<int>(w.height() * dpr)}};
     }},
    {"outer_size",
     [](WebWindow& w) -> CommandResult {
       const qreal dpr = w.devicePixelRatioF();
       const QRect f = w.frameGeometry();
       return OrderedJson{{"width", static_cast<int>(f.width() * dpr)}, {"height", static_cast<int>(f.height() * dpr)}};
     }},
    {"inner_position", [](WebWindow& w) -> CommandResult { return physical_json(w.geometry().topLeft()); }},
    {"outer_position", [](WebWindow& w) -> CommandResult { return physical_json(w.frameGeometry().topLeft()); }},
    {"scale_factor", [](WebWindow& w) -> CommandResult { return OrderedJson(w.devicePixelRatioF()); }},
    {"is_maximized", [](WebWindow& w) -> CommandResult { return OrderedJson(w.isMaximized()); }},
    {"is_minimized", [](WebWindow& w) -> CommandResult { return OrderedJson(w.isMinimized()); }},
    {"is_focused", [](WebWindow& w) -> CommandResult { return OrderedJson(w.isActiveWindow()); }},
    {"is_visible", [](WebWindow& w) -> CommandResult { return OrderedJson(w.isVisible()); }},
    {"is_decorated", [](WebWindow& w) -> CommandResult { return OrderedJson(w.config().decorations); }},
    {"is_resizable", [](WebWindow& w) -> CommandResult { return OrderedJson(w.minimumSize() != w.maximumSize()); }},
    {"title", [](WebWindow& w) -> CommandResult { return OrderedJson(w.windowTitle().toStdString()); }},
    {"current_monitor",
     [](WebWindow& w) -> CommandResult {
       QScreen* s = w.screen();
       if (!s) return OrderedJson(nullptr);
       const QRect g = s->geometry();
       const Monitor m = physical_monitor({{g.x(), g.y(), g.width(), g.height()}, s->devicePixelRatio()});
       return OrderedJson{{"x", m.area.x},
                          {"y", m.area.y},
                          {"width", m.area.width},
                          {"height", m.area.height},
                          {"scale_factor", m.scale}};
     }},
    {"cursor_position", [](WebWindow&) -> CommandResult { return physical_json(QCursor::pos()); }},
};

// The program's own name, version and the hosts its pages talk to.
const std::pair<const char*, std::string_view> kFacts[] = {
    {"app_version", config::version},
    {"app_name", config::product_name},
    {"service_url", config::service_url},
    {"image_host", config::image_host},
};

void register_window_commands(Router& router, Shell& shell) {
  for (const auto& [name, op] : kWindowOps) {
    router.handle(name, [&shell, op = op](App&, const Caller& c) -> CommandResult {
      WebWindow* w = shell.window(c.window);
      return w ? op(*w) : window_not_found();
    });
  }
  router.handle("set_size", [&shell](App&, const Caller& c, double width, double height) -> CommandResult {
    WebWindow* w = shell.window(c.window);
    if (!w) return window_not_found();
    w->resize(page_size(width, height));
    return OrderedJson(nullptr);
  });
  // Without a size the limit is lifted.
  for (const bool min : {true, false}) {
    const char* name = min ? "set_min_size" : "set_max_size";
    router.handle(name,
                  [&shell, min, name](App&, const Caller& c, std::optional<double> width,
                                      std::optional<double> height) -> CommandResult {
                    WebWindow* w = shell.window(c.window);
                    if (!w) return window_not_found();
                    QSize s = min ? QSize(0, 0) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                    if (width || height) {
                      if (!width || !height) return fail(std::string("window.") + name + " needs width and height");
                      s = page_size(*width, *height);
                    }
                    min ? w->setMinimumSize(s) : w->setMaximumSize(s);
                    return OrderedJson(nullptr);
                  });
  }
  router.handle("set_resizable", [&shell](App&, const Caller& c, std::optional<bool> value) -> CommandResult {
    WebWindow* w = shell.window(c.window);
    if (!w) return window_not_found();
    if (value.value_or(true)) {
      w->setMinimumSize(w->config().min_width, w->config().min_height);
      w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
      w->setFixedSize(w->size());
    }
    return OrderedJson(nullptr);
  });
}

}  // namespace

void register_shell_commands(Router& router, Shell& shell) {
  register_window_commands(router, shell);
  for (const auto& [name, fact] : kFacts)
    router.handle(name, [fact = fact](App&) { return OrderedJson(std::string(fact)); });

  // The secret store (a locked keyring, a slow D-Bus) runs off the main
  // thread and answers later.
  router.handle("token_get", [&shell](App&, Reply done) { shell.read_token(std::move(done)); });
  // An empty token forgets the stored one.
  router.handle("token_set", [&shell](App&, Reply done, std::optional<std::string> token) {
    if (token && token->empty()) token.reset();
    shell.write_token(std::move(token), std::move(done));
  });

  router.handle("quit_ready", [&shell](App&) { shell.quit_ready(); });
  router.handle("process_restart", [&shell](App&) -> CommandResult {
    if (auto r = shell.restart(); !r) return std::unexpected(r.error());
    return OrderedJson(nullptr);
  });
}

}  // namespace morvi::shell
