#pragma once
// Small Unicode helpers for the accelerator texts and the chat lines.
#include <string>
#include <string_view>

namespace morvi {

// The text as Unicode scalar values; a byte that does not start a valid
// UTF-8 sequence becomes U+FFFD on its own.
std::u32string decode_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace morvi
