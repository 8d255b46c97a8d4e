/*
 * Checks Ed25519 signatures in the minisign file layout with libsodium. parse_public_key turns the
 * configured key text into a key id and a key; verify applies them to a signature file and the
 * data, and gives back the trusted comment only after both signatures in the file have matched.
 * version_in_comment reads a version out of that comment but verifies nothing itself, so it
 * belongs after verify. The key and signature readers share file_text, which unwraps a file given
 * as Base64, and base64_decode, which starts libsodium on first use.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace morvi::update {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The views point into `text`, so its owner must outlive them. Empty lines in the middle are kept,
// so an index stays the line's place in the file, while a final newline adds no line: "a\r\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool sodium_ready() {
  // sodium_init answers 1 when the library was already started, so only a negative value is a
  // failure. The static runs it once, even with several threads, and keeps a failure for good.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// A minisign file given as its own text or as the Base64 of it.
Result<std::string> file_text(std::string_view text, std::string_view first_line_prefix) {
  text = trim(text);
  // The plain form can be tested first without confusion: the prefix holds a space and a colon,
  // which Base64 text cannot contain.
  if (text.starts_with(first_line_prefix)) return std::string(text);
  auto decoded = base64_decode(text);
  if (!decoded || !std::string_view(*decoded).starts_with(first_line_prefix)) return fail("not a minisign file");
  return decoded;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return fail("libsodium did not start");
  text = trim(text);
  // Four characters carry three bytes, and the extra 3 covers a remainder: 56 characters get 56 /
  // 4 * 3 + 3 = 45 bytes of room, of which 42 are used.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an `end` pointer, the decoder stops at the first foreign character and still reports
  // success, so the comparison of `end` is what rejects trailing text. No characters are ignored,
  // so a line break inside the text fails too.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("bad base64");
  out.resize(len);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  text = trim(text);
  std::string_view line = text;
  std::string file;
  // The 42 raw bytes make 42 / 3 * 4 = 56 characters without padding, so this length marks a bare
  // key line. Any other length is read as a key file, with the key on its second line.
  if (text.size() != 56) {
    auto f = file_text(text, "untrusted comment:");
    if (!f) return fail("bad public key");
    // Kept in the outer variable because `line` points into it after this block ends.
    file = std::move(*f);
    auto lines = lines_of(file);
    if (lines.size() < 2) return fail("bad public key");
    line = trim(lines[1]);
  }
  auto raw = base64_decode(line);
  // The bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets 2 and 10
  // below.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return fail("bad public key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<std::string> verify(const PublicKey& key, std::string_view signature_file, std::string_view data) {
  if (!sodium_ready()) return fail("libsodium did not start");
  auto text = file_text(signature_file, "untrusted comment:");
  if (!text) return fail("bad signature file");
  auto lines = lines_of(*text);
  if (lines.size() < 4 || !lines[2].starts_with("trusted comment: ")) return fail("bad signature file");
  auto sig = base64_decode(lines[1]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74) return fail("bad signature file");
  const std::string_view alg(sig->data(), 2);
  if (alg != "ED" && alg != "Ed") return fail("unknown signature algorithm");
  // The key id gives a clearer error than a failed signature would. It is not covered by either
  // signature, so a match here proves nothing yet.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) return fail("signed with another key");
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  int ok;
  if (alg == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data());
  } else {
    ok = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                     key.key.data());
  }
  if (ok != 0) return fail("signature does not match");

  // The global signature covers the signature and the trusted comment, so
  // the comment cannot be changed either.
  const std::string_view comment = lines[2].substr(std::strlen("trusted comment: "));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return fail("bad signature file");
  // Only the 64 signature bytes go in, without the algorithm and key id, followed by the comment
  // without its prefix. A comment of 6 characters makes 70 signed bytes.
  std::string signed_part(sig->data() + 10, crypto_sign_BYTES);
  signed_part.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                  key.key.data()) != 0)
    return fail("trusted comment signature does not match");
  return std::string(comment);
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first "1.4.0" in a file name that stands apart from letters and
// digits around it (a leading "v" allowed).
std::optional<std::string> version_in_name(std::string_view name) {
  // In "app_v1.4.0.bin" the scan starts at the 1, steps back over the "v", finds "_" before it and
  // returns "1.4.0"; the dot after the third number does not spoil the match. "appv1.4.0" gives
  // nothing, because a letter stands before the "v".
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!is_digit(name[i])) continue;
    const std::size_t before = i > 0 && name[i - 1] == 'v' ? i - 1 : i;
    if (before > 0 && is_alnum(name[before - 1])) continue;
    std::size_t j = i;
    int parts = 0;
    for (;;) {
      const std::size_t start = j;
      while (j < name.size() && is_digit(name[j])) ++j;
      if (j == start) break;
      ++parts;
      if (parts == 3 || j >= name.size() || name[j] != '.') break;
      ++j;
    }
    if (parts == 3 && (j >= name.size() || !is_alnum(name[j]))) return std::string(name.substr(i, j - i));
    // The character at `j` is no digit, so the loop's own step may pass over it without missing a
    // start: in "2-1.4.0" the scan resumes at the 1.
    i = j;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> version_in_comment(std::string_view comment) {
  std::optional<std::string> from_file;
  while (!comment.empty()) {
    const auto tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    // A "version:" field wins even when it follows a "file:" field, whose version is only held as
    // the fallback. An empty field gives an empty text, not nothing.
    if (field.starts_with("version:")) return std::string(trim(field.substr(8)));
    if (field.starts_with("file:") && !from_file) from_file = version_in_name(field.substr(5));
    if (tab == std::string_view::npos) break;
    comment.remove_prefix(tab + 1);
  }
  return from_file;
}

}  // namespace morvi::update
