/*
 * Runs an HttpClient against a MockServer whose handlers are lambdas in the tests, so each request
 * crosses a real HTTP exchange. One test checks that the body limit given to the client holds with
 * and without an announced length. The other follows a redirect and checks that the status and
 * headers come from the last hop.
 */
#include <gtest/gtest.h>

#include "net/http_client.h"
#include "trade2/mock_server.h"

namespace morvi::net {
namespace {

using test::MockServer;

// The default limit is 64 MiB (64 << 20 = 67108864 bytes), far above what the redirect test
// receives; the size test passes 1000 instead.
std::shared_ptr<HttpClient> client(std::size_t max_body = std::size_t{64} << 20) {
  auto c = HttpClient::make({.user_agent = user_agent(), .max_body = max_body});
  EXPECT_TRUE(c);
  return *c;
}

TEST(HttpClient, BoundsTheAnswerWhileItArrives) {
  MockServer server([](const test::SeenRequest& req, httplib::Response& res) {
    res.status = 200;
    if (req.target == "/chunked") {
      // No length announced: the bound must hold on the bytes themselves.
      res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
        // `offset` counts the body bytes already sent, so ten parts of 500 go out before the end
        // at 5000; the limit of 1000 is passed with the third part.
        if (offset >= 5000) {
          sink.done();
          return true;
        }
        std::string part(500, 'x');
        sink.write(part.data(), part.size());
        return true;
      });
      return;
    }
    res.set_content(std::string(req.target == "/small" ? 1000 : 5000, 'x'), "text/plain");
  });
  auto c = client(1000);
  auto small = c->send(http_get(server.base("/small")));
  ASSERT_TRUE(small) << small.error();
  // A body of exactly the limit is still accepted whole.
  EXPECT_EQ(small->body.size(), 1000u);
  EXPECT_FALSE(small->body_error);

  for (const char* path : {"/large", "/chunked"}) {
    auto large = c->send(http_get(server.base(path)));
    // The refusal may come as a failed send or as an answer with `body_error` set, so the text is
    // taken from whichever is there.
    std::string why = large ? large->body_error.value_or("") : large.error();
    EXPECT_NE(why.find("larger than 1000"), std::string::npos) << path << ": " << why;
    if (large) {
      EXPECT_LE(large->body.size(), 1000u);
    }
  }
}

TEST(HttpClient, ReturnsStatusHeadersAndBodyOfTheFinalAnswer) {
  MockServer server([](const test::SeenRequest& req, httplib::Response& res) {
    if (req.target == "/moved") {
      res.status = 302;
      res.set_header("Location", "/here");
      res.set_header("X-Hop", "first");
      return;
    }
    res.status = 201;
    // Both hops set X-Hop to different values, so "last" shows that the redirect's headers did not
    // win.
    res.set_header("X-Hop", "last");
    res.set_content(req.method + ":" + req.body, "text/plain");
  });
  auto c = client();
  auto r = c->send(
      {.method = "POST", .url = server.base("/moved"), .headers = {{"content-type", "text/plain"}}, .body = "hi"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 201);
  ASSERT_TRUE(r->header("x-hop"));
  EXPECT_EQ(*r->header("x-hop"), "last");
  EXPECT_FALSE(r->header("X-Hop")) << "names are looked up in lower case";

  auto bad = c->send(http_get("ftp://127.0.0.1/file"));
  EXPECT_FALSE(bad) << "only http and https";
}

}  // namespace
}  // namespace morvi::net
