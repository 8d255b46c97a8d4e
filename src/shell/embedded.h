#pragma once
// The front-end files stored compressed inside the program.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvi {

struct EmbeddedFile {
  const char* path;  // "/index.html", "/assets/main.js"
  const unsigned char* data;
  std::size_t stored_size;
  std::size_t plain_size;
};

const std::vector<EmbeddedFile>& embedded_files();

struct ServedFile {
  std::string mime;
  std::string bytes;
};

// The plain bytes and content type of a path of the table; nothing for a
// path outside it. A query string or fragment is not part of the path.
std::optional<ServedFile> serve_embedded(std::string_view path);

std::string mime_type_for(std::string_view path);

}  // namespace morvi
