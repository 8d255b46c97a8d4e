#pragma once
// Where the game's Client.txt may be on a Linux desktop: Steam roots and
// their libraries first, then Wine prefixes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvi {

struct LogSearchEnv {
  std::filesystem::path home;                        // empty: no home-relative places
  std::optional<std::filesystem::path> wine_prefix;  // $WINEPREFIX
};

// The library folders named in a Steam libraryfolders.vdf, in file order:
// every "path" value, and the bare numbered entries of the older format.
// Only absolute paths are taken.
std::vector<std::string> parse_library_paths(std::string_view vdf);

// Every Steam root and every library its libraryfolders.vdf names, in
// search order, each real folder once.
std::vector<std::filesystem::path> steam_libraries(const LogSearchEnv& env);

// Wine prefixes in search order: $WINEPREFIX, ~/.wine, the compatibility
// prefixes of the given Steam libraries, Lutris- and Bottles-style folders.
std::vector<std::filesystem::path> wine_prefixes(const LogSearchEnv& env,
                                                 const std::vector<std::filesystem::path>& libraries);

// $HOME (else the password entry's home) and $WINEPREFIX of this process.
LogSearchEnv search_env_of_process();

// Every place to look, in search order, without duplicates by real path.
std::vector<std::filesystem::path> client_log_candidates(const LogSearchEnv& env);

// The first candidate that is an existing regular file.
std::optional<std::filesystem::path> find_client_log(const LogSearchEnv& env);

}  // namespace morvi
