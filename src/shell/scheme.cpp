#include "shell/scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "config/app_config.h"
#include "shell/embedded.h"

namespace morvi::shell {

void register_app_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(config::scheme.data(), config::scheme.size()));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Not a local scheme: the engine keeps local content away from the network,
  // and the main window's pages fetch the web service under the usual
  // cross-origin rules.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(config::host.data(), config::host.size()) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto file = serve_embedded(url.path().toStdString());
  if (!file) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray(file->bytes.data(), static_cast<qsizetype>(file->bytes.size())));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(file->mime), buffer);
}

}  // namespace morvi::shell
