#include "net/http_client.h"

// The calls go through the table below (setopt's type checks are macros
// that only a direct call can use).
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "build_settings.h"
#include "core/shared_library.h"

namespace morvi::net {

namespace {

// libcurl is opened by the first request, not at program start: it and
// the TLS, name and compression libraries it pulls in are not needed before
// the first window.
// clang-format off
#define MORVI_CURL_FUNCTIONS(X)                                                                                 \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_reset) X(curl_easy_setopt)             \
  X(curl_easy_perform) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all) X(curl_easy_getinfo)
// clang-format on

struct CurlLibrary {
  MORVI_CURL_FUNCTIONS(MORVI_LIBRARY_POINTER)
};
CurlLibrary table;
const CurlLibrary& lib = table;

// Opens libcurl and sets it up, once; its error on every request after a
// failure.
Result<void> global_init() {
  static const Result<void> ready = []() -> Result<void> {
    static const char* const names[] = {"libcurl.so.4"};
    static const LibraryFunction functions[] = {MORVI_CURL_FUNCTIONS(MORVI_LIBRARY_FUNCTION)};
    if (auto r = open_libraries(names, functions); !r) return fail(r.error());
    if (CURLcode code = lib.curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
      return fail(lib.curl_easy_strerror(code));
    return {};
  }();
  return ready;
}

constexpr std::size_t kKeptHandles = 8;

struct SlistFree {
  void operator()(curl_slist* l) const { lib.curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

struct Transfer {
  HttpResponse response;
  std::size_t max_body = 0;
  bool too_large = false;
  bool status_seen = false;
  bool headers_done = false;
  const std::function<void(const HttpResponse&, std::size_t)>* on_chunk = nullptr;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a redirect or an interim 100): only the
    // last one counts.
    t.response.headers.clear();
    t.headers_done = false;
    auto sp = line.find(' ');
    long code = 0;
    if (sp != std::string_view::npos)
      for (std::size_t i = sp + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        code = code * 10 + (line[i] - '0');
    t.response.status = code;
    t.status_seen = true;
    return line.size();
  }
  auto body = trim(line);
  if (body.empty()) {
    t.headers_done = t.status_seen && t.response.status >= 200;
    return line.size();
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  std::string name(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  t.response.headers.push_back({std::move(name), std::string(trim(line.substr(colon + 1)))});
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t.response.body.size() + n > t.max_body) {
    t.too_large = true;
    return 0;  // aborts the transfer
  }
  t.response.body.append(data, n);
  if (t.on_chunk && *t.on_chunk) (*t.on_chunk)(t.response, n);
  return n;
}

}  // namespace

const std::string* HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (h.name == name) return &h.value;
  return nullptr;
}

Result<std::shared_ptr<HttpClient>> HttpClient::make(HttpOptions options) {
  // libcurl itself is opened by the first request; one that can't be
  // opened is that request's error.
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(options)));
}

HttpClient::~HttpClient() {
  for (void* h : idle_) lib.curl_easy_cleanup(static_cast<CURL*>(h));
}

void* HttpClient::take_handle() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      void* h = idle_.back();
      idle_.pop_back();
      return h;
    }
  }
  return lib.curl_easy_init();
}

void HttpClient::give_back(void* handle) {
  std::lock_guard lock(mutex_);
  if (idle_.size() < kKeptHandles) {
    idle_.push_back(handle);
    return;
  }
  lib.curl_easy_cleanup(static_cast<CURL*>(handle));
}

namespace {

Transfer new_transfer(const HttpRequest& request, std::size_t max_body) {
  Transfer t;
  t.max_body = max_body;
  t.on_chunk = &request.on_chunk;
  return t;
}

// The request's header lines.
Result<Slist> header_list(const HttpRequest& request) {
  Slist headers;
  auto add = [&headers](const std::string& line) {
    curl_slist* next = lib.curl_slist_append(headers.get(), line.c_str());
    if (!next) return false;
    headers.release();
    headers.reset(next);
    return true;
  };
  for (const auto& h : request.headers)
    if (!add(h.name + ": " + h.value)) return fail("out of memory");
  // No "100 Continue" round trip before the body.
  if (!request.body.empty()) add("Expect:");
  return headers;
}

void set_method(CURL* curl, const HttpRequest& request) {
  auto set_body = [&] {
    lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    lib.curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  };
  if (request.method == "GET") {
    lib.curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    set_body();
  } else {
    lib.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) set_body();
  }
}

// Follows each redirect only after the options' check has allowed it;
// `code` is the last transfer's.
Result<void> follow_checked_redirects(CURL* curl, const HttpRequest& request, const HttpOptions& options, Transfer& t,
                                      CURLcode& code) {
  for (int hops = 0; code == CURLE_OK && hops < 10; ++hops) {
    const long status = t.response.status;
    char* location = nullptr;
    if (status < 300 || status > 399 || lib.curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        !location)
      break;
    const std::string next_url = location;
    if (!options.redirect_allowed(next_url))
      return fail("redirected to an address that is not allowed: " + next_url.substr(0, 200));
    t = new_transfer(request, options.max_body);
    lib.curl_easy_setopt(curl, CURLOPT_URL, next_url.c_str());
    // A redirect after a POST (303, or 301/302 as browsers do) asks with GET.
    if (request.method != "GET" && (status == 301 || status == 302 || status == 303))
      lib.curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    code = lib.curl_easy_perform(curl);
  }
  return {};
}

// The answer of a transfer that ended with `code`, or its error.
Result<HttpResponse> outcome(CURLcode code, Transfer& t, const char* errbuf, std::size_t max_body) {
  if (code == CURLE_OK) return std::move(t.response);
  std::string text;
  const bool too_large = t.too_large || code == CURLE_FILESIZE_EXCEEDED;
  if (too_large)
    text = "response larger than " + std::to_string(max_body) + " bytes";
  else
    text = errbuf[0] ? std::string(errbuf) : std::string(lib.curl_easy_strerror(code));
  // An announced length over the bound stops the transfer among the headers:
  // the status is known all the same, and callers tell the two apart.
  if (t.headers_done || (too_large && t.status_seen)) {
    t.response.body_error = std::move(text);
    t.response.too_large = too_large;
    return std::move(t.response);
  }
  return fail(std::move(text));
}

}  // namespace

Result<HttpResponse> HttpClient::send(const HttpRequest& request) {
  if (auto r = global_init(); !r) return fail(r.error());
  auto headers = header_list(request);
  if (!headers) return fail(headers.error());
  CURL* curl = static_cast<CURL*>(take_handle());
  if (!curl) return fail("curl_easy_init failed");
  // reset keeps the handle's live connections and DNS cache.
  lib.curl_easy_reset(curl);

  Transfer t = new_transfer(request, options_.max_body);
  char errbuf[CURL_ERROR_SIZE] = {0};
  const bool https = request.url.starts_with("https:");
  lib.curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  lib.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
  lib.curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count()));
  lib.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  lib.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  lib.curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  lib.curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  lib.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  lib.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  lib.curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_body));
  // With a check of its own, each redirect is followed here, after the
  // check, rather than by libcurl.
  const bool checked_redirects = options_.follow_redirects && options_.redirect_allowed;
  if (options_.follow_redirects && !checked_redirects) {
    lib.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // An https request is never redirected to plain http.
    lib.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  }
  if (*headers) lib.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers->get());
  set_method(curl, request);

  CURLcode code = lib.curl_easy_perform(curl);
  Result<void> followed;
  if (checked_redirects) followed = follow_checked_redirects(curl, request, options_, t, code);
  // The handle must not keep pointers into this frame.
  lib.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  lib.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  give_back(curl);
  if (!followed) return fail(followed.error());
  return outcome(code, t, errbuf, options_.max_body);
}

std::string user_agent() { return std::string("MorviOverlay/") + build::version + " (+" + build::site_url + ")"; }

}  // namespace morvi::net
