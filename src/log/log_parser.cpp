#include "log/log_parser.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/app_state.h"
#include "core/events.h"
#include "log/text.h"

namespace morvi {

namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view kZoneMarker = "Generating level ";
constexpr std::string_view kSceneMarker = "[SCENE] Set Source [";
constexpr std::string_view kLevelMarker = " is now level ";
constexpr std::string_view kLoadingMarker = "[LOADING SCREEN] (";
constexpr std::string_view kDurationMarker = ") Duration = ";

// Where `needle` first stands in `hay`, looked for by its byte at `key`:
// a byte that log text seldom holds lets memchr skip far ahead, where a
// search by a leading space would stop at every word.
std::size_t find_by(std::string_view hay, std::string_view needle, std::size_t key) {
  // Starting at `key` keeps `at - key` from going below zero; a needle at the very front has its
  // key byte exactly there. `key` must be an index within the needle.
  for (std::size_t from = key; from < hay.size();) {
    const void* hit = std::memchr(hay.data() + from, needle[key], hay.size() - from);
    if (!hit) return npos;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data());
    if (hay.substr(at - key).starts_with(needle)) return at - key;
    // The byte matched but the needle did not, so the search resumes one byte further on.
    from = at + 1;
  }
  return npos;
}

// " is now level " by its "w".
static_assert(kLevelMarker[6] == 'w');
std::size_t find_level_marker(std::string_view s) { return find_by(s, kLevelMarker, 6); }

const char* channel_of(char c) {
  static constexpr const char* kChannels[] = {"global", "trade", "party", "guild"};
  // The marks are four neighbours in ASCII from 35 on: # global, $ trade, % party, & guild. Any
  // other character gives null.
  const int i = static_cast<unsigned char>(c) - 35;
  return i >= 0 && i < 4 ? kChannels[i] : nullptr;
}

// What the game client wrote after its "[... Client 123] " prefix.
std::optional<std::string_view> client_body(std::string_view line) {
  const auto c = find_by(line, " Client ", 1);
  if (c == npos) return std::nullopt;
  // Searched from the " Client " hit on, so an earlier "] " in the line is passed over. "[INFO
  // Client 7] : Hi" leaves ": Hi", the form of the game's own messages.
  const auto b = line.find("] ", c);
  if (b == npos) return std::nullopt;
  return line.substr(b + 2);
}

// A character name as the game writes it before a message: no spaces.
bool is_name(std::string_view s) { return !s.empty() && s.find(' ') == npos; }

// A whisper or chat message: its text is another player's, so markers in it
// mean nothing. Told by its form up to the name's colon, before any of the
// player's text is read: a channel mark or "@From "/"@To "; a guild tag
// (whatever it holds, closed or not: the tag is a player's text too); or a
// name and ": " (local chat). None of the game's own lines starts so.
bool is_player_message(std::string_view body) {
  if (body.starts_with("@From ") || body.starts_with("@To ")) return true;
  if (!body.empty() && channel_of(body.front())) return true;
  if (body.starts_with('<')) return true;
  // The game's own ": Bob has been slain." has its colon at 0, which leaves an empty name, and
  // is_name refuses that. "Bob: hello" passes as local chat.
  const auto colon = body.find(": ");
  return colon != npos && is_name(body.substr(0, colon));
}

struct ZoneParts {
  std::string_view after;  // text after the marker
  std::optional<std::uint32_t> level;
  std::optional<std::string_view> code;
};

// From `Generating level 65 area "X1" with seed 42` come level 65 and code X1. The parts are
// independent: an unreadable level or an unclosed quote leaves just that one empty, and the
// callers decide what they need.
ZoneParts zone_parts(std::string_view line, std::size_t marker) {
  ZoneParts z;
  z.after = line.substr(marker + kZoneMarker.size());
  z.level = read_u32(z.after.substr(0, z.after.find(' ')));
  if (const auto a = z.after.find("area \""); a != npos) {
    const auto rest = z.after.substr(a + 6);
    if (const auto q = rest.find('"'); q != npos) z.code = rest.substr(0, q);
  }
  return z;
}

std::string_view scene_name(std::string_view line, std::size_t marker) {
  // "[SCENE] Set Source [The Coast]" gives "The Coast"; every closing bracket at the end is
  // dropped.
  auto name = line.substr(marker + kSceneMarker.size());
  while (!name.empty() && name.back() == ']') name.remove_suffix(1);
  return name;
}

// "name (class)" → name and class, by the last " (" and the last ")".
std::optional<std::pair<std::string_view, std::string_view>> name_and_class(std::string_view s) {
  const auto open = s.rfind(" (");
  if (open == npos) return std::nullopt;
  const auto close = s.rfind(')');
  // A bracket closed before the last " (" does not belong to it. Past this test `close` is at
  // least open + 2, so the length below cannot wrap. "Bob (Witch)" gives "Bob" and "Witch".
  if (close == npos || close < open) return std::nullopt;
  return std::pair{s.substr(0, open), s.substr(open + 2, close - open - 2)};
}

std::string_view time_text(std::string_view line) {
  if (line.size() < 19) return {};
  // A continuation byte at index 19 means the cut would split a character and leave invalid UTF-8,
  // so no time is given.
  if (line.size() > 19 && (static_cast<unsigned char>(line[19]) & 0xC0) == 0x80) return {};
  return line.substr(0, 19);
}

// The double whose shortest text is the float's shortest text, so that the
// JSON writer prints "1.2" for 1.2f and not the float's exact binary value.
OrderedJson seconds_json(float f) {
  // JSON has no infinity or NaN.
  if (!std::isfinite(f)) return nullptr;
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  double d = 0;
  std::from_chars(buf, end, d);
  return d;
}

// What both rule sets look for in a line, found once.
struct LineParts {
  // The views point into the text passed in, which has to outlive this object.
  std::string_view line;
  std::optional<std::string_view> body;
  std::size_t zone = npos, scene = npos;
  explicit LineParts(std::string_view l)
      : line(l), body(client_body(l)), zone(l.find(kZoneMarker)), scene(l.find(kSceneMarker)) {}
};

// True means the state counts as changed and has to be sent. The first marker found decides, with
// one exception: a zone marker without a quoted code falls through to the later rules.
bool state_rules(GameState& st, const LineParts& lp) {
  const auto line = lp.line;
  const auto& body = lp.body;
  if (body && is_player_message(*body)) return false;
  if (const auto p = lp.zone; p != npos) {
    const auto z = zone_parts(line, p);
    if (z.code) {
      st.zone = std::string(*z.code);
      st.zone_level = z.level;
      // The old name belongs to the zone just left; it stays empty until a scene line brings the
      // next one.
      st.zone_name.reset();
      return true;
    }
  }
  if (const auto p = lp.scene; p != npos) {
    const auto name = scene_name(line, p);
    // A name already stored is no change, so a repeated scene line does not send the state again.
    if (name.empty() || name == "(null)" || (st.zone_name && *st.zone_name == name)) return false;
    st.zone_name = std::string(name);
    return true;
  }
  if (const auto p = find_level_marker(line); p != npos) {
    const auto head = line.substr(0, p);
    // For "[INFO Client 7] : Bob (Witch) is now level 12" the head ends after "(Witch)", and the
    // text behind "] : " gives name and class. Without that separator the line is not the game's
    // own message and is left alone.
    const auto q = head.rfind("] : ");
    if (q == npos) return false;
    if (const auto nc = name_and_class(head.substr(q + 4))) {
      st.char_name = std::string(nc->first);
      st.char_class = std::string(nc->second);
    }
    // The level is set even when name and class could not be read and keep their old values.
    st.char_level = read_u32(trim_white_space(line.substr(p + kLevelMarker.size())));
    return true;
  }
  return false;
}

using Type = LogEvent::Type;

LogEvent event_head(std::string_view line, Type type) {
  LogEvent e;
  e.ts = time_text(line);
  e.type = type;
  return e;
}

std::optional<LogEvent> chat_event(std::string_view line, Type type, std::string_view rest) {
  // Text without a proper sender name makes no event at all.
  const auto parts = split_chat_line(rest);
  if (!parts) return std::nullopt;
  auto e = event_head(line, type);
  e.name = parts->first;
  e.text = parts->second;
  return e;
}

std::optional<LogEvent> system_event(std::string_view line, std::string_view m) {
  // Tested by the end of the text, so the name is whatever stands before: "Bob has been slain."
  // gives "Bob".
  for (const auto& [type, ending] : {std::pair{Type::death, std::string_view(" has been slain.")},
                                     std::pair{Type::area_join, std::string_view(" has joined the area.")},
                                     std::pair{Type::area_leave, std::string_view(" has left the area.")}}) {
    if (m.ends_with(ending)) {
      auto e = event_head(line, type);
      e.name = m.substr(0, m.size() - ending.size());
      return e;
    }
  }
  // Only the start has to match, as more text may follow. Neither prefix begins the other, so
  // their order does not matter.
  for (const auto& [prefix, on] : {std::pair{std::string_view("AFK mode is now ON"), true},
                                   std::pair{std::string_view("AFK mode is now OFF"), false}}) {
    if (m.starts_with(prefix)) {
      auto e = event_head(line, Type::afk);
      e.flag = on;
      return e;
    }
  }
  if (const auto p = find_level_marker(m); p != npos) {
    const auto level = read_u32(trim_white_space(m.substr(p + kLevelMarker.size())));
    const auto nc = name_and_class(m.substr(0, p));
    // The event needs both parts, while state_rules takes a level on its own; one line can
    // therefore change the state and make no event.
    if (!level || !nc) return std::nullopt;
    auto e = event_head(line, Type::level);
    e.name = nc->first;
    e.klass = nc->second;
    e.level = *level;
    return e;
  }
  return std::nullopt;
}

std::optional<LogEvent> event_rules(const LineParts& lp) {
  const auto line = lp.line;
  const auto& body = lp.body;
  // A player's message is only ever a chat or whisper event.
  if (!(body && is_player_message(*body))) {
    if (line.find("Connected to ") != npos && line.find(kLoginHostFragment) != npos)
      return event_head(line, Type::login);
    if (const auto p = lp.zone; p != npos) {
      const auto z = zone_parts(line, p);
      if (!z.code) return std::nullopt;
      auto e = event_head(line, Type::zone);
      e.code = *z.code;
      e.level = z.level;
      if (const auto s = z.after.find("with seed "); s != npos)
        e.seed = read_u64(trim_white_space(z.after.substr(s + 10)));
      return e;
    }
    if (const auto p = lp.scene; p != npos) {
      const auto name = scene_name(line, p);
      if (name.empty() || name == "(null)" || name == "(unknown)") return std::nullopt;
      auto e = event_head(line, Type::scene);
      e.name = name;
      return e;
    }
    if (const auto p = line.find(kLoadingMarker); p != npos) {
      const auto after = line.substr(p + kLoadingMarker.size());
      const auto d = after.find(kDurationMarker);
      if (d == npos) return std::nullopt;
      const auto rest = after.substr(d + kDurationMarker.size());
      const auto seconds = read_f32(rest.substr(0, rest.find(' ')));
      if (!seconds) return std::nullopt;
      auto e = event_head(line, Type::loading);
      e.name = after.substr(0, d);
      e.seconds = *seconds;
      return e;
    }
  }
  if (!body) return std::nullopt;
  const auto b = *body;
  if (b.starts_with(": ")) return system_event(line, b.substr(2));
  if (b.starts_with("@From ") || b.starts_with("@To ")) {
    const bool incoming = b.starts_with("@From ");
    auto e = chat_event(line, Type::whisper, b.substr(incoming ? 6 : 4));
    if (e) e->flag = incoming;
    return e;
  }
  if (!b.empty()) {
    if (const char* channel = channel_of(b.front())) {
      auto e = chat_event(line, Type::chat, b.substr(1));
      if (e) e->channel = channel;
      return e;
    }
  }
  return std::nullopt;
}

const char* type_name(Type t) {
  static constexpr const char* kNames[] = {"zone",      "scene",      "level", "death",   "whisper", "chat",
                                           "area_join", "area_leave", "afk",   "loading", "login"};
  return kNames[static_cast<int>(t)];
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_chat_line(std::string_view rest) {
  using Pair = std::pair<std::string_view, std::string_view>;
  if (!rest.starts_with('<')) {
    const auto colon = rest.find(": ");
    if (colon == npos || !is_name(rest.substr(0, colon))) return std::nullopt;
    return Pair{rest.substr(0, colon), rest.substr(colon + 2)};
  }
  // A guild tag is the guild's own text and may hold ": " or "> " itself: it
  // ends at the first "> " that a name (no blank) and ": " follow. Both
  // searches only move forward, so a long line costs one pass.
  std::size_t colon = 0;
  for (auto tag_end = rest.find("> "); tag_end != npos; tag_end = rest.find("> ", tag_end + 1)) {
    const auto name_at = tag_end + 2;
    if (colon < name_at) colon = rest.find(": ", name_at);
    if (colon == npos) return std::nullopt;
    if (colon > name_at && rest.find(' ', name_at) >= colon)
      return Pair{rest.substr(name_at, colon - name_at), rest.substr(colon + 2)};
  }
  return std::nullopt;
}

bool apply_state_rules(GameState& state, std::string_view line) { return state_rules(state, LineParts(line)); }

OrderedJson LogEvent::to_json() const {
  auto str = [](std::string_view v) { return std::string(v); };
  OrderedJson j = OrderedJson::object();
  j["ts"] = str(ts);
  j["type"] = type_name(type);
  switch (type) {
    case Type::zone:
      j["code"] = str(code);
      j["level"] = level ? OrderedJson(*level) : OrderedJson(nullptr);
      j["seed"] = seed ? OrderedJson(*seed) : OrderedJson(nullptr);
      break;
    case Type::scene:
    case Type::death:
    case Type::area_join:
    case Type::area_leave:
      j["name"] = str(name);
      break;
    case Type::level:
      j["name"] = str(name);
      j["class"] = str(klass);
      j["level"] = level ? OrderedJson(*level) : OrderedJson(nullptr);
      break;
    case Type::whisper:
    case Type::chat:
      if (type == Type::whisper)
        j["incoming"] = flag;
      else
        j["channel"] = channel;
      j["name"] = str(name);
      j["text"] = str(text);
      break;
    case Type::afk:
      j["on"] = flag;
      break;
    case Type::loading:
      j["name"] = str(name);
      j["seconds"] = seconds_json(seconds);
      break;
    case Type::login:
      break;
  }
  return j;
}

std::optional<LogEvent> find_log_event(std::string_view line) { return event_rules(LineParts(line)); }

std::optional<OrderedJson> log_event_for_line(std::string_view line) {
  auto e = find_log_event(line);
  if (!e) return std::nullopt;
  return e->to_json();
}

ParsedChunk parse_lines(GameState& state, std::string_view bytes, Lines lines) {
  ParsedChunk out;
  // The log is UTF-8 nearly always: only a chunk with bad bytes is copied.
  std::string_view rest = bytes;
  if (!is_valid_utf8(bytes)) {
    out.decoded = std::make_unique<std::string>(decode_utf8_lossy(bytes));
    rest = *out.decoded;
  }
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    auto line = rest.substr(0, nl);
    rest = nl == npos ? std::string_view{} : rest.substr(nl + 1);
    if (nl != npos && line.ends_with('\r')) line.remove_suffix(1);
    const LineParts parts(line);
    if (state_rules(state, parts)) out.changed = true;
    if (lines == Lines::live) {
      if (auto ev = event_rules(parts)) out.events.push_back(*ev);
    }
  }
  return out;
}

void parse_log_chunk(App& app, std::string_view bytes, Lines lines) {
  std::optional<GameState> sent;
  ParsedChunk parsed;
  app.state().game.with([&](GameState& g) {
    parsed = parse_lines(g, bytes, lines);
    if (parsed.changed) sent = clone_game_state(g);
  });
  if (sent) app.emit(events::game_state, serialize_game_state(*sent));
  for (const auto& ev : parsed.events) app.emit(events::log_event, ev.to_json());
}

}  // namespace morvi
