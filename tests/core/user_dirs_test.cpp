/*
 * Checks where the user's folders are found: parse_user_dirs_line reads one line of
 * user-dirs.dirs, and user_dir locates that file through HOME and XDG_CONFIG_HOME and falls back
 * to the folder's usual name. The line parser is given its home as an argument, while user_dir
 * reads the process environment on each call. The second group of tests therefore runs in a
 * fixture that points both variables into a temporary folder and puts them back afterwards.
 */
#include "core/user_dirs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

namespace morvi {
namespace {

namespace fs = std::filesystem;

TEST(UserDirs, ReadsTheFileTheWayXdgWritesIt) {
  const fs::path home = "/home/şölen";
  // A line counts only if its value is in closed quotes and is either absolute or starts at $HOME.
  // Leading spaces are allowed and escaped quotes are unescaped; nullopt stands for a line that
  // says nothing about PICTURES.
  struct Case {
    const char* line;
    std::optional<fs::path> want;
  } cases[] = {
      {R"(XDG_PICTURES_DIR="$HOME/Resimler")", home / "Resimler"},
      {R"(  XDG_PICTURES_DIR="/data/pics")", fs::path("/data/pics")},
      {R"(XDG_PICTURES_DIR="$HOME")", home},
      {R"(XDG_PICTURES_DIR="$HOME/My \"Pics\"")", home / "My \"Pics\""},
      {R"(XDG_VIDEOS_DIR="$HOME/Videos")", std::nullopt},
      {R"(# XDG_PICTURES_DIR="$HOME/x")", std::nullopt},
      {R"(XDG_PICTURES_DIR=relative)", std::nullopt},
      {R"(XDG_PICTURES_DIR="relative")", std::nullopt},
      {R"(XDG_PICTURES_DIR="$HOME/unclosed)", std::nullopt},
  };
  // The key is passed without its XDG_ prefix and _DIR ending.
  for (const auto& c : cases) EXPECT_EQ(parse_user_dirs_line(c.line, "PICTURES", home), c.want) << c.line;
}

// HOME and XDG_CONFIG_HOME pointed into a temporary folder for one test.
struct UserDirsEnv : ::testing::Test {
  fs::path root;
  // Optional, so that a variable that was not set can be told from one that was set to an empty
  // text.
  std::optional<std::string> old_home, old_config;
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X characters, so it needs this writable string
    // and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "user-dirs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    // Copied into a string at once, because the setenv calls below may invalidate the pointer from
    // getenv.
    if (const char* h = std::getenv("HOME")) old_home = h;
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) old_config = c;
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // The environment belongs to the whole test process, so a value left behind would leak into the
  // tests that run next.
  void TearDown() override {
    if (old_home)
      ::setenv("HOME", old_home->c_str(), 1);
    else
      ::unsetenv("HOME");
    if (old_config)
      ::setenv("XDG_CONFIG_HOME", old_config->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
  }
  void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // user_dir looks for it.
    std::ofstream(file) << text;
  }
};

TEST_F(UserDirsEnv, TheLastLineForTheKeyHoldsAndTheOthersAreTheirOwn) {
  write(root / "home/.config/user-dirs.dirs",
        "# written by xdg-user-dirs-update\n"
        "XDG_PICTURES_DIR=\"$HOME/Old\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/Filmler\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Resimler\"\n");
  // PICTURES has two lines, and the later Resimler replaces Old; the VIDEOS line between them is
  // unaffected.
  EXPECT_EQ(user_dir("PICTURES"), root / "home/Resimler");
  EXPECT_EQ(user_dir("VIDEOS"), root / "home/Filmler");
  // No line for it: the folder's usual name.
  EXPECT_EQ(user_dir("DOCUMENTS"), root / "home/Documents");
}

TEST_F(UserDirsEnv, ConfigHomeMovesTheFileAndWithoutItTheUsualNamesHold) {
  // No user-dirs.dirs exists yet, so both answers are the usual names below HOME.
  EXPECT_EQ(user_dir("PICTURES"), root / "home/Pictures");
  EXPECT_EQ(user_dir("VIDEOS"), root / "home/Videos");
  write(root / "conf/user-dirs.dirs", "XDG_PICTURES_DIR=\"/media/shots\"\n");
  ::setenv("XDG_CONFIG_HOME", (root / "conf").c_str(), 1);
  EXPECT_EQ(user_dir("PICTURES"), fs::path("/media/shots"));
  // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
  ::setenv("XDG_CONFIG_HOME", "conf", 1);
  // With the relative value ignored, the lookup returns to .config below HOME, which holds no
  // file, so the answer is the usual name and not /media/shots.
  EXPECT_EQ(user_dir("PICTURES"), root / "home/Pictures");
}

TEST_F(UserDirsEnv, NothingWithoutAHome) {
  ::unsetenv("HOME");
  // Without an absolute HOME there is nothing to build a path on, so the answer is nullopt and not
  // a relative folder.
  EXPECT_EQ(user_dir("PICTURES"), std::nullopt);
  ::setenv("HOME", "relative/home", 1);
  EXPECT_EQ(user_dir("PICTURES"), std::nullopt);
}

}  // namespace
}  // namespace morvi
