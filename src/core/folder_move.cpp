/*
 * Moves a folder's contents by renames alone and then prunes the empty folders left behind. Both
 * halves look at paths with symlink_status, so a link is judged as a link and not as the folder it
 * leads to. The pruning accepts a starting folder that is already gone, which is what a rename of
 * the whole folder leaves.
 */
#include "core/folder_move.h"

#include <cerrno>
#include <cstdio>

#include "core/files.h"

namespace morvi {
namespace fs = std::filesystem;

namespace {

bool is_real_folder(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// A dangling link exists here, so a rename does not replace it.
bool exists_at_all(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

Result<void> rename_one(const fs::path& from, const fs::path& to) {
  // rename() never follows a link it is handed: a link moves as a link.
  if (std::rename(from.c_str(), to.c_str()) != 0)
    return fail("cannot move " + from.string() + " to " + to.string() + ": " + os_error_text(errno));
  return {};
}

}  // namespace

Result<void> move_folder(const fs::path& from, const fs::path& to) {
  if (!is_real_folder(from)) return {};
  if (!exists_at_all(to)) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return fail("cannot create " + to.parent_path().string() + ": " + os_error_text(ec));
    return rename_one(from, to);
  }
  if (!is_real_folder(to)) return fail("cannot move " + from.string() + " into " + to.string() + ": not a folder");
  std::error_code ec;
  Result<void> first = {};
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / it->path().filename();
    // rename() would replace an existing file, so the check has to come first.
    if (exists_at_all(target)) continue;
    // One failure does not end the loop: later entries still move, and only the first error is
    // kept.
    if (auto r = rename_one(it->path(), target); !r && first) first = r;
  }
  if (ec && first) return fail("cannot read " + from.string() + ": " + os_error_text(ec));
  return first;
}

void remove_empty_folders(const fs::path& dir, const fs::path& stop) {
  const fs::path end = stop.lexically_normal();
  fs::path p = dir.lexically_normal();
  if (p.filename().empty()) p = p.parent_path();
  for (;; p = p.parent_path()) {
    // Only folders strictly below `stop`.
    const fs::path rel = p.lexically_relative(end);
    // With `dir` /a/b/c and `stop` /a, `rel` is "b/c", then "b", then ".", which ends the climb; a
    // path outside `stop` begins with "..".
    if (rel.empty() || rel == "." || *rel.begin() == "..") return;
    if (!exists_at_all(p)) continue;  // moved away: its parents may be empty now
    std::error_code ec;
    if (!is_real_folder(p) || !fs::is_empty(p, ec) || ec) return;
    // A folder that gained an entry since the check makes remove() fail, and the climb ends there.
    if (!fs::remove(p, ec) || ec) return;
  }
}

}  // namespace morvi
