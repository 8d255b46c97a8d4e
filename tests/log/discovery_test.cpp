/*
 * Checks which log file the search picks, against a temporary folder tree in place of a real home
 * directory. Tests lay out Steam libraries and Wine prefixes, then compare the search result with
 * paths from the same helpers. A candidate wins only once its file exists, so the order of the
 * touch calls matters.
 */
#include "log/discovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

class DiscoveryTest : public ::testing::Test {
 protected:
  test::TempDir tmp_{"morvi-find"};
  void SetUp() override {
    root_ = tmp_.path();
    home_ = root_ / "home";
    fs::create_directories(home_);
  }

  // Makes the missing parents first, since an ofstream won't, and returns the path so that a call
  // can double as the expected value.
  static fs::path touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x\n";
    return p;
  }
  static fs::path steam_log(const fs::path& lib) { return lib / "steamapps/common/Path of Exile 2/logs/Client.txt"; }
  static fs::path wine_log(const fs::path& pfx, const char* program_files) {
    return pfx / "drive_c" / program_files / "Grinding Gear Games/Path of Exile 2/logs/Client.txt";
  }

  fs::path root_, home_;
};

TEST_F(DiscoveryTest, SteamLibraryFromTheVdfBeatsWinePrefixes) {
  const fs::path steam = home_ / ".local/share/Steam";
  const fs::path lib = root_ / "games" / "SteamLibrary";
  fs::create_directories(home_ / ".steam");
  fs::create_directories(steam / "steamapps");
  fs::create_symlink(steam, home_ / ".steam/steam");  // same root under two names
  std::ofstream(steam / "steamapps/libraryfolders.vdf")
      << "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" << steam.string()
      << "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" << lib.string() << "\"\n\t}\n}\n";
  // This log exists too, so finding the library's log proves precedence and not merely that
  // nothing else was there.
  touch(wine_log(home_ / ".wine", "Program Files (x86)"));
  const fs::path want = touch(steam_log(lib));

  GameSearchEnv env{home_, std::nullopt};
  EXPECT_EQ(find_client_log(env), want);

  const auto all = client_log_candidates(env);
  // No file was made at this path: the list holds places to look, and find_client_log goes past
  // those without a log.
  EXPECT_EQ(all.front(), steam_log(home_ / ".steam/steam"));
  EXPECT_EQ(std::count(all.begin(), all.end(), steam_log(steam)), 0);  // the symlinked root, once
  const auto at = [&](const fs::path& p) { return std::find(all.begin(), all.end(), p) - all.begin(); };
  EXPECT_LT(at(steam_log(lib)), at(wine_log(home_ / ".wine", "Program Files (x86)")));
}

// Logs are added from the lowest rank to the highest and stay in place, so every new winner has
// beaten the earlier ones. The last step ranks two folders of one prefix.
TEST_F(DiscoveryTest, WinePrefixesInOrder) {
  GameSearchEnv env{home_, root_ / "custom-prefix"};
  const fs::path compat = home_ / ".local/share/Steam/steamapps/compatdata/3000/pfx";
  const fs::path lutris = home_ / "Games/path-of-exile-2";
  const fs::path bottle = home_ / ".local/share/bottles/bottles/PoE2";

  touch(wine_log(bottle, "Program Files"));
  EXPECT_EQ(find_client_log(env), wine_log(bottle, "Program Files"));
  touch(wine_log(lutris, "Program Files (x86)"));
  EXPECT_EQ(find_client_log(env), wine_log(lutris, "Program Files (x86)"));
  touch(wine_log(compat, "Program Files"));
  EXPECT_EQ(find_client_log(env), wine_log(compat, "Program Files"));
  touch(wine_log(home_ / ".wine", "Program Files"));
  EXPECT_EQ(find_client_log(env), wine_log(home_ / ".wine", "Program Files"));
  touch(wine_log(root_ / "custom-prefix", "Program Files"));
  EXPECT_EQ(find_client_log(env), wine_log(root_ / "custom-prefix", "Program Files"));
  touch(wine_log(root_ / "custom-prefix", "Program Files (x86)"));
  EXPECT_EQ(find_client_log(env), wine_log(root_ / "custom-prefix", "Program Files (x86)"));
}

TEST_F(DiscoveryTest, FolderNamedLikeTheLogDoesNotCount) {
  // Makes Client.txt itself a directory: a path that merely exists isn't enough.
  fs::create_directories(steam_log(home_ / ".steam/root"));
  EXPECT_EQ(find_client_log({home_, std::nullopt}), std::nullopt);
  EXPECT_EQ(find_client_log({fs::path(), std::nullopt}), std::nullopt);
}

}  // namespace
}  // namespace morvi
