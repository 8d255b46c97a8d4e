#include "shell/web_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>

#include "core/events.h"
#include "core/json_text.h"
#include "core/window_labels.h"
#include "shell/bridge.h"
#include "shell/fonts.h"
#include "shell/shell.h"

namespace morvi::shell {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QUrl page_url(const std::string& page) {
  return QUrl(qs(config::scheme) + "://" + qs(config::host) + "/" + QString::fromStdString(page));
}

bool is_app_url(const QUrl& url) { return url.scheme() == qs(config::scheme) && url.host() == qs(config::host); }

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
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: #18150f; color: #ebe5d9; border: 1px solid #3a3226; padding: 4px 0; }"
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
  if (cfg_.label == kMainWindow) {
    // Closing the main window keeps the program in the tray. Without a tray
    // nothing could bring it back, so closing ends the program as the
    // tray's quit does (the pages save first).
    e->ignore();
    if (shell_.has_tray())
      hide();
    else
      shell_.request_quit();
    return;
  }
  e->ignore();
  hide();
}

void WebWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const qreal dpr = devicePixelRatioF();
  OrderedJson size = {{"width", static_cast<int>(width() * dpr)}, {"height", static_cast<int>(height() * dpr)}};
  shell_.emit_to(cfg_.label, events::window_resized, size);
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

}  // namespace morvi::shell
