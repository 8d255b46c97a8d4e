/*
 * Runs the loot filter commands through a real router, with a mock server for the release and
 * download hosts and a temporary folder as the game's documents. One test follows the pages from
 * release to install, listing and reading back the rules. The other checks opening the folder and
 * how errors reach the caller.
 */
#include "lootfilter/commands.h"

#include <gtest/gtest.h>

#include "app/commands.h"
#include "core/router.h"
#include "support/files.h"
#include "support/call_command.h"
#include "support/fake_app.h"
#include "trade2/mock_server.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

struct LootFilterCommands : ::testing::Test {
  void SetUp() override {
    docs = folder.path() / "Documents" / "My Games" / "Path of Exile 2";
    fs::create_directories(docs);
    // The folder is given as a function, which lets a test supply a lookup that fails.
    register_lootfilter_commands(
        router, {[this]() -> Result<fs::path> { return docs; }, {server.base("/api"), server.base("/raw")}});
  }

  CommandResult call(std::string name, Json args, std::string window = "main") {
    return test::call_command(router, std::move(name), std::move(args), std::move(window));
  }

  // Any other target gets a filter text, even a wrong one, so the download path has to be checked
  // through seen().
  test::MockServer server{[](const test::SeenRequest& r, httplib::Response& res) {
    if (r.target.ends_with("/releases/latest"))
      res.set_content(R"({"tag_name":"v3.0","published_at":"2026-03-01T10:00:00Z"})", "application/json");
    else
      res.set_content("# Tarnwick's filter\nShow\n", "text/plain");
  }};
  test::TempDir folder{"lootfilter-commands"};
  fs::path docs;
  test::FakeApp app;
  // Declared last and so destroyed first, while docs, which the registered lookup reads through
  // this, still exists.
  Router router{app, command_table(), 2};
};

TEST_F(LootFilterCommands, ThePagesRoundTrip) {
  const auto release = call("filter_release", Json::object());
  ASSERT_TRUE(release) << release.error();
  // The answer has no html_url, which becomes an empty string rather than null or an error.
  EXPECT_EQ(release->dump(), R"({"tag":"v3.0","published":"2026-03-01T10:00:00Z","url":""})");

  // The page sends null for the default look.
  const Json args = {{"tag", "v3.0"},
                     {"level", "3-STRICT"},
                     {"style", nullptr},
                     {"name", "Mine"},
                     {"custom", "Show\n    SetFontSize 45"},
                     {"overwrite", false}};
  const auto installed = call("filter_install", args);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(installed->get<std::string>(), (docs / "Mine.filter").string());
  EXPECT_EQ(server.seen().back().target,
            "/raw/TarnwickDev/Tarnwick-Filter-for-PoE2/v3.0/Tarnwick%27s%20filter%202%20-%203-STRICT.filter");

  const auto listing = call("filter_list", Json::object());
  ASSERT_TRUE(listing);
  EXPECT_EQ((*listing)["files"][0]["name"], "Mine");
  EXPECT_EQ((*listing)["files"][0]["ours"], true);
  EXPECT_EQ(*call("filter_custom", {{"name", "Mine"}}), "Show\n    SetFontSize 45");
  // The same arguments now meet the file just written, and overwrite is false.
  EXPECT_EQ(call("filter_install", args).error(), "exists");
  EXPECT_EQ(call("filter_custom", {{"name", "../Mine"}}).error(), "bad_name");

  // Only the main window installs.
  EXPECT_FALSE(call("filter_install", args, "overlay"));
}

TEST_F(LootFilterCommands, TheFolderOpensThroughTheDesktopAndItsErrorsPassThrough) {
  EXPECT_EQ(call("filter_open_dir", Json::object())->dump(), "null");
  // The fake app records the request instead of opening a window.
  EXPECT_EQ(app.ops(), std::vector<std::string>{"open " + docs.string()});
  app.set_open_error("No such file or directory (os error 2)");
  EXPECT_EQ(call("filter_open_dir", Json::object()).error(), "No such file or directory (os error 2)");

  // A second router gets a lookup that fails. Its error text must reach the caller unchanged; the
  // hosts can stay empty because listing needs no download.
  Router other{app, command_table(), 1};
  register_lootfilter_commands(other, {[]() -> Result<fs::path> { return fail("unknown path"); }, {}});
  EXPECT_EQ(test::call_command(other, "filter_list", Json::object()).error(), "unknown path");
}

}  // namespace
}  // namespace morvi
