#include "shell/bridge.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "config/app_config.h"
#include "core/router.h"
#include "shell/shell.h"

namespace morvi::shell {

namespace {
Json parse_args(const QString& text) {
  Json j = Json::parse(text.toStdString(), nullptr, false);
  return j.is_discarded() ? Json::object() : j;
}
}  // namespace

Bridge::Bridge(Shell& shell, QString window, QObject* parent) : QObject(parent), shell_(shell), window_(std::move(window)) {}

void Bridge::invoke(const QString& id, const QString& name, const QString& args_json) {
  Router* router = shell_.router();
  if (!router) {
    Q_EMIT reply(id, false, QString::fromStdString(Json(not_found_text(name.toStdString())).dump()));
    return;
  }
  // Answers from worker threads come back to the main thread before they
  // reach the page.
  QPointer<Bridge> self(this);
  Shell* shell = &shell_;
  router->dispatch({name.toStdString(), parse_args(args_json), window_.toStdString(),
                    [self, shell, id](const CommandResult& r) {
                      QString json = QString::fromStdString(r ? r->dump() : Json(r.error()).dump());
                      bool ok = r.has_value();
                      shell->post([self, id, ok, json] {
                        if (self) Q_EMIT self->reply(id, ok, json);
                      });
                    }});
}

void Bridge::emitEvent(const QString& name, const QString& payload_json) {
  OrderedJson payload = OrderedJson::parse(payload_json.toStdString(), nullptr, false);
  if (payload.is_discarded()) payload = nullptr;
  shell_.emit(name.toStdString(), payload);
}

void Bridge::windowOp(const QString& id, const QString& op, const QString& args_json) {
  const std::string o = op.toStdString();
  if (!config::window_op_allowed(window_.toStdString(), o) && o != "quit_ready") {
    Q_EMIT reply(id, false, QString::fromStdString(Json("window." + o + " not allowed on window " + window_.toStdString()).dump()));
    return;
  }
  if (o == "quit_ready" && window_ != QLatin1String("main")) {
    Q_EMIT reply(id, false, QString::fromStdString(Json("window.quit_ready not allowed on window " + window_.toStdString()).dump()));
    return;
  }
  WebWindow* w = shell_.window(window_.toStdString());
  if (!w) {
    Q_EMIT reply(id, false, QStringLiteral("\"window not found\""));
    return;
  }
  if (o == "updater_check" || o == "updater_download_and_install") {
    // Network work: answered later, from the main thread.
    QPointer<Bridge> self(this);
    shell_.update_op(o, parse_args(args_json), [self, id](const Result<OrderedJson>& r) {
      if (self) Q_EMIT self->reply(id, r.has_value(), QString::fromStdString(r ? r->dump() : Json(r.error()).dump()));
    });
    return;
  }
  if (o == "token_get" || o == "token_set") {
    // The secret store may take its time (a locked keyring, a slow D-Bus):
    // it answers from a worker, never on the main thread.
    QPointer<Bridge> self(this);
    shell_.secret_op(o, parse_args(args_json), [self, id](const Result<OrderedJson>& r) {
      if (self) Q_EMIT self->reply(id, r.has_value(), QString::fromStdString(r ? r->dump() : Json(r.error()).dump()));
    });
    return;
  }
  auto r = shell_.window_op(*w, o, parse_args(args_json));
  Q_EMIT reply(id, r.has_value(), QString::fromStdString(r ? r->dump() : Json(r.error()).dump()));
}

void Bridge::openUrl(const QString& url) {
  if (config::opener_allows(url.toStdString())) QDesktopServices::openUrl(QUrl(url));
}

}  // namespace morvi::shell
