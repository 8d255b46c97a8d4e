#pragma once
// The program's own folders in the player's home, as the XDG rules name them.
#include <filesystem>
#include <optional>

namespace morvi::shell {

// $XDG_DATA_HOME/com.morvi.overlay (default ~/.local/share/...).
std::optional<std::filesystem::path> user_data_dir();
// $XDG_CACHE_HOME/com.morvi.overlay (default ~/.cache/...): the web engine's cache.
std::optional<std::filesystem::path> user_cache_dir();

// Moves the web engine's folders of earlier versions where this one keeps
// them, before the engine opens them.
void move_earlier_web_folders(const std::filesystem::path& data, const std::optional<std::filesystem::path>& cache);

}  // namespace morvi::shell
