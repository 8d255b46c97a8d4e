/*
 * Opens real X windows with known contents, captures them with open_window_capture and compares
 * the frames pixel by pixel. PatternWindow supplies a picture that can be computed for any
 * position, solid_window something to cover it with, and Compositor the off-screen redirection of
 * a compositing manager. The tests draw over their own connection, so they call XSync before a
 * grab to be sure that the server has handled their requests.
 */
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
// clang-format on

#include <cstring>
#include <vector>

#include "platform/x11/capture.h"
#include "platform/x11/x11_fixture.h"

namespace morvi {
namespace {

// A colour for every pixel that no other pixel nearby has.
std::uint32_t pattern(int x, int y) {
  // Red depends on the column, green on the row, blue on both, so a shifted or swapped picture
  // shows. For x = 40, y = 10: red 280 & 0xff = 0x18, green 50 = 0x32, blue 70 = 0x46, giving
  // 0x183246.
  return (static_cast<std::uint32_t>(x * 7 & 0xff) << 16) | (static_cast<std::uint32_t>(y * 5 & 0xff) << 8) |
         static_cast<std::uint32_t>((x + 3 * y) & 0xff);
}

// A window that the server paints with the pattern itself (a background
// pixmap), so the picture is right after every expose and redirect.
class PatternWindow : public test::PaintedWindow {
 public:
  PatternWindow(Display* d, int x, int y, int w, int h) : PaintedWindow(d, x, y, w, h, kTile, kTile, pattern) {}
  // The pattern repeats every 256 pixels in both directions, so a tile of 512 joins without a
  // seam.
  static constexpr int kTile = 512;
};

// Returns once the window is mapped and the server has handled the requests. The caller destroys
// it.
Window solid_window(Display* d, int x, int y, int w, int h, unsigned long colour) {
  Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                   0, colour);
  // Must come before the map request, or MapNotify would not be reported and the loop below would
  // wait for ever.
  XSelectInput(d, win, StructureNotifyMask);
  XMapRaised(d, win);
  XEvent ev;
  do XWindowEvent(d, win, StructureNotifyMask, &ev);
  while (ev.type != MapNotify);
  XSync(d, False);
  return win;
}

std::uint32_t pixel_at(const Frame& f, int x, int y) {
  // Four bytes per pixel in the order blue, green, red, with rows packed without padding. In a
  // frame 320 wide, pixel (2, 1) starts at byte (320 + 2) * 4 = 1288.
  const std::uint8_t* p = f.pixels + (static_cast<std::size_t>(y) * f.width + x) * 4;
  return (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
}

// Counts the pixels that differ from what `want` says; 0 is an exact picture.
template <typename F>
int mismatches(const Frame& f, F want) {
  int bad = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (pixel_at(f, x, y) != want(x, y)) ++bad;
  return bad;
}

// A compositing manager's first step: every top-level window is redirected
// off the screen. Nothing paints the screen afterwards, so only a capture of
// the windows' own pictures sees them.
class Compositor {
 public:
  // Uses a connection of its own, like a separate program. The XSync makes the redirection take
  // effect before the test's next requests on the other connection. X allows one client at a time
  // to redirect manually, so two Compositors must not overlap.
  Compositor() : d_(test::open_test_display()) {
    XCompositeRedirectSubwindows(d_.get(), DefaultRootWindow(d_.get()), CompositeRedirectManual);
    XSync(d_.get(), False);
  }
  // Runs while `d_` is still open, and syncs so that the next test finds the windows on the screen
  // again.
  ~Compositor() {
    XCompositeUnredirectSubwindows(d_.get(), DefaultRootWindow(d_.get()), CompositeRedirectManual);
    XSync(d_.get(), False);
  }

 private:
  test::TestDisplay d_;
};

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = test::open_test_display();
    // A fatal failure in SetUp keeps the test body from running without a display.
    ASSERT_TRUE(d_) << "no X server";
  }
  Display* d() { return d_.get(); }
  test::TestDisplay d_;
};

TEST_F(CaptureTest, ExactPixelsFromTheScreenAndWhatCoversTheWindow) {
  PatternWindow game(d(), 100, 80, 320, 200);
  auto cap = x11::open_window_capture(game.id(), {});
  ASSERT_TRUE(cap) << cap.error();
  auto f = (*cap)->grab();
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->width, 320);
  EXPECT_EQ(f->height, 200);
  EXPECT_EQ(mismatches(*f, pattern), 0);

  // Without a compositor the picture is the screen's: a window on top is in it.
  Window cover = solid_window(d(), 150, 100, 40, 30, 0x00ff00);
  f = (*cap)->grab();
  ASSERT_TRUE(f) << f.error();
  // Frame coordinates start at the window's corner: the cover at (150, 100) less the game's (100,
  // 80) gives (50, 20), and its 40 x 30 pixels end before x = 90 and y = 50.
  EXPECT_EQ(
      mismatches(*f, [](int x, int y) { return x >= 50 && x < 90 && y >= 20 && y < 50 ? 0x00ff00u : pattern(x, y); }),
      0);
  XDestroyWindow(d(), cover);
}

TEST_F(CaptureTest, ExactPixelsOfARedirectedWindowEvenWhereCovered) {
  PatternWindow game(d(), 100, 80, 320, 200);
  Window cover = solid_window(d(), 150, 100, 40, 30, 0x00ff00);
  // Redirects the windows that already exist. The cover still lies on top, but the game's own
  // picture no longer has it in it.
  Compositor compositor;
  XClearWindow(d(), game.id());  // repaint into the new off-screen picture
  XSync(d(), False);
  auto cap = x11::open_window_capture(game.id(), {});
  ASSERT_TRUE(cap) << cap.error();
  auto f = (*cap)->grab();
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(mismatches(*f, pattern), 0);
  XDestroyWindow(d(), cover);
}

TEST_F(CaptureTest, ReusesItsBufferAndFollowsAResize) {
  for (bool composited : {false, true}) {
    SCOPED_TRACE(composited ? "redirected" : "on screen");
    PatternWindow game(d(), 40, 40, 300, 160);
    std::optional<Compositor> compositor;
    // Created after the window and destroyed before it, so each pass ends with redirection
    // switched off.
    if (composited) compositor.emplace();
    XClearWindow(d(), game.id());
    XSync(d(), False);
    auto cap = x11::open_window_capture(game.id(), {});
    ASSERT_TRUE(cap) << cap.error();
    auto first = (*cap)->grab();
    auto second = (*cap)->grab();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    // The same address means that a frame only points into the capture's buffer: the next grab
    // writes over the pixels of the earlier one.
    EXPECT_EQ(first->pixels, second->pixels);

    XResizeWindow(d(), game.id(), 400, 250);
    XClearWindow(d(), game.id());
    XSync(d(), False);
    // The capture is not opened again; grab itself must notice the new size and provide room for
    // it.
    auto bigger = (*cap)->grab();
    ASSERT_TRUE(bigger) << bigger.error();
    EXPECT_EQ(bigger->width, 400);
    EXPECT_EQ(bigger->height, 250);
    EXPECT_EQ(mismatches(*bigger, pattern), 0);
  }
}

TEST_F(CaptureTest, PartsOffTheScreenAreBlackUnlessRedirected) {
  PatternWindow game(d(), -60, 30, 200, 100);
  auto cap = x11::open_window_capture(game.id(), {});
  ASSERT_TRUE(cap) << cap.error();
  auto f = (*cap)->grab();
  ASSERT_TRUE(f) << f.error();
  // The window starts at x = -60, so its first 60 columns have no screen pixels and come out
  // black.
  EXPECT_EQ(mismatches(*f, [](int x, int y) { return x < 60 ? 0u : pattern(x, y); }), 0);

  // The capture was opened before the redirection and must pick up the off-screen picture, which
  // has those columns too.
  Compositor compositor;
  XClearWindow(d(), game.id());
  XSync(d(), False);
  f = (*cap)->grab();
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(mismatches(*f, pattern), 0);
}

TEST_F(CaptureTest, DrawsThePointerOnlyWhenAsked) {
  PatternWindow game(d(), 100, 100, 200, 120);
  // A 4 x 4 white pointer with its hot spot in the corner.
  Pixmap bits = XCreatePixmap(d(), game.id(), 4, 4, 1);
  GC gc = XCreateGC(d(), bits, 0, nullptr);
  XSetForeground(d(), gc, 1);
  XFillRectangle(d(), bits, gc, 0, 0, 4, 4);
  XFreeGC(d(), gc);
  XColor white{}, black{};
  white.red = white.green = white.blue = 0xffff;
  // The bitmap is both shape and mask, and all its bits are set, so the 16 pixels are opaque and
  // white.
  Cursor cursor = XCreatePixmapCursor(d(), bits, bits, &white, &black, 0, 0);
  XDefineCursor(d(), game.id(), cursor);
  // Root position (120, 130) is (20, 30) in the window at (100, 100). With the hot spot at (0, 0)
  // the pointer covers columns 20 to 23 and rows 30 to 33.
  XWarpPointer(d(), None, DefaultRootWindow(d()), 0, 0, 0, 0, 120, 130);
  XSync(d(), False);

  auto plain = x11::open_window_capture(game.id(), {});
  auto with = x11::open_window_capture(game.id(), {.cursor = true});
  ASSERT_TRUE(plain && with);
  auto f = (*plain)->grab();
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(mismatches(*f, pattern), 0);
  f = (*with)->grab();
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(
      mismatches(*f, [](int x, int y) { return x >= 20 && x < 24 && y >= 30 && y < 34 ? 0xffffffu : pattern(x, y); }),
      0);
  XFreeCursor(d(), cursor);
  XFreePixmap(d(), bits);
}

TEST_F(CaptureTest, RefusesWindowsThatAreGoneOrHidden) {
  EXPECT_EQ(x11::open_window_capture(0x7ffffff, {}).error(), "window_gone");
  // Held by pointer so that the window can be destroyed while the capture is still open.
  auto game = std::make_unique<PatternWindow>(d(), 10, 10, 50, 50);
  auto cap = x11::open_window_capture(game->id(), {});
  ASSERT_TRUE(cap) << cap.error();
  XUnmapWindow(d(), game->id());
  XSync(d(), False);
  // An open capture reports what became of its window through the error of grab: first unmapped,
  // then destroyed.
  EXPECT_EQ((*cap)->grab().error(), "not_viewable");
  game.reset();
  EXPECT_EQ((*cap)->grab().error(), "window_gone");
}

}  // namespace
}  // namespace morvi
