// The recorder policy over the fake platform: when it runs, what survives a
// pause, what a settings change throws away, and how a failed start is told.
#include "replay/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "replay/clip.h"
#include "replay/replay_fixture.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Recorder : public ::testing::Test {
 protected:
  void SetUp() override {
    app.set_data_dir(dir.path());
    buffer = std::make_unique<SegmentBuffer>([this]() -> Result<fs::path> { return dir.path() / "seg"; });
    replay = std::make_shared<Replay>(RecorderDeps{test::fake_encoders(log), buffer.get()});
    app.put_feature(replay);
    app.fake().add_window(kGame, {"Path of Exile 2", 4242, Rect{0, 0, 64, 36}});
    FakePlatform::Picture pic{64, 36, std::vector<std::uint8_t>(64 * 36 * 4, 0x40)};
    app.fake().set_window_picture(kGame, pic);
  }
  void TearDown() override { sync(false, 0); }
  void settings(const std::string& json) { std::ofstream(dir.path() / "replay.json") << json; }
  void sync(bool focused, WindowId w) {
    sync_recorder(app, focused, w);
    replay->wait_idle();
  }
  // The fake platform has no sound server; that is told once per process,
  // at a moment of the sound thread's choosing, and counted apart.
  std::vector<OrderedJson> replay_events() {
    std::vector<OrderedJson> out;
    for (const auto& e : app.events())
      if ((e.name == "replay-state" || e.name == "replay-error") && e.payload != "no_sound_server")
        out.push_back({{e.name, e.payload}});
    return out;
  }
  int no_sound_told() {
    int n = 0;
    for (const auto& e : app.events()) n += e.name == "replay-error" && e.payload == "no_sound_server";
    return n;
  }
  // Waits until the capture has delivered this many segments' first frames.
  bool wait_for_encoders(std::size_t n) {
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard l(log->m);
        if (log->opened.size() >= n) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::size_t segments() {
    std::lock_guard l(buffer->mutex);
    return buffer->segments.size();
  }

  static constexpr WindowId kGame = 0x500001;
  // The app goes first: its Replay writes into the buffer.
  test::TempDir dir;
  std::shared_ptr<test::EncoderLog> log = std::make_shared<test::EncoderLog>();
  std::unique_ptr<SegmentBuffer> buffer;
  std::shared_ptr<Replay> replay;
  test::FakeApp app;
};

TEST_F(Recorder, RunsExactlyWhileTheGameIsInFrontWithReplayEnabled) {
  // Disabled (no file): the game in front starts nothing.
  sync(true, kGame);
  EXPECT_FALSE(replay->recording());
  EXPECT_TRUE(replay_events().empty());

  settings(R"({"enabled": true, "fps": 30})");
  sync(true, kGame);
  EXPECT_TRUE(replay->recording());
  ASSERT_TRUE(wait_for_encoders(1));
  EXPECT_EQ(log->opened[0].fps, 30u);
  EXPECT_EQ(log->opened[0].width, 64u);
  // The same answer again starts no second run.
  sync(true, kGame);
  EXPECT_EQ(replay_events(), (std::vector<OrderedJson>{{{"replay-state", true}}}));

  // Focus lost: stopped, the segments stay for a clip after the pause.
  sync(false, kGame);
  EXPECT_FALSE(replay->recording());
  EXPECT_EQ(segments(), 1u);
  sync(true, kGame);
  EXPECT_TRUE(replay->recording());
  ASSERT_TRUE(wait_for_encoders(2));
  EXPECT_EQ(segments(), 2u);

  // A settings change while in front restarts and throws the finished ones away.
  settings(R"({"enabled": true, "fps": 30, "quality": "high"})");
  sync(true, kGame);
  EXPECT_TRUE(replay->recording());
  ASSERT_TRUE(wait_for_encoders(3));
  EXPECT_EQ(segments(), 1u);
  EXPECT_EQ(log->opened.back().quality, "high");

  // The game window gone (handle 0): stopped and purged.
  sync(false, 0);
  EXPECT_FALSE(replay->recording());
  EXPECT_EQ(segments(), 0u);
  EXPECT_EQ(replay_events().back(), OrderedJson({{"replay-state", false}}));
  EXPECT_LE(no_sound_told(), 1);
}

TEST_F(Recorder, AResizedWindowKeepsTheSegmentSizeAndAClosedOneFinishesTheSegment) {
  settings(R"({"enabled": true, "fps": 60})");
  sync(true, kGame);
  ASSERT_TRUE(wait_for_encoders(1));
  auto frames = [&] {
    std::lock_guard l(log->m);
    return log->frame_times[0].size();
  };
  for (int i = 0; i < 200 && frames() < 5; ++i) std::this_thread::sleep_for(10ms);
  app.fake().set_window_picture(kGame, {80, 50, std::vector<std::uint8_t>(80 * 50 * 4, 0x80)});
  const std::size_t before = frames();
  for (int i = 0; i < 200 && frames() < before + 5; ++i) std::this_thread::sleep_for(10ms);
  {
    std::lock_guard l(log->m);
    EXPECT_EQ(log->opened.size(), 1u);  // the same segment, still 64 x 36
    EXPECT_EQ(log->opened[0].width, 64u);
  }
  EXPECT_GE(frames(), before + 5);

  // The game closes: the open segment is finished at once; the recorder
  // stays registered until the focus loop tells it more.
  app.fake().remove_window(kGame);
  bool finished = false;
  for (int i = 0; i < 200 && !finished; ++i) {
    std::this_thread::sleep_for(10ms);
    std::lock_guard l(buffer->mutex);
    finished = buffer->segments.back().end && buffer->segments.back().finished->load();
  }
  EXPECT_TRUE(finished);
  EXPECT_TRUE(log->closed[0]);
  EXPECT_TRUE(replay->recording());
}

TEST_F(Recorder, AStartThatFailsIsAnErrorThenNotRunning) {
  settings(R"({"enabled": true})");
  app.fake().remove_window(kGame);
  sync(true, kGame);
  EXPECT_FALSE(replay->recording());
  EXPECT_EQ(replay_events(), (std::vector<OrderedJson>{{{"replay-error", "Window capture error: window_gone"}},
                                                       {{"replay-state", false}}}));
}

// Quit while recording, just after the clip key: the capture and its
// worker end, the open segment is finished, the save stops waiting and
// ends, and nothing starts again.
TEST_F(Recorder, QuitEndsTheCaptureAndAClipSaveUnderWay) {
  ::setenv("HOME", (dir.path() / "home").c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  settings(R"({"enabled": true})");
  sync(true, kGame);
  ASSERT_TRUE(wait_for_encoders(1));
  save_clip_action(app);
  const auto start = std::chrono::steady_clock::now();
  replay->stop(start + 10s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(replay->recording());
  {
    std::lock_guard l(log->m);
    for (bool closed : log->closed) EXPECT_TRUE(closed);
  }
  const std::size_t opened = log->opened.size();
  sync(true, kGame);
  EXPECT_FALSE(replay->recording());
  EXPECT_EQ(log->opened.size(), opened);
}

TEST(ClipKey, SaysWhyItCannotSave) {
  test::TempDir dir;
  auto app = std::make_unique<test::FakeApp>();
  app->set_data_dir(dir.path());
  app->set_native_window("toast", 7);
  app->fake().set_cursor(Point{10, 20});
  save_clip_action(*app);
  std::ofstream(dir.path() / "replay.json") << R"({"enabled": true})";
  save_clip_action(*app);
  std::vector<std::string> toasts;
  for (const auto& e : app->events())
    if (e.name == "toast") toasts.push_back(e.payload["title"]);
  EXPECT_EQ(toasts, (std::vector<std::string>{"replay_off", "replay_not_recording"}));
  // The toasts' hide timers hold the app until the last one has hidden the
  // window.
  auto hidden = [&] {
    const auto ops = app->ops();
    return std::find(ops.begin(), ops.end(), "hide toast") != ops.end();
  };
  for (int i = 0; i < 500 && !hidden(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(hidden());
}

}  // namespace
}  // namespace morvi
