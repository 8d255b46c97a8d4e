// CPU the price window's close watcher costs one price check: the real
// watcher on the X11 backend for three seconds (a player reading the
// prices). Run under an X
// server (tests/with-xvfb); the goal is at most 5 ms a check. The watcher
// asks the server two questions a tick.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "core/app_state.h"
#include "evaluate/evaluate.h"
#include "platform/x11/x11_platform.h"
#include "support/fake_app.h"

namespace {

using namespace morvi;
using namespace std::chrono_literals;

using BenchApp = test::PlatformApp;

double cpu_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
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

  double ours = 0;
  for (int i = 0; i < kChecks; ++i) {
    app->state().price_visible.set(true);
    std::thread closer([&] {
      std::this_thread::sleep_for(kCheck);
      app->state().price_visible.set(false);
    });
    const double c0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    watch_price_close(*app, 0);
    ours += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - c0;
    closer.join();
  }
  std::printf("close watcher, one price check of %lld s, mean of %d:\n", static_cast<long long>(kCheck.count()),
              kChecks);
  std::printf("  watcher thread CPU       %7.3f ms   (goal: at most 5 ms)\n", ours / kChecks * 1000.0);
  std::fflush(stdout);
  std::_Exit(0);
}
