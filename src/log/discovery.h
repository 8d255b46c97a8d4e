#pragma once
// Where the game's Client.txt may be on a Linux desktop: in the game's folder
// of each Steam library first, then in Wine prefixes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/game_folders.h"

namespace morvi {

// Every place to look, in search order, without duplicates by real path.
std::vector<std::filesystem::path> client_log_candidates(const GameSearchEnv& env);

// The first candidate that is an existing regular file.
std::optional<std::filesystem::path> find_client_log(const GameSearchEnv& env);

}  // namespace morvi
