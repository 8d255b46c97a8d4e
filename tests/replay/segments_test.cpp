/*
 * Tests the path from captured frames to stored segments and the choice of segments for a clip. A
 * Rig joins a ReplayHandler to a fake encoder, a sound queue and a SegmentBuffer in a temporary
 * folder, all on a clock that moves only when a test moves it. Tests push frames through the
 * handler and then read the encoder's log and the buffer to see when segments began, how large
 * they are, how much sound they got and which were deleted. The purge tests use real time instead,
 * because the delayed purge runs on its own thread. The remaining tests call the queue, bitrate,
 * folder, choice and text functions directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "replay/clip.h"
#include "replay/handler.h"
#include "replay/replay_fixture.h"
#include "replay/segments.h"
#include "support/fake_app.h"

namespace morvi {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A handler on a fake clock, a fake encoder and a buffer in a temporary
// folder; frames are 100-ns stamps on the same clock.
struct Rig {
  // Replay is switched on whatever settings are passed in. The callbacks capture this, so a Rig
  // has to stay where it was built.
  explicit Rig(ReplaySettings s = {}) {
    s.enabled = true;
    buffer = std::make_unique<SegmentBuffer>(
        [this]() -> Result<fs::path> { return tmp.path() / "MorviOverlay" / "replay"; });
    HandlerStart start;
    start.app = &app;
    start.settings = s;
    start.audio_queue = queue;
    start.cut_request = cut;
    // A plain pointer that owns nothing: buffer is declared before handler and so outlives it.
    start.buffer = buffer.get();
    start.open_encoder = test::fake_encoders(log);
    start.now = [this] { return clock; };
    // With this set, segments are already marked finished when run() returns, so the tests need
    // not wait for another thread.
    start.finalise_inline = true;
    handler = std::make_unique<ReplayHandler>(std::move(start));
  }
  // Nanoseconds divided by 100: the starting hour is 36,000,000,000 units.
  std::int64_t stamp() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock.time_since_epoch()).count() / 100;
  }
  Result<void> frame(std::uint32_t w = 1920, std::uint32_t h = 1080) {
    // on_frame_arrived is called with the handler's mutex held, here and in the test that calls it
    // directly.
    std::lock_guard l(handler->mutex());
    return handler->on_frame_arrived({{pixels.data(), static_cast<int>(w), static_cast<int>(h)}, stamp()});
  }
  // Frames at `fps` for `d`.
  void run(std::chrono::milliseconds d, int fps = 30) {
    // The step is rounded down to 33,333,333 ns at 30 fps, so 90 steps end just under 3 s and
    // run(3s) pushes 91 frames. Counts near a ten second edge depend on this.
    const auto step = std::chrono::nanoseconds(1'000'000'000 / fps);
    for (auto t = 0ns; t < d; t += step) {
      ASSERT_TRUE(frame());
      clock += step;
    }
  }
  std::size_t segments() {
    std::lock_guard l(buffer->mutex);
    return buffer->segments.size();
  }

  test::TempDir tmp;
  test::FakeApp app;
  SteadyTime clock{std::chrono::hours(1)};
  // Large enough for the biggest frame used, 1921 x 1081 at four bytes a pixel; the size is not
  // passed along with the pointer.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(1922 * 1082 * 4);
  std::shared_ptr<test::EncoderLog> log = std::make_shared<test::EncoderLog>();
  std::shared_ptr<AudioQueue> queue = std::make_shared<AudioQueue>();
  SharedFlag cut = make_flag(false);
  std::unique_ptr<SegmentBuffer> buffer;
  std::unique_ptr<ReplayHandler> handler;
};

TEST(SegmentWriter, RotatesEveryTenSecondsAndKeepsWhatTheClipLengthNeeds) {
  // The number kept is the clip length in tens of seconds plus two: 120 s keep 14 segments and 30
  // s keep 5.
  for (auto [seconds, keep] : {std::pair{120u, 14u}, {30u, 5u}}) {
    SCOPED_TRACE(seconds);
    ReplaySettings s;
    s.seconds = seconds;
    Rig rig(s);
    // An earlier run's leftovers go at the first segment of the buffer's life.
    fs::create_directories(rig.tmp.path() / "MorviOverlay" / "replay");
    std::ofstream(rig.tmp.path() / "MorviOverlay" / "replay" / "seg_000099.mp4") << "old";
    // For keep = 5 this is 105 s, with segments starting about every 10 s from 0 to 100, eleven in
    // all. A new segment waits for the first frame past its time, so each runs slightly over; the
    // extra 5 s absorb that.
    rig.run(std::chrono::seconds(10 * (keep + 5)) + 5s);
    EXPECT_FALSE(fs::exists(rig.tmp.path() / "MorviOverlay" / "replay" / "seg_000099.mp4"));
    EXPECT_EQ(rig.log->opened.size(), keep + 6);
    EXPECT_EQ(rig.segments(), keep);
    EXPECT_EQ(rig.log->opened[0].path.filename(), "seg_000000.mp4");
    // seq is the number the next segment will get, so it equals the count of those opened since 0.
    EXPECT_EQ(rig.buffer->seq.load(), keep + 6);
    // Every closed segment has its end and is finished; the open one not.
    std::lock_guard l(rig.buffer->mutex);
    // Stops before the last entry, which is the segment still being written.
    for (std::size_t i = 0; i + 1 < rig.buffer->segments.size(); ++i) {
      EXPECT_TRUE(rig.buffer->segments[i].end);
      EXPECT_TRUE(rig.buffer->segments[i].finished->load());
    }
    EXPECT_FALSE(rig.buffer->segments.back().end);
    auto mode = fs::status(rig.tmp.path() / "MorviOverlay" / "replay").permissions();
    // The folder holds recordings of the screen, so just its owner may enter it.
    EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_all);
  }
}

TEST(SegmentWriter, ACutBeginsExactlyOneSegmentAndAFiringAgeRuleKeepsItForTheNextFrame) {
  Rig rig;
  rig.run(3s);
  rig.cut->store(true);
  // Four frames: the first begins the new segment and clears the request, the other three go into
  // the same one.
  rig.run(100ms);
  EXPECT_EQ(rig.log->opened.size(), 2u);
  EXPECT_FALSE(rig.cut->load());
  // Cut asked for as the segment turns ten seconds old: two segments at two
  // consecutive frames.
  rig.clock += 10s;
  rig.cut->store(true);
  ASSERT_TRUE(rig.frame());
  EXPECT_EQ(rig.log->opened.size(), 3u);
  // The age rule had already begun a segment for this frame, so the request was not used up and is
  // left for the next.
  EXPECT_TRUE(rig.cut->load());
  rig.clock += 33ms;
  ASSERT_TRUE(rig.frame());
  EXPECT_EQ(rig.log->opened.size(), 4u);
  EXPECT_FALSE(rig.cut->load());
}

// A running save reads segment files, so both trimming and purging hold back while
// saves_in_progress is not zero.
TEST(SegmentWriter, NothingIsDeletedWhileAClipSaveRunsAndTheFirstNewSegmentCatchesUp) {
  ReplaySettings s;
  s.seconds = 30;
  Rig rig(s);
  rig.buffer->saves_in_progress = 1;
  rig.run(90s);
  // 90 s make nine segments, four more than a length of 30 s would keep.
  EXPECT_EQ(rig.segments(), 9u);
  rig.buffer->purge();  // refused while a save runs
  EXPECT_EQ(rig.segments(), 9u);
  rig.buffer->saves_in_progress = 0;
  // One more segment begins in this time, and ten are trimmed to five at once, not one for each
  // new segment.
  rig.run(10s);
  EXPECT_EQ(rig.segments(), 5u);
  rig.buffer->purge();  // the open segment stays
  EXPECT_EQ(rig.segments(), 1u);
}

// Replay turned off just before the program ends: the delayed purge is
// pending when the buffer goes. It runs then, and nothing reaches the
// buffer after it is gone.
TEST(SegmentPurge, APurgePendingWhenTheBufferGoesRunsAtOnceAndNeverLater) {
  test::TempDir tmp;
  const fs::path dir = tmp.path() / "replay";
  auto buffer = std::make_unique<SegmentBuffer>([&]() -> Result<fs::path> { return dir; });
  // Makes the folder; without this call the files written by add() would have nowhere to go.
  ASSERT_TRUE(buffer->dir_for_new_segment());
  // Adds a file and its entry. No end is set, so the finished flag alone decides here whether a
  // purge may take the segment.
  auto add = [&](std::string name, bool finished) {
    std::ofstream(dir / name) << "x";
    std::lock_guard l(buffer->mutex);
    buffer->segments.push_back({dir / name, SteadyTime{}, std::nullopt, make_flag(finished)});
  };
  add("seg_000000.mp4", true);
  buffer->purge_later();
  buffer->purge_later();  // asked twice, one thread
  // Destroying the buffer carries out the waiting purge before it returns, so the file must be
  // gone on the very next line.
  buffer.reset();
  EXPECT_FALSE(fs::exists(dir / "seg_000000.mp4"));
  std::this_thread::sleep_for(700ms);  // past the delay: a stray purge would touch freed memory

  // While the buffer lives, the purge waits its half second.
  buffer = std::make_unique<SegmentBuffer>([&]() -> Result<fs::path> { return dir; });
  add("seg_000001.mp4", true);
  add("seg_000002.mp4", false);
  buffer->purge_later();
  // Checked straight after the call: purge_later only arranges the purge and does not delete here.
  EXPECT_TRUE(fs::exists(dir / "seg_000001.mp4"));
  // Polls for up to 300 x 10 ms = 3 s, well beyond the half second, so a slow machine does not
  // fail the test.
  for (int i = 0; i < 300 && fs::exists(dir / "seg_000001.mp4"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(dir / "seg_000001.mp4"));
  EXPECT_TRUE(fs::exists(dir / "seg_000002.mp4")) << "the open segment stays";
}

TEST(SegmentWriter, SizeIsFixedByTheFirstFrameRoundedDownToEven) {
  Rig rig;
  ASSERT_TRUE(rig.frame(1921, 1081));
  // Past the ten seconds, so the next frame begins a second segment and shows that its size still
  // comes from the first frame.
  rig.clock += 11s;
  ASSERT_TRUE(rig.frame(1280, 720));  // resized later: the segment size stays
  ASSERT_EQ(rig.log->opened.size(), 2u);
  for (const auto& cfg : rig.log->opened) {
    EXPECT_EQ(cfg.width, 1920u);
    EXPECT_EQ(cfg.height, 1080u);
    EXPECT_EQ(cfg.bitrate, 11197440u);  // 60 fps, medium
  }
}

TEST(SegmentWriter, SoundFollowsTheVideoClockAndMissingSoundIsSilence) {
  Rig rig;
  // 1.5 s of sound waiting, far more than the first 100 ms of video need.
  std::vector<std::uint8_t> pcm(288000, 1);
  rig.queue->append(pcm);
  ASSERT_TRUE(rig.frame());
  rig.clock += 100ms;
  ASSERT_TRUE(rig.frame());
  // 100 ms of video call for 4800 samples, however much sound is waiting.
  EXPECT_EQ(rig.log->audio_bytes[0], 4800u * 4);
  {
    std::lock_guard l(rig.queue->mutex);
    // 268,800 bytes were left over and are cut to 48,000, so old sound cannot lag ever further
    // behind the picture.
    EXPECT_EQ(rig.queue->bytes.size(), 48000u);  // a quarter second carried over
  }
  // A frame stamped before the segment's first adds nothing.
  {
    std::lock_guard l(rig.handler->mutex());
    ASSERT_TRUE(rig.handler->on_frame_arrived({{rig.pixels.data(), 1920, 1080}, rig.stamp() - 10'000'000}));
  }
  EXPECT_EQ(rig.log->audio_bytes[0], 4800u * 4);
  rig.clock += 1s;
  ASSERT_TRUE(rig.frame());
  // 1.1 s since the first frame are 52,800 samples. Of the 192,000 bytes added here the queue
  // supplies 48,000 and silence the other 144,000.
  EXPECT_EQ(rig.log->audio_bytes[0], 52800u * 4);  // the rest as silence
}

TEST(SegmentWriter, AnEncoderFailureIsToldToThePagesAndStopsTheCapture) {
  Rig rig;
  rig.log->open_error = "Encoder error: no libx264";
  EXPECT_FALSE(rig.frame());
  ASSERT_EQ(rig.app.events().size(), 1u);
  EXPECT_EQ(rig.app.events()[0].name, "replay-error");
  EXPECT_EQ(rig.app.events()[0].payload, "Encoder error: no libx264");
  // The segment is entered in the buffer only once its encoder is open, so a failure leaves no
  // entry behind.
  EXPECT_EQ(rig.segments(), 0u);
  EXPECT_EQ(rig.buffer->seq.load(), 1u);  // the number stays used
}

TEST(AudioQueue, HoldsAtMostTwoSecondsTheOldestGoingFirst) {
  AudioQueue q;
  // Each chunk carries its own number in every byte, so the ends of the queue tell which chunks
  // survived.
  std::vector<std::uint8_t> chunk(1920);
  for (int i = 0; i < 250; ++i) {
    std::fill(chunk.begin(), chunk.end(), static_cast<std::uint8_t>(i));
    q.append(chunk);
  }
  ASSERT_EQ(q.bytes.size(), AudioQueue::kMaxBytes);
  EXPECT_EQ(q.bytes.back(), 249);
  // 250 chunks went in and 200 of 1920 bytes remain, 384,000 in all, so numbers 0 to 49 are gone.
  EXPECT_EQ(q.bytes.front(), 50);
}

TEST(SegmentBitrate, FollowsQualityRateAndSizeWithinBounds) {
  // Width x height x fps x a factor for the quality: 1920 * 1080 * 60 * 0.09. The other figures
  // give 0.14 for high and 0.05 for low.
  EXPECT_EQ(segment_bitrate("medium", 60, 1920, 1080), 11197440u);
  EXPECT_EQ(segment_bitrate("high", 60, 1920, 1080), 17418240u);
  // The match is case-sensitive, and an unknown quality counts as medium.
  EXPECT_EQ(segment_bitrate("High", 60, 1920, 1080), 11197440u);
  EXPECT_EQ(segment_bitrate("low", 30, 1920, 1080), 3110400u);
  // The formula gives 1,382,400, which is raised to the lower bound.
  EXPECT_EQ(segment_bitrate("low", 30, 1280, 720), 2000000u);
  // The formula gives 69,672,960, which is held at the upper bound.
  EXPECT_EQ(segment_bitrate("high", 60, 3840, 2160), 60000000u);
}

TEST(ReplayFolder, RefusesALinkOrAFolderThatIsNotPrivate) {
  test::TempDir tmp;
  fs::create_directories(tmp.path() / "elsewhere");
  // The link is the parent, not the replay folder itself: a link higher up would lead the
  // recordings elsewhere just the same.
  fs::create_directory_symlink(tmp.path() / "elsewhere", tmp.path() / "MorviOverlay");
  auto r = make_private_dir(tmp.path() / "MorviOverlay" / "replay");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("symbolic link"), std::string::npos);
  fs::remove(tmp.path() / "MorviOverlay");
  fs::create_directories(tmp.path() / "MorviOverlay" / "replay");
  fs::permissions(tmp.path() / "MorviOverlay", fs::perms::all);
  ASSERT_TRUE(make_private_dir(tmp.path() / "MorviOverlay" / "replay"));
  // A real folder open to everyone is not refused but narrowed to its owner, and that goes for the
  // parent as well as the folder asked for.
  EXPECT_EQ(fs::status(tmp.path() / "MorviOverlay").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(ClipChoice, TakesTheNewestFinishedSegmentsUntilTheyReachTheLength) {
  SegmentBuffer buffer([] { return Result<fs::path>(fs::path("/nonexistent")); });
  const SteadyTime t0{std::chrono::hours(1)};
  auto add = [&](std::chrono::milliseconds len, bool closed) {
    // Each segment starts where the one before ended, so an open one, which has no end, can only
    // be added last.
    const SteadyTime start = buffer.segments.empty() ? t0 : *buffer.segments.back().end;
    buffer.segments.push_back({"s" + std::to_string(buffer.segments.size()), start,
                               closed ? std::optional(start + len) : std::nullopt, make_flag(true)});
  };
  add(10000ms, true);
  add(10000ms, true);
  add(10000ms, true);
  add(10000ms, true);
  auto chosen = choose_segments(buffer, 30);
  // Counted from the newest: 10 + 10 + 10 s reach 30, so s0 is not needed. The result is in time
  // order, oldest first.
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen.front().path, "s1");
  // Now the newest three give 29.99 s, just short of 30, so a fourth is taken; a clip may come out
  // longer than asked.
  buffer.segments[1].end = buffer.segments[1].start + 9990ms;
  chosen = choose_segments(buffer, 30);
  ASSERT_EQ(chosen.size(), 4u);
  EXPECT_EQ(chosen.front().path, "s0");
  add(4000ms, false);  // still open: passed over
  // The open segment's finished flag is true here, so it is the missing end that rules it out.
  EXPECT_EQ(choose_segments(buffer, 30).back().path, "s3");
}

TEST(ClipToast, LengthsAreRoundedAndWrittenAsMinutesAndSeconds) {
  // 89.5 rounds to 90 s before it is split, which gives 1:30.
  EXPECT_EQ(format_m_ss(round_clip_seconds(89.5)), "1:30");
  EXPECT_EQ(format_m_ss(round_clip_seconds(4.2)), "0:04");
  EXPECT_EQ(format_m_ss(120), "2:00");
  // Lengths that make no sense, below zero or not a number, become 0.
  EXPECT_EQ(round_clip_seconds(-1), 0u);
  EXPECT_EQ(round_clip_seconds(std::nan("")), 0u);
  ClipRequest none;
  EXPECT_EQ(clip_meta_json(none, 30.0), R"({"zone":null,"char_name":null,"char_level":null,"seconds":30.0})");
  ClipRequest both;
  both.zone = "G1_1";
  both.zone_name = "The Riverbank";
  both.char_name = "Ann";
  both.char_level = 7;
  // With both present, the readable zone_name is written and the code in zone is not.
  EXPECT_EQ(clip_meta_json(both, 29.5), R"({"zone":"The Riverbank","char_name":"Ann","char_level":7,"seconds":29.5})");
}

}  // namespace
}  // namespace morvi
