// CPU time the focus loop spends per minute while nothing changes: the real
// loop thread, 250 ms period, against the in-memory platform and, when a
// display is available, the X11 backend.
#include <pthread.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/wiring.h"
#include "hotkeys/bindings.h"
#include "core/app_state.h"
#include "platform/x11/x11_platform.h"
#include "support/fake_app.h"

extern char** environ;

namespace {

using namespace morvi;

using BenchApp = test::PlatformApp;

double thread_cpu_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs the loop on a thread of its own for `seconds` and reports its CPU
// time scaled to one minute, then stops it.
void measure(const char* name, BenchApp* app, double seconds) {
  app->state().hotkeys.set(default_hotkeys());
  std::stop_source stop;
  std::thread loop([app, token = stop.get_token()] { focus_loop(*app, focus_subscribers(), token); });
  clockid_t clock{};
  pthread_getcpuclockid(loop.native_handle(), &clock);
  // Let the first ticks (which publish and register) pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const double cpu0 = thread_cpu_seconds(clock);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu1 = thread_cpu_seconds(clock);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double per_minute_ms = (cpu1 - cpu0) / wall * 60.0 * 1000.0;
  std::printf("%-44s %8.3f ms CPU per minute  (%.3f ms in %.1f s, %.4f%% of one core)\n", name, per_minute_ms,
              (cpu1 - cpu0) * 1000.0, wall, (cpu1 - cpu0) / wall * 100.0);
  std::fflush(stdout);
  stop.request_stop();
  app->state().focus_inputs.poke();
  loop.join();
}

void fake_windows(BenchApp& app, bool game_in_front) {
  FakePlatform& p = app.fake();
  p.set_own_pid(10);
  for (WindowId w = 100; w < 104; ++w) p.add_window(w, {"ours", 10, {}});
  // A busy desktop: thirty other windows to search through.
  for (WindowId w = 300; w < 330; ++w) p.add_window(w, {"window " + std::to_string(w), static_cast<int>(w), {}});
  if (game_in_front) p.add_window(200, {"Path of Exile 2", 50, {}});
  p.set_foreground(game_in_front ? 200 : 300);
  app.set_native_window("overlay", 100);
  app.set_native_window("main", 101);
  app.set_native_window("trade", 102);
  app.set_native_window("price", 103);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;

  auto* in_front = new BenchApp;
  fake_windows(*in_front, true);
  measure("in-memory platform, game in front", in_front, seconds);

  auto* no_game = new BenchApp;
  fake_windows(*no_game, false);
  measure("in-memory platform, no game, 30 windows", no_game, seconds);

  if (std::getenv("DISPLAY")) {
    auto make = [] { return make_x11_platform([](std::function<void()> f) { f(); }); };
    auto* x_no_game = new BenchApp(make());
    x_no_game->set_native_window("overlay", 1);
    measure("X11, no game window", x_no_game, seconds);

    // A window titled like the game, brought to the front.
    pid_t child = 0;
    const char* args[] = {"xmessage", "-title", "Path of Exile 2", "-name", "Path of Exile 2", "game", nullptr};
    if (posix_spawnp(&child, "xmessage", nullptr, nullptr, const_cast<char**>(args), environ) == 0) {
      auto* x_game = new BenchApp(make());
      x_game->set_native_window("overlay", 1);
      Platform& p = x_game->platform();
      WindowId game = 0;
      for (int i = 0; i < 100 && !game; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (WindowId w : p.top_level_windows())
          if (p.window_title(w) == "Path of Exile 2") game = w;
      }
      if (game && p.set_foreground(game)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        measure("X11, game window in front", x_game, seconds);
        std::printf("  focus answer during the run: %s\n", x_game->state().focused.get() ? "in front" : "not in front");
      } else {
        std::printf("X11, game window in front: stand-in window not found\n");
      }
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
  } else {
    std::printf("(no DISPLAY: the X11 backend was not measured; run under tests/with-xvfb)\n");
  }
  std::fflush(stdout);
  std::_Exit(0);  // the loop threads never end
}
