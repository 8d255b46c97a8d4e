/*
 * Builds ordered lists of candidate folders from the process environment, fixed places under the
 * home folder and Steam's own library list. The libraries found by steam_libraries are meant as
 * input to wine_prefixes, which looks for compatibility prefixes inside them. Both collect through
 * UniquePaths, so the order of the add calls is the search order. Candidates are not checked for
 * existence.
 */
#include "platform/game_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include "core/files.h"

namespace morvi {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxVdfBytes = 1024 * 1024;

// Setting bit 0x20 folds ASCII case: 'P' (0x50) and 'p' (0x70) both become 0x70. Meant for keys
// made of letters.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At most kMaxVdfBytes of a Steam file, opened as the player's files are
// (a FIFO or a link in its place is no file of Steam's, and never waited on).
std::string read_small_file(const fs::path& p) { return read_user_file_head(p, kMaxVdfBytes).value_or(""); }

// Subfolders of `dir`, sorted by name; nothing when it cannot be listed.
std::vector<fs::path> subfolders(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so an entry that cannot be examined is skipped without ending the
    // listing.
    std::error_code tec;
    if (it->is_directory(tec)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

void UniquePaths::add(const fs::path& p) {
  std::error_code ec;
  // Resolves links in the part that exists, so a missing folder gets a key too. The list keeps the
  // first spelling added, not the key.
  fs::path key = fs::weakly_canonical(p, ec);
  if (ec) key = p.lexically_normal();
  if (seen_.insert(key.string()).second) list_.push_back(p);
}

std::vector<std::string> parse_library_paths(std::string_view vdf) {
  std::vector<std::string> out;
  std::size_t i = 0;
  int depth = 0;
  std::optional<std::string> key;
  while (i < vdf.size()) {
    const char c = vdf[i];
    // The same white space that ends a bare token below: anything else
    // reaches the token branch, and a token that cannot take its first
    // byte would never move on.
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '/' && i + 1 < vdf.size() && vdf[i + 1] == '/') {
      while (i < vdf.size() && vdf[i] != '\n') ++i;
    } else if (c == '{') {
      ++depth, ++i;
      // A block is the value of the key before it, so that key is used up and the next token is a
      // key again.
      key.reset();
    } else if (c == '}') {
      --depth, ++i;
      key.reset();
    } else {
      std::string tok;
      if (c == '"') {
        ++i;
        while (i < vdf.size() && vdf[i] != '"') {
          if (vdf[i] == '\\' && i + 1 < vdf.size()) {
            const char e = vdf[++i];
            tok += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          } else {
            tok += vdf[i];
          }
          ++i;
        }
        ++i;  // closing quote
      } else {
        while (i < vdf.size() && !std::isspace(static_cast<unsigned char>(vdf[i])) && vdf[i] != '{' && vdf[i] != '}' &&
               vdf[i] != '"')
          tok += vdf[i++];
      }
      // Tokens pair up as key, then value; the first of a pair only waits here.
      if (!key) {
        key = std::move(tok);
        continue;
      }
      // Older form: "1" "/mnt/games" directly in the outer block, at depth 1. Newer form: "1"
      // opens a block, and "path" inside it matches by name at depth 2. Numbered keys deeper down,
      // such as "570" at depth 3, are not libraries.
      const bool library = iequals(*key, "path") || (depth == 1 && all_digits(*key));
      if (library && tok.starts_with('/')) out.push_back(tok);
      key.reset();
    }
  }
  return out;
}

std::vector<fs::path> steam_libraries(const GameSearchEnv& env) {
  UniquePaths roots, libraries;
  const fs::path& home = env.home;
  // Joined to an empty home, these would become paths relative to the working directory.
  if (!home.empty()) {
    for (const fs::path rel :
         {".steam/steam", ".steam/root", ".local/share/Steam", ".steam/debian-installation",
          ".var/app/com.valvesoftware.Steam/.local/share/Steam", "snap/steam/common/.local/share/Steam"})
      roots.add(home / rel);
  }
  for (const auto& root : roots.list()) {
    // The root is a library itself and goes ahead of those its file names; an unreadable file
    // reads as empty and adds none.
    libraries.add(root);
    for (const auto& lib : parse_library_paths(read_small_file(root / "steamapps" / "libraryfolders.vdf")))
      libraries.add(lib);
  }
  return libraries.list();
}

std::vector<fs::path> wine_prefixes(const GameSearchEnv& env, const std::vector<fs::path>& libraries) {
  UniquePaths prefixes;
  const fs::path& home = env.home;
  // A relative value is ignored, and an explicit prefix is searched first.
  if (env.wine_prefix && env.wine_prefix->is_absolute()) prefixes.add(*env.wine_prefix);
  if (!home.empty()) prefixes.add(home / ".wine");
  for (const auto& lib : libraries)
    for (const auto& p : subfolders(lib / "steamapps" / "compatdata")) prefixes.add(p / "pfx");
  if (!home.empty()) {
    for (const fs::path rel :
         {"Games", ".local/share/bottles/bottles", ".var/app/com.usebottles.bottles/data/bottles/bottles"})
      for (const auto& p : subfolders(home / rel)) prefixes.add(p);
  }
  return prefixes.list();
}

GameSearchEnv game_search_env_of_process() {
  GameSearchEnv env;
  // An empty HOME counts as unset and falls through to the password entry; with neither, home
  // stays empty.
  if (const char* home = std::getenv("HOME"); home && *home) {
    env.home = home;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    env.home = pw->pw_dir;
  }
  if (const char* wine = std::getenv("WINEPREFIX"); wine && *wine) env.wine_prefix = wine;
  return env;
}

}  // namespace morvi
