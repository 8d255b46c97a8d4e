#include "core/folder_move.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

class FolderMove : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morvi-move-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const fs::path& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  std::string read(const fs::path& rel) { return test::file_text(root_ / rel); }
  fs::path root_;
};

TEST_F(FolderMove, ANewPlaceTakesTheWholeFolderLinksAndAll) {
  write("old/a/prefs.json", "{}");
  write("old/a/deep/x", "x");
  fs::create_symlink("/etc/passwd", root_ / "old/a/link");
  ASSERT_TRUE(move_folder(root_ / "old/a", root_ / "new/b/c"));
  EXPECT_FALSE(fs::exists(root_ / "old/a"));
  EXPECT_EQ(read("new/b/c/prefs.json"), "{}");
  EXPECT_EQ(read("new/b/c/deep/x"), "x");
  EXPECT_TRUE(fs::is_symlink(root_ / "new/b/c/link"));
  EXPECT_EQ(fs::read_symlink(root_ / "new/b/c/link"), "/etc/passwd");
}

TEST_F(FolderMove, WhatTheNewPlaceHoldsWinsAndTheRestStays) {
  write("old/prefs.json", "old");
  write("old/only-old", "1");
  write("new/prefs.json", "new");
  ASSERT_TRUE(move_folder(root_ / "old", root_ / "new"));
  EXPECT_EQ(read("new/prefs.json"), "new");
  EXPECT_EQ(read("new/only-old"), "1");
  EXPECT_EQ(read("old/prefs.json"), "old");
  EXPECT_FALSE(fs::exists(root_ / "old/only-old"));
}

TEST_F(FolderMove, NothingToMoveOrNowhereToPutIt) {
  // Missing, a link to a folder, a file: nothing happens.
  write("real/keep", "k");
  fs::create_directory_symlink(root_ / "real", root_ / "linked");
  write("file", "f");
  for (const char* from : {"missing", "linked", "file"}) {
    EXPECT_TRUE(move_folder(root_ / from, root_ / "to")) << from;
    EXPECT_FALSE(fs::exists(root_ / "to")) << from;
  }
  EXPECT_EQ(read("real/keep"), "k");
  // The new place is a file: an error, and the folder stays.
  write("old/x", "x");
  write("taken", "t");
  EXPECT_FALSE(move_folder(root_ / "old", root_ / "taken"));
  EXPECT_EQ(read("old/x"), "x");
}

TEST_F(FolderMove, EmptyFoldersGoUpToTheStopOnly) {
  fs::create_directories(root_ / "share/Product/Engine/profile");
  write("share/other", "o");
  remove_empty_folders(root_ / "share/Product/Engine/profile", root_ / "share");
  EXPECT_FALSE(fs::exists(root_ / "share/Product"));
  EXPECT_TRUE(fs::exists(root_ / "share"));

  // Where the folder itself was moved away, its empty parents still go.
  fs::create_directories(root_ / "share/Product/Engine");
  remove_empty_folders(root_ / "share/Product/Engine/profile", root_ / "share");
  EXPECT_FALSE(fs::exists(root_ / "share/Product"));

  // A folder with something left in it stays, and so do its parents.
  write("share/Product/Engine/profile/left", "l");
  remove_empty_folders(root_ / "share/Product/Engine/profile", root_ / "share");
  EXPECT_TRUE(fs::exists(root_ / "share/Product/Engine/profile/left"));

  // A folder that is not under the stop is never touched.
  fs::create_directories(root_ / "elsewhere/empty");
  remove_empty_folders(root_ / "elsewhere/empty", root_ / "share");
  EXPECT_TRUE(fs::exists(root_ / "elsewhere/empty"));
}

}  // namespace
}  // namespace morvi
