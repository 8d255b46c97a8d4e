/*
 * Turns a request path into the bytes and content type of a front-end file held Brotli-compressed
 * in the program. serve_embedded trims the path, finds it in the table, unpacks it and takes the
 * type from the extension.
 */
#include "shell/embedded.h"

#include <brotli/decode.h>

#include <algorithm>
#include <unordered_map>

namespace morvi {

std::string mime_type_for(std::string_view path) {
  static const std::unordered_map<std::string_view, std::string_view> types = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},   {".webp", "image/webp"},     {".svg", "image/svg+xml"},   {".json", "application/json"},
      {".ico", "image/x-icon"}, {".wav", "audio/wav"},
  };
  // Only the last dot counts: "/a.min.js" is looked up as ".js".
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    auto it = types.find(path.substr(dot));
    if (it != types.end()) return std::string(it->second);
  }
  return "application/octet-stream";
}

std::optional<ServedFile> serve_embedded(std::string_view path) {
  // Cut before the test for an empty path, so "/?v=2" becomes "/" and then "/index.html".
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  if (path.empty() || path == "/") path = "/index.html";
  const auto& table = embedded_files();
  auto it = std::find_if(table.begin(), table.end(), [&](const EmbeddedFile& f) { return path == f.path; });
  if (it == table.end()) return std::nullopt;
  std::string plain(it->plain_size, '\0');
  std::size_t out_size = plain.size();
  auto rc = BrotliDecoderDecompress(it->stored_size, it->data, &out_size, reinterpret_cast<std::uint8_t*>(plain.data()));
  // A stream that unpacks to fewer bytes than the table promises counts as not found.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != it->plain_size) return std::nullopt;
  return ServedFile{mime_type_for(path), std::move(plain)};
}

}  // namespace morvi
