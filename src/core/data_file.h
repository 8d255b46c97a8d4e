#pragma once
// The program's small files in the per-user data folder (hotkeys.json,
// replay.json, notes.json, zones.json): found, read and replaced one way,
// with one error text for a data folder that cannot be found.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace morvi {

// The error of every data file when the data folder cannot be determined.
inline constexpr std::string_view kNoDataFolder = "unknown path";

class DataFile {
 public:
  // The file `name` in `data_dir` (nothing: the folder is unknown), read up
  // to `max_bytes`.
  DataFile(std::optional<std::filesystem::path> data_dir, std::string name, std::uint64_t max_bytes);

  // Its path, or kNoDataFolder.
  Result<std::filesystem::path> path() const;

  // Its whole text; nothing when it was never written (the folder may be
  // missing too). Else core/files' error: a link, a FIFO or a runaway file
  // in its place is no file of ours.
  Result<std::optional<std::string>> read() const;

  // Makes the data folder when it is missing, then replaces the file with
  // `text` through "<name>.tmp" beside it: a reader, or a crash, finds the
  // old text or the new one, never a mix. A failure leaves the old file.
  Result<void> write(std::string_view text) const;

  // A copy of the file as it stands, for one the program cannot use, before
  // a write replaces it: "hotkeys.broken.json", then "hotkeys.broken-2.json"
  // and on, never over another copy; a copy with the same text already
  // there serves. Answers the copy's path.
  Result<std::filesystem::path> keep_aside() const;

 private:
  std::optional<std::filesystem::path> dir_;
  std::string name_;
  std::uint64_t max_bytes_;
};

}  // namespace morvi
