#include "replay/settings.h"

#include <set>

#include "core/errors.h"
#include "core/app.h"
#include "core/data_file.h"
#include "core/files.h"
#include "core/router.h"

namespace morvi {

ReplaySettings normalize_replay_settings(ReplaySettings s) {
  switch (s.seconds) {
    case 30:
    case 45:
    case 60:
    case 90:
    case 120:
      break;
    default:
      s.seconds = 120;
  }
  if (s.fps != 30 && s.fps != 60) s.fps = 60;
  if (s.quality != "low" && s.quality != "medium" && s.quality != "high") s.quality = "medium";
  return s;
}

namespace {

// The order is shared: an index here is also the field number in apply and the position in the
// array form.
constexpr const char* kKeys[] = {"enabled", "seconds", "fps", "quality", "audio"};

// A JSON integer from 0 to 4,294,967,295 (a fraction or a sign refuses it).
bool is_u32(const Json& j) {
  // The parser stores integers without a sign as unsigned; the signed branch serves values built
  // in code from signed types. 60.0 is a float and passes neither.
  if (j.is_number_unsigned()) return j.get<std::uint64_t>() <= 0xffffffffu;
  return j.is_number_integer() && j.get<std::int64_t>() >= 0 && j.get<std::int64_t>() <= 0xffffffffll;
}

// Applies one value to its field; the error names what was expected.
Result<void> apply(ReplaySettings& s, int field, const Json& v) {
  switch (field) {
    case 0:
    case 4:
      if (!v.is_boolean()) return fail(type_mismatch(v, "a boolean"));
      (field == 0 ? s.enabled : s.audio) = v.get<bool>();
      return {};
    case 1:
    case 2:
      if (!is_u32(v)) return fail(type_mismatch(v, "u32"));
      (field == 1 ? s.seconds : s.fps) = static_cast<std::uint32_t>(v.get<std::uint64_t>());
      return {};
    default:
      if (!v.is_string()) return fail(type_mismatch(v, "a string"));
      s.quality = v.get<std::string>();
      return {};
  }
}

}  // namespace

Result<ReplaySettings> decode_replay_settings(const Json& v) {
  ReplaySettings s;
  if (v.is_object()) {
    for (int i = 0; i < 5; ++i) {
      auto it = v.find(kKeys[i]);
      if (it == v.end()) continue;
      if (auto r = apply(s, i, *it); !r) return fail(r.error());
    }
    return s;
  }
  if (v.is_array()) {
    if (v.size() > 5)
      return fail("invalid length " + std::to_string(v.size()) + ", expected struct ReplaySettings with 5 elements");
    // A short array leaves the remaining fields at their defaults: [true, 60] sets enabled and
    // seconds only.
    for (std::size_t i = 0; i < v.size(); ++i)
      if (auto r = apply(s, static_cast<int>(i), v[i]); !r) return fail(r.error());
    return s;
  }
  return fail(type_mismatch(v, "struct ReplaySettings"));
}

Result<ReplaySettings> parse_replay_settings(std::string_view text) {
  // The parser callback sees every key of the top object, so a key given
  // twice can be refused (the plain parse would keep the last one).
  std::set<std::string> seen;
  std::string duplicate;
  auto cb = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 is the top object; keys of nested values are deeper and may repeat.
    if (event == Json::parse_event_t::key && depth == 1) {
      const auto key = parsed.get<std::string>();
      if (!seen.insert(key).second && duplicate.empty()) duplicate = key;
    }
    return true;
  };
  const Json j = Json::parse(text.begin(), text.end(), cb, false);
  if (j.is_discarded()) return fail("invalid JSON");
  if (!duplicate.empty() && j.is_object()) return fail("duplicate field `" + duplicate + "`");
  return decode_replay_settings(j);
}

OrderedJson replay_settings_json(const ReplaySettings& s) {
  OrderedJson j = OrderedJson::object();
  j["enabled"] = s.enabled;
  j["seconds"] = s.seconds;
  j["fps"] = s.fps;
  j["quality"] = s.quality;
  j["audio"] = s.audio;
  return j;
}

std::string serialize_replay_settings(const ReplaySettings& s) {
  // The replace handler turns invalid UTF-8 in quality into U+FFFD, where the default handler
  // would throw.
  return replay_settings_json(s).dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

namespace {

DataFile replay_settings_file(App& app) { return DataFile(app.data_dir(), "replay.json", kMaxSettingsFileBytes); }

}  // namespace

ReplaySettings load_replay_settings(App& app) {
  const DataFile file = replay_settings_file(app);
  // A FIFO, a link or a runaway file in its place is no file of ours.
  auto text = file.read();
  if (!text || !*text) return {};
  auto parsed = parse_replay_settings(**text);
  if (!parsed) {
    // The next change would write over the player's file: a copy stays.
    (void)file.keep_aside();
    return {};
  }
  return normalize_replay_settings(*parsed);
}

Result<void> store_replay_settings(App& app, const ReplaySettings& s) {
  const DataFile file = replay_settings_file(app);
  // The replay command's own word for a data folder that cannot be found.
  if (!file.path()) return fail(errors::no_config_dir);
  return file.write(serialize_replay_settings(s));
}

}  // namespace morvi
