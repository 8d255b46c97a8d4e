#pragma once
// Serves the embedded front end on morvi://app/ and the clips on
// morvi://asset/<path>.
#include <QWebEngineUrlSchemeHandler>

#include <filesystem>
#include <optional>
#include <string>

namespace morvi::shell {

// Must run before the QApplication exists.
void register_app_scheme();

// The file a morvi://asset/ path names when the pages may read it: a ".mp4"
// file right in the Videos folder's "Morvi Overlay"; nothing otherwise.
std::optional<std::filesystem::path> asset_file(const std::string& path);

// Every window shows a page of the one app origin: they share one renderer
// process (Chromium's process per site) instead of one each. Must run
// before the QApplication exists; keeps the flags already in the
// environment.
void use_one_renderer();

// Without a GPU render node the OpenGL path is a software rasterizer that
// costs far more memory and time than Qt Quick's own software scene graph:
// there the windows are composited with the latter. A player's own
// QT_QUICK_BACKEND stands. Must run before the QApplication exists.
void choose_scene_graph();

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace morvi::shell
