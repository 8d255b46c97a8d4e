#pragma once
// The pictures and videos the program makes for the player: where they go
// (a "Morvi Overlay" folder in the desktop's Pictures or Videos folder), how
// they are named (the local date and time, "2025-03-01_10-00-00", then "_2",
// "_3", ... while the name is taken) and how a finished file is put in place
// so that no reader ever sees half of it.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace morvi {

// "<user_dir(name)>/Morvi Overlay" ("PICTURES", "VIDEOS"); nothing when the
// home folder is unknown. Not created here.
std::optional<std::filesystem::path> media_folder(std::string_view user_dir_name);
// The same folder, created when missing: "unknown path" or the system's text.
Result<std::filesystem::path> make_media_folder(std::string_view user_dir_name);

// 1 to 40 characters of digits, '-' and '_': the names this program gives,
// and nothing that could leave the folder.
bool is_valid_media_name(std::string_view name);
// "2025-03-01_10-00-00_2" -> "2025-03-01 10:00:00"; a shorter name as it is.
std::string media_taken(std::string_view name);

// "YYYY-MM-DD_HH-MM-SS" of a broken-down local time.
std::string media_stamp(const std::tm& local);
// The stamp of this moment.
std::string media_stamp_now();

// The first of stamp, stamp_2, stamp_3, ... for which `dir` holds no entry
// named candidate + ext (a file, a folder, a link). Only a test: two
// writers can both find one name free; publish_media_file is the safe form.
std::string unique_media_name(const std::filesystem::path& dir, std::string_view stamp, std::string_view ext);

// Files on their way in are hidden under this prefix and six random
// characters, so that no listing takes them for a picture or a clip.
inline constexpr std::string_view kMediaTempPrefix = ".morvi-";
bool is_media_temp_name(std::string_view name);

// A new empty file in `dir` under a hidden temporary name; its path and
// descriptor (the caller closes it).
struct TempFile {
  std::filesystem::path path;
  int fd = -1;
};
Result<TempFile> make_temp_file(const std::filesystem::path& dir);

// A complete file holding `bytes` under a hidden temporary name in `dir`;
// nothing of it stays on a failure. Not synced: a reader sees the file
// whole once it is renamed, and a picture is not worth a stall of the disk.
Result<std::filesystem::path> write_media_temp(const std::filesystem::path& dir, std::string_view bytes);

// `bytes` under `file` in `dir` in place of whatever had that name (an older
// thumbnail or sidecar; a FIFO there would hold the save for good, so it is
// replaced, never opened).
Result<void> replace_media_file(const std::filesystem::path& dir, const std::string& file, std::string_view bytes);

// Gives the complete file `temp` (in `dir`) the first free name as
// unique_media_name picks it, never replacing an entry that exists, even one
// another writer makes at the same moment: readers see the file whole or not
// at all. Answers the base name.
Result<std::string> publish_media_file(const std::filesystem::path& temp, const std::filesystem::path& dir,
                                       std::string_view stamp, std::string_view ext);

}  // namespace morvi
