/*
 * Checks where the game's documents folder is looked for, using a made-up home with a Steam root
 * and a second library listed in libraryfolders.vdf. Each test creates only the folders it needs
 * and compares the path chosen. Together they fix the order: the library that holds the game, then
 * the other libraries in their listed order, then Wine prefixes.
 */
#include "lootfilter/documents_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/files.h"

namespace morvi::lootfilter {
namespace {

namespace fs = std::filesystem;

const fs::path kDocs = "steamapps/compatdata/2694490/pfx/drive_c/users/steamuser/Documents";
const fs::path kGame = fs::path("My Games") / "Path of Exile 2";

class DocumentsDir : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.places.home = root_.path() / "home";
    env_.user = "player";
    steam_ = env_.places.home / ".local/share/Steam";
    library_ = root_.path() / "games" / "SteamLibrary";
    fs::create_directories(steam_ / "steamapps");
    fs::create_directories(library_ / "steamapps");
    // The Steam root is entry 0 and the second library entry 1, which is the order used when
    // nothing else decides.
    std::ofstream(steam_ / "steamapps/libraryfolders.vdf")
        << "\"libraryfolders\" { \"0\" { \"path\" \"" << steam_.string() << "\" } \"1\" { \"path\" \""
        << library_.string() << "\" } }";
  }

  test::TempDir root_{"lootfilter-docs"};
  DocumentsSearchEnv env_;
  fs::path steam_, library_;
};

TEST_F(DocumentsDir, TheGamesPrefixInTheLibraryThatHoldsTheGame) {
  // Both prefixes hold the documents folder, so only the game's install folder under common can
  // tip the choice to the second library.
  fs::create_directories(steam_ / kDocs / kGame);
  fs::create_directories(library_ / kDocs / kGame);
  fs::create_directories(library_ / "steamapps/common/Path of Exile 2");
  EXPECT_EQ(game_documents_dir(env_).value(), library_ / kDocs / kGame);
  // Without the game anywhere, the libraries' own order holds.
  fs::remove_all(library_ / "steamapps/common");
  EXPECT_EQ(game_documents_dir(env_).value(), steam_ / kDocs / kGame);
}

TEST_F(DocumentsDir, BeforeTheGamesFirstStartThePrefixsDocumentsNameTheFolder) {
  fs::create_directories(library_ / kDocs);
  // The manifest alone marks this library as holding the game. Documents exists but the game's
  // folder below it does not, so the path is completed by name and returned without being created.
  std::ofstream(library_ / "steamapps/appmanifest_2694490.acf") << "\"AppState\" {}";
  const auto dir = game_documents_dir(env_);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, library_ / kDocs / kGame);
  EXPECT_FALSE(fs::exists(*dir)) << "never created";
}

TEST_F(DocumentsDir, WinePrefixesAfterSteamWithTheLoginNamesFolder) {
  const fs::path wine = env_.places.home / ".wine";
  fs::create_directories(wine / "drive_c/users/player/Documents" / kGame);
  EXPECT_EQ(game_documents_dir(env_).value(), wine / "drive_c/users/player/Documents" / kGame);
  // The Wine folder is still there, but a Steam prefix that appears later takes precedence over
  // it.
  fs::create_directories(steam_ / kDocs / kGame);
  EXPECT_EQ(game_documents_dir(env_).value(), steam_ / kDocs / kGame);
}

TEST_F(DocumentsDir, NoPrefixIsAnUnknownPath) {
  // A Wine prefix without the game's folder does not count, nor does another
  // game's Steam prefix.
  fs::create_directories(env_.places.home / ".wine/drive_c/users/player/Documents");
  fs::create_directories(steam_ / "steamapps/compatdata/12345/pfx/drive_c/users/steamuser/Documents");
  EXPECT_EQ(game_documents_dir(env_).error(), "unknown path");
  // An empty home gives the same error instead of a search relative to the current folder.
  env_.places.home.clear();
  EXPECT_EQ(game_documents_dir(env_).error(), "unknown path");
}

TEST_F(DocumentsDir, ALoginNameWithASeparatorStaysInsideThePrefix) {
  // The login name becomes a folder under drive_c/users, where this value would climb out of the
  // prefix.
  env_.user = "../../x";
  for (const auto& c : documents_candidates(env_)) EXPECT_EQ(c.string().find(".."), std::string::npos) << c;
}

}  // namespace
}  // namespace morvi::lootfilter
