#pragma once
// Where Steam and Wine keep the game on a Linux desktop: every Steam root
// and the libraries its libraryfolders.vdf names, then Wine prefixes. The
// game's log and its documents folder are both looked for in these places.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvi {

struct GameSearchEnv {
  std::filesystem::path home;                        // empty: no home-relative places
  std::optional<std::filesystem::path> wine_prefix;  // $WINEPREFIX
};

// $HOME (else the password entry's home) and $WINEPREFIX of this process.
GameSearchEnv game_search_env_of_process();

// The library folders named in a Steam libraryfolders.vdf, in file order:
// every "path" value, and the bare numbered entries of the older format.
// Only absolute paths are taken.
std::vector<std::string> parse_library_paths(std::string_view vdf);

// Every Steam root and every library its libraryfolders.vdf names, in
// search order, each real folder once.
std::vector<std::filesystem::path> steam_libraries(const GameSearchEnv& env);

// Wine prefixes in search order: $WINEPREFIX, ~/.wine, the compatibility
// prefixes of the given Steam libraries, Lutris- and Bottles-style folders.
std::vector<std::filesystem::path> wine_prefixes(const GameSearchEnv& env,
                                                 const std::vector<std::filesystem::path>& libraries);

// Paths in the order added, each real path once (a root reached through a
// link and by its own name counts once).
class UniquePaths {
 public:
  void add(const std::filesystem::path& p);
  const std::vector<std::filesystem::path>& list() const { return list_; }

 private:
  std::set<std::string> seen_;
  std::vector<std::filesystem::path> list_;
};

}  // namespace morvi
