#include "shell/embedded.h"

#include <brotli/decode.h>

#include <algorithm>
#include <unordered_map>

#include "config/app_config.h"

namespace morvi {

std::string mime_type_for(std::string_view path) {
  static const std::unordered_map<std::string_view, std::string_view> types = {
      {".html", "text/html"},   {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},    {".webp", "image/webp"},    {".svg", "image/svg+xml"},   {".json", "application/json"},
      {".ico", "image/x-icon"}, {".wav", "audio/wav"},
  };
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    auto it = types.find(path.substr(dot));
    if (it != types.end()) return std::string(it->second);
  }
  return "application/octet-stream";
}

std::optional<ServedFile> serve_embedded(std::string_view path) {
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  if (path.empty() || path == "/") path = "/index.html";
  const auto& table = embedded_files();
  auto it = std::find_if(table.begin(), table.end(), [&](const EmbeddedFile& f) { return path == f.path; });
  if (it == table.end()) return std::nullopt;
  std::string plain(it->plain_size, '\0');
  std::size_t out_size = plain.size();
  auto rc =
      BrotliDecoderDecompress(it->stored_size, it->data, &out_size, reinterpret_cast<std::uint8_t*>(plain.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != it->plain_size) return std::nullopt;
  return ServedFile{mime_type_for(path), std::move(plain)};
}

std::string origin_of(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0 || sep + 3 >= url.size()) return {};
  const auto end = url.find_first_of("/?#", sep + 3);
  return std::string(url.substr(0, end));
}

std::string page_policy(std::string_view page_path) {
  if (auto cut = page_path.find_first_of("?#"); cut != std::string_view::npos) page_path = page_path.substr(0, cut);
  const bool main = page_path.empty() || page_path == "/" || page_path == "/index.html";
  const bool price = page_path == "/price.html";
  const std::string service = origin_of(config::service_url);
  const std::string pictures = origin_of(config::image_host);
  const std::string clips = std::string(config::scheme) + "://" + std::string(config::asset_host);
  std::string connect = "'none'";
  std::string img = "'self' data:";
  std::string media = "'none'";
  if (main) {
    // The web service is the main window's alone; its guides and notes show
    // its uploads, the market and the currency pages the publisher's pictures.
    if (!service.empty()) connect = service;
    if (!service.empty()) img += " " + service;
    if (!pictures.empty()) img += " " + pictures;
    media = clips;
  } else if (price && !pictures.empty()) {
    img += " " + pictures;
  }
  // Inline style attributes are part of the pages' markup; scripts are not.
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src " + connect +
         "; img-src " + img + "; media-src " + media +
         "; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";
}

std::string with_page_policy(std::string html, std::string_view policy) {
  static constexpr std::string_view meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  const std::string tag = std::string(meta) + std::string(policy) + "\">";
  const auto at = html.find(meta);
  if (at != std::string::npos) {
    const auto end = html.find("\">", at + meta.size());
    if (end != std::string::npos) return html.replace(at, end + 2 - at, tag);
  }
  const auto head = html.find("<head>");
  return head == std::string::npos ? tag + html : html.insert(head + 6, tag);
}

std::optional<ServedFile> serve_app_file(std::string_view path) {
  auto file = serve_embedded(path);
  if (file && file->mime == "text/html") file->bytes = with_page_policy(std::move(file->bytes), page_policy(path));
  return file;
}

}  // namespace morvi
