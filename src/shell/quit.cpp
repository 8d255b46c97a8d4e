// Ending the program: the main page saves first, a restart after an update
// is checked before anything closes, and the web views close after the loop
// so the engine writes the pages' storage out.
#include <QSystemTrayIcon>
#include <QTimer>
#include <QMenu>
#include <QWebEngineProfile>
#include <cerrno>
#include <unistd.h>

#include "core/files.h"
#include "core/events.h"
#include "core/window_labels.h"
#include "core/worker_pool.h"
#include "shell/shell.h"
#include "shell/web_window.h"

namespace morvi::shell {

void Shell::request_quit() {
  if (quitting_) return;
  quitting_ = true;
  // The main window gets a moment to save what the player is still typing.
  emit_to(kMainWindow, events::quit_requested, nullptr);
  QTimer::singleShot(1500, this, [this] { exit(0); });
}

void Shell::quit_ready() {
  if (quitting_) exit(0);
}

Result<void> Shell::restart() {
  // Checked before the pages close: once they are gone nobody could say
  // that the restart failed.
  if (::access(executable_.c_str(), X_OK) != 0) return fail("restart failed: " + os_error_text(errno));
  restart_requested_ = true;
  request_quit();
  return {};
}

void Shell::stop_secret_worker(Deadline deadline) { secret_worker_->stop(deadline); }

void Shell::close_web_views() {
  closed_ = true;
  {
    std::lock_guard lock(ids_mutex_);
    native_ids_.clear();
  }
  for (auto& [_, w] : windows_)
    if (w) delete w.data();
  windows_.clear();
  delete tray_;
  tray_ = nullptr;
  delete tray_menu_;
  tray_menu_ = nullptr;
  delete profile_;
  profile_ = nullptr;
}

}  // namespace morvi::shell
