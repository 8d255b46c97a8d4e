/*
 * Checks how media files are named and put in place: which names are valid, how a time becomes a
 * stamp and is read back for display, and how a free name is found when the stamp is taken. The
 * last test runs the whole path, from a temporary file through writing and closing it to
 * publishing it under a name of its own.
 */
#include "core/media_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

// Dots and slashes are outside the allowed set, so a valid name can hold neither a path nor an
// extension.
TEST(MediaNames, OnlyDigitsHyphensAndUnderscoresUpToForty) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"2025-03-01_10-00-00", true},
      {"2025-03-01_10-00-00_2", true},
      {"1", true},
      {std::string(40, '7'), true},
      {std::string(41, '7'), false},
      {"", false},
      {"2025-03-01_10-00-0a", false},
      {"a.b", false},
      {"../x", false},
      {"..\\x", false},
      {"2025 03", false},
      {"notes", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_media_name(c.name), c.ok) << c.name;
}

// The first 19 characters are the date and clock: the underscore becomes a space, the clock's
// hyphens become colons, and what follows is dropped.
TEST(MediaNames, TakenReadsDateAndClockAndDropsTheSuffix) {
  struct Case {
    const char* name;
    const char* taken;
  } cases[] = {
      {"2025-03-01_10-00-00", "2025-03-01 10:00:00"},
      {"2025-03-01_10-00-00_2", "2025-03-01 10:00:00"},
      {"2025-03-01_10-00-00_17", "2025-03-01 10:00:00"},
      {"2025-03-01_10-00-0", "2025-03-01_10-00-0"},  // 18 characters: as it is
      {"123", "123"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_taken(c.name), c.taken) << c.name;
}

TEST(MediaNames, StampIsZeroPaddedLocalTime) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and prints as 03.
  t.tm_year = 2025 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(media_stamp(t), "2025-03-01_09-05-07");
}

struct MediaNaming : ::testing::Test {
  test::TempDir tmp{"media"};
  fs::path dir = tmp.path();
  void put(const std::string& file, const std::string& bytes) { std::ofstream(dir / file, std::ios::binary) << bytes; }
};

TEST_F(MediaNaming, CollisionsCountOnTheBareStampAndFoldersCount) {
  const std::string stamp = "2025-03-01_10-00-00";
  EXPECT_EQ(unique_media_name(dir, stamp, ".png"), stamp);
  // Numbering starts at 2, so the first clash gives "_2" and not "_1".
  fs::create_directory(dir / (stamp + ".png"));  // a folder takes the name too
  EXPECT_EQ(unique_media_name(dir, stamp, ".png"), stamp + "_2");
  put(stamp + "_2.png", "x");
  put(stamp + "_3.thumb.png", "x");  // only the picture's name counts
  EXPECT_EQ(unique_media_name(dir, stamp, ".png"), stamp + "_3");
  // The extension is part of the clash: the .png entries leave the bare stamp free for .mp4.
  EXPECT_EQ(unique_media_name(dir, stamp, ".mp4"), stamp);
}

TEST_F(MediaNaming, PublishingNeverReplacesAndGivesEachWriterItsOwnName) {
  const std::string stamp = "2025-03-01_10-00-00";
  // The bare stamp is taken from the start, so the three writers get _2, _3 and _4.
  put(stamp + ".png", "old");
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    auto temp = make_temp_file(dir);
    ASSERT_TRUE(temp) << temp.error();
    ASSERT_EQ(::write(temp->fd, "new", 3), 3);
    ::close(temp->fd);
    auto name = publish_media_file(temp->path, dir, stamp, ".png");
    ASSERT_TRUE(name) << name.error();
    names.push_back(*name);
    // Publishing has to leave nothing under the temporary name.
    EXPECT_FALSE(fs::exists(temp->path));
  }
  EXPECT_EQ(names, (std::vector<std::string>{stamp + "_2", stamp + "_3", stamp + "_4"}));
  EXPECT_EQ(test::file_text(dir / (stamp + ".png")), "old");
}

}  // namespace
}  // namespace morvi
