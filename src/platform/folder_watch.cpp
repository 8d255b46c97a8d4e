/*
 * Sleeps in poll on two descriptors, an inotify one for the folder and an eventfd that another
 * thread writes to cut the sleep short. watch_folder opens both and hands them to the watch
 * object, which closes them. wait() drains the queued events and notes in ended_ when the kernel
 * has dropped the watch.
 */
#include "platform/folder_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace morvi {

namespace {

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(int fd, int interrupt_fd) : fd_(fd), interrupt_fd_(interrupt_fd) {}
  ~InotifyWatch() override {
    ::close(fd_);
    ::close(interrupt_fd_);
  }

  bool wait(std::chrono::milliseconds at_most) override {
    pollfd p[2] = {{fd_, POLLIN, 0}, {interrupt_fd_, POLLIN, 0}};
    int r;
    do {
      r = ::poll(p, 2, static_cast<int>(at_most.count()));
    } while (r < 0 && errno == EINTR);
    // Timeout, poll error and a lone interrupt all give false; with a change and an interrupt both
    // pending, the change wins.
    if (r <= 0 || !(p[0].revents & POLLIN)) return false;
    // Take every notice there is; only the watch's own end matters, the
    // rest says that something changed.
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    // Ends on the failed read of an empty queue, which needs IN_NONBLOCK: a blocking descriptor
    // would hang here.
    while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        if (ev->mask & IN_IGNORED) ended_ = true;
        // The name is padded: a 16-byte header with len 16 moves on by 32.
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    return true;
  }
  bool ended() const override { return ended_; }
  // Never read back: the descriptor stays readable for good.
  void interrupt() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(interrupt_fd_, &one, sizeof one);
  }

 private:
  int fd_;
  int interrupt_fd_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<FolderWatch> watch_folder(const std::filesystem::path& dir) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  // IN_ONLYDIR: a file in the folder's place is no folder to watch.
  constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(fd, dir.c_str(), kChanges) < 0) {
    ::close(fd);
    return nullptr;
  }
  const int interrupt_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (interrupt_fd < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(fd, interrupt_fd);
}

}  // namespace morvi
