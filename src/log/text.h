#pragma once
// Small text helpers for the client log and typed paths.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/unicode.h"

namespace morvi {

// An optional "+" and one or more ASCII digits, nothing else, within range.
std::optional<std::uint32_t> read_u32(std::string_view s);
std::optional<std::uint64_t> read_u64(std::string_view s);

// Decimal floating-point text (sign, digits, point, exponent, inf, nan),
// nothing else, in single precision; out-of-range values become infinity
// or zero as a correctly rounded read would give.
std::optional<float> read_f32(std::string_view s);

}  // namespace morvi
