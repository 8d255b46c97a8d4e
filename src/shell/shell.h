#pragma once
// src/shell: the web-view framework over Qt. Windows, the embedded-file
// scheme, the bridge, the tray and the secret store. It knows nothing of the
// game.
//
// The web-view shell over Qt: one window per label (web_window.h), each with
// one web view on the shared persistent profile, and the App operations the
// rest of the program uses. Its jobs live in files of their own: the tray
// (tray.cpp), quitting and the restart (quit.cpp), links and files
// (opener.cpp), the token (page_services.cpp), the screens
// (screens.cpp), its folders (folders.cpp) and what pages ask of it
// (commands.cpp).
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "config/app_config.h"
#include "core/app.h"
#include "shell/folders.h"
#include "shell/opener.h"
#include "core/geometry.h"
#include "core/feature_states.h"
#include "platform/platform.h"

class QWebEngineProfile;
class QWebEngineView;
class QSystemTrayIcon;
class QMenu;
class QTimer;

namespace morvi {
class Router;
class WorkerPool;
}  // namespace morvi

namespace morvi::shell {

class AppSchemeHandler;
class SecretStore;
class WebWindow;

class Shell : public QObject, public App {
  Q_OBJECT
 public:
  Shell(AppState& state, FeatureStates& features, Platform& platform);
  ~Shell() override;

  void set_router(Router* router) { router_ = router; }
  Router* router() const { return router_; }

  // The windows of the configuration, created when the loop is ready: the
  // first (the main window) at once, the others once its page has loaded,
  // then `then`. The pages share one renderer, so the main page is drawn
  // without waiting on the others.
  void create_configured_windows(std::function<void()> then);
  // A hidden window made at set-up; false when it could not be built.
  WebWindow* create_window(const config::WindowConfig& cfg);
  WebWindow* window(std::string_view label) const;
  // Tray icon with "show" and "quit"; false when the desktop has no tray
  // now. A tray that comes later is followed and gets the icon then.
  bool create_tray();
  // A tray that is there now (a panel can go away while the program runs).
  bool has_tray() const;
  // Quitting: lets the main window save pending edits first (bounded wait).
  void request_quit();
  void quit_ready();
  // After the loop, before the pages close: the secret store's worker
  // takes no more requests and finishes those it has, by the deadline.
  void stop_secret_worker(Deadline deadline);
  // After the loop: closes the pages and the profile, so the web engine
  // writes local storage to disk before the process ends.
  void close_web_views();

  // A window was hidden: what it and the work behind it used (a price
  // check's documents, its page's drawing) is handed back to the system a
  // little later.
  void window_hidden();

  // The web-service token, read and written on the secret store's worker
  // (nothing forgets it); `done` runs on the main thread.
  void read_token(std::function<void(const CommandResult&)> done);
  void write_token(std::optional<std::string> token, std::function<void(const CommandResult&)> done);
  // The page's restart after an update: quits, and the run loop then starts
  // the installed program in place of this one. Fails, and stays, when that
  // program cannot be run.
  Result<void> restart();
  bool restart_requested() const { return restart_requested_; }
  const std::filesystem::path& executable() const { return executable_; }

  // Links and files handed to the desktop, a few at a time.
  Opener& opener() { return *opener_; }
  // Told of each link the opener refused (too many at once, a scheme it
  // does not open), with the refusal's text; main thread.
  void set_link_refused_handler(std::function<void(const std::string&)> h) { link_refused_ = std::move(h); }
  // Opens a link a page asked for; the refusal is also told to the handler.
  Result<void> open_link(const QString& url);

  // --- App -----------------------------------------------------------------
  AppState& state() override { return state_; }
  Platform& platform() override { return platform_; }
  void emit(std::string_view event, const OrderedJson& payload) override;
  void emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) override;
  void show_window(std::string_view label, Activation activation) override;
  void hide_window(std::string_view label) override;
  void set_ignore_cursor(std::string_view label, bool ignore) override;
  void move_window(std::string_view label, int x, int y) override;
  WindowId native_window(std::string_view label) override;
  void show_main_window() override;
  void post(std::function<void()> f) override;
  void exit(int code) override;
  std::optional<std::filesystem::path> data_dir() override;
  Result<void> open_path(const std::filesystem::path& path) override;

 protected:
  void* find_feature_state(std::type_index type) override { return features_.find(type); }

 private:
  void deliver(const QString& target, const QString& event, const QString& json);
  void build_tray();
  void tray_changed();

  AppState& state_;
  FeatureStates& features_;
  Platform& platform_;
  Router* router_ = nullptr;
  QWebEngineProfile* profile_ = nullptr;
  std::unique_ptr<AppSchemeHandler> scheme_;
  std::unique_ptr<SecretStore> secrets_;
  std::unique_ptr<WorkerPool> secret_worker_;
  std::map<std::string, QPointer<WebWindow>, std::less<>> windows_;
  std::mutex ids_mutex_;
  std::map<std::string, WindowId, std::less<>> native_ids_;
  std::vector<WindowId> over_game_;  // kept above by the platform
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* tray_menu_ = nullptr;
  bool tray_watched_ = false;
  bool tray_there_ = false;
  bool quitting_ = false;
  bool restart_requested_ = false;
  std::filesystem::path executable_;
  Opener* opener_ = nullptr;
  std::function<void(const std::string&)> link_refused_;
  QTimer* release_timer_ = nullptr;
  // Set when the web views close: work posted after that is dropped.
  std::atomic<bool> closed_{false};
};

// The monitors as Qt lays them out (the primary first), for turning the
// program's physical positions into Qt's logical ones.
std::vector<ScreenLayout> screen_layouts();

}  // namespace morvi::shell
