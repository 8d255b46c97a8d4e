#include "shell/scheme.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <filesystem>
#include <limits>

#include <sys/stat.h>

#include "config/app_config.h"
#include "core/files.h"
#include "core/media_files.h"
#include "shell/embedded.h"

namespace morvi::shell {

void register_app_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(config::scheme.data(), config::scheme.size()));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Not a local scheme and no access to local files: the pages read only
  // what this handler serves them, and the main window's pages fetch the
  // web service under the usual cross-origin rules.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

std::optional<std::filesystem::path> asset_file(const std::string& path) {
  namespace fs = std::filesystem;
  auto clips = media_folder("VIDEOS");
  if (!clips || path.empty() || path.front() != '/') return std::nullopt;
  const fs::path want = fs::path(path).lexically_normal();
  // Exactly a ".mp4" file right in the clips folder, reached without a
  // symbolic link on the last step and by no "..": nothing else of the
  // disk is readable this way.
  if (want.extension() != ".mp4" || want.parent_path() != clips->lexically_normal() || want.string() != path)
    return std::nullopt;
  struct stat st {};
  if (::lstat(want.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return want;
}

namespace {

// morvi://asset/<the file's path>: a clip, played by the clips page. The
// file is handed over as it is, so the engine can seek in it.
void serve_asset(QWebEngineUrlRequestJob* job) {
  const QString decoded = job->requestUrl().path(QUrl::FullyDecoded);
  auto file = asset_file(decoded.toStdString());
  if (!file) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Opened as the player's files are (no link, never waiting on a FIFO
  // that took the clip's name since the look above): this runs on the main
  // thread.
  auto fd = open_user_file(*file, std::numeric_limits<std::uint64_t>::max());
  if (!fd) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* device = new QFile(job);
  if (!device->open(fd->get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  fd->release();
  job->reply("video/mp4", device);
}

}  // namespace

void use_one_renderer() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--process-per-site")) {
    if (!flags.isEmpty()) flags += ' ';
    flags += "--process-per-site";
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void choose_scene_graph() {
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) return;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
    if (e.path().filename().string().starts_with("renderD")) return;
  qputenv("QT_QUICK_BACKEND", "software");
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() == QLatin1String(config::asset_host.data(), config::asset_host.size()) &&
      job->requestMethod() == "GET") {
    serve_asset(job);
    return;
  }
  if (url.host() != QLatin1String(config::host.data(), config::host.size()) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto file = serve_app_file(url.path().toStdString());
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
