#pragma once
// src/net: HTTP over libcurl and the clocks that requests are timed by.
// Names no feature.
//
// The one HTTP client of the program: libcurl with TLS, gzip-decoded
// answers, a time-out for the whole request, proxies from the environment
// (http_proxy, https_proxy, no_proxy) and a bound on the size of an answer
// while it arrives. One client may serve several threads at once.
#include <chrono>
#include <functional>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace morvi::net {

struct Header {
  std::string name;  // lower case
  std::string value;
};

struct HttpResponse;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;
  // Called on the sending thread for each piece of the final answer's body
  // as it arrives, with that answer's status and headers.
  std::function<void(const HttpResponse& head, std::size_t bytes)> on_chunk = nullptr;
};

inline HttpRequest http_get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return r;
}

struct HttpResponse {
  long status = 0;
  // The final answer's headers, in arrival order.
  std::vector<Header> headers;
  std::string body;
  // Set when the status and headers arrived but the body did not arrive
  // whole (time-out, broken connection, too large).
  std::optional<std::string> body_error;
  // Set when the answer was cut because it outgrew the client's bound
  // (then body_error says so too).
  bool too_large = false;

  // The first header of that (lower-case) name.
  const std::string* header(std::string_view name) const;
};

struct HttpOptions {
  std::string user_agent;
  std::chrono::milliseconds timeout{15000};
  std::size_t max_body = std::size_t{64} << 20;
  bool follow_redirects = true;
  // When set, every address a redirect leads to must pass it before it is
  // asked; a refused one ends the request with an error. (The first
  // address is the caller's to check.)
  std::function<bool(std::string_view url)> redirect_allowed = nullptr;
};

class HttpClient {
 public:
  static Result<std::shared_ptr<HttpClient>> make(HttpOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The answer, whatever its status; the error is libcurl's text when no
  // answer arrived.
  Result<HttpResponse> send(const HttpRequest& request);

  const HttpOptions& options() const { return options_; }

 private:
  explicit HttpClient(HttpOptions options) : options_(std::move(options)) {}
  void* take_handle();
  void give_back(void* handle);

  HttpOptions options_;
  std::mutex mutex_;
  std::vector<void*> idle_;  // easy handles kept for their open connections
};

// "MorviOverlay/<version> (+<site>)", the user agent of every request.
std::string user_agent();

}  // namespace morvi::net
