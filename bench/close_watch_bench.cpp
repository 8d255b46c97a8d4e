// CPU the price window's close watcher costs one price check: the real
// watcher on the X11 backend for three seconds (a player reading the prices,
// clicking into the window and typing a bound now and then). Run under an X
// server (tests/with-xvfb); the goal is at most 5 ms a check. Counted is the
// whole process (the watcher and the thread the desktop's presses come to),
// less the thread that plays the player.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "evaluate/evaluate.h"
#include "platform/x11/x11_platform.h"
#include "support/fake_app.h"

namespace {

using namespace morvi;
using namespace std::chrono_literals;

using BenchApp = test::PlatformApp;

double cpu_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::printf("no DISPLAY: run under tests/with-xvfb\n");
    return 1;
  }
  constexpr auto kCheck = 3s;
  constexpr int kChecks = 7;
  // Presses a check: clicks inside the price window and digits typed, none
  // of which closes it.
  constexpr int kClicks = 6;
  constexpr int kDigits = 6;

  // The price window, a real window of the server's, with the pointer in it.
  Display* player = XOpenDisplay(nullptr);
  if (!player) {
    std::printf("cannot open the display\n");
    return 1;
  }
  const Window price = XCreateSimpleWindow(player, DefaultRootWindow(player), 0, 0, 500, 400, 0, 0, 0);
  XMapWindow(player, price);
  XTestFakeMotionEvent(player, -1, 100, 100, CurrentTime);
  XSync(player, False);
  const KeyCode digit = XKeysymToKeycode(player, XK_1);

  auto app = std::make_unique<BenchApp>(make_x11_platform([](std::function<void()> f) { f(); }));
  app->set_native_window("price", price);
  // The game is in front (as far as the program knows).
  app->state().focused.set(true);

  std::vector<double> costs;
  for (int i = 0; i < kChecks; ++i) {
    app->state().price_visible.set(true);
    double player_ms = 0;
    std::thread closer([&] {
      const double c0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
      const auto step = std::chrono::milliseconds(kCheck) / (kClicks + kDigits + 1);
      for (int k = 0; k < kClicks + kDigits; ++k) {
        std::this_thread::sleep_for(step);
        if (k % 2 == 0) {
          XTestFakeButtonEvent(player, 1, True, CurrentTime);
          XTestFakeButtonEvent(player, 1, False, CurrentTime);
        } else {
          XTestFakeKeyEvent(player, digit, True, CurrentTime);
          XTestFakeKeyEvent(player, digit, False, CurrentTime);
        }
        XFlush(player);
      }
      std::this_thread::sleep_for(step);
      app->state().price_visible.set(false);
      app->platform().wake_press_waiters();
      player_ms = cpu_ms(CLOCK_THREAD_CPUTIME_ID) - c0;
    });
    const double c0 = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    watch_price_close(*app, 0);
    closer.join();
    costs.push_back(cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - c0 - player_ms);
  }
  const double first = costs.front();
  costs.erase(costs.begin());
  std::printf("close watcher, one price check of %lld s with %d clicks and %d keys typed:\n",
              static_cast<long long>(kCheck.count()), kClicks, kDigits);
  std::printf("  process CPU, median of %zu   %7.3f ms   (goal: at most 5 ms)\n", costs.size(), median(costs));
  std::printf("  the first check             %7.3f ms   (opens the connection the presses come on)\n", first);
  // The clicks are the watched presses; the digits are not told.
  std::printf("  clicks told to the watcher  %7llu      (of %d)\n",
              static_cast<unsigned long long>(app->platform().press_count()), kClicks * kChecks);
  std::fflush(stdout);
  std::_Exit(0);
}
