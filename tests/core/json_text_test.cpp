#include "core/json_text.h"

#include <gtest/gtest.h>

namespace morvi {
namespace {

TEST(JsonText, NestingDepthIsCountedOutsideStrings) {
  const struct {
    std::string text;
    std::size_t limit;
    bool deeper;
  } cases[] = {
      {"[[1]]", 2, false},
      {"[[[1]]]", 2, true},
      {R"({"a":{"b":[]}})", 3, false},
      {R"({"a":{"b":[{}]}})", 3, true},
      {R"(["[[[[", "\"[[[["])", 1, false},  // brackets inside strings, an escaped quote
      {"]]]][[", 2, false},                 // stray closers do not go below zero
      {std::string(100000, '[') + std::string(100000, ']'), kMaxJsonDepth, true},
      {std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), kMaxJsonDepth, false},
  };
  for (const auto& c : cases) EXPECT_EQ(json_nests_deeper_than(c.text, c.limit), c.deeper) << c.text.substr(0, 40);
}

TEST(JsonText, LoneSurrogateEscapesAreMended) {
  const struct {
    std::string in, out;
  } cases[] = {
      {R"("\ud800")", R"("\ufffd")"},
      {R"("\uDC00x")", R"("\ufffdx")"},
      {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},
      {R"("\ud83d\u0041")", R"("\ufffd\u0041")"},
      {R"("\\ud800")", R"("\\ud800")"},
      {R"("\ud8")", R"("\ud8")"},  // not an escape of four digits: left for the reader to refuse
      {"\"\\", "\"\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mend_lone_surrogates(c.in), c.out) << c.in;
  }
  EXPECT_TRUE(Json::accept(mend_lone_surrogates(R"({"a":"x\udbff y"})")));
}

TEST(JsonText, QuotesAreShortAndCutBetweenCharacters) {
  EXPECT_EQ(quote_prefix("short"), "short");
  EXPECT_EQ(quote_prefix(std::string(100000, 'x')), std::string(48, 'x') + "\u2026");
  // "ç" is two bytes; a cut inside it moves before it.
  const std::string turkish = std::string(47, 'a') + "\xC3\xA7" + "zz";
  EXPECT_EQ(quote_prefix(turkish), std::string(47, 'a') + "\u2026");
}

TEST(JsonText, BytesThatAreNotUtf8AreWrittenReplaced) {
  OrderedJson j = {{"log_path", "/home/\xFF\xFEx/Client.txt"}};
  EXPECT_EQ(dump_lossy(j), "{\"log_path\":\"/home/\xEF\xBF\xBD\xEF\xBF\xBDx/Client.txt\"}");
}

}  // namespace
}  // namespace morvi
