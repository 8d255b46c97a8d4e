#pragma once
// UTF-8 and Unicode helpers shared by the log, the hotkeys, chat typing, the
// document store and the X11 backend.
#include <optional>
#include <string>
#include <string_view>

namespace morvi {

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Replaces every invalid UTF-8 sequence (each maximal invalid part) by
// U+FFFD. Valid input comes back unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// The text as Unicode scalar values; nothing when it is not valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view bytes);

// The text as Unicode scalar values, invalid parts as U+FFFD.
std::u32string to_scalars(std::string_view bytes);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace morvi
