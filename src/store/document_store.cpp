#include "store/document_store.h"

#include "core/files.h"
#include "core/json_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/app.h"

namespace morvi {

namespace {

// Far above what store_write accepts, so that no document the program
// wrote is ever refused; it only stops a device or a runaway file.
constexpr std::uint64_t kMaxStoredBytes = std::uint64_t{64} << 20;

}  // namespace


Result<std::filesystem::path> store_path(App& app, std::string_view name) {
  if (name != "notes" && name != "zones") return fail("bad_name");
  auto dir = app.data_dir();
  if (!dir) return fail("unknown path");
  return *dir / (std::string(name) + ".json");
}

CommandResult store_read(App& app, std::string_view name) {
  auto path = store_path(app, name);
  if (!path) return fail(path.error());
  auto text = read_user_file(*path, kMaxStoredBytes);
  if (!text) {
    if (text.error() == os_error_text(ENOENT)) return OrderedJson(nullptr);
    return fail(text.error());
  }
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  return OrderedJson(std::move(*text));
}

CommandResult store_write(App& app, std::string_view name, const std::string& given) {
  if (given.size() > kMaxDocumentBytes) return fail("too_large");
  // A page's text can hold a lone UTF-16 surrogate (half of a pasted emoji):
  // it is stored as U+FFFD rather than refusing this and every later save.
  const std::string data = mend_lone_surrogates(given);
  if (!Json::accept(data)) return fail("bad_json");
  auto path = store_path(app, name);
  if (!path) return fail(path.error());
  const std::filesystem::path dir = path->parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(os_error_text(ec));
  std::filesystem::path temp = *path;
  temp += ".tmp";
  if (auto w = write_file_replacing(*path, data, temp); !w) return fail(w.error());
  return OrderedJson(nullptr);
}

}  // namespace morvi
