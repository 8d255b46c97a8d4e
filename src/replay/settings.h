#pragma once
// The player's replay settings and the file that keeps them. Never cached:
// every user reads replay.json again, so a saved change reaches the focus
// loop, the clip hotkey and the pages at their next read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace morvi {

class App;

struct ReplaySettings {
  bool enabled = false;
  std::uint32_t seconds = 120;
  std::uint32_t fps = 60;
  std::string quality = "medium";
  bool audio = true;

  bool operator==(const ReplaySettings&) const = default;
};

// Every out-of-range value replaced by its default.
ReplaySettings normalize_replay_settings(ReplaySettings s);

// Reads the settings record: an object (unknown keys skipped, missing keys
// defaulted) or an array of at most five values in field order. The error is
// the reader's complaint ("invalid type: string \"60\", expected u32").
Result<ReplaySettings> decode_replay_settings(const Json& v);
// The file's text, also refusing a key given twice and trailing content.
Result<ReplaySettings> parse_replay_settings(std::string_view text);

OrderedJson replay_settings_json(const ReplaySettings& s);
// The file's form: two-space indent, no final line feed.
std::string serialize_replay_settings(const ReplaySettings& s);

// Never fails: a missing, unreadable or invalid file gives the defaults.
ReplaySettings load_replay_settings(App& app);
// Writes the file through a temporary one beside it.
Result<void> store_replay_settings(App& app, const ReplaySettings& s);

}  // namespace morvi
