#include "shell/shell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWebEngineContextMenuRequest>
#include <QContextMenuEvent>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/files.h"
#include "core/folder_move.h"
#include "core/json_text.h"
#include "core/router.h"
#include "core/worker_pool.h"
#include "platform/platform.h"
#include "shell/bridge.h"
#include "shell/fonts.h"
#include "shell/scheme.h"
#include "shell/secret_store.h"
#include "shell/updates.h"

namespace morvi::shell {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QUrl page_url(const std::string& page) {
  return QUrl(qs(config::scheme) + "://" + qs(config::host) + "/" + QString::fromStdString(page));
}

bool is_app_url(const QUrl& url) {
  return url.scheme() == qs(config::scheme) && url.host() == qs(config::host);
}

// A link clicked or a window asked for: to the default browser, through the
// shell's opener.
void open_external(Shell& shell, const QUrl& url) { (void)shell.open_link(url.toString()); }

// A page that stays on its own document: links to the outside open in the
// default browser, everything else is refused.
class AppPage : public QWebEnginePage {
 public:
  AppPage(Shell& shell, QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent), shell_(shell) {
    // The windows share one renderer: when it dies every page would stay
    // blank. Each loads its page again, soon at first and more slowly when
    // the renderer keeps dying.
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status, int) {
      if (status == NormalTerminationStatus) return;
      const qint64 now = QDateTime::currentMSecsSinceEpoch();
      crashes_ = now - last_crash_ < 60'000 ? crashes_ + 1 : 0;
      last_crash_ = now;
      const int delay = std::min(30'000, 100 << std::min(crashes_, 9));
      QTimer::singleShot(delay, this, [this] {
        if (!loaded_.isEmpty()) load(loaded_);
      });
    });
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
    if (!is_main_frame) return is_app_url(url);
    if (is_app_url(url) && (loaded_.isEmpty() || type == NavigationTypeReload || url == loaded_)) {
      loaded_ = url;
      return true;
    }
    if (type == NavigationTypeLinkClicked) open_external(shell_, url);
    return false;
  }
  // target="_blank" and window.open: hand the address to the browser.
  QWebEnginePage* createWindow(WebWindowType) override { return new ExternalPage(shell_, profile()); }

 private:
  class ExternalPage : public QWebEnginePage {
   public:
    ExternalPage(Shell& shell, QWebEngineProfile* p) : QWebEnginePage(p), shell_(shell) {}

   protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
      open_external(shell_, url);
      deleteLater();
      return false;
    }

   private:
    Shell& shell_;
  };
  Shell& shell_;
  QUrl loaded_;
  int crashes_ = 0;
  qint64 last_crash_ = 0;
};

// The pages cancel the context menu everywhere but in text fields; there
// the view offers the editing items only (no reload, back or page source).
class AppView : public QWebEngineView {
 public:
  explicit AppView(QWidget* parent) : QWebEngineView(parent) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override {
    QWebEngineContextMenuRequest* r = lastContextMenuRequest();
    if (!r) return;
    const auto flags = r->editFlags();
    if (!r->isContentEditable() && !(flags & QWebEngineContextMenuRequest::CanCopy)) return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // In the pages' colours rather than the toolkit's light default.
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background: #18150f; color: #ebe5d9; border: 1px solid #3a3226; padding: 4px 0; }"
        "QMenu::item { padding: 4px 22px; }"
        "QMenu::item:selected { background: #2b251c; color: #d8b36a; }"
        "QMenu::item:disabled { color: #6f685c; }"));
    QWebEnginePage* p = page();
    const std::pair<QWebEnginePage::WebAction, QWebEngineContextMenuRequest::EditFlag> items[] = {
        {QWebEnginePage::Cut, QWebEngineContextMenuRequest::CanCut},
        {QWebEnginePage::Copy, QWebEngineContextMenuRequest::CanCopy},
        {QWebEnginePage::Paste, QWebEngineContextMenuRequest::CanPaste},
        {QWebEnginePage::SelectAll, QWebEngineContextMenuRequest::CanSelectAll},
    };
    for (const auto& [action, flag] : items) {
      QAction* a = p->action(action);
      a->setEnabled(flags & flag);
      menu->addAction(a);
    }
    menu->popup(e->globalPos());
  }
};

// Runs before any script of the page: the page's transport is replaced by
// one that refuses an oversized message before it leaves the page, so the
// native side never reads it (the web channel parses every message on the
// main thread before the bridge sees it). A call's arguments may be as large
// as the bridge takes (a stored document); an event or a link is small. The
// page's own scripts cannot reach the transport behind it.
constexpr char kTransportGuard[] = R"JS((() => {
  const qt = globalThis.qt, real = qt && qt.webChannelTransport;
  if (!real) return;
  const MAX_CALL = %1, SMALL = 4096;
  const fits = (message) => {
    if (typeof message !== 'string') return false;
    if (message.length <= SMALL) return true;
    let m;
    try { m = JSON.parse(message); } catch (_) { return false; }
    // invoke: id, name, arguments as JSON text.
    const a = m && m.args;
    return Array.isArray(a) && a.length === 3 && a.every((v) => typeof v === 'string' && v.length <= MAX_CALL);
  };
  const guard = {
    send(message) {
      if (fits(message)) real.send(message);
      else console.error('bridge: a message of ' + String(message).length + ' characters was refused');
    },
    get onmessage() { return real.onmessage; },
    set onmessage(f) { real.onmessage = f; },
  };
  Object.freeze(guard);
  Object.defineProperty(qt, 'webChannelTransport', { value: guard, writable: false, configurable: false });
})();
)JS";

QWebEngineScript channel_script() {
  QFile f(":/qtwebchannel/qwebchannel.js");
  QString source = QString::fromUtf8(kTransportGuard).arg(kMaxBridgeCallChars);
  if (f.open(QIODevice::ReadOnly)) source += QString::fromUtf8(f.readAll());
  QWebEngineScript s;
  s.setName("qwebchannel");
  s.setSourceCode(source);
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setWorldId(QWebEngineScript::MainWorld);
  s.setRunsOnSubFrames(false);
  return s;
}

}  // namespace

std::vector<ScreenLayout> screen_layouts() {
  std::vector<ScreenLayout> out;
  // The primary first: a point off every monitor goes by its scale.
  QScreen* primary = QGuiApplication::primaryScreen();
  auto add = [&](QScreen* s) {
    const QRect g = s->geometry();
    out.push_back({{g.x(), g.y(), g.width(), g.height()}, s->devicePixelRatio()});
  };
  if (primary) add(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) add(s);
  return out;
}

std::optional<std::filesystem::path> user_data_dir() {
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && std::filesystem::path(x).is_absolute()) {
    base = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / std::string(config::identifier);
}

std::optional<std::filesystem::path> user_cache_dir() {
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x && std::filesystem::path(x).is_absolute()) {
    base = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".cache";
  } else {
    return std::nullopt;
  }
  return base / std::string(config::identifier);
}

namespace {

std::filesystem::path std_path(const QString& s) { return std::filesystem::path(s.toStdString()); }

// Earlier versions kept the web engine's cache in the data folder, and the
// engine its preferences in a folder named after the product beside it.
// Both move before the engine opens them; what of the cache cannot move (to
// another file system, or where the new cache has it already) is only
// dropped.
void move_earlier_web_folders(const std::filesystem::path& data, const std::optional<std::filesystem::path>& cache) {
  auto warn = [](const std::string& what) { std::fprintf(stderr, "%s\n", what.c_str()); };
  if (cache) {
    const auto old_cache = data / "webprofile" / "cache";
    (void)move_folder(old_cache, *cache / "webprofile");
    std::error_code ec;
    if (std::filesystem::symlink_status(old_cache, ec).type() == std::filesystem::file_type::directory)
      std::filesystem::remove_all(old_cache, ec);
  }
  // The engine keeps a profile's preferences where the toolkit's data folder
  // says, whatever its storage path; that folder followed the application's
  // name, which was the product's.
  const auto generic = std_path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  const auto app = std_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  if (generic.empty() || app.empty()) return;
  const auto old_prefs = generic / std::string(config::product_name) / "QtWebEngine" / "morvi";
  if (auto r = move_folder(old_prefs, app / "QtWebEngine" / "morvi"); !r) warn(r.error());
  remove_empty_folders(old_prefs, generic);
}

}  // namespace

// --- WebWindow ---------------------------------------------------------------

WebWindow::WebWindow(Shell& shell, const config::WindowConfig& cfg, QWebEngineProfile* profile)
    : QWidget(nullptr), shell_(shell), cfg_(cfg) {
  Qt::WindowFlags flags = Qt::Window;
  if (!cfg.decorations) flags |= Qt::FramelessWindowHint;
  if (cfg.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (over_game()) {
    // Past the window manager: no manager stacks a full-screen game under
    // the states it offers the same way (several put the focused
    // full-screen window above every "above" window, one hides an inactive
    // program's tool windows, some list them in the task bar or frame them
    // so the frame takes the locked overlay's clicks). Such a window is in
    // no task bar, pager or switcher, is never focused by the manager, and
    // the platform raises it again over whatever the manager restacks.
    flags |= Qt::BypassWindowManagerHint;
  } else if (cfg.skip_taskbar) {
    flags |= Qt::Tool;
  }
  if (cfg.no_activate) flags |= Qt::WindowDoesNotAcceptFocus;
  if (!cfg.shadow) flags |= Qt::NoDropShadowWindowHint;
  if (cfg.ignore_cursor) flags |= Qt::WindowTransparentForInput;
  setWindowFlags(flags);
  setWindowTitle(QString::fromStdString(cfg.title));
  setObjectName(QString::fromStdString(cfg.label));
  if (cfg.no_activate || !cfg.focus) setAttribute(Qt::WA_ShowWithoutActivating);
  if (cfg.transparent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
  }
  resize(cfg.width, cfg.height);
  if (cfg.min_width || cfg.min_height) setMinimumSize(cfg.min_width, cfg.min_height);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  resize_band_ = !cfg.decorations && !cfg.no_activate && !cfg.transparent;
  if (resize_band_) setMouseTracking(true);
  view_ = new AppView(this);
  auto* page = new AppPage(shell, profile, view_);
  if (cfg.transparent) page->setBackgroundColor(Qt::transparent);
  page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, cfg.focus && !cfg.no_activate);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  // Pages copy whispers to the clipboard; reading it stays closed to them
  // (JavascriptCanPaste is off).
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  view_->setPage(page);
  layout->addWidget(view_);
  update_band();

  bridge_ = new Bridge(shell, QString::fromStdString(cfg.label), this);
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("bridge"), bridge_);
  page->setWebChannel(channel);
  page->scripts().insert(channel_script());
  if (auto fonts = ui_font_script()) page->scripts().insert(*fonts);
  page->load(page_url(cfg.url));
}

void WebWindow::set_ignore_cursor(bool ignore) {
  if (QWindow* w = windowHandle()) {
    w->setFlag(Qt::WindowTransparentForInput, ignore);
  } else {
    setWindowFlag(Qt::WindowTransparentForInput, ignore);
  }
}

void WebWindow::take_keyboard() {
  // A window that never activates by itself (the price window) takes the
  // keyboard only when its page asks, for a field the player clicked; it
  // goes back to never activating once hidden.
  if (cfg_.no_activate)
    if (QWindow* h = windowHandle()) h->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  raise();
  activateWindow();
  view_->setFocus(Qt::ActiveWindowFocusReason);
}

void WebWindow::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (moving_) end_move();
  shell_.window_hidden();
  if (cfg_.no_activate)
    if (QWindow* h = windowHandle()) h->setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

void WebWindow::closeEvent(QCloseEvent* e) {
  if (cfg_.label == "main") {
    // Closing the main window keeps the program in the tray. Without a tray
    // nothing could bring it back, so closing ends the program as the
    // tray's quit does (the pages save first).
    e->ignore();
    if (shell_.has_tray()) hide();
    else shell_.request_quit();
    return;
  }
  e->ignore();
  hide();
}

void WebWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const qreal dpr = devicePixelRatioF();
  OrderedJson size = {{"width", static_cast<int>(width() * dpr)}, {"height", static_cast<int>(height() * dpr)}};
  shell_.emit_to(cfg_.label, "window-resized", size);
}

namespace {
constexpr int kBand = 4;  // logical pixels of the resize band
}

void WebWindow::update_band() {
  const bool shown = resize_band_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
  const int m = shown ? kBand : 0;
  if (layout()) layout()->setContentsMargins(m, m, m, m);
  update();
}

Qt::Edges WebWindow::edges_at(QPoint p) const {
  Qt::Edges e;
  if (!resize_band_ || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return e;
  if (p.x() < kBand) e |= Qt::LeftEdge;
  if (p.x() >= width() - kBand) e |= Qt::RightEdge;
  if (p.y() < kBand) e |= Qt::TopEdge;
  if (p.y() >= height() - kBand) e |= Qt::BottomEdge;
  return e;
}

void WebWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) update_band();
}

void WebWindow::paintEvent(QPaintEvent* e) {
  if (!resize_band_) return QWidget::paintEvent(e);
  // The band in the page's own colours: its ground, and a line at the edge.
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0e, 0x0c, 0x0a));
  p.setPen(QColor(0x2b, 0x25, 0x1c));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool WebWindow::start_move() {
  if (!over_game()) {
    QWindow* h = windowHandle();
    return h && h->startSystemMove();
  }
  // No manager moves a window that bypasses it: follow the pointer here
  // until the button is up.
  if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return false;
  moving_ = true;
  move_offset_ = QCursor::pos() - pos();
  grabMouse();
  return true;
}

void WebWindow::mousePressEvent(QMouseEvent* e) {
  const Qt::Edges edges = edges_at(e->position().toPoint());
  if (e->button() != Qt::LeftButton || !edges) return QWidget::mousePressEvent(e);
  e->accept();
  if (QWindow* h = windowHandle(); h && h->startSystemResize(edges)) return;
  // No window manager to do it: follow the pointer until the button is up.
  grab_ = edges;
  grab_pos_ = e->globalPosition().toPoint();
  grab_geometry_ = geometry();
}

void WebWindow::mouseMoveEvent(QMouseEvent* e) {
  if (moving_) {
    if (!(e->buttons() & Qt::LeftButton)) return end_move();
    move(e->globalPosition().toPoint() - move_offset_);
    return;
  }
  if (grab_ && (e->buttons() & Qt::LeftButton)) {
    const QPoint d = e->globalPosition().toPoint() - grab_pos_;
    QRect g = grab_geometry_;
    const int min_w = minimumWidth(), min_h = minimumHeight();
    if (grab_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - min_w));
    if (grab_ & Qt::RightEdge) g.setRight(std::max(g.right() + d.x(), g.left() - 1 + min_w));
    if (grab_ & Qt::TopEdge) g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - min_h));
    if (grab_ & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + d.y(), g.top() - 1 + min_h));
    setGeometry(g);
    return;
  }
  const Qt::Edges edges = edges_at(e->position().toPoint());
  const bool h = edges & (Qt::LeftEdge | Qt::RightEdge), v = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (h && v) {
    const bool main_diagonal = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
    setCursor(main_diagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  } else if (h) {
    setCursor(Qt::SizeHorCursor);
  } else if (v) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
  QWidget::mouseMoveEvent(e);
}

void WebWindow::end_move() {
  moving_ = false;
  releaseMouse();
}

void WebWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (moving_) end_move();
  grab_ = {};
  QWidget::mouseReleaseEvent(e);
}

// --- Shell -----------------------------------------------------------------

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
    native_ids_[cfg.label] = static_cast<std::uintptr_t>(w->winId());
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
  auto rest = [this, &all, then = std::move(then), done = std::make_shared<bool>(false)] {
    if (*done) return;
    *done = true;
    for (std::size_t i = 1; i < all.size(); ++i) create_window(all[i]);
    if (then) then();
  };
  if (all.empty()) return rest();
  WebWindow* first = create_window(all.front());
  connect(first->view()->page(), &QWebEnginePage::loadFinished, this, rest);
  // A main page that never finishes loading holds nothing up for long.
  QTimer::singleShot(10'000, this, rest);
}

WebWindow* Shell::window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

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

void Shell::request_quit() {
  if (quitting_) return;
  quitting_ = true;
  // The main window gets a moment to save what the player is still typing.
  emit_to("main", "quit-requested", nullptr);
  QTimer::singleShot(1500, this, [this] { exit(0); });
}

void Shell::quit_ready() {
  if (quitting_) exit(0);
}

void Shell::deliver(const QString& target, const QString& event, const QString& json) {
  for (auto& [label, w] : windows_) {
    if (!w) continue;
    if (!target.isEmpty() && QString::fromStdString(label) != target) continue;
    Q_EMIT w->bridge()->event(event, json);
  }
}

void Shell::emit(std::string_view event, const OrderedJson& payload) {
  QString name = qs(event), json = QString::fromStdString(dump_lossy(payload));
  post([this, name, json] { deliver(QString(), name, json); });
}

void Shell::emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) {
  QString target = qs(label), name = qs(event), json = QString::fromStdString(dump_lossy(payload));
  post([this, target, name, json] { deliver(target, name, json); });
}

void Shell::show_window(std::string_view label, bool activate) {
  std::string l(label);
  post([this, l, activate] {
    WebWindow* w = window(l);
    if (!w) return;
    w->show();
    if (activate) {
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

std::uintptr_t Shell::native_window(std::string_view label) {
  std::lock_guard lock(ids_mutex_);
  auto it = native_ids_.find(label);
  return it == native_ids_.end() ? 0 : it->second;
}

void Shell::show_main_window() {
  post([this] {
    WebWindow* w = window("main");
    if (!w) return;
    w->show();
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
  });
}

void Shell::post(std::function<void()> f) {
  if (closed_) return;
  QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void Shell::exit(int code) {
  post([code] { QCoreApplication::exit(code); });
}

std::optional<std::filesystem::path> Shell::data_dir() { return user_data_dir(); }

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

void Shell::check_update(std::function<void(const CommandResult&)> done) {
  update_service().check(std::move(done));
}

void Shell::install_update(const std::string& version, std::function<void(const CommandResult&)> done) {
  update_service().install(version, std::move(done));
}

UpdateService& Shell::update_service() {
  if (!updates_) {
    updates_ = std::make_unique<UpdateService>(
        executable_, [this](std::function<void()> f) { post(std::move(f)); },
        [this](const OrderedJson& p) { emit_to("main", "updater-progress", p); });
  }
  return *updates_;
}

void Shell::read_token(std::function<void(const CommandResult&)> done) {
  SecretStore* store = secrets_.get();
  secret_worker_->submit([this, store, done = std::move(done)] {
    auto t = store->get();
    CommandResult r =
        OrderedJson{{"token", t.token ? OrderedJson(*t.token) : OrderedJson(nullptr)}, {"persistent", t.persistent}};
    post([done, r] { done(r); });
  });
}

void Shell::write_token(std::optional<std::string> token, std::function<void(const CommandResult&)> done) {
  SecretStore* store = secrets_.get();
  secret_worker_->submit([this, store, token = std::move(token), done = std::move(done)] {
    CommandResult r = OrderedJson{{"persistent", store->set(token)}};
    post([done, r] { done(r); });
  });
}

Result<void> Shell::restart() {
  // Checked before the pages close: once they are gone nobody could say
  // that the restart failed.
  if (::access(executable_.c_str(), X_OK) != 0) return fail("restart failed: " + os_error_text(errno));
  restart_requested_ = true;
  request_quit();
  return {};
}

}  // namespace morvi::shell
