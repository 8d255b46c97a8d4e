#pragma once
// Moving a folder of an earlier layout to where it lives now, once, at start.
#include <filesystem>

#include "core/result.h"

namespace morvi {

// Moves what `from` holds to `to`. A `from` that is missing, or is not a real
// folder (a link to one is left alone), is nothing to move. When `to` does
// not exist it is made by renaming `from` (its parents are created);
// otherwise each entry of `from` that `to` lacks is renamed into it, and what
// `to` already holds wins: the entries left in `from` stay where they are.
// Nothing is copied or deleted. The error names the first rename that failed
// (another file system gives EXDEV's text).
Result<void> move_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `dir`, then each of its parents below `stop`, while it is an empty
// real folder (or, like a folder just moved away, is not there).
void remove_empty_folders(const std::filesystem::path& dir, const std::filesystem::path& stop);

}  // namespace morvi
