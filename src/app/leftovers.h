#pragma once
// What an earlier run of the program left half written when it was killed:
// the temporary files of screenshots, clips, filter installs, saved
// documents and updates. Removed at start, only in the folders the program
// writes and only by the names it gives them.
#include <ctime>
#include <filesystem>
#include <optional>

#include "core/result.h"

namespace morvi {

struct LeftoverPlaces {
  std::optional<std::filesystem::path> screenshots;  // Pictures/Morvi Overlay
  std::optional<std::filesystem::path> clips;        // Videos/Morvi Overlay
  std::optional<std::filesystem::path> documents;    // the game's filter folder
  std::optional<std::filesystem::path> data;         // the per-user data folder
  std::optional<std::filesystem::path> executable;   // the installed program file
};

// The folders of this process; none is created, and the game's documents
// folder is searched (so this belongs off the main thread).
LeftoverPlaces leftover_places(const std::optional<std::filesystem::path>& data_dir,
                               const std::filesystem::path& executable);

// Removes the leftovers written before `started`; the number removed.
std::size_t remove_interrupted_writes(const LeftoverPlaces& places, std::time_t started);

}  // namespace morvi
