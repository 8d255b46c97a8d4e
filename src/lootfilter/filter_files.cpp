#include "lootfilter/filter_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <dirent.h>
#include <vector>

#include "core/errors.h"
#include "core/files.h"
#include "core/unicode.h"
#include "core/unicode_props.h"

namespace morvi::lootfilter {

namespace fs = std::filesystem;

namespace {

// Counts decoded characters, not bytes: 80 of them can take up to 320 bytes in UTF-8.
constexpr std::size_t kMaxNameChars = 80;

bool is_name_char(char32_t c) {
  switch (c) {
    case U' ':
    case U'-':
    case U'_':
    case U'(':
    case U')':
    case U'.':
      return true;
    default:
      return is_alphabetic(c) || is_numeric(c);
  }
}

// The stem of a file name with the extension "filter" (any ASCII case);
// nothing for other names. ".filter" alone has no extension.
std::optional<std::string_view> filter_stem(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view ext = file_name.substr(dot + 1);
  constexpr std::string_view want = "filter";
  if (ext.size() != want.size()) return std::nullopt;
  // Setting bit 0x20 folds ASCII case: 'F' (0x46) becomes 'f' (0x66). The equal lengths checked
  // above keep want[i] in range.
  for (std::size_t i = 0; i < ext.size(); ++i)
    if ((ext[i] | 0x20) != want[i]) return std::nullopt;
  return file_name.substr(0, dot);
}

std::optional<std::string> block_between(std::string_view text, std::string_view begin, std::string_view end) {
  // Both searches start at the front, so an end marker ahead of the begin marker yields nothing,
  // even if another one follows.
  const auto b = text.find(begin);
  const auto e = text.find(end);
  if (b == std::string_view::npos || e == std::string_view::npos || b >= e) return std::nullopt;
  const auto inside = b + begin.size();
  // An end marker that starts inside the begin marker (one line feed shared)
  // encloses nothing.
  if (e < inside) return std::nullopt;
  return std::string(text.substr(inside, e - inside));
}

}  // namespace

bool is_valid_filter_name(std::string_view name) {
  const auto scalars = decode_utf8(trim_white_space(name));
  // The empty check has to come before front(), which needs an element.
  if (!scalars || scalars->empty() || scalars->size() > kMaxNameChars || scalars->front() == U'.') return false;
  return std::all_of(scalars->begin(), scalars->end(), is_name_char);
}

Result<fs::path> filter_path(const fs::path& dir, std::string_view name, std::string_view suffix) {
  // The rule already keeps separators out; the untrimmed name only adds
  // white space around it.
  if (!is_valid_filter_name(name) || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return fail(errors::bad_name);
  return dir / (std::string(name) + std::string(suffix));
}

std::string user_rules(std::string_view text) {
  // A block that is present but empty counts as found; the former markers are tried only when the
  // current pair is absent or out of order.
  if (auto r = block_between(text, kRulesBegin, kRulesEnd)) return std::move(*r);
  if (auto r = block_between(text, kFormerRulesBegin, kFormerRulesEnd)) return std::move(*r);
  return {};
}

bool has_own_mark(std::string_view head) {
  // A mark must fit whole: the nine bytes of kOwnMark are found at offset 591 but not at 592.
  head = head.substr(0, kOwnMarkWindow);
  // Both marks are ASCII, so searching the bytes finds exactly what
  // searching the decoded text would.
  return head.find(kOwnMark) != std::string_view::npos || head.find(kFormerOwnMark) != std::string_view::npos;
}

OrderedJson list_filters(const fs::path& dir) {
  struct Entry {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    bool ours = false;
    std::optional<std::string> error;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  const bool exists = fs::is_directory(dir, ec);
  // Plain readdir keeps the folder's own order, which ties keep.
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* de = ::readdir(d)) {
      const std::string_view file_name = de->d_name;
      const auto stem = filter_stem(file_name);
      if (!stem) continue;
      Entry e;
      e.name = decode_utf8_lossy(*stem);
      const fs::path path = dir / std::string(file_name);
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0) {
        e.size = static_cast<std::uint64_t>(st.st_size);
        e.modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
      }
      if (auto usable = user_file_size(path, kMaxFilterBytes); !usable) {
        if (usable.error() != os_error_text(ENOENT)) e.error = usable.error();
      } else {
        // Only the head can hold the mark, so only the head is read.
        auto head = read_user_file_head(path, kOwnMarkWindow);
        e.ours = head && has_own_mark(*head);
      }
      entries.push_back(std::move(e));
    }
    ::closedir(d);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
  OrderedJson files = OrderedJson::array();
  for (const auto& e : entries) {
    OrderedJson f = {{"name", e.name}, {"size", e.size}, {"modified", e.modified}, {"ours", e.ours}};
    if (e.error) f["error"] = *e.error;
    files.push_back(std::move(f));
  }
  return {{"dir", decode_utf8_lossy(dir.string())}, {"exists", exists}, {"files", std::move(files)}};
}

Result<std::string> read_user_rules(const fs::path& dir, std::string_view name) {
  auto path = filter_path(dir, name);
  if (!path) return fail(path.error());
  auto text = read_user_file(*path, kMaxFilterBytes);
  if (!text) return fail(text.error());
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  return user_rules(*text);
}

}  // namespace morvi::lootfilter
