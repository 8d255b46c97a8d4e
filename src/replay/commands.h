#pragma once
#include <optional>
#include <string_view>

#include "core/result.h"

namespace morvi {

class App;
class Router;

void register_replay_commands(Router& router);

// A name the clip commands accept: 1 to 40 of the digits, "-" and "_".
bool is_valid_clip_name(std::string_view name);

// A clip's sidecar as clip saving writes it; anything else counts as none.
struct ClipMeta {
  OrderedJson zone = nullptr, char_name = nullptr, char_level = nullptr;
  double seconds = 0.0;
};
std::optional<ClipMeta> parse_clip_meta(std::string_view text);

CommandResult set_replay_settings(App& app, const Json& settings);
CommandResult list_clips(App& app);
CommandResult delete_clip(App& app, const std::string& name);
CommandResult open_clip(App& app, const std::optional<std::string>& name);

}  // namespace morvi
