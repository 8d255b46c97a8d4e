#pragma once
// One window of the program: a frameless or framed top-level widget holding
// one web view of the shared profile, its page kept on its own document, and
// the bridge its pages reach over the web channel.
#include <QWidget>

#include "config/app_config.h"

class QWebEngineProfile;
class QWebEngineView;

namespace morvi::shell {

class Bridge;
class Shell;

class WebWindow : public QWidget {
  Q_OBJECT
 public:
  WebWindow(Shell& shell, const config::WindowConfig& cfg, QWebEngineProfile* profile);
  const std::string& label() const { return cfg_.label; }
  const config::WindowConfig& config() const { return cfg_; }
  Bridge* bridge() const { return bridge_; }
  QWebEngineView* view() const { return view_; }
  void set_ignore_cursor(bool ignore);
  // Gives this window the keyboard (also one that never activates by itself).
  void take_keyboard();
  // The windows over the game: never activated by themselves and on top.
  // They bypass the window manager.
  bool over_game() const { return cfg_.no_activate && cfg_.always_on_top; }
  // Moves the window with the pointer while the left button stays down:
  // by the window manager, or by hand for a window that bypasses it.
  bool start_move();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // A window without a system frame is resized from a thin band around its
  // page: by the window manager where it can, else by hand.
  void changeEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Qt::Edges edges_at(QPoint p) const;
  void update_band();
  void end_move();

  Shell& shell_;
  bool resize_band_ = false;
  Qt::Edges grab_;
  QPoint grab_pos_;
  QRect grab_geometry_;
  bool moving_ = false;  // moved by hand (start_move)
  QPoint move_offset_;
  config::WindowConfig cfg_;
  QWebEngineView* view_ = nullptr;
  Bridge* bridge_ = nullptr;
};

}  // namespace morvi::shell
