/*
 * Pins the edges of the log text helpers: how many replacement marks broken UTF-8 yields, which
 * blanks are trimmed, and which number spellings are refused.
 */
#include "log/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvi {
namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(LogText, LossyDecoding) {
  // A valid beginning that is cut short, such as E2 82, gives one mark, while bytes that can start
  // no valid sequence give one each. The literal before "b" is split because the hex escape would
  // swallow that letter.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain \xC3\xA7 \xE2\x82\xAC \xF0\x9F\x98\x80", "plain \xC3\xA7 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xE2\x82", R},  // cut short at the end
      {"\xE2\x82"
       "x",
       R + "x"},                            // cut short in the middle
      {"\xC0\xAF", R + R},                  // overlong
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

TEST(LogText, TrimUnicodeSpace) {
  EXPECT_EQ(trim_white_space(" \t\xC2\xA0/a b\xE3\x80\x80\n"), "/a b");
  EXPECT_EQ(trim_white_space("\xE2\x80\x83"), "");
  EXPECT_EQ(trim_white_space("\xC3\xA9"), "\xC3\xA9");
}

TEST(LogText, Numbers) {
  EXPECT_EQ(read_u32("+12"), 12u);
  EXPECT_EQ(read_u32("4294967295"), 4294967295u);
  // The whole input must be the number: one plus sign is allowed, blanks are not, and overflow
  // fails instead of wrapping.
  for (const char* bad : {"4294967296", "-1", "+", "", " 1", "1 ", "1.0", "++1"}) EXPECT_FALSE(read_u32(bad)) << bad;
  EXPECT_EQ(read_u64("18446744073709551615"), 18446744073709551615ull);
  EXPECT_FALSE(read_u64("18446744073709551616"));

  EXPECT_EQ(read_f32("1.5"), 1.5f);
  EXPECT_EQ(read_f32("+2"), 2.0f);
  EXPECT_EQ(read_f32("1."), 1.0f);
  // Underflow gives zero. The two zeros compare equal, so the sign is not checked here.
  EXPECT_EQ(read_f32("-1e-50"), -0.0f);
  EXPECT_TRUE(std::isinf(*read_f32("Infinity")));
  // Unlike the integers, a float that is too large reads as infinity.
  EXPECT_TRUE(std::isinf(*read_f32("1e50")));
  EXPECT_TRUE(std::isnan(*read_f32("NaN")));
  for (const char* bad : {"", "+", "1.5s", "0x10", "--1", "+-1", "nan(1)", " 1"}) EXPECT_FALSE(read_f32(bad)) << bad;
}

}  // namespace
}  // namespace morvi
