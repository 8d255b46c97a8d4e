#pragma once
// Time as the network clients and their rate limits see it. Tests swap in a
// clock whose sleeps only move its hands.
#include <chrono>
#include <cstdint>

namespace morvi {

using Instant = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() = 0;
  // Whole seconds since 1970 by the wall clock; 0 before it.
  virtual std::uint64_t unix_seconds() = 0;
  virtual void sleep_for(std::chrono::nanoseconds d) = 0;
};

// The process's real clocks.
Clock& real_clock();

}  // namespace morvi
