#include "platform/x11/allocator.h"

#include <cstdlib>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvi::x11 {

namespace {

// A few arenas serve the engine's threads as well as one each: freed blocks
// then land where the next allocation finds them. Blocks of 128 KiB and more
// (documents, messages to the pages) are mapped on their own and unmapped
// when freed; the heap's top is given back past 128 KiB.
struct Setting {
  std::string_view tunable;
  int option;
  int value;
};

#if defined(__GLIBC__)
constexpr Setting kSettings[] = {
    {"glibc.malloc.arena_max", M_ARENA_MAX, 4},
    {"glibc.malloc.mmap_threshold", M_MMAP_THRESHOLD, 128 * 1024},
    {"glibc.malloc.trim_threshold", M_TRIM_THRESHOLD, 128 * 1024},
};
#endif

bool names(std::string_view tunables, std::string_view key) {
  while (!tunables.empty()) {
    const auto colon = tunables.find(':');
    const std::string_view item = tunables.substr(0, colon);
    if (item.substr(0, item.find('=')) == key) return true;
    if (colon == std::string_view::npos) break;
    tunables.remove_prefix(colon + 1);
  }
  return false;
}

std::string player_tunables() {
  const char* v = std::getenv("GLIBC_TUNABLES");
  return v ? v : "";
}

}  // namespace

void tune_allocator() {
#if defined(__GLIBC__)
  const std::string own = player_tunables();
  for (const auto& s : kSettings)
    if (!names(own, s.tunable)) mallopt(s.option, s.value);
#endif
}

std::string helper_tunables(const std::string& current) {
  std::string out = current;
#if defined(__GLIBC__)
  for (const auto& s : kSettings) {
    if (names(current, s.tunable)) continue;
    if (!out.empty()) out += ':';
    out += std::string(s.tunable) + '=' + std::to_string(s.value);
  }
#endif
  return out;
}

HelperAllocatorSettings::HelperAllocatorSettings() {
  const char* v = std::getenv("GLIBC_TUNABLES");
  had_ = v != nullptr;
  if (had_) old_ = v;
  const std::string want = helper_tunables(old_);
  if (!want.empty()) setenv("GLIBC_TUNABLES", want.c_str(), 1);
}

HelperAllocatorSettings::~HelperAllocatorSettings() {
  if (had_)
    setenv("GLIBC_TUNABLES", old_.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

void release_free_memory(Jobs& trims) {
#if defined(__GLIBC__)
  trims.start_if_fewer(1, [](std::stop_token) { malloc_trim(0); });
#else
  (void)trims;
#endif
}

}  // namespace morvi::x11
