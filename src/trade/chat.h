#pragma once
// src/trade: the trade window's native side. Chat lines typed into the game,
// its visibility flags and its placement.
//
// Typing into the game's chat, and the flags the trade and overlay pages set
// for the focus loop.
#include <string>
#include <string_view>

#include "core/result.h"

namespace morvi {

class App;

// True for the trade commands and whispers a page may type: "/invite ",
// "/tradewith ", "/kick ", "/hideout " followed by a character name, or
// "@" name, a space and a message.
bool is_allowed_chat_line(std::string_view text);

// Enter, the text, Enter into the game window.
Result<void> send_keys_line(App& app, const std::string& text);

CommandResult send_chat(App& app, const std::string& text);
CommandResult set_trade_visible(App& app, bool visible);
CommandResult set_guide_off(App& app, bool off);

}  // namespace morvi
