/*
 * Starts a dbus-daemon of its own when the environment names no bus. The daemon prints its address
 * into a pipe; the parent waits for a whole line, puts it in DBUS_SESSION_BUS_ADDRESS and hands
 * the pid to a SessionBus. Ending that object stops the daemon and removes the variable again.
 */
#include "platform/x11/session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace morvi::x11 {

namespace {

constexpr auto kAddressWait = std::chrono::seconds(3);

// Gives the child 100 waits of 10 ms, about a second, to end on SIGTERM before SIGKILL. The
// waitpid calls also reap it, so no zombie stays.
void stop_and_reap(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10'000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

SessionBus::~SessionBus() { end(); }

void SessionBus::end() {
  if (pid_ <= 0) return;
  stop_and_reap(pid_);
  // Zero marks the bus as ended, so the destructor does nothing after an explicit end().
  pid_ = 0;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

std::unique_ptr<SessionBus> start_session_bus_if_none() {
  if (const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS"); given && *given) return nullptr;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return nullptr;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return nullptr;
  }
  if (pid == 0) {
    // Ends with the program, even when the program is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would come.
    if (getppid() != parent) _exit(1);
    // dup2 leaves close-on-exec off on descriptor 1, so the address pipe survives the exec there.
    if (dup2(out[1], 1) < 0) _exit(1);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 2);
    }
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With our copy of the write end closed, read reports end of file as soon as a failed child
  // exits.
  close(out[1]);
  std::string address;
  const auto deadline = std::chrono::steady_clock::now() + kAddressWait;
  while (address.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    address.append(buf, static_cast<std::size_t>(n));
    if (address.size() > 4096) break;
  }
  close(out[0]);
  const auto end = address.find('\n');
  if (end == std::string::npos || end == 0) {
    // No daemon on this machine, or it did not answer: the toolkit's own
    // fallback stays.
    stop_and_reap(pid);
    return nullptr;
  }
  address.resize(end);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return std::unique_ptr<SessionBus>(new SessionBus(pid));
}

}  // namespace morvi::x11
