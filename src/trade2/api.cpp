/*
 * Builds the trade requests from checked or escaped arguments and sends them through trade_request
 * under the "data", "search" or "fetch" rate bucket. Bad kinds and ids are refused before that
 * call, so they take no slot in a bucket. Reference data is answered from cached text when there
 * is some, while searches and fetches go out each time and can be given up once their check is no
 * longer current.
 */
#include "trade2/api.h"

#include "core/errors.h"
#include "core/json_text.h"

namespace morvi {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Ids go into the URL unescaped, so this alphabet leaves out the comma that joins them and the
// characters that would start another path segment or query parameter.
bool plain_id(std::string_view s) {
  for (unsigned char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 0x7F from indexing hex with a negative number. A space
  // (0x20) becomes "%20".
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Result<OrderedJson> trade_data(Trade2& trade, std::string_view kind) {
  if (kind != "leagues" && kind != "static" && kind != "stats" && kind != "items") return fail(errors::bad_kind);
  const std::string path = "data/" + std::string(kind);

  // The text is copied out of the cache, so it is parsed after the access to the shared map has
  // ended.
  auto cached = trade.cache.with([&](auto& cache) -> std::optional<std::string> {
    auto it = cache.find(path);
    if (it == cache.end()) return std::nullopt;
    return it->second;
  });
  if (cached) {
    auto doc = OrderedJson::parse(*cached, nullptr, false);
    // Cached text that does not parse falls through to a new request, whose answer replaces it.
    if (!doc.is_discarded()) return doc;
  }

  auto doc = trade_request(trade, "data", net::http_get(trade.base + "/" + path));
  // Errors are returned without being cached, so the next call asks again.
  if (!doc) return doc;
  std::string text = dump_lossy(*doc);
  trade.cache.with([&](auto& cache) { cache[path] = std::move(text); });
  return doc;
}

Result<OrderedJson> trade_search(Trade2& trade, std::string_view league, const Json& query,
                                 std::optional<std::uint64_t> check) {
  // The league may hold spaces or other reserved characters, hence the encoding. The replace
  // handler turns invalid UTF-8 in the query into U+FFFD, where the default handler would throw.
  net::HttpRequest request{
      .method = "POST",
      .url = trade.base + "/search/poe2/" + percent_encode(league),
      .headers = {{"content-type", "application/json"}},
      .body = query.dump(-1, ' ', false, Json::error_handler_t::replace),
  };
  return trade_request(trade, "search", request, retired_unless_current(trade, check));
}

Result<OrderedJson> trade_fetch(Trade2& trade, const std::vector<std::string>& ids, std::string_view query_id,
                                std::optional<std::uint64_t> check) {
  if (ids.empty() || ids.size() > 10) return fail(errors::bad_ids);
  if (!plain_id(query_id)) return fail(errors::bad_ids);
  std::string joined;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!plain_id(ids[i])) return fail(errors::bad_ids);
    if (i > 0) joined += ',';
    joined += ids[i];
  }
  return trade_request(trade, "fetch",
                       net::http_get(trade.base + "/fetch/" + joined + "?query=" + std::string(query_id)),
                       retired_unless_current(trade, check));
}

}  // namespace morvi
