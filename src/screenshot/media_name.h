#pragma once
// How screenshots and clips are named: the local date and time
// ("2025-03-01_10-00-00"), then "_2", "_3", ... while the name is taken.
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace morvi {

// "YYYY-MM-DD_HH-MM-SS" of a broken-down local time.
std::string media_stamp(const std::tm& local);
// The stamp of this moment.
std::string media_stamp_now();

// The first of stamp, stamp_2, stamp_3, ... for which `dir` holds no entry
// named candidate + ext (a file, a folder, a link). Only a test: two
// writers can both find one name free; publish_media_file is the safe form.
std::string unique_media_name(const std::filesystem::path& dir, std::string_view stamp, std::string_view ext);

// A new empty file in `dir` under a hidden temporary name that no listing
// takes for a picture or a clip; its path and descriptor.
struct TempFile {
  std::filesystem::path path;
  int fd = -1;
};
Result<TempFile> make_temp_file(const std::filesystem::path& dir);

// Gives the complete file `temp` (in `dir`) the first free name as
// unique_media_name picks it, never replacing an entry that exists, even one
// another writer makes at the same moment: readers see the file whole or not
// at all. Answers the base name.
Result<std::string> publish_media_file(const std::filesystem::path& temp, const std::filesystem::path& dir,
                                       std::string_view stamp, std::string_view ext);

}  // namespace morvi
