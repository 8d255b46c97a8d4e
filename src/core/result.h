#pragma once
// Errors are values: a command answers either its JSON result or the error
// text the pages know ("bad_ids", "rate_limited:7", ...).
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace morvi {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

template <typename T>
using Result = std::expected<T, std::string>;

// What a command handler answers.
using CommandResult = Result<OrderedJson>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace morvi
