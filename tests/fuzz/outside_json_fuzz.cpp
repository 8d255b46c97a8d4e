// JSON answers of outside servers and JSON from pages. What the bounded
// reader accepts nests no deeper than the bound and can be written out; the
// depth scan that guards it never lets a deeper text through; mending lone
// surrogates changes nothing that reads as JSON already.
#include <algorithm>

#include "core/json_text.h"
#include "fuzz/fuzz_input.h"

namespace {

std::size_t depth(const morvi::Json& j) {
  std::size_t deepest = 0;
  if (j.is_array() || j.is_object())
    for (const auto& v : j) deepest = std::max(deepest, depth(v));
  return j.is_array() || j.is_object() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = morvi::fuzz::text(data, size);
  const auto bounded = morvi::parse_outside_json(text);
  if (bounded) {
    if (depth(*bounded) > morvi::kMaxJsonDepth) __builtin_trap();
    (void)morvi::dump_lossy(*bounded);
  }
  // The scan says "not deeper" of every text whose values are not deeper
  // (the reader ends a text at a NUL byte, the scan reads on: a refusal,
  // never a deeper value let through).
  const auto plain = morvi::Json::parse(text, nullptr, false);
  if (!plain.is_discarded() && depth(plain) <= morvi::kMaxJsonDepth && text.find('\0') == std::string_view::npos &&
      morvi::json_nests_deeper_than(text))
    __builtin_trap();
  if (!plain.is_discarded()) {
    const auto mended = morvi::Json::parse(morvi::mend_lone_surrogates(text), nullptr, false);
    if (mended != plain) __builtin_trap();
  }
  (void)morvi::quote_prefix(text);
  return 0;
}
