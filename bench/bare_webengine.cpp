// The reference for the program's own costs: a bare Qt WebEngine program
// with the same number of web views on one persistent profile, the first
// shown as a main window, the second (with --overlay) shown as a frameless,
// transparent, always-on-top window like the overlay, the rest hidden.
// Each view shows a small static page; nothing runs in them.
//
//   bench_bare_webengine [VIEWS] [--overlay]
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstring>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  int views = 5;
  bool overlay = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--overlay") == 0)
      overlay = true;
    else if (int n = std::atoi(argv[i]); n > 0)
      views = n;
  }
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  auto* profile = new QWebEngineProfile(QStringLiteral("bare"), &app);
  profile->setPersistentStoragePath(QDir::homePath() + "/.local/share/bare-webengine");
  profile->setCachePath(QDir::homePath() + "/.cache/bare-webengine");

  std::vector<std::unique_ptr<QWebEngineView>> all;
  for (int i = 0; i < views; ++i) {
    auto view = std::make_unique<QWebEngineView>();
    auto* page = new QWebEnginePage(profile, view.get());
    view->setPage(page);
    const bool is_overlay = overlay && i == 1;
    if (is_overlay) {
      view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::WindowDoesNotAcceptFocus);
      view->setAttribute(Qt::WA_TranslucentBackground);
      view->setAttribute(Qt::WA_ShowWithoutActivating);
      page->setBackgroundColor(Qt::transparent);
      view->resize(340, 420);
    } else {
      view->resize(1100, 720);
    }
    const QString html = QStringLiteral(
                             "<!doctype html><html><head><meta charset=utf-8><title>view %1</title></head>"
                             "<body style='font:14px sans-serif;color:#ddd;background:%2'>"
                             "<h1>View %1</h1><p>A static page.</p></body></html>")
                             .arg(i)
                             .arg(is_overlay ? "transparent" : "#15120d");
    page->setHtml(html, QUrl(QStringLiteral("https://bare.invalid/view%1.html").arg(i)));
    if (i == 0 || is_overlay) view->show();
    all.push_back(std::move(view));
  }
  return app.exec();
}
