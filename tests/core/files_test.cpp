#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

namespace morvi {
namespace {

namespace fs = std::filesystem;

struct PlayerFolder : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("morvi-files-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void put(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
};

TEST_F(PlayerFolder, ReadsOnlyRegularFilesWithinTheBoundAndNeverWaits) {
  put("ok", "twelve bytes");
  put("secret", "KEY");
  fs::create_symlink(dir / "secret", dir / "link");
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(dir / "missing", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  put("big", std::string(13, 'x'));
  struct Case {
    const char* name;
    std::string expected;  // the text, or the error
    bool ok;
  };
  const Case cases[] = {
      {"ok", "twelve bytes", true},
      {"link", "file_is_link", false},
      {"zero", "file_is_link", false},
      {"dangling", "file_is_link", false},
      {"fifo", "file_not_regular", false},
      {"folder", os_error_text(EISDIR), false},
      {"big", "file_too_large", false},
      {"missing", os_error_text(ENOENT), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = std::async(std::launch::async, [&] { return read_user_file(dir / c.name, 12); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto r = read.get();
    EXPECT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(r ? *r : r.error(), c.expected);
    auto size = user_file_size(dir / c.name, 12);
    EXPECT_EQ(size.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(size.error(), c.expected);
    }
  }
  // /dev/zero itself, named directly, is no regular file either.
  EXPECT_EQ(read_user_file("/dev/zero", 1 << 20).error(), "file_not_regular");
}

TEST_F(PlayerFolder, LeftoverTempsAreRemovedByTheirPatternOnly) {
  for (const char* name : {".morvi-a1B2c3", ".morvi-zzzzzz", ".morvi-short", ".morvi-a1B2c3d", "keep.png", "Mine.filter"})
    put(name, "x");
  fs::create_directory(dir / ".morvi-folder");
  fs::create_symlink(dir / "keep.png", dir / ".morvi-link00");
  const auto ours = [](std::string_view n) { return is_random_temp_name(n, ".morvi-"); };
  // Files written since the start are a write under way: left alone.
  EXPECT_EQ(remove_leftover_temps(dir, ours, std::time(nullptr) - 60), 0u);
  EXPECT_EQ(remove_leftover_temps(dir, ours, std::time(nullptr) + 60), 2u);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".morvi-a1B2c3d", ".morvi-folder", ".morvi-link00", ".morvi-short",
                                            "Mine.filter", "keep.png"}));
}

TEST_F(PlayerFolder, PrivateFolderIsMadeOrTightenedAndALinkOrFileRefused) {
  EXPECT_TRUE(make_private_folder(dir / "new"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::create_directory(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  EXPECT_TRUE(make_private_folder(dir / "open"));
  ASSERT_EQ(::stat((dir / "open").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::create_directory_symlink(dir / "open", dir / "link");
  EXPECT_NE(make_private_folder(dir / "link").error().find("symbolic link"), std::string::npos);
  put("file", "");
  EXPECT_NE(make_private_folder(dir / "file").error().find("not a folder"), std::string::npos);
}

}  // namespace
}  // namespace morvi
