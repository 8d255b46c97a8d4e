#include "shell/opener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include "core/errors.h"
#include "config/app_config.h"
#include "core/files.h"
#include "shell/shell.h"

namespace morvi::shell {

namespace {

// Longer addresses are no link of the program's pages.
constexpr qsizetype kMaxUrlChars = 8 * 1024;

}  // namespace

Opener::Opener(QObject* parent) : QObject(parent) {}

Result<void> Opener::open_url(const QString& url) {
  if (url.size() > kMaxUrlChars || !config::opener_allows(url.toStdString())) return fail(errors::address_refused);
  return start(url);
}

Result<void> Opener::open_path(const QString& path) { return start(path); }

Result<void> Opener::start(const QString& target) {
  if (running_ >= kAtOnce) return fail(errors::too_many_links);
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (program.isEmpty()) return fail("xdg-open could not be started");
  // A child of ours, so that its end is known; it has no parent object and
  // is deleted only once it ended, so quitting never takes an opener (or a
  // browser it waits for) with it.
  auto* process = new QProcess();
  process->setProgram(program);
  process->setArguments({target});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  ++running_;
  auto counted = std::make_shared<bool>(true);
  auto release = [this, counted] {
    if (!*counted) return;
    *counted = false;
    --running_;
  };
  QObject::connect(process, &QProcess::finished, this, [process, release](int, QProcess::ExitStatus) {
    release();
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, this, [process, release](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    release();
    process->deleteLater();
  });
  QTimer::singleShot(kSlotMs, this, release);
  process->start();
  return {};
}

// --- the shell's links and files ----------------------------------------------

Result<void> Shell::open_path(const std::filesystem::path& path) {
  // xdg-open answers only after the desktop took the request, and a missing
  // path would only show up there: say so here instead.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return fail(os_error_text(ec ? ec.value() : ENOENT));
  return opener_->open_path(QString::fromStdString(path.string()));
}

Result<void> Shell::open_link(const QString& url) {
  auto r = opener_->open_url(url);
  if (!r && link_refused_) link_refused_(r.error());
  return r;
}

}  // namespace morvi::shell
