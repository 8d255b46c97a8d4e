// The segment encoder and the clip join against the real FFmpeg libraries,
// checked from outside with ffprobe and by reading the clip's packets back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "replay/clip.h"
#include "replay/convert.h"
#include "replay/ffmpeg_encoder.h"
#include "replay/replay_fixture.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

// Runs a shell command and returns its standard output. The exit status is not looked at: a
// command that fails shows as empty or short output, and the pointer's deleter closes the pipe and
// waits for the child on each way out.
std::string run(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p.get())) out.append(buf, n);
  return out;
}

// What ffprobe says of a file's streams.
Json probe(const fs::path& file) {
  // The path stands in single quotes for the shell, so it must not contain one itself.
  const std::string out =
      run("ffprobe -v error -show_entries stream=codec_name,codec_type,width,height,r_frame_rate,sample_rate,channels"
          " -show_entries format=duration -of json '" +
          file.string() + "'");
  // Parsing with exceptions turned off gives a discarded value on bad output, which contains no
  // streams, so the caller's assertion reports it instead of an exception ending the test.
  return Json::parse(out, nullptr, false);
}

// `seconds` of frames at `fps` (a moving bar on grey) and of a 440 Hz tone,
// stamped on the capture clock from `t0` (100-ns units).
void write_segment(const fs::path& path, std::uint32_t w, std::uint32_t h, std::uint32_t fps, double seconds,
                   bool audio, std::int64_t t0 = 1'000'000'000) {
  EncoderConfig cfg{path, w, h, fps, 2'000'000, "medium", audio};
  auto enc = open_ffmpeg_encoder(cfg);
  // An ASSERT that fails here ends this helper, not the test that called it; the test goes on and
  // meets a missing or unfinished file.
  ASSERT_TRUE(enc) << enc.error();
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  const int frames = static_cast<int>(std::lround(seconds * fps));
  // Samples per channel for one frame: 48000 / 30 = 1600. The division drops any remainder, so fps
  // should divide 48000, or the sound comes out shorter than the picture.
  const std::size_t audio_per_frame = 48000 / fps;
  // Four bytes a sample, two channels of 16 bits each: 1600 samples make 6400 bytes.
  std::vector<std::uint8_t> pcm(audio_per_frame * 4);
  // Counts through the whole segment and is not reset per frame, so the tone has no jump in phase
  // between two chunks.
  std::size_t sample = 0;
  for (int i = 0; i < frames; ++i) {
    std::fill(px.begin(), px.end(), 0x80);
    // The bar is 16 pixels wide, moves 4 pixels a frame and starts again at the left; std::min
    // cuts it off at the right edge so that it does not run into the next row. Offset 1 is the
    // green byte.
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = (i * 4) % w; x < std::min(w, (i * 4) % w + 16); ++x) px[(y * w + x) * 4 + 1] = 0xff;
    // Multiplied before it is divided, so rounding does not add up: at 30 fps frame 1 is at
    // 333,333 units and frame 3 at exactly 1,000,000.
    const std::int64_t t = t0 + std::int64_t{i} * 10'000'000 / fps;
    ASSERT_TRUE((*enc)->push_frame({{px.data(), static_cast<int>(w), static_cast<int>(h)}, t}));
    if (audio) {
      for (std::size_t k = 0; k < audio_per_frame; ++k, ++sample) {
        const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * sample / 48000.0));
        for (int c = 0; c < 2; ++c) {
          // Low byte first, the same value in both channels: 8000 is 0x1f40 and is written as
          // 0x40, 0x1f.
          pcm[k * 4 + c * 2] = static_cast<std::uint8_t>(v & 0xff);
          pcm[k * 4 + c * 2 + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
        }
      }
      ASSERT_TRUE((*enc)->push_audio(pcm));
    }
  }
  // The segment is complete on disk only after close() has succeeded, so the tests read it after
  // this.
  ASSERT_TRUE((*enc)->close());
}

TEST(SegmentEncoder, WritesH264AndAacAtTheConfiguredSizeAndRate) {
  test::TempDir dir;
  const fs::path seg = dir.path() / "seg_000000.mp4";
  write_segment(seg, 640, 360, 30, 2.0, true);
  const Json j = probe(seg);
  ASSERT_TRUE(j.contains("streams")) << j.dump();
  // The checks in the loop pass over a stream that is missing, so these flags make sure that both
  // kinds were met.
  bool video = false, audio = false;
  for (const auto& s : j["streams"]) {
    if (s["codec_type"] == "video") {
      video = true;
      EXPECT_EQ(s["codec_name"], "h264");
      EXPECT_EQ(s["width"], 640);
      EXPECT_EQ(s["height"], 360);
      EXPECT_EQ(s["r_frame_rate"], "30/1");
    } else if (s["codec_type"] == "audio") {
      audio = true;
      EXPECT_EQ(s["codec_name"], "aac");
      // ffprobe writes the sample rate as text but the channel count as a number, hence the
      // different types.
      EXPECT_EQ(s["sample_rate"], "48000");
      EXPECT_EQ(s["channels"], 2);
    }
  }
  EXPECT_TRUE(video);
  EXPECT_TRUE(audio);
  // The sound ends on a whole AAC packet of 1024 samples, and 2 s are 93.75 of them, so the
  // duration cannot be expected to be exact.
  EXPECT_NEAR(std::stod(j["format"]["duration"].get<std::string>()), 2.0, 0.1);
}

struct Packets {
  std::vector<double> video, audio;  // presentation times in seconds, in file order
};

// Reads the packets without decoding them. A file that cannot be opened gives empty lists, which
// the callers' size checks then report.
Packets read_packets(const fs::path& file) {
  Packets out;
  AVFormatContext* f = nullptr;
  if (avformat_open_input(&f, file.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(f, nullptr);
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(f, pkt) >= 0) {
    const AVStream* st = f->streams[pkt->stream_index];
    // pts counts in units of the stream's time base: with a base of 1/48000, a pts of 1024 is
    // 0.0213 s.
    const double t = pkt->pts * av_q2d(st->time_base);
    (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? out.video : out.audio).push_back(t);
    // Releases the packet's data before the next read fills the same AVPacket again.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&f);
  return out;
}

TEST(ClipJoin, ThreeSegmentsBecomeOneClipWithContinuousTimeStamps) {
  test::TempDir dir;
  std::vector<fs::path> segs;
  for (int i = 0; i < 3; ++i) {
    segs.push_back(dir.path() / ("seg_00000" + std::to_string(i) + ".mp4"));
    // Each segment has its own capture-clock origin, as after a pause.
    write_segment(segs.back(), 320, 180, 30, 2.0, true, 1'000'000'000 + std::int64_t{i} * 900'000'000);
  }
  const fs::path clip = dir.path() / "clip.mp4";
  auto joined = join_segments(segs, clip);
  ASSERT_TRUE(joined) << joined.error();
  // join_segments returns the length of the clip in seconds, here three times 2 s.
  EXPECT_NEAR(*joined, 6.0, 0.1);

  const Json j = probe(clip);
  EXPECT_NEAR(std::stod(j["format"]["duration"].get<std::string>()), 6.0, 0.15) << j.dump();
  ASSERT_EQ(j["streams"].size(), 2u);

  Packets p = read_packets(clip);
  // 3 segments x 2 s x 30 fps: no frame is lost or doubled at a join.
  ASSERT_EQ(p.video.size(), 180u);
  // Packets lie in the file in decoding order, which can differ from the order of presentation
  // when frames refer to later ones, so the times are sorted before their distances are measured.
  std::sort(p.video.begin(), p.video.end());
  for (std::size_t i = 1; i < p.video.size(); ++i) {
    // The distance should be 33.3 ms. A missing frame would show as 66.7 ms and a doubled one as
    // 0.
    EXPECT_NEAR(p.video[i] - p.video[i - 1], 1.0 / 30, 0.002) << "at frame " << i;
  }
  ASSERT_FALSE(p.audio.empty());
  // The sound runs through the joins without a hole or an overlap.
  for (std::size_t i = 1; i < p.audio.size(); ++i) {
    EXPECT_GT(p.audio[i], p.audio[i - 1]) << "at packet " << i;
    // One packet of 1024 samples lasts 21.3 ms, so the bound is a little over two packets.
    EXPECT_LT(p.audio[i] - p.audio[i - 1], 0.05) << "at packet " << i;
  }
  EXPECT_NEAR(p.audio.back(), 6.0, 0.1);
}

// The first segment decides which streams the clip has: the sound of the second is left out, while
// the frames of both are kept, 30 + 30.
TEST(ClipJoin, AFirstSegmentWithoutSoundGivesAClipWithoutSound) {
  test::TempDir dir;
  const std::vector<fs::path> segs = {dir.path() / "a.mp4", dir.path() / "b.mp4"};
  write_segment(segs[0], 320, 180, 30, 1.0, false);
  write_segment(segs[1], 320, 180, 30, 1.0, true);
  auto joined = join_segments(segs, dir.path() / "clip.mp4");
  ASSERT_TRUE(joined) << joined.error();
  const Packets p = read_packets(dir.path() / "clip.mp4");
  EXPECT_EQ(p.video.size(), 60u);
  EXPECT_TRUE(p.audio.empty());
}

// The error must carry the file's name, since a join takes many segments and the message is what
// tells which of them failed.
TEST(ClipJoin, ABrokenSegmentFailsWithItsName) {
  test::TempDir dir;
  std::ofstream(dir.path() / "seg_000007.mp4") << "not a video";
  auto joined = join_segments({dir.path() / "seg_000007.mp4"}, dir.path() / "clip.mp4");
  ASSERT_FALSE(joined);
  EXPECT_NE(joined.error().find("seg_000007.mp4"), std::string::npos) << joined.error();
}

}  // namespace
}  // namespace morvi

namespace morvi {
namespace {

// The conversion against the BT.601 limited-range formulas, chroma from the
// mean of each 2 x 2 block; at most one step off for rounding.
TEST(FrameConversion, FollowsBt601LimitedRange) {
  // The stride is 34 * 4 + 8 = 144 bytes, so a conversion that took rows to be packed would drift
  // by two pixels with each row.
  const int w = 34, h = 6, stride = w * 4 + 8;  // rows with padding at their ends
  std::vector<std::uint8_t> px(static_cast<std::size_t>(stride) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        px[y * stride + x * 4 + c] = static_cast<std::uint8_t>((x * 37 + y * 91 + c * 53) * 7);
  // Pixel 0 is bytes 0 to 2 and pixel 1 bytes 4 to 6; the fourth byte of each keeps its pattern
  // and must not affect the result.
  px[0] = px[1] = px[2] = 0;    // black
  px[4] = px[5] = px[6] = 255;  // white
  // One chroma value for every 2 x 2 block: 17 x 3 = 51 in each plane, against 204 for luma.
  std::vector<std::uint8_t> Y(w * h), U(w * h / 4), V(w * h / 4);
  bgrx_to_i420(px.data(), stride, w, h, Y.data(), w, U.data(), w / 2, V.data(), w / 2);
  // The ends of the limited range: black gives 16, white 16 + 219 = 235.
  EXPECT_EQ(Y[0], 16);
  EXPECT_EQ(Y[1], 235);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &px[y * stride + x * 4];
      // The bytes lie in the order blue, green, red, so p[2] takes the red weight.
      const double want = 16 + 219 * (0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]) / 255;
      EXPECT_NEAR(Y[y * w + x], want, 1.0) << x << "," << y;
    }
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      double r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const std::uint8_t* p = &px[(2 * y + dy) * stride + (2 * x + dx) * 4];
          // Each of the four pixels adds a quarter, which leaves the block's mean unrounded.
          b += p[0] / 4.0, g += p[1] / 4.0, r += p[2] / 4.0;
        }
      // The weights add up to zero, so a grey block gives 128 in both planes. The index works
      // because w is even: y * 34 / 2 is y * 17.
      EXPECT_NEAR(U[y * w / 2 + x], 128 + 224 * (-0.168736 * r - 0.331264 * g + 0.5 * b) / 255, 1.0);
      EXPECT_NEAR(V[y * w / 2 + x], 128 + 224 * (0.5 * r - 0.418688 * g - 0.081312 * b) / 255, 1.0);
    }
}

}  // namespace
}  // namespace morvi
