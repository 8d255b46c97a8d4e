#pragma once
// How this process and the web engine's helper processes use the C
// library's allocator. With one arena per thread and a mapping threshold
// that grows with every large block, memory freed after a burst of work (a
// price check, a page's trade data) stays resident for good; here the
// arenas are few, large blocks are mapped on their own, and what is free is
// handed back once a window hides.
#include <string>

#include "core/jobs.h"

namespace morvi::x11 {

// This process. Runs first in main, before any thread exists. A setting
// that the player's own GLIBC_TUNABLES names stays as the player set it.
void tune_allocator();

// The GLIBC_TUNABLES of the helper processes: `current` (the environment's
// value, maybe empty) with our malloc settings added for each key it does
// not name.
std::string helper_tunables(const std::string& current);

// While it lives, the helper processes the engine starts get
// helper_tunables() in their environment; afterwards the environment is as
// it was, so programs opened later (a browser through xdg-open) never see
// our settings. Spans the start of the web engine: its zygote, from which
// every renderer is forked, is started then.
class HelperAllocatorSettings {
 public:
  HelperAllocatorSettings();
  ~HelperAllocatorSettings();
  HelperAllocatorSettings(const HelperAllocatorSettings&) = delete;
  HelperAllocatorSettings& operator=(const HelperAllocatorSettings&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// Gives the free memory of every arena back to the system, on a thread of
// `trims` (it walks every arena; the caller never waits for it). A call
// while one runs does nothing. Platform::release_free_memory.
void release_free_memory(Jobs& trims);

}  // namespace morvi::x11
