/*
 * Finds, verifies and installs a new version of the program's executable. Updater::check fetches
 * the manifest, and read_manifest turns it into an Offer if it is newer; download_and_install
 * fetches that offer's package, checks its signature and signed version, and only then passes the
 * bytes to replace_executable. One address rule, endpoint_allowed, covers the manifest, the
 * package and their redirects. Installing does not restart the program: restart_program is a
 * separate call.
 */
#include "update/updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <compare>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "build_settings.h"
#include "core/files.h"
#include "core/json_text.h"
#include "update/version.h"

namespace morvi::update {

namespace {

// Null counts as absent. `bad` is set but not cleared here, so one flag can collect the outcome of
// several calls.
std::optional<std::string> optional_text(const nlohmann::json& j, const char* key, bool& bad) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    bad = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Expects a lower-case host without its port, and with the brackets of an IPv6 address.
bool loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as a dotted quad.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  // `i` may equal the size so that a trailing dot yields an empty part, which is refused:
  // "127.0.0." fails at i = 8.
  for (std::size_t i = 0; i <= host.size();) {
    auto dot = host.find('.', i);
    auto part = host.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i);
    unsigned v = 256;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // from_chars stops quietly at the first non-digit, so `end` must be compared to refuse "1x".
    // This is also what refuses a name such as "127.0.0.1.example", at its fifth part.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || v > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  // Short forms such as "127.1" have fewer parts and are refused.
  return parts == 4;
}

}  // namespace

// Fixed when the program is built. The text must equal a key under the manifest's "platforms", or
// no update is offered.
std::string platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

bool endpoint_allowed(std::string_view url) {
  // Scheme and host ignore case, so the rules are tested on a lower-case copy; the caller's
  // address is unchanged.
  const std::string u = lower(url);
  std::string_view rest;
  bool https = false;
  if (u.starts_with("https://")) {
    https = true;
    rest = std::string_view(u).substr(8);
  } else if (u.starts_with("http://")) {
    rest = std::string_view(u).substr(7);
  } else {
    return false;
  }
  // Cutting at the first of these marks keeps an "@" in a path from being taken for a user name.
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  // Text before an "@" is not the host: "localhost@other" leads to "other", though it begins with
  // a loopback name.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  if (https) return true;
  std::string_view host = authority;
  if (host.starts_with('[')) {
    // "[::1]:8080" becomes "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the host is
    // empty, which loopback_host refuses.
    host = host.substr(0, host.find(']') + 1);
  } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  return loopback_host(host);
}

Result<std::optional<Offer>> read_manifest(std::string_view body, std::string_view current_version,
                                           std::string_view platform) {
  auto current = parse_version(current_version);
  if (!current) return fail("bad current version");
  auto parsed = parse_outside_json(body);
  if (!parsed) {
    // The parser's own text is passed on only when the size or nesting limit was exceeded; other
    // failures get one fixed text.
    const bool bounds = body.size() > kMaxJsonTextBytes || json_nests_deeper_than(body);
    return fail("bad manifest: " + (bounds ? parsed.error() : std::string("not a JSON object")));
  }
  const nlohmann::json& j = *parsed;
  if (!j.is_object()) return fail("bad manifest: not a JSON object");
  auto v = j.find("version");
  if (v == j.end() || !v->is_string()) return fail("bad manifest: no version");
  auto offered = parse_version(v->get<std::string>());
  if (!offered) return fail("bad manifest: version is not a semantic version");
  auto platforms = j.find("platforms");
  if (platforms == j.end() || !platforms->is_object()) return fail("bad manifest: no platforms");
  bool bad = false;
  Offer offer;
  offer.version = v->get<std::string>();
  // parse_version allows the "v", but the offer carries the bare number: "v1.4.0" is offered as
  // "1.4.0", and UpdateService::install compares against exactly that text.
  if (offer.version.starts_with('v')) offer.version.erase(0, 1);
  offer.notes = optional_text(j, "notes", bad);
  offer.pub_date = optional_text(j, "pub_date", bad);
  if (bad) return fail("bad manifest: notes and pub_date must be texts");
  // Every entry is checked, not just this platform's, so one malformed entry rejects the whole
  // manifest.
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object()) return fail("bad manifest: platform " + key + " is not an object");
    auto url = entry.find("url");
    auto sig = entry.find("signature");
    if (url == entry.end() || !url->is_string() || sig == entry.end() || !sig->is_string())
      return fail("bad manifest: platform " + key + " needs url and signature");
    if (key == platform) {
      offer.url = url->get<std::string>();
      offer.signature = sig->get<std::string>();
    }
  }
  // An equal or older version, or a platform the manifest does not list, is an ordinary "nothing
  // new" and no error. An empty `url` is what marks the unlisted platform.
  if (std::is_lt(compare(*current, *offered)) && !offer.url.empty()) return std::optional<Offer>(std::move(offer));
  return std::optional<Offer>();
}

Result<void> replace_executable(const std::filesystem::path& exe, std::string_view data) {
  struct stat st {};
  if (::stat(exe.c_str(), &st) != 0) return fail("cannot read the installed program: " + os_error_text(errno));
  const auto dir = exe.parent_path();
  // Creating the temporary file and renaming it need write permission on the folder, not on the
  // program file.
  if (::access(dir.c_str(), W_OK) != 0) {
    // Saved at once, because building the message may change errno.
    const int err = errno;
    return fail("cannot write the program's folder " + dir.string() + " (" + os_error_text(err) +
                "): the program was installed by a package manager or into a read-only folder; update it the way it "
                "was installed");
  }
  // In the same folder, so the rename stays within one file system, as rename requires. For
  // "morvi" the name is ".morvi.update".
  const auto temp = dir / ("." + exe.filename().string() + ".update");
  // The mask drops the file type and keeps the permission bits: 0100755 becomes 0755.
  return write_file_replacing(exe, data, temp, st.st_mode & 07777);
}

Result<void> restart_program(const std::filesystem::path& exe, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // execv wants non-const pointers but does not change the texts. They belong to `argv`, which
  // outlives the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // With no arguments given, the program's path stands in as argv[0].
  if (args.empty()) args.push_back(const_cast<char*>(exe.c_str()));
  args.push_back(nullptr);
  ::execv(exe.c_str(), args.data());
  return fail("restart failed: " + os_error_text(errno));
}

Updater::Updater(UpdaterConfig config, std::shared_ptr<net::HttpClient> manifest_client,
                 std::shared_ptr<net::HttpClient> package_client)
    : config_(std::move(config)),
      manifest_client_(std::move(manifest_client)),
      package_client_(std::move(package_client)) {}

Result<std::optional<Offer>> Updater::check() {
  if (!endpoint_allowed(config_.endpoint)) return fail("update endpoint must be https");
  auto r = manifest_client_->send(net::http_get(config_.endpoint));
  if (!r) return fail(std::string(errors::network) + ": " + r.error());
  // The head can arrive and the body still break off; a partial manifest must not reach the
  // parser.
  if (r->body_error) return fail(std::string(errors::network) + ": " + *r->body_error);
  if (r->status != 200) return fail(std::string(errors::http) + std::to_string(r->status));
  return read_manifest(r->body, config_.current_version, config_.platform);
}

Result<void> Updater::download_and_install(const Offer& offer,
                                           const std::function<void(const Progress&)>& on_progress) {
  // The key is checked before any download, so a build with a broken key
  // never fetches anything.
  auto key = parse_public_key(config_.public_key);
  if (!key) return fail("update key: " + key.error());
  // The package comes from https (plain http only on loopback) like the
  // manifest; the client checks every redirect by the same rule.
  if (!endpoint_allowed(offer.url)) return fail("update package address must be https");
  net::HttpRequest req = net::http_get(offer.url);
  bool started = false;
  // Bodies of other statuses, such as an error page, report no progress. The lambda refers to
  // locals of this function, so it must not be called after the function returns.
  req.on_chunk = [&](const net::HttpResponse& head, std::size_t bytes) {
    if (head.status != 200 || !on_progress) return;
    if (!started) {
      started = true;
      Progress p{Progress::started, std::nullopt, 0};
      if (const auto* len = head.header("content-length")) {
        std::size_t n = 0;
        auto [end, ec] = std::from_chars(len->data(), len->data() + len->size(), n);
        // The size is passed on only if the whole header is one number that fits; otherwise
        // "started" goes out without it.
        if (ec == std::errc() && end == len->data() + len->size()) p.content_length = n;
      }
      on_progress(p);
    }
    on_progress(Progress{Progress::progress, std::nullopt, bytes});
  };
  auto r = package_client_->send(req);
  if (!r) return fail("download failed: " + r.error());
  // Tested before the body error, so a refused download is reported by its status even when its
  // body broke off too.
  if (r->status != 200) return fail("download failed: HTTP " + std::to_string(r->status));
  if (r->body_error) return fail("download broke off: " + *r->body_error);
  // The whole package is in memory here, and nothing has been written to disk yet.
  auto comment = verify(*key, offer.signature, r->body);
  if (!comment) return fail("signature check failed: " + comment.error());
  // A package validly signed for another (older) version, offered under a
  // newer number, would roll the program back. A comment that names no
  // version cannot be checked this way and is taken.
  if (auto named = version_in_comment(*comment)) {
    // Compared as versions and not as texts, so "1.4.0+a" matches "1.4.0". If either side does not
    // parse, the package is refused.
    const auto signed_for = parse_version(*named), offered = parse_version(offer.version);
    if (!signed_for || !offered || std::is_neq(compare(*signed_for, *offered)))
      return fail("signature check failed: the package is signed for version " + named->substr(0, 64) + ", not " +
                  offer.version);
  }
  return replace_executable(config_.executable, r->body);
}

net::HttpOptions update_http_options(std::chrono::milliseconds timeout, std::size_t max_body) {
  net::HttpOptions o{.user_agent = net::user_agent(), .timeout = timeout, .max_body = max_body};
  o.redirect_allowed = [](std::string_view url) { return endpoint_allowed(url); };
  return o;
}

Result<std::unique_ptr<Updater>> make_updater(std::filesystem::path executable) {
  // Two clients, because the limits differ: 15 seconds and 1 MiB for the manifest, 10 minutes and
  // 512 MiB for the package.
  const auto manifest = update_http_options(std::chrono::seconds(15), 1 << 20);
  const auto package = update_http_options(std::chrono::minutes(10), UpdaterConfig{}.max_package);
  auto m = net::HttpClient::make(manifest);
  if (!m) return fail(m.error());
  auto p = net::HttpClient::make(package);
  if (!p) return fail(p.error());
  // `platform` and `max_package` are left to their defaults, so the platform is the one this build
  // was made for.
  UpdaterConfig cfg{.endpoint = build::update_endpoint,
                    .public_key = build::update_pubkey,
                    .current_version = build::version,
                    .executable = std::move(executable)};
  return std::make_unique<Updater>(std::move(cfg), std::move(*m), std::move(*p));
}

}  // namespace morvi::update
