/*
 * Finds the game's documents folder by building candidate paths from Steam libraries and Wine
 * prefixes, then testing them on disk. The process environment is read in one step and passed on
 * as a value, so the search itself depends only on that value and the file system. Candidate order
 * decides the result, because the first match wins.
 */
#include "lootfilter/documents_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace morvi::lootfilter {

namespace fs = std::filesystem;

namespace {

const fs::path kSteamPrefix = fs::path("steamapps") / "compatdata" / "2694490" / "pfx";
const fs::path kGameFolder = fs::path("My Games") / "Path of Exile 2";

// Either sign is enough, the install folder or the manifest. A lookup that fails counts as no
// instead of throwing.
bool holds_game(const fs::path& library) {
  std::error_code ec;
  return fs::is_directory(library / "steamapps" / "common" / "Path of Exile 2", ec) ||
         fs::is_regular_file(library / "steamapps" / "appmanifest_2694490.acf", ec);
}

fs::path documents_of(const fs::path& prefix, const std::string& user) {
  return prefix / "drive_c" / "users" / user / "Documents";
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The game's own Steam prefix: libraries that hold the game first.
std::vector<fs::path> steam_documents(const std::vector<fs::path>& libraries) {
  // Two passes keep the library order within each group: with A, B and C where only B holds the
  // game, the result is B, A, C.
  std::vector<fs::path> out;
  for (const bool with_game : {true, false})
    for (const auto& lib : libraries)
      if (holds_game(lib) == with_game) out.push_back(documents_of(lib / kSteamPrefix, "steamuser"));
  return out;
}

}  // namespace

DocumentsSearchEnv documents_env_of_process() {
  DocumentsSearchEnv env{game_search_env_of_process(), {}};
  if (const char* user = std::getenv("USER"); user && *user) {
    // An unset or empty USER falls through to the password database; if that fails too, the name
    // stays empty and only "steamuser" folders are tried.
    env.user = user;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) {
    env.user = pw->pw_name;
  }
  return env;
}

std::vector<fs::path> documents_candidates(const DocumentsSearchEnv& env) {
  const auto libraries = steam_libraries(env.places);
  std::vector<fs::path> out = steam_documents(libraries);
  for (const auto& pfx : wine_prefixes(env.places, libraries)) {
    out.push_back(documents_of(pfx, "steamuser"));
    // A user name with a separator would leave the prefix.
    if (!env.user.empty() && env.user != "steamuser" && env.user.find('/') == std::string::npos && env.user != "." &&
        env.user != "..")
      out.push_back(documents_of(pfx, env.user));
  }
  return out;
}

Result<fs::path> game_documents_dir(const DocumentsSearchEnv& env) {
  const auto candidates = documents_candidates(env);
  for (const auto& docs : candidates)
    if (is_dir(docs / kGameFolder)) return docs / kGameFolder;
  // Here the returned folder does not exist yet, so callers must cope with a missing directory.
  // Plain Wine prefixes are left out of this fallback.
  for (const auto& docs : steam_documents(steam_libraries(env.places)))
    if (is_dir(docs)) return docs / kGameFolder;
  return fail("unknown path");
}

}  // namespace morvi::lootfilter
