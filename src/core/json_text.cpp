/*
 * Screens outside JSON text before parsing, repairs its escapes and writes values back as text.
 * Size and nesting are checked on the raw text, so a refused text never reaches the parser, and
 * the parser's exceptions become error results. Mending surrogates is a separate step: the parse
 * functions do not call it, so a caller that needs it runs it first.
 */
#include "core/json_text.h"

#include <optional>

namespace morvi {

// Bracket kinds are not matched, since malformed text is left to the parser. A stray closing
// bracket at depth 0 is ignored, so the unsigned count cannot wrap.
bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so \" does not end the string and brackets after it are still
      // not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{') {
      // With a limit of 2, "[[[" answers at the third bracket without reading further.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0)
      --depth;
  }
  return false;
}

namespace {

template <typename J>
Result<J> parse_bounded(std::string_view text) {
  // The size check costs nothing, so it comes before the scan of the whole text.
  if (text.size() > kMaxJsonTextBytes) return fail("larger than " + std::to_string(kMaxJsonTextBytes) + " bytes");
  if (json_nests_deeper_than(text)) return fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  try {
    return J::parse(text);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace

Result<Json> parse_outside_json(std::string_view text) { return parse_bounded<Json>(text); }
Result<OrderedJson> parse_outside_ordered_json(std::string_view text) { return parse_bounded<OrderedJson>(text); }

namespace {

std::optional<unsigned> hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return std::nullopt;
  unsigned v = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = s[k];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return v;
}

// The code unit of a "\uXXXX" escape at `at`, if there is one.
std::optional<unsigned> escape_at(std::string_view s, std::size_t at) {
  if (at + 1 >= s.size() || s[at] != '\\' || s[at + 1] != 'u') return std::nullopt;
  return hex4(s, at + 2);
}

}  // namespace

std::string mend_lone_surrogates(std::string_view json) {
  std::string out;
  // Each replacement is six bytes for six, so the output is exactly as long as the input.
  out.reserve(json.size());
  std::size_t i = 0;
  while (i < json.size()) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out += json[i++];
      continue;
    }
    const auto unit = escape_at(json, i);
    if (!unit) {  // another escape: keep it whole, so "\\u..." stays text
      out.append(json.substr(i, 2));
      i += 2;
      continue;
    }
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      const auto low = escape_at(json, i + 6);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        out.append(json.substr(i, 12));
        i += 12;
        continue;
      }
      out += "\\ufffd";
    } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      out += "\\ufffd";
    } else {
      out.append(json.substr(i, 6));
    }
    i += 6;
  }
  return out;
}

std::string quote_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // Steps back over UTF-8 continuation bytes: "aé" is three bytes, and a limit of 2 lands inside
  // the é, so the cut moves to 1. The ellipsis comes on top of `max_bytes`.
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

// The default strict handler would throw on invalid UTF-8; -1 keeps the output on one line.
std::string dump_lossy(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string dump_lossy(const OrderedJson& j) { return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace); }

}  // namespace morvi
