#pragma once
// src/store: the main window's stored documents and their commands.
//
// The main window's two JSON documents, `notes` and `zones`, kept as files
// in the per-user data folder. A page names a document, never a path.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/unicode.h"

namespace morvi {

class App;

inline constexpr std::size_t kMaxDocumentBytes = 8 * 1024 * 1024;

// The document's whole text as a JSON string; null when it was never written.
CommandResult store_read(App& app, std::string_view name);

// Replaces the document by `data`, unchanged, once it is one JSON value of
// at most 8 MiB. Readers see the old text or the new one, never a mix.
CommandResult store_write(App& app, std::string_view name, const std::string& data);

}  // namespace morvi
