/*
 * Checks how screenshots are described, listed, shrunk and encoded. Sidecar text goes through
 * meta_json and parse_meta, pixels through make_thumbnail, bgrx_to_rgb and the PNG pair, and
 * results are compared with exact values, so key order and rounding are part of what is fixed
 * here. The listing test works in a temporary folder from ShotListing, fills it with put and reads
 * it back through list_shots. Patterned pictures come from solid.
 */
#include "screenshot/shots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "screenshot/png.h"
#include "screenshot/png_fixture.h"
#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

// tmp must stay above dir: members are initialised in declaration order, and dir takes its value
// from tmp.
struct ShotListing : ::testing::Test {
  test::TempDir tmp{"shots"};
  fs::path dir = tmp.path();
  // The unnamed stream closes at the end of the statement, so the bytes are in the file before
  // list_shots looks at it.
  void put(const std::string& file, const std::string& bytes) { std::ofstream(dir / file, std::ios::binary) << bytes; }
};

TEST(Sidecar, CompactInKeyOrderWithNullsAndTheZoneNameFirst) {
  GameState g{.zone = "G1_1", .zone_level = 1, .zone_name = "The Riverbank", .char_name = "Şölen"};
  EXPECT_EQ(meta_json(meta_from_game(g, 1920, 1080)),
            R"({"zone":"The Riverbank","zone_level":1,"char_name":"Şölen","char_class":null,"char_level":null,)"
            R"("width":1920,"height":1080})");
  // Without a display name the sidecar falls back to the zone's code.
  g.zone_name.reset();
  EXPECT_EQ(meta_from_game(g, 1, 1).zone, "G1_1");
  EXPECT_EQ(
      meta_json(meta_from_game(GameState{}, 3, 2)),
      R"({"zone":null,"zone_level":null,"char_name":null,"char_class":null,"char_level":null,"width":3,"height":2})");
}

// Unknown keys and outer spaces pass, but a repeated or missing size, a wrong type or trailing
// text refuses the whole sidecar. 4294967296 is 2^32, one more than 32 unsigned bits can hold.
TEST(Sidecar, ReadBackStrictly) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {R"({"zone":"Z","zone_level":3,"char_name":null,"width":10,"height":20})", true},
      {R"({"width":10,"height":20,"extra":[1,2]})", true},
      {R"(  {"width":10,"height":20}  )", true},
      {R"({"width":10})", false},
      {R"({"width":10,"height":20,"width":11})", false},
      {R"({"width":10,"height":20} x)", false},
      {R"({"width":10,"height":-1})", false},
      {R"({"width":10,"height":1.5})", false},
      {R"({"width":10,"height":4294967296})", false},
      {R"({"width":10,"height":20,"zone":7})", false},
      {R"({"width":10,"height":20,"char_level":"3"})", false},
      {R"([1,2])", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_meta(c.text).has_value(), c.valid) << c.text;
  // The width inside the unknown object must count neither as a duplicate nor as the picture's
  // width, which stays 10.
  auto m = parse_meta(R"({"zone":"Z","zone_level":3,"extra":{"width":1},"width":10,"height":20})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->zone, "Z");
  EXPECT_EQ(m->zone_level, 3u);
  EXPECT_EQ(m->width, 10u);
  EXPECT_EQ(m->height, 20u);
}

TEST_F(ShotListing, OnlyValidPicturesNewestFirstWithSidecarsOrNulls) {
  // None of these makes an entry: the .png names are not timestamps or carry an extra part, and a
  // sidecar alone is no picture.
  for (const char* f : {"notes.png", "a.b.png", "X.PNG", "2025-03-01_10-00-00.thumb.png", "2025-03-01_10-00-00.json"})
    put(f, "x");
  EXPECT_TRUE(list_shots(dir)->empty());

  put("2025-03-01_10-00-00.png", "12345");
  put("2025-03-01_10-00-00_2.png", "1");
  put("2025-03-02_09-00-00.png", "1");
  put("2025-03-01_10-00-00_10.png", "1");
  put("2025-03-01_10-00-00_9.png", "1");
  put("2025-03-02_09-00-00.json", R"({"zone":"Z","char_level":4,"width":8,"height":6,"more":1})");
  put("2025-03-01_10-00-00_2.json", R"({"zone":"Z","width":8})");  // no height: as without a sidecar
  auto shots = list_shots(dir);
  ASSERT_TRUE(shots) << shots.error();
  std::vector<std::string> names;
  for (const auto& s : *shots) names.push_back(s.name);
  // The order is descending by name as text, not by number: "_9" precedes "_2", and "_2" precedes
  // "_10" because '2' sorts above '1'. The bare timestamp is a prefix of the others and comes
  // last.
  EXPECT_EQ(names, (std::vector<std::string>{"2025-03-02_09-00-00", "2025-03-01_10-00-00_9", "2025-03-01_10-00-00_2",
                                             "2025-03-01_10-00-00_10", "2025-03-01_10-00-00"}));
  EXPECT_EQ(shot_entry_json((*shots)[0]).dump(),
            R"({"name":"2025-03-02_09-00-00","taken":"2025-03-02 09:00:00","bytes":1,"zone":"Z","zone_level":null,)"
            R"("char_name":null,"char_class":null,"char_level":4,"width":8,"height":6})");
  // The incomplete sidecar is dropped as a whole: even its valid zone reads null, and the size
  // becomes 0 x 0.
  EXPECT_EQ(shot_entry_json((*shots)[2]).dump(),
            R"({"name":"2025-03-01_10-00-00_2","taken":"2025-03-01 10:00:00","bytes":1,"zone":null,"zone_level":null,)"
            R"("char_name":null,"char_class":null,"char_level":null,"width":0,"height":0})");
  EXPECT_EQ((*shots)[4].bytes, 5u);
  EXPECT_FALSE(list_shots(dir / "missing"));
}

// Fills the picture with a pattern that repeats after 251 bytes (0, 31, 62, ...), so shifted or
// swapped bytes show up. Widening w first keeps the size from overflowing 32 bits.
RgbImage solid(std::uint32_t w, std::uint32_t h) {
  RgbImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
  for (std::size_t i = 0; i < img.rgb.size(); ++i) img.rgb[i] = static_cast<std::uint8_t>(i * 31 % 251);
  return img;
}

TEST(Thumbnail, SizesFromTheWidth) {
  struct Case {
    std::uint32_t w, h, tw, th;
  } cases[] = {{360, 200, 360, 200},   {361, 200, 360, 199}, {1920, 1080, 360, 202},
               {3440, 1440, 360, 150}, {4000, 5, 360, 1},    {100, 3000, 100, 3000}};
  for (const auto& c : cases) {
    auto t = make_thumbnail(solid(c.w, c.h));
    EXPECT_EQ(t.width, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(t.height, c.th) << c.w << "x" << c.h;
    EXPECT_EQ(t.rgb.size(), std::size_t{c.tw} * c.th * 3);
  }
  auto small = solid(360, 7);
  EXPECT_EQ(make_thumbnail(small).rgb, small.rgb);
}

TEST(Thumbnail, EveryPixelIsItsBoxMeanTruncated) {
  // 720 x 2 -> 360 x 1: each thumbnail pixel covers 2 x 2 source pixels.
  RgbImage pic{720, 2, std::vector<std::uint8_t>(720 * 2 * 3, 0)};
  // Writes the red byte alone; green and blue stay 0.
  auto set = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r) { pic.rgb[(y * 720 + x) * 3] = r; };
  set(0, 0, 10);
  set(1, 0, 11);
  set(0, 1, 11);
  set(1, 1, 11);  // 43 / 4 = 10.75 -> 10
  set(718, 1, 255);
  auto t = make_thumbnail(pic);
  EXPECT_EQ(t.rgb[0], 10);
  // Pixel 359 covers columns 718 and 719, where a single 255 among four values gives 63.75, cut to
  // 63.
  EXPECT_EQ(t.rgb[359 * 3], 255 / 4);
  EXPECT_EQ(t.rgb[3], 0);
}

TEST(Pixels, BgrxBecomesRgb) {
  const std::uint8_t bgrx[] = {1, 2, 3, 99, 4, 5, 6, 99};
  auto rgb = bgrx_to_rgb(bgrx, 2, 1);
  EXPECT_EQ(rgb.rgb, (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4}));
}

TEST(Png, RoundTripsAndRefusesWhatIsNotAnRgbPicture) {
  // A row of 37 pixels is 111 bytes, not a multiple of four, so a wrong assumption about row
  // padding would show.
  auto pic = solid(37, 11);
  auto bytes = encode_png(pic);
  ASSERT_TRUE(bytes) << bytes.error();
  auto back = decode_png(*bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 37u);
  EXPECT_EQ(back->height, 11u);
  EXPECT_EQ(back->rgb, pic.rgb);

  EXPECT_EQ(decode_png({'n', 'o', 't', ' ', 'p', 'n', 'g', '!'}).error(), "not a PNG file");
  auto cut = *bytes;
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(decode_png(cut));

  // Alpha is dropped without blending: the fully transparent first pixel keeps 10, 20, 30.
  auto rgba = decode_png(test::png_file(PNG_COLOR_TYPE_RGB_ALPHA, 8, 1, 2, {10, 20, 30, 0, 40, 50, 60, 128}));
  ASSERT_TRUE(rgba) << rgba.error();
  EXPECT_EQ(rgba->rgb, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));
  // Grey, palette and 16-bit pictures are not ours: refused, nothing read.
  EXPECT_EQ(decode_png(test::png_file(PNG_COLOR_TYPE_GRAY, 8, 2, 2, {1, 2, 3, 4})).error(), "unsupported");
  EXPECT_EQ(decode_png(test::png_file(PNG_COLOR_TYPE_RGB, 16, 1, 1, {0, 1, 0, 2, 0, 3})).error(), "unsupported");
}

TEST(Base64, PadsTheLastGroup) {
  const std::uint8_t d[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  EXPECT_EQ(base64(d, 0), "");
  EXPECT_EQ(base64(d, 1), "Zg==");
  EXPECT_EQ(base64(d, 2), "Zm8=");
  EXPECT_EQ(base64(d, 3), "Zm9v");
  EXPECT_EQ(base64(d, 6), "Zm9vYmFy");
}

}  // namespace
}  // namespace morvi
