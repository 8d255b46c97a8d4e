/*
 * Keeps a fixed set of JSON documents as files in the data folder. Reads and writes both get their
 * file from store_path, which turns a name into a path. Text is checked on the way in and out: a
 * write must parse as JSON, a read must be valid UTF-8. Failures come back as short error texts.
 */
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

// Sets missing only when open fails with ENOENT, so the caller can tell an absent file from an
// unreadable one.
Result<std::string> read_whole(const std::filesystem::path& path, bool& missing) {
  missing = false;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    missing = err == ENOENT;
    return fail(os_error_text(err));
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace


Result<std::filesystem::path> store_path(App& app, std::string_view name) {
  // Only these exact names pass, so a name can't carry a path out of the folder: "notes" gives
  // notes.json, "../x" fails.
  if (name != "notes" && name != "zones") return fail("bad_name");
  auto dir = app.data_dir();
  if (!dir) return fail("unknown path");
  return *dir / (std::string(name) + ".json");
}

CommandResult store_read(App& app, std::string_view name) {
  auto path = store_path(app, name);
  if (!path) return fail(path.error());
  bool missing = false;
  auto text = read_whole(*path, missing);
  if (!text) {
    // A document not saved yet is a null answer, not an error.
    if (missing) return OrderedJson(nullptr);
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
  // Only tests the syntax; the text itself is stored, keeping its layout. Empty text is refused.
  if (!Json::accept(data)) return fail("bad_json");
  auto path = store_path(app, name);
  if (!path) return fail(path.error());
  const std::filesystem::path dir = path->parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(os_error_text(ec));
  // The temporary file sits beside its target, as notes.json.tmp for notes.json.
  std::filesystem::path temp = *path;
  temp += ".tmp";
  if (auto w = write_file_replacing(*path, data, temp); !w) return fail(w.error());
  return OrderedJson(nullptr);
}

}  // namespace morvi
