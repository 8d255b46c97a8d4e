/*
 * Connects the replay and clip commands to the router. Settings are decoded, normalized and stored
 * before the recorder is told of them. The clip commands keep no list of their own: each call
 * works on the clips folder, where a clip is an .mp4 file with an optional .json sidecar of the
 * same name. Names given by a caller pass is_valid_clip_name before they become part of a path,
 * and sidecar text passes parse_clip_meta before its values reach a listing.
 */
#include "replay/commands.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>

#include "core/errors.h"
#include "core/app.h"
#include "core/app_state.h"
#include "core/files.h"
#include "core/router.h"
#include "replay/clip.h"
#include "replay/recorder.h"
#include "replay/settings.h"
#include "core/media_files.h"

namespace morvi {

namespace fs = std::filesystem;

// Clips and screenshots take the same names.
bool is_valid_clip_name(std::string_view name) { return is_valid_media_name(name); }

// The steps run in this order so that a failed decode or store returns before the recorder is
// touched. The answer holds the normalized settings, which may differ from what was sent.
CommandResult set_replay_settings(App& app, const Json& arg) {
  auto decoded = decode_replay_settings(arg);
  if (!decoded) return fail("invalid args `settings` for command `set_replay_settings`: " + decoded.error());
  const ReplaySettings s = normalize_replay_settings(*decoded);
  if (auto stored = store_replay_settings(app, s); !stored) return fail(stored.error());
  const bool focused = app.state().focused.get();
  const WindowId window = app.state().game_hwnd.get();
  sync_recorder(app, focused, window);
  // Switching replay off also gives up the recorded segments, after sync_recorder has been told of
  // the change.
  if (!s.enabled) app.feature_state<Replay>().buffer().purge_later();
  return replay_settings_json(s);
}

// Accepts an object or a four-element array in the order zone, char_name, char_level, seconds. In
// an object the first three may be missing and become null, but seconds is required. Unknown keys
// are ignored.
std::optional<ClipMeta> parse_clip_meta(std::string_view text) {
  bool duplicate = false;
  std::vector<std::string> seen;
  auto cb = [&](int depth, Json::parse_event_t ev, Json& parsed) {
    // Depth 1 is the outer object, so repeated keys inside nested values don't count. The parser
    // by itself would accept {"seconds":1,"seconds":2} and keep one of them; here the whole text
    // is refused.
    if (ev == Json::parse_event_t::key && depth == 1) {
      auto k = parsed.get<std::string>();
      if (std::find(seen.begin(), seen.end(), k) != seen.end()) duplicate = true;
      seen.push_back(k);
    }
    return true;
  };
  // With exceptions off, malformed text comes back as a discarded value, tested next.
  const Json j = Json::parse(text, cb, false);
  if (j.is_discarded() || duplicate) return std::nullopt;
  Json zone = nullptr, name = nullptr, level = nullptr, seconds;
  if (j.is_object()) {
    if (j.contains("zone")) zone = j["zone"];
    if (j.contains("char_name")) name = j["char_name"];
    if (j.contains("char_level")) level = j["char_level"];
    if (!j.contains("seconds")) return std::nullopt;
    seconds = j["seconds"];
  } else if (j.is_array() && j.size() == 4) {
    zone = j[0], name = j[1], level = j[2], seconds = j[3];
  } else {
    return std::nullopt;
  }
  if (!zone.is_null() && !zone.is_string()) return std::nullopt;
  if (!name.is_null() && !name.is_string()) return std::nullopt;
  // The level must fit 32 bits without a sign: 4294967295 passes, while -1, 3.5 and 4294967296 are
  // refused.
  if (!level.is_null() && !(level.is_number_unsigned() && level.get<std::uint64_t>() <= 0xffffffffu))
    return std::nullopt;
  if (!seconds.is_number()) return std::nullopt;
  ClipMeta m;
  m.zone = OrderedJson(zone);
  m.char_name = OrderedJson(name);
  m.char_level = OrderedJson(level);
  m.seconds = seconds.get<double>();
  return m;
}

namespace {

// Far above any sidecar clip saving writes.
constexpr std::uint64_t kMaxClipSidecarBytes = std::uint64_t{64} << 10;

// A sidecar that is absent, unreadable, too large or malformed gives the same empty answer, so the
// caller needs one fallback.
std::optional<ClipMeta> read_meta(const fs::path& p) {
  auto read = read_user_file(p, kMaxClipSidecarBytes);
  if (!read) return std::nullopt;
  return parse_clip_meta(*read);
}

}  // namespace

// Builds one JSON object per clip and sorts at the end, since a directory is read in no particular
// order. A folder that can't be opened is an error; a read that fails partway ends the list with
// what was gathered.
CommandResult list_clips(App& app) {
  auto dir = clips_dir(app);
  if (!dir) return fail(dir.error());
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) return fail(os_error_text(ec));
  struct Entry {
    std::string name;
    OrderedJson json;
  };
  std::vector<Entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string file = it->path().filename().string();
    // The length test must come first, because size() - 4 would wrap around for a shorter name.
    // The match is case-sensitive, so "1.MP4" is passed over.
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".mp4") != 0) continue;
    const std::string name = file.substr(0, file.size() - 4);
    if (!is_valid_clip_name(name)) continue;
    // A link, a FIFO or a device under a clip's name is listed with the
    // reason and plays nothing; a folder is not a clip at all.
    auto size = user_file_size(it->path(), std::numeric_limits<std::uint64_t>::max());
    std::error_code type_ec;
    // A file deleted since the directory was read is left out. The error is a text, so it is
    // compared with the text for ENOENT.
    if (!size && (size.error() == os_error_text(ENOENT) || it->is_directory(type_ec))) continue;
    // A clip without a usable sidecar is still listed, with null fields and 0 seconds.
    const ClipMeta meta = size ? read_meta(*dir / (name + ".json")).value_or(ClipMeta{}) : ClipMeta{};
    OrderedJson j = OrderedJson::object();
    j["name"] = name;
    j["taken"] = media_taken(name);
    j["path"] = it->path().string();
    j["bytes"] = size ? *size : 0;
    j["zone"] = meta.zone;
    j["char_name"] = meta.char_name;
    j["char_level"] = meta.char_level;
    j["seconds"] = meta.seconds;
    if (!size) j["error"] = size.error();
    entries.push_back({name, std::move(j)});
  }
  // Byte order, descending; a name that begins another sorts after it.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name > b.name; });
  OrderedJson out = OrderedJson::array();
  for (auto& e : entries) out.push_back(std::move(e.json));
  return out;
}

CommandResult delete_clip(App& app, const std::string& name) {
  if (!is_valid_clip_name(name)) return fail(errors::invalid_name);
  auto dir = clips_dir(app);
  if (!dir) return fail(dir.error());
  std::error_code ec;
  // fs::remove returns false without an error code when there was nothing to remove, and that case
  // is reported as ENOENT. The video goes first, so if it can't be removed its sidecar stays with
  // it.
  if (!fs::remove(*dir / (name + ".mp4"), ec)) return fail(ec ? os_error_text(ec) : os_error_text(ENOENT));
  // The result is ignored: the clip is gone already, and it may never have had a sidecar.
  fs::remove(*dir / (name + ".json"), ec);
  return OrderedJson(nullptr);
}

// Without a name the clips folder itself is opened.
CommandResult open_clip(App& app, const std::optional<std::string>& name) {
  auto dir = clips_dir(app);
  if (!dir) return fail(dir.error());
  fs::path target = *dir;
  if (name) {
    if (!is_valid_clip_name(*name)) return fail(errors::invalid_name);
    target /= *name + ".mp4";
  }
  if (auto r = app.open_path(target); !r) return fail(r.error());
  return OrderedJson(nullptr);
}

void register_replay_commands(Router& router) {
  router.handle("get_replay_settings",
                [](App& app) -> CommandResult { return replay_settings_json(load_replay_settings(app)); });
  // The settings arrive as raw JSON because set_replay_settings does the decoding and words the
  // error itself.
  router.handle("set_replay_settings",
                [](App& app, const Json& settings) { return set_replay_settings(app, settings); });
  router.handle("replay_recording", [](App& app) -> CommandResult { return replay_recording(app); });
  router.handle("list_clips", [](App& app) { return list_clips(app); });
  router.handle("delete_clip", [](App& app, const std::string& name) { return delete_clip(app, name); });
  router.handle("open_clip", [](App& app, std::optional<std::string> name) { return open_clip(app, name); });
}

}  // namespace morvi
