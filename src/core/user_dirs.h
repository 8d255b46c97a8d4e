#pragma once
// The desktop's named folders (Pictures, Videos, ...) as xdg-user-dir tells
// them: $XDG_CONFIG_HOME/user-dirs.dirs, else the folder's usual name in the
// home folder.
#include <filesystem>
#include <optional>
#include <string_view>

namespace morvi {

// `name` is the key's middle part: "PICTURES", "VIDEOS", "DOCUMENTS".
// Nothing when the home folder is unknown.
std::optional<std::filesystem::path> user_dir(std::string_view name);

// One line's value from user-dirs.dirs ("$HOME/Pictures" with HOME given);
// nothing for a line that sets another key or is not an assignment.
std::optional<std::filesystem::path> parse_user_dirs_line(std::string_view line, std::string_view name,
                                                          const std::filesystem::path& home);

}  // namespace morvi
