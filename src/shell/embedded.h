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

// The scheme, host and port of an address ("https://a.b:8443/v1" gives
// "https://a.b:8443"); empty when it has no "scheme://host".
std::string origin_of(std::string_view url);

// The content-security policy a page is served with: scripts, styles and
// everything else from the program itself; network requests, pictures and
// media only from what this build's features use (the web service and the
// picture host, both build settings, for the pages that show them; the
// clips host); no frames, plugins, forms or base changes.
std::string page_policy(std::string_view page_path);

// `html` with the content of its Content-Security-Policy meta element set to
// `policy`; a page without one gets one at the top of its head.
std::string with_page_policy(std::string html, std::string_view policy);

// What the app host serves for a path: the embedded file, a page with this
// build's policy.
std::optional<ServedFile> serve_app_file(std::string_view path);

}  // namespace morvi
