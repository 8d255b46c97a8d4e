// The tray icon: shows the main window, or quits; followed when a tray
// comes after the program started.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/platform.h"
#include "shell/shell.h"

namespace morvi::shell {

bool Shell::create_tray() {
  if (!tray_watched_) {
    tray_watched_ = true;
    // A panel started after the program (a login's autostart) brings its
    // tray later. The toolkit hears of the new tray on its own connection
    // too: it is asked a moment later, once it has.
    platform_.watch_tray([this] { post([this] { QTimer::singleShot(300, this, [this] { tray_changed(); }); }); });
  }
  tray_there_ = QSystemTrayIcon::isSystemTrayAvailable();
  if (!tray_there_) return false;
  build_tray();
  return true;
}

void Shell::tray_changed() {
  if (closed_) return;
  const bool there = QSystemTrayIcon::isSystemTrayAvailable();
  if (there && !tray_there_) {
    if (!tray_) {
      build_tray();
    } else {
      // Shown again, the icon docks into the tray that is there now.
      tray_->hide();
      tray_->show();
    }
  }
  tray_there_ = there;
}

void Shell::build_tray() {
  tray_menu_ = new QMenu();
  QAction* show = tray_menu_->addAction(QStringLiteral("Halvane'i göster"));
  QAction* quit = tray_menu_->addAction(QStringLiteral("Çıkış"));
  connect(show, &QAction::triggered, this, [this] { show_main_window(); });
  connect(quit, &QAction::triggered, this, [this] { request_quit(); });
  tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
  tray_->setToolTip(QStringLiteral("Halvane"));
  tray_->setContextMenu(tray_menu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger) show_main_window();
  });
  tray_->show();
}

bool Shell::has_tray() const { return tray_ != nullptr && QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace morvi::shell
