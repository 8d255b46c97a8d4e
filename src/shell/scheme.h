#pragma once
// Serves the embedded front end on morvi://app/.
#include <QWebEngineUrlSchemeHandler>

namespace morvi::shell {

// Must run before the QApplication exists.
void register_app_scheme();

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace morvi::shell
