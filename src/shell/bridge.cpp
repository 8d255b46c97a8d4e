#include "shell/bridge.h"

#include <QPointer>
#include <QUrl>

#include <iostream>

#include "config/app_config.h"
#include "core/json_text.h"
#include "core/router.h"
#include "shell/shell.h"

namespace morvi::shell {

namespace {

constexpr qsizetype kMaxCallChars = kMaxBridgeCallChars;
// Events between pages carry a language code or nothing.
constexpr qsizetype kMaxEventChars = 1024;
constexpr qsizetype kMaxNameChars = 256;

QString json_string(const std::string& text) { return QString::fromStdString(dump_lossy(Json(text))); }

// The page's JSON, refused before anything reads it into values when it is
// too large or nests too deep: copying or writing such a value out again
// would exhaust the stack.
template <typename J = Json>
Result<J> read_page_json(const QString& text, qsizetype max_chars, const std::string& what) {
  if (text.size() > max_chars) return fail(what + ": larger than " + std::to_string(max_chars) + " characters");
  const std::string bytes = text.toStdString();
  if (bytes.empty()) return J::object();
  if (json_nests_deeper_than(bytes))
    return fail(what + ": nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  J j = J::parse(mend_lone_surrogates(bytes), nullptr, false);
  if (j.is_discarded()) return fail(what + ": not JSON");
  return j;
}

}  // namespace

Bridge::Bridge(Shell& shell, QString window, QObject* parent)
    : QObject(parent), shell_(shell), window_(std::move(window)) {}

void Bridge::invoke(const QString& id, const QString& name, const QString& args_json) {
  Router* router = shell_.router();
  if (!router || name.size() > kMaxNameChars) {
    Q_EMIT reply(id, false, json_string(not_found_text(name.left(kMaxNameChars).toStdString())));
    return;
  }
  const std::string command = name.toStdString();
  // A command whose arguments are a size or a flag takes no more than that.
  const CommandSpec* spec = router->spec(command);
  const qsizetype max_chars =
      spec && spec->max_args_chars ? static_cast<qsizetype>(spec->max_args_chars) : kMaxCallChars;
  auto args = read_page_json(args_json, max_chars, "invalid args for command `" + quote_prefix(command) + "`");
  if (!args) {
    Q_EMIT reply(id, false, json_string(args.error()));
    return;
  }
  // Answers from worker threads come back to the main thread before they
  // reach the page.
  QPointer<Bridge> self(this);
  Shell* shell = &shell_;
  router->dispatch({command, std::move(*args), window_.toStdString(), [self, shell, id](const CommandResult& r) {
                      QString json = QString::fromStdString(r ? dump_lossy(*r) : dump_lossy(Json(r.error())));
                      bool ok = r.has_value();
                      shell->post([self, id, ok, json] {
                        if (self) Q_EMIT self->reply(id, ok, json);
                      });
                    }});
}

void Bridge::emitEvent(const QString& name, const QString& payload_json) {
  // Pages send only the events pages exchange, each from the windows that
  // send it; the native side's own events come from the native side alone.
  const std::string event = name.left(kMaxNameChars).toStdString();
  const std::string who = window_.toStdString();
  if (name.size() > kMaxNameChars || !config::page_event_allowed(who, event)) {
    std::cerr << "morvi: refused event `" << quote_prefix(event) << "` from window " << who
              << ": not an event this window sends\n";
    return;
  }
  auto payload = read_page_json<OrderedJson>(payload_json, kMaxEventChars, "event `" + event + "`");
  if (!payload) {
    std::cerr << "morvi: refused " << payload.error() << " from window " << who << "\n";
    return;
  }
  shell_.emit(event, *payload);
}

void Bridge::openUrl(const QString& id, const QString& url) {
  auto r = shell_.open_link(url);
  Q_EMIT reply(id, r.has_value(), r ? QStringLiteral("null") : json_string(r.error()));
}

}  // namespace morvi::shell
