/*
 * Checks how allocator settings are merged into the GLIBC_TUNABLES variable. helper_tunables does
 * the merge on strings alone. HelperAllocatorSettings puts the merged value into the environment
 * for as long as it lives and restores the earlier state when it goes.
 */
#include "platform/x11/allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace morvi {
namespace {

// Missing keys are appended in this order, so the tests compare whole strings.
constexpr const char* kOurs =
    "glibc.malloc.arena_max=4:glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072";

TEST(HelperTunables, AddsOnlyWhatThePlayerLeftOpen) {
  struct Case {
    std::string player, want;
  } cases[] = {
      {"", kOurs},
      // The player's value of a key stands; the other keys are added.
      {"glibc.malloc.arena_max=1",
       "glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072"},
      {"glibc.malloc.trim_threshold=0:glibc.malloc.mmap_threshold=65536:glibc.malloc.arena_max=8",
       "glibc.malloc.trim_threshold=0:glibc.malloc.mmap_threshold=65536:glibc.malloc.arena_max=8"},
      // Other tunables are kept as they are; a key is matched whole.
      {"glibc.cpu.hwcaps=-AVX2:glibc.malloc.arena_max_x=2",
       std::string("glibc.cpu.hwcaps=-AVX2:glibc.malloc.arena_max_x=2:") + kOurs},
  };
  for (const auto& c : cases) EXPECT_EQ(x11::helper_tunables(c.player), c.want) << c.player;
}

// Keeps an unset variable (nullopt) apart from one set to an empty string.
std::optional<std::string> tunables_now() {
  const char* v = std::getenv("GLIBC_TUNABLES");
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(HelperAllocatorSettings, LastOnlyWhileTheEngineStarts) {
  // The environment belongs to the whole test process, so the value found here is put back at the
  // end.
  const auto before = tunables_now();
  unsetenv("GLIBC_TUNABLES");
  {
    // With nothing set before, the destructor must remove the variable again, not leave it empty.
    x11::HelperAllocatorSettings helpers;
    EXPECT_EQ(tunables_now(), std::optional<std::string>(kOurs));
  }
  // Programs opened later see no setting of ours.
  EXPECT_EQ(tunables_now(), std::nullopt);

  setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=2", 1);
  {
    // The player's arena_max=2 stays and the two missing keys follow it; after the block the
    // variable must hold the player's string alone.
    x11::HelperAllocatorSettings helpers;
    EXPECT_EQ(tunables_now(),
              std::optional<std::string>(
                  "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072"));
  }
  EXPECT_EQ(tunables_now(), std::optional<std::string>("glibc.malloc.arena_max=2"));

  if (before)
    setenv("GLIBC_TUNABLES", before->c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace morvi
