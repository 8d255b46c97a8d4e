// One 1920x1080 screenshot from grab to picture, thumbnail and sidecar on
// disk, and the grab alone (which the replay recorder repeats every frame),
// against a real X server: with the window's area read from the root window
// and with the window redirected (its named pixmap). Also the copy command's
// decode and re-encode of the saved picture.
//
//   tests/with-xvfb build/bench/bench_screenshot
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/x11/capture.h"
#include "platform/x11/x11_fixture.h"
#include "screenshot/png.h"
#include "screenshot/screenshot.h"
#include "screenshot/shots.h"
#include "support/fake_app.h"

namespace {

using namespace morvi;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;

// Something like a game frame for the encoder: smooth light and shade with
// fine texture on top, so the PNG is neither trivial nor pure noise.
std::uint32_t frame_pixel(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 2246822519u;
  h ^= h >> 15;
  const int n = static_cast<int>(h & 0x1f);
  const int r = std::min(255, x / 9 + n), g = std::min(255, y / 5 + n / 2), b = std::min(255, (x + y) / 14 + n);
  return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

struct Stats {
  double median, p95, max;
};
Stats stats(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}
double time_ms(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void grabs(const char* label, Window w) {
  auto cap = x11::open_window_capture(w, {});
  if (!cap) {
    std::printf("%s: %s\n", label, cap.error().c_str());
    return;
  }
  for (int i = 0; i < 5; ++i) (void)(*cap)->grab();
  std::vector<double> ms;
  for (int i = 0; i < 300; ++i) ms.push_back(time_ms([&] { (void)(*cap)->grab(); }));
  const Stats s = stats(ms);
  std::printf("grab, %s: median %.2f ms, p95 %.2f ms, max %.2f ms (300 grabs)\n", label, s.median, s.p95, s.max);
}

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display (run under tests/with-xvfb)\n");
    return 1;
  }
  // The game's window over the whole screen.
  test::PaintedWindow game(d, 0, 0, kW, kH, kW, kH, frame_pixel, true);
  const Window w = game.id();

  // A private Pictures folder.
  char tmpl[] = "/tmp/morvi-shot-bench-XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  fs::create_directories(root / ".config");
  std::ofstream(root / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  ::setenv("HOME", root.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  test::FakeApp app;
  app.set_data_dir(root / "data");

  grabs("root window", w);

  // Grab to files on disk, as the hotkey and its saving thread do it.
  auto cap = x11::open_window_capture(w, {});
  if (!cap) return 1;
  std::vector<double> whole, grab_copy;
  for (int i = 0; i < 15; ++i) {
    whole.push_back(time_ms([&] {
      ShotCapture shot;
      grab_copy.push_back(time_ms([&] {
        auto frame = (*cap)->grab();
        if (!frame) std::abort();
        shot.width = static_cast<std::uint32_t>(frame->width);
        shot.height = static_cast<std::uint32_t>(frame->height);
        shot.pixels.assign(frame->pixels, frame->pixels + frame->bytes());
      }));
      shot.meta.width = shot.width;
      shot.meta.height = shot.height;
      take_screenshot(app, shot);
    }));
  }
  for (const auto& e : app.events())
    if (e.name != "screenshot-taken") std::printf("unexpected event %s %s\n", e.name.c_str(), e.payload.dump().c_str());
  const Stats s = stats(whole), g = stats(grab_copy);
  std::printf(
      "screenshot 1920x1080, grab to picture+thumbnail+sidecar on disk: median %.1f ms, max %.1f ms (15 saves)\n",
      s.median, s.max);
  std::printf("  of which grab and copy out of the shared image (hotkey, main thread): median %.2f ms\n", g.median);

  // Where the time of a save goes.
  auto frame = (*cap)->grab();
  RgbImage rgb, thumb;
  const double t_rgb = time_ms([&] { rgb = bgrx_to_rgb(frame->pixels, kW, kH); });
  std::vector<std::uint8_t> png, thumb_png;
  const double t_png = time_ms([&] { png = *encode_png(rgb); });
  const double t_thumb = time_ms([&] { thumb = make_thumbnail(rgb); });
  const double t_thumb_png = time_ms([&] { thumb_png = *encode_png(thumb); });
  std::printf("  to RGB %.1f ms, PNG %.1f ms (%.2f MB), thumbnail %.1f ms, its PNG %.1f ms (%zu KB)\n", t_rgb, t_png,
              static_cast<double>(png.size()) / 1048576.0, t_thumb, t_thumb_png, thumb_png.size() / 1024);
  const double t_copy = time_ms([&] { (void)decode_png(png); });
  std::printf("copy_screenshot: decoding that picture (it goes to the clipboard as it is): %.1f ms\n", t_copy);

  // The same window redirected, as a compositing desktop keeps it.
  int ev_base = 0, err_base = 0;
  if (XCompositeQueryExtension(d, &ev_base, &err_base)) {
    XCompositeRedirectWindow(d, w, CompositeRedirectManual);
    XSync(d, False);
    grabs("redirected (named pixmap)", w);
    XCompositeUnredirectWindow(d, w, CompositeRedirectManual);
  }

  fs::remove_all(root);
  return 0;
}
