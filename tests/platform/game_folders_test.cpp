/*
 * Feeds texts to parse_library_paths and compares the library paths it returns, in the order of
 * the text. Covered are both layouts of the library list, damaged input, and unusual white space
 * between tokens.
 */
#include "platform/game_folders.h"

#include <gtest/gtest.h>

namespace morvi {
namespace {

TEST(SteamLibraries, PathsFromBothFileFormats) {
  const char* current = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/u/.local/share/Steam"
		"label"		""
		"apps"
		{
			"2694490"		"123"
		}
	}
	// a comment
	"1"
	{
		"PATH"		"/mnt/games/Steam \"Lib\" \\x"
		"contentid"		"42"
	}
	"2" { "path" "relative/lib" }
})";
  EXPECT_EQ(parse_library_paths(current),
            (std::vector<std::string>{"/home/u/.local/share/Steam", "/mnt/games/Steam \"Lib\" \\x"}));

  // Here the path is the value of the numbered key itself; the two statistics pairs must not be
  // taken for libraries.
  const char* older = R"("LibraryFolders"
{
	"TimeNextStatsReport"		"1700000000"
	"ContentStatsID"		"-123"
	"1"		"/media/disk/SteamLibrary"
})";
  EXPECT_EQ(parse_library_paths(older), std::vector<std::string>{"/media/disk/SteamLibrary"});

  for (const char* broken : {"", "\"libraryfolders\" { \"0\" { \"path\" \"/cut", "}}}{{ \"path\"", "\"path\""})
    EXPECT_NO_THROW(parse_library_paths(broken)) << broken;
  // A string cut off by the end of the input still counts, with the text read so far.
  EXPECT_EQ(parse_library_paths("\"path\" \"/cut"), std::vector<std::string>{"/cut"});

  // Every white space byte outside quotes separates tokens, as a space does;
  // a vertical tab or form feed once stopped the reading for good.
  for (const char* sep : {"\v", "\f", " \v\f\t\r\n "}) {
    // `path` and its value stand without quotes here, so only the separator ends them.
    const std::string vdf = std::string("\"libraryfolders\"") + sep + "{" + sep + "\"0\"" + sep + "{" + sep + "path" +
                            sep + "/mnt/lib" + sep + "}" + sep + "}" + sep;
    EXPECT_EQ(parse_library_paths(vdf), std::vector<std::string>{"/mnt/lib"}) << testing::PrintToString(vdf);
  }
}

}  // namespace
}  // namespace morvi
