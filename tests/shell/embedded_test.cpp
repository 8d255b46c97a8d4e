/*
 * Checks the front-end files built into the program and the content policy put on its pages.
 * serve_embedded is compared with the source folder byte for byte, while serve_app_file is read
 * through served_policy and directive, which cut a page's policy into single source lists. The
 * expected lists are built from the configured addresses with origin_of, so they follow the
 * configuration.
 */
#include "shell/embedded.h"

#include "config/app_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

using test::file_text;

// The loop proves that each source file is served; the final count then catches a table entry that
// has no source file behind it.
TEST(EmbeddedFiles, EveryFrontEndFileIsServedByteExactWithItsType) {
  const fs::path root = fs::path(MORVI_SOURCE_DIR) / "frontend";
  std::size_t seen = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    // generic_string gives forward slashes on every platform, and the leading slash is part of the
    // key: "index.html" without it is not found.
    const std::string key = "/" + fs::relative(e.path(), root).generic_string();
    SCOPED_TRACE(key);
    auto served = serve_embedded(key);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->bytes, file_text(e.path()));
    EXPECT_EQ(served->mime, mime_type_for(key));
    ++seen;
  }
  EXPECT_EQ(seen, embedded_files().size());
}

TEST(EmbeddedFiles, ContentTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"}, {"/assets/main.js", "text/javascript"},  {"/assets/trade--x.css", "text/css"},
      {"/icon.png", "image/png"},   {"/portraits/witch.webp", "image/webp"}, {"/portraits/witch.svg", "image/svg+xml"},
  };
  for (auto [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

// Keys match exactly: a folder, a parent path, other letter case and a missing leading slash all
// find nothing.
TEST(EmbeddedFiles, PathsOutsideTheTableAreNotFound) {
  for (const char* p : {"/nope.js", "/assets/", "/../CMakeLists.txt", "/INDEX.HTML", "index.html"})
    EXPECT_FALSE(serve_embedded(p).has_value()) << p;
  // The root and a query string still reach the page.
  EXPECT_TRUE(serve_embedded("/").has_value());
  EXPECT_TRUE(serve_embedded("/index.html?x=1").has_value());
}

// The directive's sources, as the page's served policy names them.
std::string directive(const std::string& policy, const std::string& name) {
  // The added space keeps a name from matching a longer one that begins the same way, such as
  // script-src-elem for script-src.
  const auto at = policy.find(name + " ");
  if (at == std::string::npos) return "(absent)";
  const auto end = policy.find(';', at);
  // Takes what lies between the name's space and the next semicolon, or the end. For "img-src
  // 'self' data:; ..." at 0, the semicolon is at 20, and 20 - 0 - 7 - 1 = 12 characters remain:
  // 'self' data:
  return policy.substr(at + name.size() + 1, end == std::string::npos ? std::string::npos : end - at - name.size() - 1);
}

// Failures come back as bracketed text that equals no expected source list, so the failing
// comparison itself names the reason.
std::string served_policy(const std::string& page) {
  auto file = serve_app_file(page);
  if (!file) return "(no page)";
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  const auto at = file->bytes.find(meta);
  // Exactly one policy may be present. Browsers enforce every policy a page carries, so reading
  // the first of two would not tell what applies.
  if (at == std::string::npos || file->bytes.find(meta, at + 1) != std::string::npos) return "(not one policy)";
  return file->bytes.substr(at + meta.size(), file->bytes.find('"', at + meta.size()) - at - meta.size());
}

TEST(PagePolicy, EveryPageReachesOnlyWhatItsFeaturesUse) {
  const std::string service = origin_of(config::service_url);
  const std::string pictures = origin_of(config::image_host);
  // An empty origin would leave a gap in the expected lists below, so the test stops here first.
  ASSERT_FALSE(service.empty());
  ASSERT_FALSE(pictures.empty());
  struct Case {
    const char* page;
    std::string connect, img, media;
  };
  // "/" must give the same policy as "/index.html". The other pages may connect nowhere, and of
  // them only the price page may load pictures from the image host.
  const Case cases[] = {
      {"/index.html", service, "'self' data: " + service + " " + pictures, "morvi://asset"},
      {"/", service, "'self' data: " + service + " " + pictures, "morvi://asset"},
      {"/price.html", "'none'", "'self' data: " + pictures, "'none'"},
      {"/overlay.html", "'none'", "'self' data:", "'none'"},
      {"/trade.html", "'none'", "'self' data:", "'none'"},
      {"/toast.html", "'none'", "'self' data:", "'none'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string policy = served_policy(c.page);
    EXPECT_EQ(directive(policy, "default-src"), "'self'");
    EXPECT_EQ(directive(policy, "script-src"), "'self'");
    EXPECT_EQ(directive(policy, "connect-src"), c.connect);
    EXPECT_EQ(directive(policy, "img-src"), c.img);
    EXPECT_EQ(directive(policy, "media-src"), c.media);
    EXPECT_EQ(directive(policy, "frame-src"), "'none'");
    EXPECT_EQ(directive(policy, "object-src"), "'none'");
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  }
  // Scripts, styles and pictures of the program are served as they are.
  EXPECT_EQ(serve_app_file("/assets/main.js")->bytes, serve_embedded("/assets/main.js")->bytes);
}

// A page's own policy is replaced, not joined. Where there is none, the new one goes right after
// the head tag, because a policy in a meta element does not cover what stands before it.
TEST(PagePolicy, PolicyReplacesThePagesOwnOrIsAdded) {
  const std::string own = "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src *\"><title>";
  EXPECT_EQ(with_page_policy(own, "default-src 'self'"),
            "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\"><title>");
  EXPECT_EQ(with_page_policy("<html><head><title>", "x"),
            "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"x\"><title>");
}

TEST(PagePolicy, OriginsOfAddresses) {
  // Scheme, host and port make up the origin: port 8443 stays, while the path, query and fragment
  // after it are cut.
  const std::pair<const char*, const char*> cases[] = {
      {"https://halvane.app", "https://halvane.app"},
      {"https://a.b:8443/v1/x?y#z", "https://a.b:8443"},
      {"http://127.0.0.1:47291", "http://127.0.0.1:47291"},
      {"halvane.app", ""},
      {"https://", ""},
  };
  for (auto [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

}  // namespace
}  // namespace morvi
