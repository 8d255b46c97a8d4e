#pragma once
// A count that grows with every poke, and a wait for it to grow: lets a
// thread sleep until something it follows has changed, instead of looking
// on a timer.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace morvi {

class Wake {
 public:
  void poke() {
    {
      std::lock_guard l(m_);
      ++count_;
    }
    cv_.notify_all();
  }
  std::uint64_t count() {
    std::lock_guard l(m_);
    return count_;
  }
  // Until the count differs from `seen` (at once if it already does) or
  // `at_most` has passed; answers the count then.
  std::uint64_t wait(std::uint64_t seen, std::chrono::milliseconds at_most) {
    std::unique_lock l(m_);
    cv_.wait_for(l, at_most, [&] { return count_ != seen; });
    return count_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
};

}  // namespace morvi
