#pragma once
// JSON text from outside the program (pages, files) before and after it is
// read: bounds checked without reading it, lone surrogates mended, and short
// quotes of it for error texts.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace morvi {

// Deepest a value from a page may nest; far above anything the pages send,
// far below what would exhaust a thread's stack when it is copied or written.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The largest JSON text from a page or an outside server (the trade API, the
// currency exchange, the release and update hosts) that is read at all.
inline constexpr std::size_t kMaxJsonTextBytes = std::size_t{24} << 20;

// An outside server's answer as JSON, refused before it is read into values
// when it is larger than kMaxJsonTextBytes or nests deeper than
// kMaxJsonDepth: copying or writing such a value out again would exhaust
// the stack. The error is the reader's text ("nested deeper than 128
// levels", the parser's own message, ...).
Result<Json> parse_outside_json(std::string_view text);
Result<OrderedJson> parse_outside_ordered_json(std::string_view text);

// True when arrays and objects in the text nest deeper than `limit`. Reads
// the text once, without building anything; strings are skipped.
bool json_nests_deeper_than(std::string_view text, std::size_t limit = kMaxJsonDepth);

// "\uD800"-style escapes of a lone UTF-16 surrogate (a page's string can hold
// one) become "\uFFFD", so that the text reads as JSON; everything else is
// kept byte for byte.
std::string mend_lone_surrogates(std::string_view json);

// At most `max_bytes` of the text, cut at a character boundary, with "…"
// when cut: how error texts quote what they were given.
std::string quote_prefix(std::string_view text, std::size_t max_bytes = 48);

// Compact JSON; bytes that are not UTF-8 are written as U+FFFD instead of
// failing.
std::string dump_lossy(const Json& j);
std::string dump_lossy(const OrderedJson& j);

}  // namespace morvi
