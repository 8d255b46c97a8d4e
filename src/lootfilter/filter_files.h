#pragma once
// src/lootfilter: the game's item-filter files. This part reads them: which
// filters the game's documents folder holds, which of them this program
// wrote, and the player's own rules inside one of ours. The file-name rule
// and the marker lines are shared with the installer.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace morvi::lootfilter {

// The first line of every filter we write; earlier versions wrote the other.
inline constexpr std::string_view kOwnMark = "# Halvane";
inline constexpr std::string_view kFormerOwnMark = "# Skorvel Overlay";
// Either mark in this many leading bytes makes a file ours.
inline constexpr std::size_t kOwnMarkWindow = 600;

// The lines around the player's own rules, current and former product word.
inline constexpr std::string_view kRulesBegin = "#===== Halvane: kullanıcı kuralları =====\n";
inline constexpr std::string_view kRulesEnd = "\n#===== Halvane: kullanıcı kuralları sonu =====";
inline constexpr std::string_view kFormerRulesBegin = "#===== Skorvel: kullanıcı kuralları =====\n";
inline constexpr std::string_view kFormerRulesEnd = "\n#===== Skorvel: kullanıcı kuralları sonu =====";

// The trimmed name is 1 to 80 characters, does not begin with ".", and each
// character is alphabetic, numeric or one of " -_().". So "." and ".." and
// anything with a path separator never pass.
bool is_valid_filter_name(std::string_view name);

// `dir`/`name` + `suffix`, the name as given; "bad_name" when the trimmed
// name breaks the rule.
Result<std::filesystem::path> filter_path(const std::filesystem::path& dir, std::string_view name,
                                          std::string_view suffix = ".filter");

// The text between the first begin and first end marker (current word
// first, then the former one); empty without a well-ordered pair.
std::string user_rules(std::string_view filter_text);

// True when either ownership mark lies within the first 600 bytes.
bool has_own_mark(std::string_view head);

// filter_list's answer for the folder: { dir, exists, files }, every file
// with the extension "filter" (any case), newest first. An entry that is a
// link, not a regular file or too large to read carries the reason as
// `error`.
OrderedJson list_filters(const std::filesystem::path& dir);

// filter_custom's answer: the rules block of dir/name.filter, or "" or the
// read error's text.
Result<std::string> read_user_rules(const std::filesystem::path& dir, std::string_view name);

// The largest filter file that is read whole; the game's own filters are a
// few megabytes.
inline constexpr std::uint64_t kMaxFilterBytes = std::uint64_t{64} << 20;

}  // namespace morvi::lootfilter
