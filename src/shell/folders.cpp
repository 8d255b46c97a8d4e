#include "shell/folders.h"

#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

#include "config/app_config.h"
#include "core/folder_move.h"

namespace morvi::shell {

std::optional<std::filesystem::path> user_data_dir() {
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && std::filesystem::path(x).is_absolute()) {
    base = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / std::string(config::identifier);
}

std::optional<std::filesystem::path> user_cache_dir() {
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x && std::filesystem::path(x).is_absolute()) {
    base = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".cache";
  } else {
    return std::nullopt;
  }
  return base / std::string(config::identifier);
}

namespace {

std::filesystem::path std_path(const QString& s) { return std::filesystem::path(s.toStdString()); }

}  // namespace

// Earlier versions kept the web engine's cache in the data folder, and the
// engine its preferences in a folder named after the product beside it.
// Both move before the engine opens them; what of the cache cannot move (to
// another file system, or where the new cache has it already) is only
// dropped.
void move_earlier_web_folders(const std::filesystem::path& data, const std::optional<std::filesystem::path>& cache) {
  auto warn = [](const std::string& what) { std::fprintf(stderr, "%s\n", what.c_str()); };
  if (cache) {
    const auto old_cache = data / "webprofile" / "cache";
    (void)move_folder(old_cache, *cache / "webprofile");
    std::error_code ec;
    if (std::filesystem::symlink_status(old_cache, ec).type() == std::filesystem::file_type::directory)
      std::filesystem::remove_all(old_cache, ec);
  }
  // The engine keeps a profile's preferences where the toolkit's data folder
  // says, whatever its storage path; that folder followed the application's
  // name, which was the product's.
  const auto generic = std_path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  const auto app = std_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  if (generic.empty() || app.empty()) return;
  const auto old_prefs = generic / std::string(config::product_name) / "QtWebEngine" / "morvi";
  if (auto r = move_folder(old_prefs, app / "QtWebEngine" / "morvi"); !r) warn(r.error());
  remove_empty_folders(old_prefs, generic);
}

}  // namespace morvi::shell
