#pragma once
// Where the game keeps its filters on Linux: its documents folder inside the
// compatibility prefix that runs it. Never created here; the game makes it
// on its first start.
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/game_folders.h"

namespace morvi::lootfilter {

struct DocumentsSearchEnv {
  GameSearchEnv places;  // home and $WINEPREFIX
  std::string user;      // the login name, the Wine prefixes' user folder
};

DocumentsSearchEnv documents_env_of_process();

// The Documents folders that may hold the game's, in search order: the
// game's Steam prefix (2694490) in the libraries that hold the game, then in
// the other libraries, then Wine prefixes (user "steamuser", then the login
// name).
std::vector<std::filesystem::path> documents_candidates(const DocumentsSearchEnv& env);

// "<Documents>/My Games/Path of Exile 2": the first candidate where that
// folder exists; else, the game's own Steam prefix whose Documents exists
// (the game has not been started yet); else "unknown path".
Result<std::filesystem::path> game_documents_dir(const DocumentsSearchEnv& env);

}  // namespace morvi::lootfilter
