/*
 * Pins down how a log line, and then a chunk of lines, turns into game state and JSON events. The
 * line tests run apply_state_rules and log_event_for_line separately on the same text, because a
 * line may change the state, give an event, do both or do neither. The chunk tests send text
 * through parse_log_chunk into a FakeApp and read back what it recorded, with the state ahead of
 * the events. Many events are compared as dumped JSON, so key order and number format are checked
 * too.
 */
#include "log/log_parser.h"

#include <gtest/gtest.h>

#include "support/fake_app.h"

namespace morvi {
namespace {

// Exactly 19 bytes, the length the parser takes as an event's time. P and D are built from it, so
// it has to be defined above them.
const std::string kTs = "2024/12/10 21:14:05";
const std::string P = kTs + " 1234567 cffb0734 [INFO Client 5432] ";
const std::string D = kTs + " 1234567 cffb0734 [DEBUG Client 5432] ";

std::string state_json(const GameState& g) { return serialize_game_state(g).dump(); }

struct LineCase {
  const char* what;
  std::string line;
  GameState before;
  GameState after;
  bool changed;
  std::string event;  // compact JSON, "" for none
};

// The zone fields are filled so that a rule which clears or overwrites one shows up; log_path is
// set to show that the lines leave it alone.
GameState in_zone() { return {.zone = "G1_1", .zone_level = 1, .zone_name = "Clearfell", .log_path = "/x/Client.txt"}; }

// Puts the time first and closes the object: the login row becomes {"ts":"2024/12/10
// 21:14:05","type":"login"}. The result must match dump() byte for byte, so members go in the
// parser's order and without spaces.
std::string ev(const std::string& rest) { return R"({"ts":")" + kTs + R"(",)" + rest + "}"; }

TEST(LogLine, StateAndEventOfEachLine) {
  GameState z = in_zone();
  GameState after_zone = z;
  // A new zone drops the old scene name: Clearfell came with G1_1 and would be wrong for G1_5
  // until the next scene line.
  after_zone.zone = "G1_5", after_zone.zone_level = 15, after_zone.zone_name.reset();
  GameState no_level = after_zone;
  // A level such as x15 empties the field; keeping the 1 would pair the old zone's level with the
  // new code.
  no_level.zone_level.reset();
  GameState riverbank = z;
  riverbank.zone_name = "The Riverbank";
  GameState unknown = z;
  unknown.zone_name = "(unknown)";
  GameState lvl = z;
  lvl.char_name = "Vex", lvl.char_class = "Mercenary", lvl.char_level = 12;
  GameState lvl_unread = lvl;
  lvl_unread.char_level.reset();

  // State and event are judged apart. A repeated Clearfell scene gives an event with no change,
  // whereas (unknown) changes the state and gives no event; a good zone line does both, and one
  // without its closing quote does neither.
  const std::vector<LineCase> cases = {
      {"zone", D + R"(Generating level 15 area "G1_5" with seed 12345)", z, after_zone, true,
       ev(R"("type":"zone","code":"G1_5","level":15,"seed":12345)")},
      {"zone without seed", D + R"(Generating level 15 area "G1_5")", z, after_zone, true,
       ev(R"("type":"zone","code":"G1_5","level":15,"seed":null)")},
      {"zone, unreadable level and seed", D + R"(Generating level x15 area "G1_5" with seed -3)", z, no_level, true,
       ev(R"("type":"zone","code":"G1_5","level":null,"seed":null)")},
      {"zone, seed with spaces", D + "Generating level 15 area \"G1_5\" with seed  99 \t", z, after_zone, true,
       ev(R"("type":"zone","code":"G1_5","level":15,"seed":99)")},
      {"zone without closing quote", D + R"(Generating level 15 area "G1_5 with seed 1)", z, z, false, ""},
      {"scene, trailing brackets dropped", P + "[SCENE] Set Source [The Riverbank]]", z, riverbank, true,
       ev(R"("type":"scene","name":"The Riverbank")")},
      {"same scene again", P + "[SCENE] Set Source [Clearfell]", z, z, false,
       ev(R"("type":"scene","name":"Clearfell")")},
      {"scene (null)", P + "[SCENE] Set Source [(null)]", z, z, false, ""},
      {"scene (unknown) is stored, not sent", P + "[SCENE] Set Source [(unknown)]", z, unknown, true, ""},
      {"empty scene", P + "[SCENE] Set Source []", z, z, false, ""},
      {"level up", P + ": Vex (Mercenary) is now level 12", z, lvl, true,
       ev(R"("type":"level","name":"Vex","class":"Mercenary","level":12)")},
      {"level up, trailing space", P + ": Vex (Mercenary) is now level 12 \t", z, lvl, true,
       ev(R"("type":"level","name":"Vex","class":"Mercenary","level":12)")},
      {"level unreadable", P + ": Vex (Mercenary) is now level twelve", z, lvl_unread, true, ""},
      {"level without client prefix", "Vex (Mercenary) is now level 12", z, z, false, ""},
      {"death", P + ": Vex has been slain.", z, z, false, ev(R"("type":"death","name":"Vex")")},
      {"death, empty name", P + ":  has been slain.", z, z, false, ev(R"("type":"death","name":"")")},
      {"area join", P + ": Kira has joined the area.", z, z, false, ev(R"("type":"area_join","name":"Kira")")},
      {"area leave", P + ": Kira has left the area.", z, z, false, ev(R"("type":"area_leave","name":"Kira")")},
      {"afk on with more text", P + ": AFK mode is now ON. Autoreply \"brb\"", z, z, false,
       ev(R"("type":"afk","on":true)")},
      {"afk off", P + ": AFK mode is now OFF.", z, z, false, ev(R"("type":"afk","on":false)")},
      {"other system message", P + ": You have entered Clearfell.", z, z, false, ""},
      {"whisper in, guild tag, colon in text", P + "@From <GLD> Trader: wtb 5: div", z, z, false,
       ev(R"("type":"whisper","incoming":true,"name":"Trader","text":"wtb 5: div")")},
      {"whisper in, guild tag holding \": \"", P + "@From <Buy: Sell> Trader: Hi, I would like to buy your X", z, z,
       false, ev(R"("type":"whisper","incoming":true,"name":"Trader","text":"Hi, I would like to buy your X")")},
      {"whisper, name with space", P + "@From Two Words: hi", z, z, false, ""},
      {"whisper out, empty text", P + "@To Buyer: ", z, z, false,
       ev(R"("type":"whisper","incoming":false,"name":"Buyer","text":"")")},
      {"global", P + "#Ann: hi", z, z, false, ev(R"("type":"chat","channel":"global","name":"Ann","text":"hi")")},
      {"trade", P + "$Ann: hi", z, z, false, ev(R"("type":"chat","channel":"trade","name":"Ann","text":"hi")")},
      {"party", P + "%Ann: hi", z, z, false, ev(R"("type":"chat","channel":"party","name":"Ann","text":"hi")")},
      {"guild", P + "&Ann: hi", z, z, false, ev(R"("type":"chat","channel":"guild","name":"Ann","text":"hi")")},
      {"chat, empty name", P + "#: hi", z, z, false, ""},
      {"login", P + "Connected to lon01.login.pathofexile.com in 31ms.", z, z, false, ev(R"("type":"login")")},
      {"connected elsewhere", P + "Connected to 10.0.0.1:6112", z, z, false, ""},
      {"loading", P + "[LOADING SCREEN] (Clearfell) Duration = 1.2 s", z, z, false,
       ev(R"("type":"loading","name":"Clearfell","seconds":1.2)")},
      {"loading, whole seconds", P + "[LOADING SCREEN] (A) Duration = 3", z, z, false,
       ev(R"("type":"loading","name":"A","seconds":3.0)")},
      {"loading, infinite", P + "[LOADING SCREEN] (A) Duration = 1e50", z, z, false,
       ev(R"("type":"loading","name":"A","seconds":null)")},
      {"loading, unreadable", P + "[LOADING SCREEN] (A) Duration = 1.2s", z, z, false, ""},
      {"loading without duration", P + "[LOADING SCREEN] (A) took long", z, z, false, ""},
      // Another player's message is only chat, whatever it says.
      {"chat quoting a zone line", P + R"(#Troll: Generating level 99 area "G9_9" with seed 1)", z, z, false,
       ev(R"("type":"chat","channel":"global","name":"Troll","text":"Generating level 99 area \"G9_9\" with seed 1")")},
      {"whisper quoting a scene line", P + "@From Troll: [SCENE] Set Source [Fake]", z, z, false,
       ev(R"("type":"whisper","incoming":true,"name":"Troll","text":"[SCENE] Set Source [Fake]")")},
      {"party chat quoting a level line", P + "%Troll: ] : Fake (Witch) is now level 99", z, z, false,
       ev(R"("type":"chat","channel":"party","name":"Troll","text":"] : Fake (Witch) is now level 99")")},
      {"whisper quoting a login line", P + "@To Troll: Connected to x.login.pathofexile.com", z, z, false,
       ev(R"("type":"whisper","incoming":false,"name":"Troll","text":"Connected to x.login.pathofexile.com")")},
      {"local chat quoting a zone line", P + R"(<GLD> Troll: Generating level 1 area "G1_1")", z, z, false, ""},
      {"unrecognised", P + "Tile hash: 12345", z, z, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because apply_state_rules edits the state in place and the row has to stay as
    // written.
    GameState st = c.before;
    EXPECT_EQ(apply_state_rules(st, c.line), c.changed);
    EXPECT_EQ(state_json(st), state_json(c.after));
    const auto event = log_event_for_line(c.line);
    EXPECT_EQ(event ? event->dump() : "", c.event);
  }
}

// Whatever a player writes, and whatever their guild tag looks like, their
// line is only ever chat: it moves no state and is no zone, scene, level,
// loading or login event.
TEST(LogLine, PlayerMessagesNeverMoveTheGameState) {
  // Besides plain names and good tags there are tags holding ": " or "> ", one that is never
  // closed, and a lone "<" that runs straight into the quoted text.
  const std::vector<std::string> speakers = {
      "Evil: ", "<TAG> Evil: ", "<a> b> Evil: ", "<TAG Evil: ", "<<x>> Evil: ", "<a: b> Evil: ", "<> Evil: ", "<",
  };
  const std::vector<std::string> prefixes = {"", "#", "$", "%", "&", "@From ", "@To "};
  // Texts the parser would act on in a line of the game's own. The one starting with "] : "
  // repeats the end of the header plus a system message's colon, so a search for that mark
  // anywhere in the line would be fooled.
  const std::vector<std::string> quoted = {
      R"(Generating level 72 area "X" with seed 1)",
      "[SCENE] Set Source [X]",
      "] : Fake (Witch) is now level 99",
      ": Fake (Witch) is now level 99",
      "Connected to x.login.pathofexile.com",
      "[LOADING SCREEN] (X) Duration = 1.5",
  };
  const GameState z = in_zone();
  // 7 prefixes by 8 speakers by 6 texts makes 336 lines.
  for (const auto& prefix : prefixes)
    for (const auto& speaker : speakers)
      for (const auto& text : quoted) {
        const std::string line = P + prefix + speaker + text;
        SCOPED_TRACE(line);
        GameState st = z;
        EXPECT_FALSE(apply_state_rules(st, line));
        EXPECT_EQ(state_json(st), state_json(z));
        // Having no event is fine too, as with local chat; an event of another type is not.
        if (const auto event = log_event_for_line(line)) {
          const std::string type = event->at("type");
          EXPECT_TRUE(type == "chat" || type == "whisper") << type;
        }
      }
}

// The time is the first 19 bytes, whatever they say, but only if the cut falls between two
// characters. In the third row \xC3 is byte 19 and \xA9 byte 20, one character split in two, so
// the time is empty. In the fourth the same pair fills bytes 18 and 19 and is kept.
TEST(LogLine, TimeText) {
  const struct {
    std::string line, ts;
  } cases[] = {
      {" Client ] #a: b", ""},                            // shorter than 19 bytes
      {" Client ] #ab: cdef", " Client ] #ab: cdef"},     // exactly 19
      {"2024/12/10 21:14:0\xC3\xA9 Client ] #a: b", ""},  // byte 20 continues a character
      {"2024/12/10 21:14:\xC3\xA9 Client ] #a: b", "2024/12/10 21:14:\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto event = log_event_for_line(c.line);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->at("ts"), c.ts);
  }
}

// A tag may itself hold ": " or "> ", so neither mark alone ends it. In a tagged line the name is
// the single word between a "> " and a ": ", at the first spot where that fits. In "<TAG Ann:
// look> x: y" the first colon follows Ann, which has no "> " before it, so x is the name; "<TAG>
// Ann: x> y: z" already fits at Ann.
TEST(LogLine, SplitChatLine) {
  using Pair = std::optional<std::pair<std::string_view, std::string_view>>;
  const struct {
    std::string_view rest;
    Pair want;
  } cases[] = {
      {"Ann: hi: there", Pair{{"Ann", "hi: there"}}},
      {"<A B> Ann: hi", Pair{{"Ann", "hi"}}},
      {"<AB>Ann: hi", std::nullopt},            // tag not closed by "> "
      {"<a> b> Ann: hi", Pair{{"Ann", "hi"}}},  // "> " inside the tag
      {"<TAG> Ann: x> y: z", Pair{{"Ann", "x> y: z"}}},
      {"<TAG Ann: look> x: y", Pair{{"x", "y"}}},  // ": " inside the tag
      {"<A: B> Ann: wtb 5: div", Pair{{"Ann", "wtb 5: div"}}},
      {"<a: b> c> Ann: hi", Pair{{"Ann", "hi"}}},
      {"<T> : hi", std::nullopt},  // empty name
      {"<A: B> Ann Lee: hi", std::nullopt},
      {"<A: B: C>", std::nullopt},
      {"Ann:hi", std::nullopt},
      {": hi", std::nullopt},
      {"Ann Lee: hi", std::nullopt},
      {"Ann: ", Pair{{"Ann", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_chat_line(c.rest), c.want) << c.rest;
}

// Seconds are rounded to a float but printed in its shortest form, so 0.1 stays 0.1 and not
// 0.10000000149011612. 16777217 is 2^24 + 1, which a float can't hold, and comes out as
// 16777216.0. JSON has no number for nan or -inf, so they become null.
TEST(LogLine, LoadingSecondsAreTheShortestSinglePrecisionText) {
  const struct {
    const char* text;
    const char* json;
  } cases[] = {{"2.345", "2.345"},         {"0.1", "0.1"},  {"-0.5", "-0.5"}, {"1e-7", "1e-07"},
               {"16777217", "16777216.0"}, {"nan", "null"}, {"-inf", "null"}, {".5", "0.5"}};
  for (const auto& c : cases) {
    const auto event = log_event_for_line(P + "[LOADING SCREEN] (A) Duration = " + c.text + " s");
    ASSERT_TRUE(event) << c.text;
    EXPECT_EQ(event->at("seconds").dump(), c.json) << c.text;
  }
}

using test::FakeApp;

std::vector<std::string> names(FakeApp& app) {
  std::vector<std::string> out;
  for (const auto& e : app.events()) out.push_back(e.name);
  return out;
}

// The whole chunk is applied before anything is sent, so the single state already shows G1_2 and
// level 3, while the first log event still tells of G1_1.
TEST(LogChunk, OneStateBeforeTheEventsInLineOrder) {
  FakeApp app;
  const std::string chunk = D +
                            R"(Generating level 1 area "G1_1" with seed 1)"
                            "\n" +
                            P + "#Ann: hi\n" + D +
                            R"(Generating level 2 area "G1_2" with seed 2)"
                            "\n" +
                            P + ": Vex (Mercenary) is now level 3\n";
  parse_log_chunk(app, chunk, Lines::live);
  const auto events = app.events();
  ASSERT_EQ(names(app), (std::vector<std::string>{"game-state", "log-event", "log-event", "log-event", "log-event"}));
  EXPECT_EQ(
      events[0].payload.dump(),
      R"({"zone":"G1_2","zone_level":2,"zone_name":null,"char_name":"Vex","char_class":"Mercenary","char_level":3,"log_path":null})");
  EXPECT_EQ(events[1].payload["code"], "G1_1");
  EXPECT_EQ(events[2].payload["type"], "chat");
  EXPECT_EQ(events[3].payload["code"], "G1_2");
  EXPECT_EQ(events[4].payload["type"], "level");
  EXPECT_EQ(app.state().game.get().zone, "G1_2");
}

// With catch_up, kinds of line that send events when live only move the state, and the two changes
// still make one game-state.
TEST(LogChunk, CatchUpUpdatesStateWithoutEvents) {
  FakeApp app;
  parse_log_chunk(app,
                  D +
                      R"(Generating level 4 area "G1_4")"
                      "\n" +
                      P + ": Vex (Mercenary) is now level 5\n",
                  Lines::catch_up);
  ASSERT_EQ(names(app), std::vector<std::string>{"game-state"});
  EXPECT_EQ(app.events()[0].payload["char_level"], 5);
}

// The (null) scene shows that a scene line with no usable name counts as no change and sends
// nothing.
TEST(LogChunk, NoStateEventWithoutChange) {
  FakeApp app;
  parse_log_chunk(app, P + "#Ann: hi\n" + P + "[SCENE] Set Source [(null)]\n", Lines::live);
  EXPECT_EQ(names(app), std::vector<std::string>{"log-event"});
}

TEST(LogChunk, CarriageReturnsAndBadBytes) {
  FakeApp crlf, lf;
  const std::string a = P + "#Ann: caf\xFF\n", b = P + "[SCENE] Set Source [Riverbank]\n";
  // Slips the \r in before the closing line feed. s must not be empty, or size() - 1 would wrap
  // round.
  auto with_cr = [](std::string s) { return s.insert(s.size() - 1, "\r"); };
  parse_log_chunk(crlf, with_cr(a) + with_cr(b), Lines::live);
  parse_log_chunk(lf, a + b, Lines::live);
  const auto ec = crlf.events(), el = lf.events();
  // The state, the chat and the scene; asserted so that the loop and the indexes below stay in
  // range.
  ASSERT_EQ(ec.size(), 3u);
  ASSERT_EQ(el.size(), 3u);
  for (std::size_t i = 0; i < ec.size(); ++i) EXPECT_EQ(ec[i].payload, el[i].payload);
  // A lone \xFF isn't valid UTF-8 and is replaced by U+FFFD, whose bytes are EF BF BD. The \r has
  // gone from the text as well.
  EXPECT_EQ(ec[1].payload["text"], "caf\xEF\xBF\xBD");
  EXPECT_EQ(ec[0].payload["zone_name"], "Riverbank");
}

}  // namespace
}  // namespace morvi
