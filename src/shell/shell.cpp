#include "shell/shell.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include "core/json_text.h"
#include "core/window_labels.h"
#include "core/worker_pool.h"
#include "platform/platform.h"
#include "shell/bridge.h"
#include "shell/folders.h"
#include "shell/scheme.h"
#include "shell/secret_store.h"
#include "shell/web_window.h"

namespace morvi::shell {

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

Shell::Shell(AppState& state, FeatureStates& features, Platform& platform)
    : state_(state), features_(features), platform_(platform), secrets_(std::make_unique<SecretStore>()) {
  opener_ = new Opener(this);
  // Taken now: after an update the file at this path is the new program.
  executable_ = QCoreApplication::applicationFilePath().toStdString();
  auto dir = data_dir();
  if (dir) {
    std::error_code ec;
    std::filesystem::create_directories(*dir / "webprofile", ec);
    const auto cache = user_cache_dir();
    move_earlier_web_folders(*dir, cache);
    profile_ = new QWebEngineProfile(QStringLiteral("morvi"), this);
    profile_->setPersistentStoragePath(QString::fromStdString((*dir / "webprofile").string()));
    if (cache) profile_->setCachePath(QString::fromStdString((*cache / "webprofile").string()));
  } else {
    profile_ = new QWebEngineProfile(this);  // off the record: nowhere to keep it
  }
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  secret_worker_ = std::make_unique<WorkerPool>(1);
  // The price check reads the clipboard on another thread: what the pages
  // copied is handed over here, so that read never has to ask this thread.
  if (QClipboard* clip = QGuiApplication::clipboard()) {
    connect(clip, &QClipboard::dataChanged, this, [this, clip] {
      std::optional<std::string> own;
      if (clip->ownsClipboard()) own = clip->text().toStdString();
      platform_.set_own_clipboard(std::move(own));
    });
  }
  // The price window and toasts are placed from the platform's monitors:
  // it learns the toolkit's scale of each, now and whenever they change.
  auto tell_monitors = [this] {
    std::vector<Monitor> monitors;
    for (const ScreenLayout& s : screen_layouts()) monitors.push_back(physical_monitor(s));
    platform_.set_monitors(std::move(monitors));
  };
  auto watch_screen = [this, tell_monitors](QScreen* s) {
    connect(s, &QScreen::geometryChanged, this, tell_monitors);
    connect(s, &QScreen::logicalDotsPerInchChanged, this, tell_monitors);
  };
  for (QScreen* s : QGuiApplication::screens()) watch_screen(s);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::screenAdded, this, [watch_screen, tell_monitors](QScreen* s) {
      watch_screen(s);
      tell_monitors();
    });
    connect(gui, &QGuiApplication::screenRemoved, this, tell_monitors);
    connect(gui, &QGuiApplication::primaryScreenChanged, this, tell_monitors);
  }
  tell_monitors();
  // Once the engine has let go of the hidden window's buffers; a window
  // hidden meanwhile starts the wait again.
  release_timer_ = new QTimer(this);
  release_timer_->setSingleShot(true);
  release_timer_->setInterval(3000);
  connect(release_timer_, &QTimer::timeout, this, [this] { platform_.release_free_memory(); });
  scheme_ = std::make_unique<AppSchemeHandler>();
  profile_->installUrlSchemeHandler(QByteArray(config::scheme.data(), config::scheme.size()), scheme_.get());
}

Shell::~Shell() { close_web_views(); }

void Shell::window_hidden() {
  if (!closed_) release_timer_->start();
}

WebWindow* Shell::create_window(const config::WindowConfig& cfg) {
  auto* w = new WebWindow(*this, cfg, profile_);
  windows_[cfg.label] = w;
  if (cfg.x && cfg.y) w->move(*cfg.x, *cfg.y);
  if (cfg.center) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      QRect area = s->availableGeometry();
      w->move(area.x() + (area.width() - cfg.width) / 2, area.y() + (area.height() - cfg.height) / 2);
    }
  }
  w->winId();  // make the native window now, so its id is known to other threads
  {
    std::lock_guard lock(ids_mutex_);
    native_ids_[cfg.label] = static_cast<WindowId>(w->winId());
  }
  if (w->over_game()) {
    // In the order they are made (the toast last, so on top of the others).
    over_game_.push_back(static_cast<WindowId>(w->winId()));
    platform_.keep_above(over_game_);
  }
  if (cfg.visible) {
    w->show();
    if (cfg.focus) {
      w->raise();
      w->activateWindow();
    }
  }
  return w;
}

void Shell::create_configured_windows(std::function<void()> then) {
  const auto& all = config::configured_windows();
  // Creates the remaining windows once the first page is done, so that they do not compete with
  // its load. Both the load signal and the timer below call it, and the signal fires again on each
  // reload; the shared flag, common to both copies, lets only the first call through.
  auto rest = [this, &all, then = std::move(then), done = std::make_shared<bool>(false)] {
    if (*done) return;
    *done = true;
    for (std::size_t i = 1; i < all.size(); ++i) create_window(all[i]);
    if (then) then();
  };
  // With no windows configured there is no load to wait for, and the callback runs before this
  // method returns.
  if (all.empty()) return rest();
  WebWindow* first = create_window(all.front());
  connect(first->view()->page(), &QWebEnginePage::loadFinished, this, rest);
  // A main page that never finishes loading holds nothing up for long.
  QTimer::singleShot(10'000, this, rest);
}

WebWindow* Shell::window(std::string_view label) const {
  auto it = windows_.find(label);
  // Null stands both for a label never created and for a window already deleted, so callers need a
  // single test.
  return it == windows_.end() ? nullptr : it->second.data();
}

void Shell::deliver(const QString& target, const QString& event, const QString& json) {
  for (auto& [label, w] : windows_) {
    if (!w) continue;
    // An empty target reaches all windows, a label only the window of that name.
    if (!target.isEmpty() && QString::fromStdString(label) != target) continue;
    Q_EMIT w->bridge()->event(event, json);
  }
}

void Shell::emit(std::string_view event, const OrderedJson& payload) {
  // Turned into owned text before queuing: the view and the payload may be gone by the time the
  // queued call runs. The other posting methods copy their label for the same reason.
  QString name = qs(event), json = QString::fromStdString(dump_lossy(payload));
  post([this, name, json] { deliver(QString(), name, json); });
}

void Shell::emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) {
  QString target = qs(label), name = qs(event), json = QString::fromStdString(dump_lossy(payload));
  post([this, target, name, json] { deliver(target, name, json); });
}

void Shell::show_window(std::string_view label, Activation activation) {
  std::string l(label);
  post([this, l, activation] {
    WebWindow* w = window(l);
    if (!w) return;
    w->show();
    if (activation == Activation::activate) {
      w->raise();
      w->activateWindow();
    }
  });
}

void Shell::hide_window(std::string_view label) {
  std::string l(label);
  post([this, l] {
    if (WebWindow* w = window(l)) w->hide();
  });
}

void Shell::set_ignore_cursor(std::string_view label, bool ignore) {
  std::string l(label);
  post([this, l, ignore] {
    if (WebWindow* w = window(l)) w->set_ignore_cursor(ignore);
  });
}

// Takes physical pixels, the counterpart of the positions window_op reports, while Qt's move()
// expects logical ones.
void Shell::move_window(std::string_view label, int x, int y) {
  std::string l(label);
  post([this, l, x, y] {
    WebWindow* w = window(l);
    if (!w) return;
    // On the monitor that holds the point, at that monitor's scale.
    const Point at = to_logical(screen_layouts(), {x, y}).value_or(Point{x, y});
    w->move(at.x, at.y);
  });
}

WindowId Shell::native_window(std::string_view label) {
  std::lock_guard lock(ids_mutex_);
  auto it = native_ids_.find(label);
  return it == native_ids_.end() ? 0 : it->second;
}

void Shell::show_main_window() {
  post([this] {
    WebWindow* w = window(kMainWindow);
    if (!w) return;
    w->show();
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
  });
}

void Shell::post(std::function<void()> f) {
  if (closed_) return;
  // Always queued, even when called on the shell's own thread: f runs after the caller has
  // returned to the event loop, and calls posted from one thread keep their order.
  QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void Shell::exit(int code) {
  // Goes through the queue like the events, so those posted before it are delivered first.
  post([code] { QCoreApplication::exit(code); });
}

std::optional<std::filesystem::path> Shell::data_dir() { return user_data_dir(); }

}  // namespace morvi::shell
