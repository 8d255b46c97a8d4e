/*
 * Finds, reads, replaces and sets aside one named file in the data folder, leaving the system
 * calls to core/files. The methods that touch the disk start from path(), so an unknown folder
 * ends them with the same error.
 */
#include "core/data_file.h"

#include <cerrno>
#include <system_error>

#include "core/files.h"

namespace morvi {

namespace fs = std::filesystem;

DataFile::DataFile(std::optional<fs::path> data_dir, std::string name, std::uint64_t max_bytes)
    : dir_(std::move(data_dir)), name_(std::move(name)), max_bytes_(max_bytes) {}

Result<fs::path> DataFile::path() const {
  if (!dir_) return fail(std::string(kNoDataFolder));
  return *dir_ / name_;
}

Result<std::optional<std::string>> DataFile::read() const {
  auto p = path();
  if (!p) return fail(p.error());
  auto text = read_user_file(*p, max_bytes_);
  if (text) return std::optional<std::string>(std::move(*text));
  // Errors travel as text, so a missing file is known by the exact wording os_error_text gives
  // ENOENT.
  if (text.error() == os_error_text(ENOENT)) return std::optional<std::string>();
  return fail(text.error());
}

Result<void> DataFile::write(std::string_view text) const {
  auto p = path();
  if (!p) return fail(p.error());
  std::error_code ec;
  fs::create_directories(p->parent_path(), ec);
  if (ec) return fail(os_error_text(ec));
  // Appended to the whole name: "notes.json" gives "notes.json.tmp", in the same folder, as a
  // rename cannot cross file systems.
  fs::path temp = *p;
  temp += ".tmp";
  return write_file_replacing(*p, text, temp);
}

Result<fs::path> DataFile::keep_aside() const {
  auto text = read();
  if (!text) return fail(text.error());
  if (!*text) return fail(os_error_text(ENOENT));
  // Cannot fail here, since read() has already got through path().
  const fs::path p = *path();
  const std::string stem = p.stem().string(), ext = p.extension().string();
  for (int n = 1; n <= 100; ++n) {
    const fs::path copy = p.parent_path() / (stem + (n == 1 ? ".broken" : ".broken-" + std::to_string(n)) + ext);
    auto there = read_user_file(copy, max_bytes_);
    if (there && *there == **text) return copy;
    if (!there && there.error() != os_error_text(ENOENT)) continue;  // something else has the name
    if (there) continue;
    fs::path temp = p.parent_path() / ("." + name_ + ".broken-");
    auto made = write_file_through_new_temp(copy, **text, temp, Existing::keep);
    if (made) return copy;
    // EEXIST means the name was taken after the look above, so the next number is tried.
    if (made.error() != os_error_text(EEXIST)) return fail(made.error());
  }
  return fail(os_error_text(EEXIST));
}

}  // namespace morvi
