/*
 * Time is a fixed start plus one elapsed duration, which both sleep_for and advance push forward
 * under the same mutex.
 */
#pragma once
// A clock whose sleeps only move its hands, so rate-limit waits cost no
// real time. Thread-safe.
#include <chrono>
#include <mutex>
#include <vector>

#include "net/clock.h"

namespace morvi::test {

class FakeClock : public Clock {
 public:
  explicit FakeClock(std::uint64_t unix_start = 1'700'000'000) : unix_start_(unix_start) {}

  Instant now() override {
    std::lock_guard l(m_);
    // A fresh clock reads 24 hours, so subtracting a rate window from it stays positive.
    return Instant(std::chrono::hours(24)) + elapsed_;
  }
  std::uint64_t unix_seconds() override {
    std::lock_guard l(m_);
    // Whole seconds only: 1.9 s elapsed adds 1.
    return unix_start_ + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed_).count());
  }
  void sleep_for(std::chrono::nanoseconds d) override {
    std::lock_guard l(m_);
    sleeps_.push_back(d);
    elapsed_ += d;
  }
  // Unlike sleep_for this leaves no record, so sleeps() lists only waits made through the clock.
  void advance(std::chrono::nanoseconds d) {
    std::lock_guard l(m_);
    elapsed_ += d;
  }
  std::vector<std::chrono::nanoseconds> sleeps() {
    std::lock_guard l(m_);
    return sleeps_;
  }

 private:
  std::mutex m_;
  std::uint64_t unix_start_;
  std::chrono::nanoseconds elapsed_{0};
  std::vector<std::chrono::nanoseconds> sleeps_;
};

}  // namespace morvi::test
