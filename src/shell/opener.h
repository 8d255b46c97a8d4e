#pragma once
// Hands addresses and files to the desktop's opener (xdg-open), with the
// address or path as one argument and never through a shell. A page (or a
// script in one) that asks for hundreds at once gets a few and an error for
// the rest, instead of hundreds of openers and browser tabs.
#include <QObject>
#include <QString>

#include "core/result.h"

namespace morvi::shell {

class Opener : public QObject {
  Q_OBJECT
 public:
  // At most this many openers run at once; one counts until it ends, or
  // for at most kSlotMs (an opener that starts the browser and waits for
  // it never frees its place otherwise).
  static constexpr int kAtOnce = 4;
  static constexpr int kSlotMs = 5000;

  explicit Opener(QObject* parent = nullptr);

  // A web address of a scheme the configuration allows (https, http,
  // mailto, tel); else errors::address_refused. Main thread.
  Result<void> open_url(const QString& url);
  // A file or folder; main thread.
  Result<void> open_path(const QString& path);

  int running() const { return running_; }

 private:
  Result<void> start(const QString& target);

  int running_ = 0;
};

}  // namespace morvi::shell
