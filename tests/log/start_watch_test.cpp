/*
 * Drives start_watch through two injected hooks, so no real search or tail runs: find_log counts
 * its calls and returns found_, and start_tail records the path along with how many events had
 * gone out by then. Each test sets found_ or passes a custom path, then compares the answer with
 * the fake app's state and events. Covered are refused paths, the first start, a later call that
 * only changes the recorded path, and paths that are not UTF-8.
 */
#include "log/start_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/fake_app.h"
#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

class StartWatchTest : public ::testing::Test {
 protected:
  test::TempDir tmp_{"morvi-watch"};
  void SetUp() override {
    dir_ = tmp_.path();
    log_ = dir_ / "Client.txt";
    std::ofstream(log_) << "x\n";
    hooks_.find_log = [this] {
      ++searches_;
      return found_;
    };
    // The event count is taken inside the hook because the order cannot be recovered afterwards.
    hooks_.start_tail = [this](App&, const fs::path& p) {
      started_.push_back(p);
      events_at_start_ = app_.events().size();
    };
  }

  CommandResult call(std::optional<std::string> custom) { return start_watch(app_, custom, hooks_); }

  test::FakeApp app_;
  WatchHooks hooks_;
  fs::path dir_, log_;
  std::optional<fs::path> found_;
  int searches_ = 0;
  std::vector<fs::path> started_;
  std::size_t events_at_start_ = 0;
};

TEST_F(StartWatchTest, Errors) {
  // The blank path, which ends in U+3000, trims to nothing and falls back to one search. A custom
  // path is trimmed and used alone, so /elsewhere is never asked for. A folder is refused like a
  // missing file, and a path from the search is checked for existence too.
  const struct {
    std::optional<std::string> custom;
    std::optional<fs::path> found;
    std::string error;
    int searches;
  } cases[] = {
      {std::nullopt, std::nullopt, "Client.txt bulunamadı / not found", 1},
      {" \t\xE3\x80\x80", std::nullopt, "Client.txt bulunamadı / not found", 1},
      {"  /no/such/Client.txt ", fs::path("/elsewhere"), "Dosya yok / file missing: /no/such/Client.txt", 0},
      {dir_.string(), std::nullopt, "Dosya yok / file missing: " + dir_.string(), 0},
      {std::nullopt, dir_ / "vanished.txt", "Dosya yok / file missing: " + (dir_ / "vanished.txt").string(), 1},
  };
  for (const auto& c : cases) {
    searches_ = 0;
    found_ = c.found;
    const auto r = call(c.custom);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(searches_, c.searches) << c.error;
  }
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(app_.events().empty());
  EXPECT_FALSE(app_.state().watching.get());
  EXPECT_EQ(app_.state().game.get(), GameState{});
}

TEST_F(StartWatchTest, StartsTheTailOnceAndRecordsEachPath) {
  // A zone set beforehand shows that recording the path keeps the rest of the game state.
  app_.state().game.with([](GameState& g) { g.zone = "G1_1"; });
  const auto first = call("  " + log_.string() + "\n");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->dump(), R"({"zone":"G1_1","zone_level":null,"zone_name":null,"char_name":null,"char_class":null,)"
                           R"("char_level":null,"log_path":")" +
                               log_.string() + R"("})");
  EXPECT_TRUE(app_.state().watching.get());
  // The other windows hear of the path once, before the tail can send anything.
  const auto events = app_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events_at_start_, 1u);
  EXPECT_EQ(events[0].name, "game-state");
  EXPECT_EQ(events[0].payload.dump(), first->dump());

  const fs::path other = dir_ / "Other.txt";
  std::ofstream(other) << "y\n";
  found_ = other;
  // A blank path searches again and finds Other.txt. The watch is already on, so the answer and
  // the state take the new path while the tail and event counts stay at one.
  const auto second = call("");
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ((*second)["log_path"], other.string());
  EXPECT_EQ(app_.state().game.get().log_path, other.string());
  EXPECT_EQ(started_, std::vector<fs::path>{log_});
  EXPECT_EQ(app_.events().size(), 1u);
}

// A folder name that is not UTF-8 (an old Wine prefix, a Latin-1 user
// name): the tail follows the real path, the pages see it with U+FFFD.
TEST_F(StartWatchTest, APathThatIsNotUtf8IsPassedOnReplaced) {
  // FC and FF can never occur in UTF-8, so each becomes its own U+FFFD.
  const fs::path odd = dir_ / "Gr\xFCn\xFF" / "Client.txt";
  fs::create_directories(odd.parent_path());
  std::ofstream(odd) << "x\n";
  found_ = odd;
  const auto r = call(std::nullopt);
  ASSERT_TRUE(r.has_value()) << r.error();
  const std::string shown = (dir_ / "Gr\uFFFDn\uFFFD" / "Client.txt").string();
  EXPECT_EQ((*r)["log_path"], shown);
  EXPECT_NO_THROW((void)r->dump());
  EXPECT_EQ(started_, std::vector<fs::path>{odd});

  // C3 opens a two-byte sequence, but the bracket cannot continue it: only C3 is replaced and the
  // bracket survives.
  const auto missing = call((dir_ / "\xC3(" / "Client.txt").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Dosya yok / file missing: " + (dir_ / "\uFFFD(" / "Client.txt").string());
}

}  // namespace
}  // namespace morvi
