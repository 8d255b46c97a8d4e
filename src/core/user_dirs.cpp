#include "core/user_dirs.h"

#include <cstdlib>
#include <string>

#include "core/files.h"

namespace morvi {
namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  // An empty or relative value counts as unset.
  if (!v || !*v) return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::string usual_name(std::string_view name) {
  if (name == "PICTURES") return "Pictures";
  if (name == "VIDEOS") return "Videos";
  if (name == "DOCUMENTS") return "Documents";
  if (name == "MUSIC") return "Music";
  if (name == "DOWNLOAD") return "Downloads";
  if (name == "DESKTOP") return "Desktop";
  return std::string(name);
}

}  // namespace

std::optional<std::filesystem::path> parse_user_dirs_line(std::string_view line, std::string_view name,
                                                          const std::filesystem::path& home) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  // The file's own form: a double-quoted value, "$HOME/..." or an absolute path.
  if (line.size() < 2 || line.front() != '"') return std::nullopt;
  std::string value;
  bool closed = false;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '"') {
      closed = true;
      break;
    }
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value.push_back(line[i]);
  }
  if (!closed) return std::nullopt;
  std::filesystem::path out;
  if (value == "$HOME")
    out = home;
  else if (value.starts_with("$HOME/"))
    out = home / value.substr(6);
  else if (value.starts_with("/"))
    out = value;
  else
    return std::nullopt;
  return out.lexically_normal();
}

std::optional<std::filesystem::path> user_dir(std::string_view name) {
  const auto home = env_path("HOME");
  if (!home) return std::nullopt;
  const auto config = env_path("XDG_CONFIG_HOME").value_or(*home / ".config");
  std::optional<std::filesystem::path> found;
  // Often a link into the player's dotfiles, so followed; a FIFO or a
  // runaway file in its place would hold every caller, so not read.
  const std::string text = read_user_file(config / "user-dirs.dirs", kMaxSettingsFileBytes, Links::follow).value_or("");
  for (std::string_view rest = text; !rest.empty();) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (auto p = parse_user_dirs_line(line, name, *home)) found = std::move(p);  // the last one holds
  }
  // Without the file or its line, the folder xdg-user-dirs would create.
  if (!found) return *home / usual_name(name);
  return found;
}

}  // namespace morvi
