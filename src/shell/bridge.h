#pragma once
// The object each page reaches over the web channel. Pages call invoke()
// with a call id, for every command of the table (their window's own
// operations among them); the answer comes back through the reply signal. Events
// from the native side and from other pages arrive through the event signal.
#include <QObject>
#include <QString>

namespace morvi::shell {

class Shell;

// What a page may hand over in one call. The largest is a stored document
// (8 MiB) written into the arguments as a JSON string, every quote escaped.
inline constexpr qsizetype kMaxBridgeCallChars = 24 * 1024 * 1024;

class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(Shell& shell, QString window, QObject* parent = nullptr);
  const QString& window() const { return window_; }

 public Q_SLOTS:
  void invoke(const QString& id, const QString& name, const QString& args_json);
  void emitEvent(const QString& name, const QString& payload_json);
  // Answers through `reply` as invoke does: null, or the refusal's text.
  void openUrl(const QString& id, const QString& url);

 Q_SIGNALS:
  void reply(const QString& id, bool ok, const QString& json);
  void event(const QString& name, const QString& payload_json);

 private:
  Shell& shell_;
  QString window_;
};

}  // namespace morvi::shell
