/*
 * Decides which lines a page may have typed into the game, types them, and sets two flags in the
 * application state. A line passes length and character checks first, then must be one of four
 * commands with a name, or a whisper. send_chat adds the focus test before handing the line to the
 * platform. The flag setters poke focus_inputs after storing the new value.
 */
#include "trade/chat.h"

#include <array>

#include "core/errors.h"
#include "core/unicode.h"
#include "core/app.h"
#include "core/app_state.h"
#include "platform/platform.h"

namespace morvi {

namespace {

constexpr std::size_t kMaxLine = 400;
constexpr std::size_t kMaxName = 32;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// What could end the line and start another in the chat, or turn the text
// around as the game shows it: control characters, line and paragraph
// separators, bidi controls.
bool is_unsafe_in_chat(char32_t c) {
  return is_control(c) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_character_name(std::string_view text) {
  // Length is counted in code points, not bytes, so a name of 32 accented letters still fits.
  const std::u32string name = to_scalars(text);
  if (name.empty() || name.size() > kMaxName) return false;
  for (char32_t c : name)
    if (is_white_space(c) || is_control(c) || c == U'/' || c == U'@') return false;
  return true;
}

bool is_whisper(std::string_view text) {
  if (!text.starts_with('@')) return false;
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return false;
  // For "@Bob hi" the space is at 4, so the name is the 3 characters from 1 and the message is
  // "hi". For "@ hi" the name comes out empty and is refused.
  if (!is_character_name(text.substr(1, space - 1))) return false;
  const std::u32string message = to_scalars(text.substr(space + 1));
  if (message.empty() || message.front() == U'/') return false;
  for (char32_t c : message)
    if (!is_white_space(c)) return true;
  return false;
}

}  // namespace

bool is_allowed_chat_line(std::string_view text) {
  const std::u32string all = to_scalars(text);
  if (all.size() > kMaxLine) return false;
  if (text.empty()) return false;
  for (char32_t c : all)
    if (is_unsafe_in_chat(c)) return false;
  constexpr std::array<std::string_view, 4> commands = {"/invite ", "/tradewith ", "/kick ", "/hideout "};
  // Each prefix ends in its space, so "/invited Bob" matches none, and everything after the prefix
  // has to be the name: "/kick Bob now" fails on its second space.
  for (auto prefix : commands)
    if (text.starts_with(prefix)) return is_character_name(text.substr(prefix.size()));
  return is_whisper(text);
}

// Checks neither the text nor the focus; callers such as send_chat must do both first.
Result<void> send_keys_line(App& app, const std::string& text) {
  const auto game = app.state().game_hwnd.get();
  return app.platform().type_chat_line(game, text);
}

CommandResult send_chat(App& app, const std::string& text) {
  if (!is_allowed_chat_line(text)) return fail(errors::not_allowed);
  if (!app.state().focused.get()) return fail(errors::game_not_focused);
  // A line the system refused to type is reported, not answered as sent.
  if (auto typed = send_keys_line(app, text); !typed) return fail(typed.error());
  return nullptr;
}

CommandResult set_trade_visible(App& app, bool visible) {
  app.state().trade_visible.set(visible);
  app.state().focus_inputs.poke();
  return nullptr;
}

CommandResult set_guide_off(App& app, bool off) {
  app.state().guide_off.set(off);
  app.state().focus_inputs.poke();
  return nullptr;
}

}  // namespace morvi
