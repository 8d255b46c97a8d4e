// The clip library commands over a real clips folder in a temporary home.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "app/commands.h"
#include "core/router.h"
#include "support/call_command.h"
#include "replay/clip.h"
#include "replay/commands.h"
#include "replay/replay_fixture.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

// Runs the commands through a real Router, so names and arguments take the same way as in a call
// from a page. The members depend on their order: the router is built on app and is therefore
// destroyed before it.
class ClipCommands : public ::testing::Test {
 protected:
  // The clips folder is found through HOME, so each test points it at its own temporary folder
  // before any command runs. The environment belongs to the whole process, and one test removes
  // HOME, so it has to be set anew each time.
  void SetUp() override {
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    register_all_commands(router);
  }
  CommandResult call(const std::string& name, Json args = Json::object()) {
    return test::call_command(router, name, std::move(args));
  }
  fs::path clips() const { return home.path() / "Videos" / "Morvi Overlay"; }
  // Writes a file into the clips folder, making the folder first. The stream is a temporary that
  // closes at the end of its statement, so the bytes are on disk before a command looks.
  void file(const std::string& name, const std::string& body) {
    fs::create_directories(clips());
    std::ofstream(clips() / name, std::ios::binary) << body;
  }

  test::TempDir home;
  test::FakeApp app;
  Router router{app, command_table(), 1};
};

TEST_F(ClipCommands, ListsValidClipsNewestFirstWithTheirSidecars) {
  // A missing folder is created and lists as empty.
  auto empty = call("list_clips");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, Json::array());
  EXPECT_TRUE(fs::is_directory(clips()));

  file("2025-03-14_21-07-33.mp4", std::string(1048576, 'x'));
  // The unknown field x is accepted and does not appear in the listed entry.
  file("2025-03-14_21-07-33.json", R"({"zone":"The Riverbank","char_name":"Ann","char_level":7,"seconds":29.5,"x":1})");
  file("2025-03-14_21-07-33_2.mp4", "ab");
  file("2025-03-14_21-07-33_2.json", R"({"zone":"Clearfell"})");  // no seconds: invalid as a whole
  file("2025-03-15_08-00-00.mp4", "abc");
  // A sidecar may also be an array, read by position: zone, character name, level, seconds.
  file("2025-03-15_08-00-00.json", R"(["Ogham", null, null, 12.0])");
  // An empty video with no sidecar is still a clip; a name that is not a time stamp is shown
  // unchanged as taken.
  file("1.mp4", "");
  for (const char* ignored : {"clip.mp4", "2025-03-14_21-07-33.MP4", ".mp4", "notes.txt"}) file(ignored, "");
  // 41 characters of an otherwise allowed kind: the length alone keeps this one out.
  file(std::string(41, '1') + ".mp4", "");

  auto list = call("list_clips");
  ASSERT_TRUE(list) << list.error();
  std::vector<std::string> names;
  for (const auto& e : *list) names.push_back(e["name"]);
  // The order is that of the names, descending, and not that of the files' times: 1.mp4 is the
  // last valid clip written and yet comes last.
  EXPECT_EQ(names,
            (std::vector<std::string>{"2025-03-15_08-00-00", "2025-03-14_21-07-33_2", "2025-03-14_21-07-33", "1"}));

  EXPECT_EQ((*list)[2].dump(),
            R"({"name":"2025-03-14_21-07-33","taken":"2025-03-14 21:07:33","path":")" +
                (clips() / "2025-03-14_21-07-33.mp4").string() +
                R"(","bytes":1048576,"zone":"The Riverbank","char_name":"Ann","char_level":7,"seconds":29.5})");
  // The suffix _2 is not part of the time, so two clips of the same second show the same taken.
  EXPECT_EQ((*list)[1]["taken"], "2025-03-14 21:07:33");
  // Its sidecar does name a zone, but without seconds the whole sidecar is dropped and the
  // defaults appear: null and 0.0.
  EXPECT_TRUE((*list)[1]["zone"].is_null());
  EXPECT_EQ((*list)[1]["seconds"], 0.0);
  EXPECT_EQ((*list)[0]["zone"], "Ogham");
  EXPECT_EQ((*list)[3]["taken"], "1");
}

TEST_F(ClipCommands, DeleteAndOpenRefuseBadNamesAndReportMissingFiles) {
  file("2025-03-14_21-07-33.mp4", "x");
  file("2025-03-14_21-07-33.json", "{}");
  // A path upwards, a dot, an empty name and a slash: the name is turned down before it is made
  // into a path.
  for (const char* bad : {"../x", "a.b", "", "2025/03"}) {
    EXPECT_EQ(call("delete_clip", {{"name", bad}}).error(), "invalid_name") << bad;
    EXPECT_EQ(call("open_clip", {{"name", bad}}).error(), "invalid_name") << bad;
  }
  EXPECT_TRUE(call("delete_clip", {{"name", "2025-03-14_21-07-33"}}));
  EXPECT_FALSE(fs::exists(clips() / "2025-03-14_21-07-33.mp4"));
  EXPECT_FALSE(fs::exists(clips() / "2025-03-14_21-07-33.json"));

  // A stray sidecar stays when its clip is already gone.
  file("2025-01-01_00-00-00.json", "{}");
  auto missing = call("delete_clip", {{"name", "2025-01-01_00-00-00"}});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
  EXPECT_TRUE(fs::exists(clips() / "2025-01-01_00-00-00.json"));

  app.clear();
  // A null name opens the clips folder itself.
  EXPECT_TRUE(call("open_clip", {{"name", nullptr}}));
  // This video does not exist, yet its path is handed on: open_clip leaves a missing file to the
  // opener, whose error is passed back unchanged below.
  EXPECT_TRUE(call("open_clip", {{"name", "2025-01-01_00-00-00"}}));
  EXPECT_EQ(app.ops(), (std::vector<std::string>{"open " + clips().string(),
                                                 "open " + (clips() / "2025-01-01_00-00-00.mp4").string()}));
  app.set_open_error("xdg-open: no such file");
  EXPECT_EQ(call("open_clip", {{"name", "2025-01-01_00-00-00"}}).error(), "xdg-open: no such file");
}

TEST_F(ClipCommands, AVideosFolderThatCannotBeMadeIsTheError) {
  // A plain file stands where the parent folder should be, so making the clips folder under it
  // fails and the system's message becomes the error.
  std::ofstream(home.path() / "Videos") << "a file, not a folder";
  auto r = call("list_clips");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Not a directory"), std::string::npos) << r.error();
  ::unsetenv("HOME");
  // Without HOME no clips path can be formed at all, which is a different error from a folder that
  // cannot be made.
  EXPECT_EQ(call("list_clips").error(), "unknown path");
}

}  // namespace
}  // namespace morvi
