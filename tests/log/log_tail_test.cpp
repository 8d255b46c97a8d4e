#include "log/log_tail.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "log/log_parser.h"
#include "log/start_watch.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

// Owns a copy of the bytes, so chunks can still be compared once the view given to the sink is
// gone.
struct Chunk {
  std::string bytes;
  bool live;
  bool operator==(const Chunk&) const = default;
};

class LogTailTest : public ::testing::Test {
 protected:
  test::TempDir tmp_{"morvi-tail"};
  void SetUp() override {
    dir_ = tmp_.path();
    path_ = dir_ / "Client.txt";
  }

  void write(const std::string& s, std::ios::openmode mode = std::ios::app) {
    std::ofstream(path_, std::ios::binary | mode) << s;
  }
  std::vector<Chunk> poll(LogTail& t) {
    std::vector<Chunk> got;
    t.poll([&](std::string_view b, Lines lines) { got.push_back({std::string(b), lines == Lines::live}); });
    return got;
  }

  fs::path dir_, path_;
};

TEST_F(LogTailTest, FirstPassReadsTheLastFourMebibytesThenOnlyWhatIsAppended) {
  // 10 MiB of 64-byte lines: the window starts 6 MiB in, at a line start,
  // so shift it by writing a 10-byte head first.
  std::string log = "0123456789";
  const std::string line(63, 'x');
  while (log.size() < 10u * 1024 * 1024) log += line + "\n";
  log += "partial";
  write(log, std::ios::trunc);
  LogTail t(path_);
  // Handed on in steps, every one a run of whole lines.
  std::string first;
  for (const auto& c : poll(t)) {
    EXPECT_FALSE(c.live);
    EXPECT_TRUE(c.bytes.ends_with('\n'));
    EXPECT_LE(c.bytes.size(), kReadStep + 64);
    first += c.bytes;
  }
  const std::size_t start = log.size() - kCatchUpBytes;
  EXPECT_EQ(first, log.substr(start, log.rfind('\n') + 1 - start));
  EXPECT_EQ(t.pending_size(), 7u);
  EXPECT_EQ(t.position(), log.size());

  EXPECT_TRUE(poll(t).empty());
  write(" done\nnext\n");
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"partial done\nnext\n", true}}));
}

TEST_F(LogTailTest, HalfWrittenLineWaitsForItsLineFeed) {
  write("old\n", std::ios::trunc);
  LogTail t(path_);
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"old\n", false}}));
  write("2024/12/10 [INFO Client 1] #Ann: h");
  EXPECT_TRUE(poll(t).empty());
  write("i\n2024");
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"2024/12/10 [INFO Client 1] #Ann: hi\n", true}}));
  EXPECT_EQ(t.pending_size(), 4u);
}

TEST_F(LogTailTest, TruncationRestartsFromTheNewStart) {
  write("a\nb\nhalf", std::ios::trunc);
  LogTail t(path_);
  poll(t);
  // The size falls from 8 to 0, below the tail's position. The pending "half" must go too, or the
  // next chunk would read "halfnew".
  write("", std::ios::trunc);
  EXPECT_TRUE(poll(t).empty());
  EXPECT_EQ(t.position(), 0u);
  EXPECT_EQ(t.pending_size(), 0u);
  write("new\n");
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"new\n", true}}));
}

TEST_F(LogTailTest, FileThatAppearsLater) {
  // A poll without a file does not use up the first pass, so what the file holds when it appears
  // is still catch-up.
  LogTail t(path_);
  EXPECT_TRUE(poll(t).empty());
  EXPECT_FALSE(t.live());
  write("catch-up\n");
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"catch-up\n", false}}));
  // Losing the file does not undo live: the 6 bytes written next, against 9 before, arrive as
  // live.
  fs::remove(path_);
  EXPECT_TRUE(poll(t).empty());
  write("again\n");  // shorter than before: read from its start
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"again\n", true}}));
}

TEST_F(LogTailTest, EmptyFileMakesEverythingLaterLive) {
  write("", std::ios::trunc);
  LogTail t(path_);
  EXPECT_TRUE(poll(t).empty());
  EXPECT_TRUE(t.live());
  write("first\n");
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"first\n", true}}));
}

TEST_F(LogTailTest, OverlongLineIsDroppedNotKept) {
  write("ok\n", std::ios::trunc);
  LogTail t(path_);
  poll(t);
  write(std::string(kMaxPendingLine + 10, 'z'));
  EXPECT_TRUE(poll(t).empty());
  EXPECT_EQ(t.pending_size(), 0u);
  write(std::string(1000, 'z'));
  EXPECT_TRUE(poll(t).empty());
  EXPECT_EQ(t.pending_size(), 0u);
  // "zzz end" still belongs to the dropped line, so the tail has to skip up to its line feed
  // before it keeps anything again.
  write("zzz end\nnext\nhal");
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"next\n", true}}));
  write("f\n");
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"half\n", true}}));
}

TEST_F(LogTailTest, FifoInPlaceOfTheLogDoesNotBlock) {
  // A plain open of a FIFO for reading waits for a writer, and none exists here.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  LogTail t(path_);
  EXPECT_TRUE(poll(t).empty());
  EXPECT_FALSE(t.live());
}

TEST_F(LogTailTest, AnotherFileInTheLogsPlaceIsReadFromItsStartWhateverItsSize) {
  write("old 1\nold 2\n", std::ios::trunc);
  LogTail t(path_);
  poll(t);
  // Rotated: the new file is already longer than the old read position.
  const fs::path next = dir_ / "next.txt";
  std::ofstream(next, std::ios::binary) << "new zone 1\nnew zone 2\n";
  fs::rename(next, path_);
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"new zone 1\nnew zone 2\n", true}}));
  // A FIFO for a while, then a file again; then a link to another file.
  fs::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_TRUE(poll(t).empty());
  fs::remove(path_);
  write("after the fifo, longer than before\n", std::ios::trunc);
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"after the fifo, longer than before\n", true}}));
  std::ofstream(next, std::ios::binary) << "through a link, and longer still than that\n";
  fs::remove(path_);
  fs::create_symlink(next, path_);
  EXPECT_EQ(poll(t), (std::vector<Chunk>{{"through a link, and longer still than that\n", true}}));
}

TEST_F(LogTailTest, AHugeJumpIsReadInStepsThatCostNoMoreThanALine) {
  write("before\n", std::ios::trunc);
  LogTail t(path_);
  poll(t);
  // A sparse quarter gigabyte without a line feed, then one more line.
  const auto start = fs::file_size(path_);
  fs::resize_file(path_, start + (std::uint64_t{1} << 28));
  write("\nafter\n");
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  std::vector<Chunk> got;
  std::size_t most_pending = 0;
  t.poll([&](std::string_view b, Lines lines) {
    got.push_back({std::string(b), lines == Lines::live});
    most_pending = std::max(most_pending, t.pending_size());
  });
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(got, (std::vector<Chunk>{{"after\n", true}}));
  EXPECT_EQ(t.position(), start + (std::uint64_t{1} << 28) + 7);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
}

// Followed as the program follows it: a line the game writes is read at
// once, a burst is read together, a quiet log is not looked at on a timer,
// and a log that takes another file's place (the game's rotation) is read
// from its start.
TEST_F(LogTailTest, FollowingReadsWhatTheGameWritesAndWakesForNothingElse) {
  using namespace std::chrono_literals;
  write("old\n");
  LogTail tail(path_);
  std::mutex m;
  std::string got;
  std::atomic<int> polls{0};
  std::atomic<bool> stop{false};
  std::thread follower([&] {
    follow_log(
        tail,
        [&](std::string_view b, Lines) {
          std::lock_guard l(m);
          got += b;
        },
        [&] {
          ++polls;
          return !stop.load();
        });
  });
  auto has = [&](const std::string& want) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard l(m);
        if (got.find(want) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  EXPECT_TRUE(has("old\n"));
  std::this_thread::sleep_for(kTailInterval + 100ms);

  const auto written = std::chrono::steady_clock::now();
  write("You have entered Clearfell.\n");
  EXPECT_TRUE(has("Clearfell"));
  EXPECT_LT(std::chrono::steady_clock::now() - written, kTailInterval) << "read when written, not on the next tick";

  const int before_quiet = polls.load();
  std::this_thread::sleep_for(4 * kTailInterval);
  EXPECT_LE(polls.load() - before_quiet, 1) << "a quiet log is not looked at every tick";

  const fs::path next = dir_ / "Client.txt.new";
  std::ofstream(next, std::ios::binary) << "first line of a new file that is longer than the old one\n";
  fs::rename(next, path_);
  EXPECT_TRUE(has("first line of a new file"));

  stop = true;
  write("last\n");  // wakes the follower so it sees the stop
  follower.join();
}

// Quit while the tail waits on a quiet log, with its folder watched and
// without (a folder that is not there yet): it ends at once.
TEST_F(LogTailTest, QuitEndsTheTailWhileItWaitsOnAQuietLog) {
  using namespace std::chrono_literals;
  write("old\n");
  for (const fs::path& log : {path_, dir_ / "not-yet" / "Client.txt"}) {
    SCOPED_TRACE(log.string());
    test::FakeApp app;
    auto follower = std::make_shared<LogFollower>();
    app.put_feature(follower);
    default_watch_hooks().start_tail(app, log);
    std::this_thread::sleep_for(kTailInterval + 200ms);  // past the first look, into the wait
    ASSERT_EQ(follower->running(), 1u);
    const auto start = std::chrono::steady_clock::now();
    follower->stop(start + 10s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(follower->running(), 0u);
  }
}

TEST_F(LogTailTest, FeedsTheGameStateAndEvents) {
  write("2024/12/10 21:14:05 1 a [DEBUG Client 1] Generating level 3 area \"G1_3\" with seed 7\n", std::ios::trunc);
  test::FakeApp app;
  LogTail t(path_);
  const ChunkSink sink = [&](std::string_view b, Lines lines) { parse_log_chunk(app, b, lines); };
  t.poll(sink);
  write("2024/12/10 21:14:06 1 a [INFO Client 1] @From Ann: hi\n");
  t.poll(sink);
  const auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "game-state");
  EXPECT_EQ(events[0].payload["zone"], "G1_3");
  EXPECT_EQ(events[1].payload.dump(),
            R"({"ts":"2024/12/10 21:14:06","type":"whisper","incoming":true,"name":"Ann","text":"hi"})");
}

}  // namespace
}  // namespace morvi
