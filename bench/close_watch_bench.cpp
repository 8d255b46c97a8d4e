// CPU the price window's close watcher costs one price check: the real
// watcher on the X11 backend for three seconds (a player reading the
// prices), beside the X server's share of answering it. Run under an X
// server (tests/with-xvfb); the goal is at most 5 ms a check.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "evaluate/evaluate.h"
#include "platform/x11/x11_platform.h"
#include "support/fake_app.h"

namespace {

using namespace morvi;
using namespace std::chrono_literals;

class BenchApp : public test::FakeApp {
 public:
  explicit BenchApp(std::unique_ptr<Platform> real) : real_(std::move(real)) {}
  Platform& platform() override { return *real_; }

 private:
  std::unique_ptr<Platform> real_;
};

double cpu_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The X server's CPU seconds so far, found by its display's lock file; a
// negative answer when it cannot be read.
double server_cpu_seconds() {
  const char* display = std::getenv("DISPLAY");
  if (!display || display[0] != ':') return -1;
  std::ifstream lock("/tmp/.X" + std::string(display + 1, display + 1 + std::strspn(display + 1, "0123456789")) + "-lock");
  long pid = 0;
  if (!(lock >> pid) || pid <= 0) return -1;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::size_t at = close + 2;
  // utime and stime are the 12th and 13th fields after the name.
  for (int field = 0; field < 11 && at != std::string::npos; ++field) at = line.find(' ', at) + 1;
  if (at == 0) return -1;
  char* end = nullptr;
  const double utime = std::strtod(line.c_str() + at, &end);
  const double stime = std::strtod(end, nullptr);
  return (utime + stime) / 100.0;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::printf("no DISPLAY: run under tests/with-xvfb\n");
    return 1;
  }
  constexpr auto kCheck = 3s;
  constexpr int kChecks = 5;
  auto app = std::make_unique<BenchApp>(make_x11_platform([](std::function<void()> f) { f(); }));
  // The price window stands at a window of the server's; the game is in
  // front (as far as the program knows) and nothing is pressed.
  app->set_native_window("price", 1);
  app->state().focused.set(true);

  double ours = 0, server = 0;
  bool server_known = true;
  for (int i = 0; i < kChecks; ++i) {
    app->state().price_visible.set(true);
    std::thread closer([&] {
      std::this_thread::sleep_for(kCheck);
      app->state().price_visible.set(false);
    });
    const double s0 = server_cpu_seconds();
    const double c0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    watch_price_close(*app, 0);
    ours += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - c0;
    const double s1 = server_cpu_seconds();
    if (s0 < 0 || s1 < 0) server_known = false;
    server += s1 - s0;
    closer.join();
  }
  std::printf("close watcher, one price check of %lld s, mean of %d:\n", static_cast<long long>(kCheck.count()),
              kChecks);
  std::printf("  watcher thread CPU       %7.3f ms   (goal: at most 5 ms)\n", ours / kChecks * 1000.0);
  if (server_known)
    std::printf("  X server CPU beside it   %7.3f ms   (10 ms clock ticks: a rough figure)\n",
                server / kChecks * 1000.0);
  std::fflush(stdout);
  std::_Exit(0);
}
