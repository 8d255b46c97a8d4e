/*
 * Implements the clock on the standard library, with steady time for measuring intervals and
 * system time for dates.
 */
#include "net/clock.h"

#include <thread>

namespace morvi {

namespace {

class RealClock final : public Clock {
 public:
  Instant now() override { return std::chrono::steady_clock::now(); }
  std::uint64_t unix_seconds() override {
    auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
  }
  void sleep_for(std::chrono::nanoseconds d) override {
    if (d > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(d);
  }
};

}  // namespace

Clock& real_clock() {
  // Built on the first call, which is thread-safe, and shared by all callers.
  static RealClock clock;
  return clock;
}

}  // namespace morvi
