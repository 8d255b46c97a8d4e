/*
 * Builds the list of paths where the client log may lie and picks the first that exists. The Steam
 * libraries found serve twice, as places to look and as input to the Wine prefix search.
 */
#include "log/discovery.h"

#include "platform/game_folders.h"

namespace morvi {

namespace fs = std::filesystem;

namespace {

// These tails must stay relative: appending an absolute path would replace the library or prefix
// before it.
const fs::path kSteamLog = fs::path("steamapps") / "common" / "Path of Exile 2" / "logs" / "Client.txt";
const fs::path kGggTail = fs::path("Grinding Gear Games") / "Path of Exile 2" / "logs" / "Client.txt";

}  // namespace

std::vector<fs::path> client_log_candidates(const GameSearchEnv& env) {
  UniquePaths candidates;
  const auto libraries = steam_libraries(env);
  for (const auto& lib : libraries) candidates.add(lib / kSteamLog);
  for (const auto& pfx : wine_prefixes(env, libraries)) {
    candidates.add(pfx / "drive_c" / "Program Files (x86)" / kGggTail);
    candidates.add(pfx / "drive_c" / "Program Files" / kGggTail);
  }
  return candidates.list();
}

std::optional<fs::path> find_client_log(const GameSearchEnv& env) {
  for (const auto& c : client_log_candidates(env)) {
    // With an error code, a path that cannot be examined counts as no match instead of throwing
    // and ending the search.
    std::error_code ec;
    if (fs::is_regular_file(c, ec)) return c;
  }
  return std::nullopt;
}

}  // namespace morvi
