#pragma once
// Installing the author's loot filter: the latest release of the repository,
// one filter file of it downloaded and checked, and written into the game's
// documents folder with a header and the player's own rules ahead of it.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace morvi::lootfilter {

inline constexpr std::string_view kRepository = "TarnwickDev/Tarnwick-Filter-for-PoE2";
inline constexpr std::string_view kRepositoryPage = "https://github.com/TarnwickDev/Tarnwick-Filter-for-PoE2";
inline constexpr std::string_view kCopyright = "Copyright (c) 2026 Tarnwick";
inline constexpr std::size_t kMaxDownload = 8 * 1024 * 1024;
// The temporary files of an install in the documents folder: this and six
// random letters or digits. Earlier versions used "<filter name>.tmp" and
// six.
inline constexpr std::string_view kTempPrefix = ".morvi-";

// A name an interrupted install of this or an earlier version leaves.
bool is_install_temp(std::string_view file_name);
inline constexpr std::size_t kMaxCustomRules = 200000;
// The author's name must appear within this many leading bytes.
inline constexpr std::size_t kAuthorWindow = 4000;

// Where the two GitHub services are; tests point them at loopback.
struct Hosts {
  std::string api_base;  // the REST API, e.g. https://api.github.com
  std::string raw_base;  // raw file contents, e.g. https://raw.githubusercontent.com
  std::chrono::milliseconds timeout{30000};
};

// Only ASCII letters, digits and ".-_", and not "." or ".." (the empty tag
// passes here).
bool is_release_tag_text(std::string_view tag);
bool is_strictness(std::string_view level);
bool is_style(std::string_view style);

// The filter's path inside the repository, and that path for a URL: every
// byte but ASCII letters, digits and "-./_" as %XX.
std::string repository_file(std::string_view level, std::optional<std::string_view> style);
std::string encode_url_path(std::string_view path);

// filter_release's answer from the API's body: { tag, published, url }.
Result<OrderedJson> parse_release(std::string_view body);

// The installed file: ownership mark, release line, source line, the
// trimmed rules between their markers (when any), then the filter text.
std::string custom_rules_block(std::string_view tag, std::string_view level, std::optional<std::string_view> style,
                               std::string_view custom, std::string_view filter_text);

// "Tarnwick" within the first 4000 bytes.
bool names_author(std::string_view filter_text);

struct InstallRequest {
  std::string tag;
  std::string level;
  std::optional<std::string> style;  // absent or empty: the default look
  std::string name;
  std::string custom;
  bool overwrite = false;
};

CommandResult filter_release_task(const Hosts& hosts);

// `documents` is the game's documents folder as resolved (or its error);
// it is looked at only once the arguments passed.
CommandResult filter_install_task(const Hosts& hosts, const Result<std::filesystem::path>& documents,
                                  const InstallRequest& request);

}  // namespace morvi::lootfilter
