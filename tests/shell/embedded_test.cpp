/*
 * Compares the front end built into the program with the source folder it comes from, then checks
 * the content types and which paths are found. The comparison goes both ways: each file on disk
 * must be served with the same bytes, and the count shows that the table holds nothing more.
 */
#include "shell/embedded.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace morvi {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedFiles, EveryFrontEndFileIsServedByteExactWithItsType) {
  const fs::path root = fs::path(MORVI_SOURCE_DIR) / "frontend";
  std::size_t seen = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    // The key is the path below the front-end folder with a leading slash and forward slashes, the
    // form in which a page asks for it.
    const std::string key = "/" + fs::relative(e.path(), root).generic_string();
    SCOPED_TRACE(key);
    auto served = serve_embedded(key);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->bytes, read_file(e.path()));
    EXPECT_EQ(served->mime, mime_type_for(key));
    ++seen;
  }
  // Catches entries in the table whose file is no longer in the folder.
  EXPECT_EQ(seen, embedded_files().size());
}

TEST(EmbeddedFiles, ContentTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},          {"/assets/main.js", "text/javascript"},
      {"/assets/trade--x.css", "text/css"},  {"/icon.png", "image/png"},
      {"/portraits/witch.webp", "image/webp"}, {"/portraits/witch.svg", "image/svg+xml"},
  };
  for (auto [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

TEST(EmbeddedFiles, PathsOutsideTheTableAreNotFound) {
  // Lookups are exact: letter case, the leading slash and folders all matter.
  for (const char* p : {"/nope.js", "/assets/", "/../CMakeLists.txt", "/INDEX.HTML", "index.html"})
    EXPECT_FALSE(serve_embedded(p).has_value()) << p;
  // The root and a query string still reach the page.
  EXPECT_TRUE(serve_embedded("/").has_value());
  EXPECT_TRUE(serve_embedded("/index.html?x=1").has_value());
}

}  // namespace
}  // namespace morvi
