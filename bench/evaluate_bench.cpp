// Time from the evaluate hotkey to the evaluate-item event when the game
// answers the copy keystroke 30 ms later; the program's own share is the
// total less the time the game really took (a loaded machine oversleeps).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "evaluate/evaluate.h"
#include "support/fake_app.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kGameDelay = 30ms;
constexpr int kRuns = 40;

class BenchApp : public morvi::test::FakeApp {
 public:
  void emit(std::string_view event, const morvi::OrderedJson& payload) override {
    if (event == "evaluate-item" || event == "evaluate-error") {
      std::lock_guard l(m_);
      at_ = Clock::now();
      error_ = event == "evaluate-error";
      cv_.notify_all();
    }
    FakeApp::emit(event, payload);
  }
  // Waits for the next item event; nothing when the check failed.
  std::optional<Clock::time_point> wait() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return at_.has_value(); });
    auto at = *at_;
    bool failed = error_;
    at_.reset();
    if (failed) return std::nullopt;
    return at;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<Clock::time_point> at_;
  bool error_ = false;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  BenchApp app;
  auto& p = app.fake();
  app.set_native_window("price", 100);
  p.add_window(100, {"Price", 1, {0, 0, 500, 160}});
  p.add_monitor({{0, 0, 1920, 1080}, 1.0});
  p.set_cursor(morvi::Point{400, 300});
  const std::string item = "Item Class: Belts\nRarity: Rare\nGrim Bane\nHeavy Belt\n";
  p.set_clipboard(item);  // the same item every time, as when checking it again
  std::atomic<Clock::rep> game_took{0};
  p.on_copy = [&p, &item, &game_took](bool) {
    const auto asked = Clock::now();
    std::thread([&p, &item, &game_took, asked] {
      std::this_thread::sleep_for(kGameDelay);
      game_took = (Clock::now() - asked).count();
      p.set_clipboard(item);
    }).detach();
  };

  std::vector<double> total, own;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    morvi::copy_hovered_item(app, true);
    auto t1 = app.wait();
    if (!t1) {
      std::fprintf(stderr, "run %d: no item\n", i);
      return 1;
    }
    total.push_back(ms(*t1 - t0));
    own.push_back(total.back() - ms(Clock::duration(game_took.load())));
    app.state().price_visible.set(false);
    while (app.feature_state<morvi::PriceCheck>().threads() > 0) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(40ms);  // the game's copy thread has finished too
  }
  auto report = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-28s min %7.2f  median %7.2f  p90 %7.2f  max %7.2f ms\n", what, v.front(), v[v.size() / 2],
                v[v.size() * 9 / 10], v.back());
  };
  std::printf("bench_evaluate: %d price checks, the game answers the copy after %lld ms\n", kRuns,
              static_cast<long long>(kGameDelay.count()));
  report("hotkey to evaluate-item", total);
  report("program's own share", own);
  return 0;
}
