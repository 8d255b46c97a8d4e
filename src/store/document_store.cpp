#include "store/document_store.h"

#include "core/errors.h"
#include "core/app.h"
#include "core/data_file.h"
#include "core/json_text.h"

namespace morvi {

namespace {

// Far above what store_write accepts, so that no document the program
// wrote is ever refused; it only stops a device or a runaway file.
constexpr std::uint64_t kMaxStoredBytes = std::uint64_t{64} << 20;

Result<DataFile> document_file(App& app, std::string_view name) {
  if (name != "notes" && name != "zones") return fail(errors::bad_name);
  return DataFile(app.data_dir(), std::string(name) + ".json", kMaxStoredBytes);
}

}  // namespace

CommandResult store_read(App& app, std::string_view name) {
  auto file = document_file(app, name);
  if (!file) return fail(file.error());
  auto text = file->read();
  if (!text) return fail(text.error());
  if (!*text) return OrderedJson(nullptr);
  if (!is_valid_utf8(**text)) return fail("stream did not contain valid UTF-8");
  // The page keeps a document it cannot use until the player says to
  // replace it; a copy stays, so that replacing it loses nothing.
  if (!Json::accept(**text)) (void)file->keep_aside();
  return OrderedJson(std::move(**text));
}

CommandResult store_write(App& app, std::string_view name, const std::string& given) {
  if (given.size() > kMaxDocumentBytes) return fail(errors::too_large);
  // A page's text can hold a lone UTF-16 surrogate (half of a pasted emoji):
  // it is stored as U+FFFD rather than refusing this and every later save.
  const std::string data = mend_lone_surrogates(given);
  if (!Json::accept(data)) return fail(errors::bad_json);
  auto file = document_file(app, name);
  if (!file) return fail(file.error());
  if (auto w = file->write(data); !w) return fail(w.error());
  return OrderedJson(nullptr);
}

}  // namespace morvi
