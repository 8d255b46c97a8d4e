/*
 * Pins which chat lines may be typed into the game and what send_chat answers when one may not. A
 * table runs is_allowed_chat_line over accepted and refused texts. The SendChat tests then go
 * through a fake app whose state says the game is in front, and read back what was typed. Together
 * they fix the order of the checks: first the line, then the focus, then the typing itself.
 */
#include "trade/chat.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

// Counts units, not bytes: a two-byte letter repeated 32 times gives 64 bytes, which is what lets
// the table tell a character limit from a byte limit.
std::string repeat(std::string_view unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

TEST(ChatLine, OnlyTradeCommandsAndWhispersAreAllowed) {
  struct Case {
    std::string text;
    bool allowed;
  };
  // The limits are tested from both sides. A name of 32 characters passes and one of 33 fails.
  // "@Zrax " is 6 characters, so 400 - 6 more make a line of exactly 400, the longest allowed.
  // Literals are split after some hex escapes because a following "a" would be read as another hex
  // digit. The NUL is added as a std::string because a plain literal would end there.
  const Case cases[] = {
      {"/invite Zrax", true},
      {"/tradewith Zrax", true},
      {"/kick Zrax", true},
      {"/hideout Zrax", true},
      {"/invite Zrax Dorn", false},
      {"/invite ", false},
      {"/Invite Zrax", false},
      {"/invite @Zrax", false},
      {"/invite Zr/ax", false},
      {"/invite Zr\tax", false},
      {"/invite Zr\xC2\xA0"
       "ax",
       false},  // no-break space
      {"/invite Zr\x7F"
       "ax",
       false},
      {"/invite Zr\xC2\x85"
       "ax",
       false},  // U+0085
      {"/hideout", false},
      {"/leave", false},
      {"@Zrax ty, gl!", true},
      {"@Zrax", false},
      {"@Zrax    ", false},
      {"@Zrax \xE3\x80\x80", false},  // ideographic space only
      {"@Zrax /kick Yurn", false},
      {"@ hi", false},
      {"@Zrax  /oos", true},
      {"@Zr@x hi", false},
      {"@Zrax\thi", false},
      {"hello", false},
      {"", false},
      {"/invite " + repeat("a", 32), true},
      {"/invite " + repeat("a", 33), false},
      {"/invite " + repeat("\xC4\x9F", 32), true},  // ğ, two bytes each
      {"@\xD0\x97\xD1\x80\xD0\xB0\xD0\xBA\xD1\x81 \xD1\x81\xD0\xBF\xD0\xB0\xD1\x81\xD0\xB8\xD0\xB1\xD0\xBE", true},
      {"@\xC3\x87"
       "a\xC4\x9F"
       "r\xC4\xB1 merhaba",
       true},
      {"@Zrax " + repeat("x", 400 - 6), true},
      {"@Zrax " + repeat("x", 401 - 6), false},
      {"@Zrax " + repeat("\xC3\xBC", 400 - 6), true},  // counted in characters, not bytes
      {"@Zrax hi\nthere", false},
      {"@Zrax hi\r", false},
      {"/invite Zrax\n", false},
      {"@Zrax \xF0\x9F\x98\x80", true},  // above U+FFFF
      // Nothing in a whisper's text may end the line or turn it around.
      {"@Zrax hi\xE2\x80\xA8/kick Yurn", false},  // line separator
      {"@Zrax hi\xE2\x80\xA9", false},            // paragraph separator
      {"@Zrax hi" + std::string(1, '\0') + "/exit", false},
      {"@Zrax hi\tthere", false},
      {"@Zrax hi\xC2\x85"
       "there",
       false},                                        // U+0085
      {"@Zrax \xE2\x80\xAEnoitcelloc", false},        // right-to-left override
      {"@Zrax hi \xE2\x81\xA6x\xE2\x81\xA9", false},  // isolates
      {"@Zr\xE2\x80\x8F"
       "ax hi",
       false},                          // right-to-left mark in the name
      {"/invite Zrax\xD8\x9C", false},  // Arabic letter mark
  };
  for (const auto& c : cases) {
    // Names the failing line in the output, since the expectation below is shared by all cases.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_allowed_chat_line(c.text), c.allowed);
  }
}

class SendChat : public ::testing::Test {
 protected:
  // Starts every test with a game window and the focus on it, so a refusal comes from the line or
  // from what the test itself changes.
  void SetUp() override {
    app.state().game_hwnd.set(200);
    app.state().focused.set(true);
  }
  test::FakeApp app;
};

TEST_F(SendChat, TypesAnAllowedLineIntoTheGameInFront) {
  // A line that was typed answers with null; a refusal carries its reason in error().
  EXPECT_EQ(send_chat(app, "@Zrax ty, gl! \xF0\x9F\x98\x80").value(), nullptr);
  EXPECT_EQ(send_chat(app, "/invite Zrax").value(), nullptr);
  EXPECT_EQ(app.fake().typed, (std::vector<std::string>{"@Zrax ty, gl! \xF0\x9F\x98\x80", "/invite Zrax"}));
}

// The same bad line gives not_allowed with and without the focus, so the focus check must stay
// second. Only an allowed line gets as far as game_not_focused, and neither refusal types
// anything.
TEST_F(SendChat, RefusesBeforeLookingAtTheFocus) {
  EXPECT_EQ(send_chat(app, "/invite Zrax Dorn").error(), "not_allowed");
  app.state().focused.set(false);
  EXPECT_EQ(send_chat(app, "/invite Zrax Dorn").error(), "not_allowed");
  EXPECT_EQ(send_chat(app, "/invite Zrax").error(), "game_not_focused");
  EXPECT_TRUE(app.fake().typed.empty());
}

TEST_F(SendChat, ALineTheSystemRefusedToTypeIsReported) {
  // The system's own message has to reach the caller unchanged, not be replaced by a general
  // error.
  app.fake().set_type_error("typing refused");
  EXPECT_EQ(send_chat(app, "/kick Zrax").error(), "typing refused");
}

}  // namespace
}  // namespace morvi
