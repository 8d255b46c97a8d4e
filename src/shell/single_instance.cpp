#include "shell/single_instance.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "core/files.h"

namespace morvi::shell {

namespace {

constexpr char kShow[] = "show\n";

// A stable name per data folder (FNV-1a of its path), inside the program's
// private folder (mode 0700, ours, no link): no other user can take the
// name first or listen in its place. Nothing when there is no such folder.
std::optional<QString> socket_name(const std::filesystem::path& data_dir) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : data_dir.lexically_normal().string()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  auto dir = private_runtime_dir();
  if (!dir) return std::nullopt;
  std::error_code ignored;
  std::filesystem::create_directories(dir->parent_path(), ignored);
  if (!make_private_folder(*dir)) return std::nullopt;
  return QString::fromStdString(
      (*dir / ("instance-" + QStringLiteral("%1").arg(h, 16, 16, QLatin1Char('0')).toStdString())).string());
}

// The running copy may still be starting: it holds the lock before it
// listens. Try for a few seconds.
void ask_running_copy(const QString& name) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000) {
    QLocalSocket s;
    s.connectToServer(name);
    if (s.waitForConnected(500)) {
      s.write(kShow);
      s.waitForBytesWritten(1000);
      s.disconnectFromServer();
      return;
    }
    QThread::msleep(100);
  }
}

}  // namespace

SingleInstance::SingleInstance(int lock_fd, std::function<void()> on_show)
    : lock_fd_(lock_fd), on_show_(std::move(on_show)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& data_dir,
                                                      std::function<void()> on_show, bool& another_runs) {
  another_runs = false;
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  const std::string lock_path = (data_dir / "instance.lock").string();
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  const auto name = socket_name(data_dir);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK) return nullptr;
    another_runs = true;
    if (name) ask_running_copy(*name);
    return nullptr;
  }
  std::unique_ptr<SingleInstance> me(new SingleInstance(fd, std::move(on_show)));
  if (name) me->listen(*name);
  return me;
}

bool SingleInstance::listen(const QString& name) {
  // We hold the lock, so a socket left at the name is a crashed copy's.
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      // A later start says its one line at once; a connection that says
      // nothing is closed soon, and only a few are kept open at a time, so
      // a local process cannot hold the program's descriptors.
      // (The server owns its connections until they are deleted.)
      if (server_->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size() > kMostOpen) {
        s->abort();
        s->deleteLater();
        continue;
      }
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      QTimer::singleShot(kIdleMs, s, [s] {
        s->abort();
        s->deleteLater();
      });
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        // Only the one request is known; anything else is dropped.
        const QByteArray line = s->readLine(16);
        if (line == kShow && on_show_) on_show_();
        s->disconnectFromServer();
      });
    }
  });
  return server_->listen(name);
}

}  // namespace morvi::shell
