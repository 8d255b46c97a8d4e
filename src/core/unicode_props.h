#pragma once
// Unicode character properties that name rules need, from a generated table
// (tools/gen_unicode_props.pl).
namespace morvi {

// The Unicode Alphabetic property (letters, letter numbers and the marks
// that are part of a script's letters).
bool is_alphabetic(char32_t c);

// General categories Nd, Nl and No.
bool is_numeric(char32_t c);

}  // namespace morvi
