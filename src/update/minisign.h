#pragma once
// minisign signatures (Ed25519), as update packages are signed: the public
// key, the four-line signature file, and the check of both the signature of
// the data and the global signature of the trusted comment.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace morvi::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Accepts the key line alone (Base64 of "Ed", the key id and the key), the
// two-line key file, or the Base64 text of that file, as configurations
// carry it.
Result<PublicKey> parse_public_key(std::string_view text);

// Verifies `data` against a signature file's text (or the Base64 text of
// it). Both forms of the signature are accepted: "ED" signs the BLAKE2b-512
// hash of the data, the legacy "Ed" the data itself. The answer is the
// verified trusted comment; the error says which check failed.
Result<std::string> verify(const PublicKey& key, std::string_view signature_file, std::string_view data);

// The version a trusted comment names, if it names one: a "version:" field,
// else a version in the "file:" field's name ("morvi-overlay_1.4.0_...").
// The signing tool writes "timestamp:<seconds>\tfile:<name>"; fields are
// separated by tabs.
std::optional<std::string> version_in_comment(std::string_view trusted_comment);

// Standard Base64 with padding; nothing on a malformed text.
Result<std::string> base64_decode(std::string_view text);

}  // namespace morvi::update
