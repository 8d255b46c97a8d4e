// The game's sound against a real sound server: only the streams of one
// process tree are recorded, also those that start after the recording.
#include "platform/x11/process_audio.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "platform/x11/pulse_server.h"

namespace morvi {
namespace {

// Runs `cmd` through sh; the sh is the process whose tree is recorded.
pid_t spawn(const std::string& cmd) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here: the group must exist before end() signals it
  return pid;
}

void end(pid_t pid) {
  ::kill(-pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

std::string play(const std::string& file) {
  return "exec pacat --playback --raw --format=s16le --rate=48000 --channels=2 --latency-msec=20 " + file;
}

struct Recording {
  std::mutex m;
  std::vector<std::uint8_t> pcm;
  std::atomic<bool> stop{false};
  Result<void> outcome;
  std::thread thread;
  void start(int pid) {
    thread = std::thread([this, pid] {
      outcome = x11::record_process_tree_audio(pid, stop, [this](std::span<const std::uint8_t> b) {
        std::lock_guard l(m);
        pcm.insert(pcm.end(), b.begin(), b.end());
      });
    });
  }
  std::vector<std::uint8_t> so_far() {
    std::lock_guard l(m);
    return pcm;
  }
  std::vector<std::uint8_t> finish() {
    stop = true;
    thread.join();
    std::lock_guard l(m);
    return pcm;
  }
};

TEST(ProcessAudio, RecordsTheGameTreeAndNotAnotherProgram) {
  test::PulseServer server;
  ASSERT_TRUE(server.ok());
  EXPECT_TRUE(x11::sound_server_answers());
  const std::string game_tone = server.tone(440, 20), other_tone = server.tone(1250, 20);
  // The game's sound comes from a child of the game process, and starts
  // after the recording does.
  const pid_t game = spawn("sleep 0.5; " + play(game_tone) + " & wait");
  const pid_t other = spawn(play(other_tone));
  Recording rec;
  const auto started = std::chrono::steady_clock::now();
  rec.start(game);
  // A null output on a busy machine (or under a sanitizer) may hand its
  // sound on a second or more late; the last second is looked at, after
  // four seconds, or later while the game's tone has not come yet.
  auto last_second = [](const std::vector<std::uint8_t>& pcm) {
    return pcm.size() < 48000 * 4 ? pcm : std::vector<std::uint8_t>(pcm.end() - 48000 * 4, pcm.end());
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(12) &&
         test::tone_power(last_second(rec.so_far()), 440) <= 0.01)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  const auto pcm = rec.finish();
  const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  end(game);
  end(other);
  ASSERT_TRUE(rec.outcome) << rec.outcome.error();
  // Sound at our clock's rate, whatever the streams delivered.
  EXPECT_NEAR(static_cast<double>(pcm.size()) / 4 / 48000, recorded, 0.3);
  // The last second: the game's tone is there, the other program's is not.
  const std::vector<std::uint8_t> tail = last_second(pcm);
  const double game_power = test::tone_power(tail, 440), other_power = test::tone_power(tail, 1250);
  EXPECT_GT(game_power, 0.01) << "game " << game_power << " other " << other_power;
  EXPECT_LT(other_power, game_power / 1000) << "game " << game_power << " other " << other_power;
}

TEST(ProcessAudio, WithoutASoundServerItSaysSo) {
  ::setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
  std::atomic<bool> stop{false};
  auto r = x11::record_process_tree_audio(::getpid(), stop, [](std::span<const std::uint8_t>) {});
  EXPECT_FALSE(x11::sound_server_answers());
  ::unsetenv("PULSE_SERVER");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no_sound_server");
}

TEST(ProcessTree, ChildrenBelongAndOthersDoNot) {
  const pid_t child = spawn("sleep 5");
  EXPECT_TRUE(x11::in_process_tree(child, ::getpid()));
  EXPECT_TRUE(x11::in_process_tree(::getpid(), ::getpid()));
  EXPECT_FALSE(x11::in_process_tree(::getpid(), child));
  EXPECT_FALSE(x11::in_process_tree(1, ::getpid()));
  end(child);
}

}  // namespace
}  // namespace morvi
