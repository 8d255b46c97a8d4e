#pragma once
// Semantic versions ("1.4.0", "2.0.0-beta.2+build5") and their order.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvi::update {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// Nothing when the text is no semantic version (a leading "v" is allowed).
std::optional<Version> parse_version(std::string_view text);

// Semantic-version precedence: build metadata is ignored, a pre-release comes
// before its release, identifiers compare numerically when both are digits.
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace morvi::update
