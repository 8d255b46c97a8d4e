/*
 * Asks the GitHub API for the latest release, and installs one filter file of a requested tag into
 * the documents folder. The two tasks share no state, so the tag in an install request is checked
 * afresh, wherever it came from. An install goes from cheap checks to costly ones: arguments,
 * folder, target, download, content. Then it touches the disk, first with a backup of the old file
 * and after that with the new one. Every failure returns at once, so a refused argument costs no
 * request and a rejected download leaves the folder as it was.
 */
#include "lootfilter/install.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/errors.h"
#include "core/files.h"
#include "core/json_text.h"
#include "core/unicode.h"
#include "lootfilter/filter_files.h"
#include "net/http_client.h"

namespace morvi::lootfilter {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 7> kStrictness = {
    "0-SOFT", "1-REGULAR", "2-SEMI-STRICT", "3-STRICT", "4-VERY-STRICT", "5-UBER-STRICT", "6-UBER-PLUS-STRICT"};
constexpr std::array<std::string_view, 9> kStyles = {"DARKMODE", "AURA",     "COBALT", "CUSTOMSOUNDS", "MYTHIC",
                                                     "NEBULA",   "SUNPRISM", "VAAL",   "ZEN"};
// A release answer is a few kilobytes; this only stops a runaway one.
constexpr std::size_t kMaxReleaseBody = 4 * 1024 * 1024;

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An empty style counts as absent. The returned view points into the caller's string, which must
// outlive it.
std::optional<std::string_view> given_style(const std::optional<std::string>& style) {
  if (!style || style->empty()) return std::nullopt;
  return std::string_view(*style);
}

Result<std::shared_ptr<net::HttpClient>> client_for(const Hosts& hosts, std::size_t max_body) {
  net::HttpOptions options;
  options.user_agent = net::user_agent();
  options.timeout = hosts.timeout;
  options.max_body = max_body;
  return net::HttpClient::make(std::move(options));
}

// Looks at the entry itself and does not follow a symbolic link, so a link whose target is gone
// still counts as present. A lookup error gives false.
bool exists_as_entry(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

bool is_install_temp(std::string_view file_name) {
  if (is_random_temp_name(file_name, kTempPrefix)) return true;
  // Ten is the length of ".tmp" plus six characters. With fewer than six, the subtraction below
  // would wrap around.
  if (file_name.size() < 10) return false;
  // Splits the older form: "zen.tmpAb12Cd" gives the head "zen.tmp", and without its last four
  // characters "zen", which must be a valid filter name.
  const std::string_view head = file_name.substr(0, file_name.size() - 6);
  return head.ends_with(".tmp") && is_random_temp_name(file_name, head) &&
         is_valid_filter_name(head.substr(0, head.size() - 4));
}

// Slash and percent are refused, so an accepted tag can go into a URL unescaped and stays one path
// segment.
bool is_release_tag_text(std::string_view tag) {
  // "." and ".." would be read as steps of the download's path.
  if (tag == "." || tag == "..") return false;
  return std::all_of(tag.begin(), tag.end(),
                     [](char c) { return is_ascii_alnum(c) || c == '.' || c == '-' || c == '_'; });
}

bool is_strictness(std::string_view level) {
  return std::find(kStrictness.begin(), kStrictness.end(), level) != kStrictness.end();
}

// The match is exact and case-sensitive: "ZEN" passes, "zen" does not. repository_file relies on
// this spelling for the folder name.
bool is_style(std::string_view style) { return std::find(kStyles.begin(), kStyles.end(), style) != kStyles.end(); }

// Level "3-STRICT" with style "ZEN" gives a file in the folder "(STYLE) ZEN" whose name ends in
// "3-STRICT (zen) .filter"; the space before ".filter" belongs to the name. Without a style the
// path has no folder.
std::string repository_file(std::string_view level, std::optional<std::string_view> style) {
  std::string out;
  if (style) {
    std::string lower(*style);
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    out.append("(STYLE) ").append(*style).append("/Tarnwick's filter 2 - ").append(level);
    out.append(" (").append(lower).append(") .filter");
  } else {
    out.append("Tarnwick's filter 2 - ").append(level).append(".filter");
  }
  return out;
}

// Slashes stay, so folders remain folders. A "(" is byte 0x28: the high half 2 and the low half 8
// give "%28".
std::string encode_url_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size() * 3);
  for (const char ch : path) {
    // As a signed char, a byte from 0x80 up could be negative and index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alnum(ch) || ch == '-' || ch == '.' || ch == '/' || ch == '_') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<OrderedJson> parse_release(std::string_view body) {
  auto parsed = parse_outside_json(body);
  if (!parsed) return fail(parsed.error());
  const Json release = std::move(*parsed);
  // A missing key, a value that is not a string and an answer that is not an object all come out
  // as nullopt. That is an error for the tag, while the other two fields fall back to "".
  const auto text_of = [&](const char* key) -> std::optional<std::string> {
    if (!release.is_object()) return std::nullopt;
    auto it = release.find(key);
    if (it == release.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto tag = text_of("tag_name");
  if (!tag) return fail(errors::no_tag);
  if (!is_release_tag_text(*tag)) return fail(errors::bad_tag);
  return OrderedJson{
      {"tag", *tag}, {"published", text_of("published_at").value_or("")}, {"url", text_of("html_url").value_or("")}};
}

std::string custom_rules_block(std::string_view tag, std::string_view level, std::optional<std::string_view> style,
                               std::string_view custom, std::string_view filter_text) {
  // Rules made of white space alone become empty here, and the marker pair is then left out below.
  const std::string_view rules = trim_white_space(custom);
  std::string out;
  out.reserve(filter_text.size() + rules.size() + 512);
  out.append(kOwnMark).append("\n");
  out.append("# Tarnwick ").append(tag).append(" · ").append(level);
  if (style) out.append(" · ").append(*style);
  out.append("\n");
  out.append("# Kaynak: ").append(kRepositoryPage).append(" (MIT, ").append(kCopyright).append(")\n\n");
  if (!rules.empty()) out.append(kRulesBegin).append(rules).append(kRulesEnd).append("\n\n");
  out.append(filter_text);
  return out;
}

// The whole name must lie inside the window: its eight bytes fit when they start at offset 3992,
// but not at 3993. A shorter text is searched in full.
bool names_author(std::string_view filter_text) {
  // The name is ASCII: a window cut inside a multi-byte character cannot
  // cut the name itself.
  return filter_text.substr(0, kAuthorWindow).find("Tarnwick") != std::string_view::npos;
}

CommandResult filter_release_task(const Hosts& hosts) {
  auto client = client_for(hosts, kMaxReleaseBody);
  if (!client) return fail(client.error());
  auto request = net::http_get(hosts.api_base + "/repos/" + std::string(kRepository) + "/releases/latest");
  request.headers.push_back({"accept", "application/vnd.github+json"});
  auto sent = (*client)->send(request);
  if (!sent) return fail(sent.error());
  // The status is tested before the body, so an error answer that also broke off is reported by
  // its status.
  if (sent->status >= 400 && sent->status <= 599)
    return fail("HTTP status " + std::to_string(sent->status) + " for " + request.url);
  if (sent->body_error) return fail(*sent->body_error);
  return parse_release(sent->body);
}

CommandResult filter_install_task(const Hosts& hosts, const Result<fs::path>& documents, const InstallRequest& req) {
  const std::string name(trim_white_space(req.name));
  if (!is_valid_filter_name(name)) return fail(errors::bad_name);
  if (req.custom.size() > kMaxCustomRules) return fail(errors::custom_too_large);
  // is_release_tag_text accepts the empty tag, so it is refused here; it would leave an empty
  // segment in the download URL.
  if (req.tag.empty() || !is_release_tag_text(req.tag)) return fail(errors::bad_tag);
  const auto style = given_style(req.style);
  if (!is_strictness(req.level) || (style && !is_style(*style))) return fail(errors::bad_level);
  if (!documents) return fail(documents.error());
  {
    std::error_code ec;
    if (!fs::is_directory(*documents, ec)) return fail(errors::no_dir);
  }
  const fs::path& dir = *documents;
  auto target = filter_path(dir, name);
  if (!target) return fail(target.error());
  // Checked before the download so that a taken name is refused without a request. The final write
  // checks again, as the file may appear in the meantime.
  const bool had_target = exists_as_entry(*target);
  if (had_target && !req.overwrite) return fail(errors::exists);

  auto client = client_for(hosts, kMaxDownload);
  if (!client) return fail(client.error());
  // The repository path alone is escaped; the tag is appended as it is, which the check above
  // allows.
  const auto url = hosts.raw_base + "/" + std::string(kRepository) + "/" + req.tag + "/" +
                   encode_url_path(repository_file(req.level, style));
  auto sent = (*client)->send(net::http_get(url));
  if (!sent) return fail(sent.error());
  if (sent->status < 200 || sent->status > 299)
    return fail(std::string(errors::download) + std::to_string(sent->status));
  // Must come before the body_error test: an answer cut for its size carries a body_error too, and
  // would otherwise be reported with that text.
  if (sent->too_large || sent->body.size() > kMaxDownload) return fail(errors::too_large);
  if (sent->body_error) return fail(*sent->body_error);
  const std::string text = decode_utf8_lossy(sent->body);
  if (!names_author(text)) return fail(errors::not_tarnwick);

  // Temporary files have a short name of their own, so that a name near the
  // folder's length limit still fits; they never look like filters, and
  // what an interrupted install leaves is known by its name (kTempPrefix).
  const fs::path temp_prefix = dir / std::string(kTempPrefix);
  // Readable like any other document in the folder.
  constexpr unsigned kMode = 0644;
  // An existing target gets this far when overwrite is set. Its content is saved before the target
  // is replaced, and a failed read or backup ends the install with the old filter still in place.
  if (had_target) {
    auto old = read_user_file(*target, kMaxFilterBytes);
    if (!old) return fail(old.error());
    // One backup is kept per filter: "zen" goes to "zen.filter.bak", replacing the backup of the
    // previous install.
    const fs::path backup = dir / (name + ".filter.bak");
    if (auto b = write_file_through_new_temp(backup, *old, temp_prefix, Existing::replace, kMode); !b)
      return fail(b.error());
  }
  const std::string content = custom_rules_block(req.tag, req.level, style, req.custom, text);
  const Existing existing = req.overwrite ? Existing::replace : Existing::keep;
  if (auto w = write_file_through_new_temp(*target, content, temp_prefix, existing, kMode); !w) {
    // Another writer made the file since the check above.
    if (!req.overwrite && w.error() == os_error_text(EEXIST)) return fail(errors::exists);
    return fail(w.error());
  }
  // The answer is the path written. Path bytes need not be valid UTF-8, so they are decoded before
  // going into JSON.
  return OrderedJson(decode_utf8_lossy(target->string()));
}

}  // namespace morvi::lootfilter
