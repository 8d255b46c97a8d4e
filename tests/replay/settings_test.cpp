/*
 * Checks how replay settings are read from replay.json, written back as text, and changed through
 * the command router. The file tests overwrite one file in a temporary folder and load it again
 * for each case. The command tests send JSON through a router built on a fake app, then compare
 * the answer with what lies on disk. Loading turns bad input into defaults, while the set command
 * answers the same kind of input with an error.
 */
#include "replay/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/commands.h"
#include "core/router.h"
#include "support/call_command.h"
#include "replay/commands.h"
#include "replay/recorder.h"
#include "support/fake_app.h"
#include "replay/replay_fixture.h"
#include "support/files.h"

namespace morvi {
namespace {

ReplaySettings make(bool enabled, std::uint32_t seconds, std::uint32_t fps, std::string quality, bool audio) {
  return ReplaySettings{enabled, seconds, fps, std::move(quality), audio};
}

TEST(ReplaySettingsFile, ReadsAsThePlayerWroteItOrFallsBackToTheDefaults) {
  const ReplaySettings defaults;
  struct Case {
    const char* text;
    ReplaySettings want;
  };
  // The default for enabled is false, so rows that say true show whether the file was used or
  // dropped whole. Values of the right type that are not accepted are replaced one by one: seconds
  // 100 becomes 120, fps 45 becomes 60 and "High" becomes "medium". An array is read by position
  // and may stop early, but a sixth element spoils it. 4294967296 is one more than a u32 can hold.
  const Case cases[] = {
      {R"({"enabled": true})", make(true, 120, 60, "medium", true)},
      {R"({"enabled": true, "fps": "60"})", defaults},  // one bad value spoils the file
      {R"({"enabled": true, "seconds": 100, "fps": 45, "quality": "High"})", make(true, 120, 60, "medium", true)},
      {R"({"enabled":true,"seconds":45,"fps":30,"quality":"low","audio":false,"extra":[1]})",
       make(true, 45, 30, "low", false)},
      {R"({"enabled": true, "enabled": false})", defaults},  // a key given twice
      {R"([true, 30])", make(true, 30, 60, "medium", true)},
      {R"([true, 30, 30, "high", false, 1])", defaults},
      {R"({"seconds": -30, "enabled": true})", defaults},
      {R"({"seconds": 30.0, "enabled": true})", defaults},
      {R"({"seconds": 4294967296, "enabled": true})", defaults},
      {R"({"enabled": true} x)", defaults},
      {R"("enabled")", defaults},
      {"", defaults},
      {"{\"enabled\": true, \"quality\": \"\xff\"}", defaults},  // not UTF-8
  };
  test::TempDir dir;
  test::FakeApp app;
  app.set_data_dir(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. Binary mode keeps the bytes as given.
    std::ofstream(dir.path() / "replay.json", std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(load_replay_settings(app), c.want);
  }
  std::filesystem::remove(dir.path() / "replay.json");
  EXPECT_EQ(load_replay_settings(app), defaults);
  app.set_data_dir(std::nullopt);
  EXPECT_EQ(load_replay_settings(app), defaults);
}

TEST(ReplaySettingsFile, IsWrittenIndentedWithoutAFinalLineFeed) {
  EXPECT_EQ(
      serialize_replay_settings(make(true, 45, 30, "low", false)),
      "{\n  \"enabled\": true,\n  \"seconds\": 45,\n  \"fps\": 30,\n  \"quality\": \"low\",\n  \"audio\": false\n}");
}

// The router refers to app, so app is declared before it and outlives it.
class ReplayCommands : public ::testing::Test {
 protected:
  // Only the path is set here. The folder is not made, which lets a test put a plain file in its
  // place.
  void SetUp() override { app.set_data_dir(dir.path() / "data"); }
  CommandResult call(const std::string& name, Json args) { return test::call_command(router, name, std::move(args)); }
  test::TempDir dir;
  test::FakeApp app;
  Router router{app, command_table(), 1};
};

TEST_F(ReplayCommands, SetStoresTheNormalisedSettingsAndAnswersThem) {
  register_all_commands(router);
  auto got = call("get_replay_settings", Json::object());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->dump(), R"({"enabled":false,"seconds":120,"fps":60,"quality":"medium","audio":true})");

  // Stores values that differ from the defaults, so that the next answer shows where its missing
  // keys came from: fps 60, not 30.
  ASSERT_TRUE(call("set_replay_settings", {{"settings", {{"seconds", 45}, {"quality", "low"}, {"fps", 30}}}}));
  // Missing keys take their defaults, not the stored values.
  auto set = call("set_replay_settings", {{"settings", {{"enabled", false}, {"seconds", 100}}}});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->dump(), R"({"enabled":false,"seconds":120,"fps":60,"quality":"medium","audio":true})");
  EXPECT_EQ(test::file_text(dir.path() / "data" / "replay.json"), serialize_replay_settings(ReplaySettings{}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "replay.json.tmp"));

  // A string for fps is refused here with a message, where the loader would fall back silently.
  auto bad = call("set_replay_settings", {{"settings", {{"fps", "60"}}}});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("invalid type: string \"60\", expected u32"), std::string::npos) << bad.error();
  EXPECT_FALSE(call("set_replay_settings", Json::object()));

  app.set_data_dir(std::nullopt);
  EXPECT_EQ(call("set_replay_settings", {{"settings", Json::object()}}).error(), "no_config_dir");
  auto rec = call("replay_recording", Json::object());
  ASSERT_TRUE(rec);
  EXPECT_EQ(*rec, false);
}

TEST_F(ReplayCommands, AFailedWriteIsReportedAndChangesNothing) {
  register_all_commands(router);
  // The data folder is a file: the settings cannot be written.
  std::ofstream(dir.path() / "data") << "x";
  auto r = call("set_replay_settings", {{"settings", {{"enabled", true}}}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("os error"), std::string::npos) << r.error();
  // Lets the recorder settle first, so that a start set off by the failed call would show in the
  // next check.
  app.feature_state<Replay>().wait_idle();
  EXPECT_FALSE(replay_recording(app));
}

}  // namespace
}  // namespace morvi
