// The replay recorder's cost against a real X server: a 1920x1080 "game"
// window whose picture moves every frame (scrolled by the server, as a game
// presents its frames), grabbed at 60 frames a second for a while and encoded
// into the segment chain as the recorder does. Prints the frames delivered
// per second, the recorder's CPU in cores, how long a grab takes, and how
// long the game's own frame presentation waits with and without recording
// (its round trip to the server, which serves our grab in between). Then the
// time to join a 120-second clip from twelve 10-second 1080p60 segments.
//
//   tests/with-xvfb build/bench/bench_replay [seconds, default 60] [quality, default medium]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/capture.h"
#include "replay/clip.h"
#include "replay/ffmpeg_encoder.h"
#include "replay/handler.h"

namespace {

using namespace morvi;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;

double thread_cpu_s(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The game: its own connection and thread; every 1/60 s it scrolls a
// textured picture into its window and waits for the server to have done it.
class Game {
 public:
  explicit Game(Window w) : w_(w) {
    d_ = XOpenDisplay(nullptr);
    const int depth = DefaultDepth(d_, DefaultScreen(d_));
    src_ = XCreatePixmap(d_, w_, kW * 2, kH, static_cast<unsigned>(depth));
    gc_ = XCreateGC(d_, src_, 0, nullptr);
    XImage* img = XCreateImage(d_, DefaultVisual(d_, DefaultScreen(d_)), static_cast<unsigned>(depth), ZPixmap, 0,
                               nullptr, kW * 2, 64, 32, 0);
    std::vector<char> data(static_cast<std::size_t>(img->bytes_per_line) * 64);
    img->data = data.data();
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < kW * 2; ++x) {
        std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 2246822519u;
        h ^= h >> 13;
        XPutPixel(img, x, y, ((x / 7) & 0xff) << 16 | ((y * 3) & 0xff) << 8 | (h & 0x3f));
      }
    for (int y = 0; y < kH; y += 64) XPutImage(d_, src_, gc_, img, 0, 0, 0, y, kW * 2, 64);
    img->data = nullptr;
    XDestroyImage(img);
    XSync(d_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~Game() {
    stop_ = true;
    thread_.join();
    XFreeGC(d_, gc_);
    XFreePixmap(d_, src_);
    XCloseDisplay(d_);
  }
  // The round trips of the frames since the last call, in ms.
  std::vector<double> take_waits() {
    std::lock_guard l(m_);
    return std::exchange(waits_, {});
  }
  double cpu_s() { return thread_cpu_s(cpu_); }

 private:
  void run() {
    pthread_getcpuclockid(pthread_self(), &cpu_);
    ready_ = true;
    auto next = Clock::now();
    for (int frame = 0; !stop_; ++frame) {
      std::this_thread::sleep_until(next);
      next += std::chrono::microseconds(16667);
      const auto t0 = Clock::now();
      XCopyArea(d_, src_, w_, gc_, (frame * 16) % kW, 0, kW, kH, 0, 0);
      XSync(d_, False);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      std::lock_guard l(m_);
      waits_.push_back(ms);
    }
  }
  Display* d_;
  Window w_;
  Pixmap src_;
  GC gc_;
  std::thread thread_;
  std::atomic<bool> stop_{false}, ready_{false};
  clockid_t cpu_{};
  std::mutex m_;
  std::vector<double> waits_;
};

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::string quality = argc > 2 ? argv[2] : "medium";
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display (run under tests/with-xvfb)\n");
    return 1;
  }
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kW, kH, 0, 0, 0);
  XMapRaised(d, w);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  char tmpl[] = "/tmp/replay-bench-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  SegmentBuffer buffer([&]() -> Result<fs::path> { return dir / "MorviOverlay" / "replay"; });

  auto game_owner = std::make_unique<Game>(w);
  Game& game = *game_owner;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::vector<double> idle_waits = game.take_waits();

  std::printf("encoder: %s\n", replay_video_encoder_name().c_str());
  {
    ReplaySettings s;
    s.enabled = true;
    s.seconds = 120;
    s.fps = 60;
    s.quality = quality;
    HandlerStart start;
    start.settings = s;
    start.audio_queue = std::make_shared<AudioQueue>();
    start.cut_request = make_flag(false);
    start.buffer = &buffer;
    start.open_encoder = open_ffmpeg_encoder;
    auto handler = std::make_unique<ReplayHandler>(std::move(start));
    auto cap = x11::open_window_capture(w, {true});
    if (!cap) {
      std::fprintf(stderr, "capture: %s\n", cap.error().c_str());
      return 1;
    }
    // The recorder's loop: a grab every 1/60 s, handed to the segment writer.
    const double cpu0 = thread_cpu_s(CLOCK_PROCESS_CPUTIME_ID), game0 = game.cpu_s();
    const auto t0 = Clock::now();
    auto next = t0;
    std::vector<double> grab_ms;
    int delivered = 0;
    const auto period = std::chrono::nanoseconds(1000000000 / 60);
    while (Clock::now() - t0 < std::chrono::seconds(seconds)) {
      std::this_thread::sleep_until(next);
      next += period;
      if (Clock::now() > next) next = Clock::now();
      const auto g0 = Clock::now();
      const std::int64_t stamp =
          std::chrono::duration_cast<std::chrono::nanoseconds>(g0.time_since_epoch()).count() / 100;
      auto f = (*cap)->grab();
      grab_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - g0).count());
      if (!f) continue;
      std::lock_guard l(handler->mutex());
      if (!handler->on_frame_arrived({*f, stamp})) {
        std::fprintf(stderr, "encoding failed\n");
        return 1;
      }
      ++delivered;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    handler.reset();  // finishes the open segment
    const double cpu = thread_cpu_s(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - (game.cpu_s() - game0);
    const std::vector<double> rec_waits = game.take_waits();
    std::printf("capture + encode 1920x1080 at 60 fps, quality %s, for %d s: %.2f frames/s delivered, %.2f cores\n",
                quality.c_str(), seconds, delivered / wall, cpu / wall);
    std::printf("grab: median %.2f ms, p95 %.2f ms, max %.2f ms\n", pct(grab_ms, 0.5), pct(grab_ms, 0.95),
                pct(grab_ms, 1.0));
    std::printf("game frame round trip: idle median %.2f / p95 %.2f ms; recording median %.2f / p95 %.2f ms\n",
                pct(idle_waits, 0.5), pct(idle_waits, 0.95), pct(rec_waits, 0.5), pct(rec_waits, 0.95));
  }

  game_owner.reset();  // before its window goes with our connection

  // A 120-second clip: twelve copies of one full 10-second segment.
  fs::path ten;
  {
    std::lock_guard l(buffer.mutex);
    for (const auto& s : buffer.segments)
      if (s.end && std::chrono::duration<double>(*s.end - s.start).count() >= 9.9) ten = s.path;
  }
  if (ten.empty()) {
    std::printf("no full segment to build a clip from (run for at least 20 s)\n");
  } else {
    std::vector<fs::path> segs;
    for (int i = 0; i < 12; ++i) {
      segs.push_back(dir / ("copy_" + std::to_string(i) + ".mp4"));
      fs::copy_file(ten, segs.back(), fs::copy_options::overwrite_existing);
    }
    const auto t0 = Clock::now();
    auto joined = join_segments(segs, dir / "clip.mp4");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!joined)
      std::printf("join failed: %s\n", joined.error().c_str());
    else
      std::printf("join of a %.1f s clip (%.1f MB): %.0f ms\n", *joined,
                  static_cast<double>(fs::file_size(dir / "clip.mp4")) / 1048576.0, ms);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  XCloseDisplay(d);
  return 0;
}
