/*
 * Checks the toast's chime and the life of the toast window. The chime is compared with a file
 * rebuilt here in single precision, then with the same formula in double precision. The window
 * tests pass show_toast a wait function, mostly from a Gate, so the test decides when a toast's
 * timer ends; FakeApp records the moves, shows and hides that result. Hiding happens on another
 * thread, so the tests poll for it with eventually. The rule behind these tests is that an older
 * timer never hides a newer toast.
 */
#include "toast/toast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <numbers>
#include <thread>

#include "support/fake_app.h"

namespace morvi {
namespace {

using namespace std::chrono_literals;

// --- the chime ---------------------------------------------------------

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Lowest byte first. The top byte is cast before the shift because, as an int, 128 or more
  // shifted by 24 would not fit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::int16_t sample(const std::vector<std::uint8_t>& b, std::size_t i) {
  // Samples start after the 44-byte header and take two bytes each, so sample 3087 lies at byte 44
  // + 6174 = 6218.
  return static_cast<std::int16_t>(u16_at(b, 44 + 2 * i));
}

// The expected file, from the format's table and the tone formula.
std::vector<std::uint8_t> expected_chime() {
  std::vector<std::uint8_t> b(44);
  auto tag = [&](std::size_t at, const char* t) { std::memcpy(&b[at], t, 4); };
  auto u32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto u16 = [&](std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  // The sizes depend on each other: 3087 + 4851 = 7938 samples of two bytes make 15876 data bytes,
  // and the RIFF size adds the 36 header bytes that follow it, giving 15912. 88200 is 44100
  // samples of two bytes per second.
  tag(0, "RIFF"), u32(4, 15912), tag(8, "WAVE"), tag(12, "fmt "), u32(16, 16), u16(20, 1), u16(22, 1);
  u32(24, 44100), u32(28, 88200), u16(32, 2), u16(34, 16), tag(36, "data"), u32(40, 15876);
  const struct {
    float w;
    int n;
  } tones[] = {{8293.80469f, 3087}, {11058.4062f, 4851}};  // 2π·1320, 2π·1760 in single precision
  for (const auto& t : tones) {
    for (int n = 0; n < t.n; ++n) {
      // The arithmetic stays in float throughout, since the result must match byte for byte and
      // double would round some samples differently.
      const float fn = static_cast<float>(n);
      // The tone rises in a straight line over its first 220.5 samples, 5 ms at 44100 per second,
      // so it starts without a click.
      const float attack = fn / 220.5f < 1.0f ? fn / 220.5f : 1.0f;
      // Falls as a square from 1 towards 0 at the tone's end: halfway through, a quarter of the
      // loudness is left.
      const float decay = (1.0f - fn / static_cast<float>(t.n)) * (1.0f - fn / static_cast<float>(t.n));
      float s = sinf(t.w * fn / 44100.0f) * attack * decay * 0.1f * 32767.0f;
      // Converting a float outside the 16-bit range would be undefined, so the value is limited
      // first. The cast below then drops the fraction towards zero.
      s = std::fmax(-32768.0f, std::fmin(32767.0f, s));
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  return b;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& b) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The multiplication is meant to wrap; unsigned overflow is well defined.
  for (auto c : b) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

TEST(Chime, IsTheCanonicalWaveFileOfTheTwoTones) {
  const auto& wav = chime_wav();
  // Stops the test on a wrong size, because the reads below use fixed offsets without checking
  // bounds.
  ASSERT_EQ(wav.size(), 15920u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32_at(wav, 4), 15912u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32_at(wav, 16), 16u);
  EXPECT_EQ(u16_at(wav, 20), 1u);
  EXPECT_EQ(u16_at(wav, 22), 1u);
  EXPECT_EQ(u32_at(wav, 24), 44100u);
  EXPECT_EQ(u32_at(wav, 28), 88200u);
  EXPECT_EQ(u16_at(wav, 32), 2u);
  EXPECT_EQ(u16_at(wav, 34), 16u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(u32_at(wav, 40), 15876u);

  // Each tone starts from silence; the whole stays quiet.
  EXPECT_EQ(sample(wav, 0), 0);
  // Sample 3087 is the first of the second tone, where the rise begins again at 0.
  EXPECT_EQ(sample(wav, 3087), 0);
  int peak = 0;
  for (std::size_t i = 0; i < 7938; ++i) peak = std::max(peak, std::abs(int{sample(wav, i)}));
  // Full level would be 3276.7, but when the second tone's rise ends at 220.5 of 4851 samples its
  // fall is already at 0.911, which leaves a peak just under 2986.
  EXPECT_LT(peak, 3000);
  EXPECT_GT(peak, 2000);

  const auto expected = expected_chime();
  EXPECT_EQ(fnv1a(wav), fnv1a(expected));
  // The hash says whether the files differ, this says where. The expected file must not be shorter
  // than wav, as the call is given no end for it.
  auto diff = std::mismatch(wav.begin(), wav.end(), expected.begin());
  EXPECT_EQ(diff.first - wav.begin(), 15920) << "first differing byte";
  EXPECT_EQ(&chime_wav(), &wav) << "built once";
}

TEST(Chime, FollowsTheToneShapeInDoublePrecision) {
  // An independent reading of the formula: single-precision rounding may
  // move a sample by one step at most.
  const auto& wav = chime_wav();
  // Counts on across both tones, while n starts again at 0 for each.
  std::size_t i = 0;
  for (auto [f, count] : {std::pair{1320.0, 3087}, std::pair{1760.0, 4851}}) {
    for (int n = 0; n < count; ++n, ++i) {
      const double s = std::sin(2 * std::numbers::pi * f * n / 44100) * std::min(n / 220.5, 1.0) *
                       std::pow(1.0 - double(n) / count, 2) * 0.1 * 32767;
      ASSERT_NEAR(sample(wav, i), std::trunc(s), 1.0) << "sample " << i;
    }
  }
}

// --- showing and hiding ------------------------------------------------

constexpr std::uintptr_t kToastWindow = 0x2a00007;

// A timer under the test's control: a toast given wait() stays until open() is called.
struct Gate {
  std::promise<void> p;
  std::shared_future<void> f = p.get_future().share();
  std::function<void()> wait() {
    // The function holds its own copy of the shared future, so a waiting thread does not refer
    // back to the Gate.
    return [f = f] { f.wait(); };
  }
  // May be called once per Gate; a second set_value throws.
  void open() { p.set_value(); }
};

template <typename Pred>
bool eventually(Pred pred) {
  // Tries every 2 ms for up to 10 s. A slow machine only makes the test longer, while a condition
  // that never comes true still ends it.
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(2ms))
    if (pred()) return true;
  return false;
}

// Leaves out the moves, so that tests about showing and hiding do not depend on placement.
std::vector<std::string> window_ops(test::FakeApp& app) {
  auto ops = app.ops();
  std::erase_if(ops, [](const std::string& s) { return s.starts_with("move "); });
  return ops;
}

struct ToastFixture : ::testing::Test {
  test::FakeApp app;
  void SetUp() override {
    app.set_native_window("toast", kToastWindow);
    app.fake().add_monitor({{0, 0, 1920, 1080}, 1.0});
    app.fake().add_monitor({{1920, -200, 2560, 1440}, 1.5});
    app.fake().add_monitor({{-1000, 0, 1000, 800}, std::numeric_limits<double>::quiet_NaN()});
  }
};

TEST_F(ToastFixture, PlacedOnTheMonitorOfThePointFilledAndShownWithoutFocus) {
  struct Case {
    Point at;
    std::vector<std::string> ops;
  };
  // The margin is 16 times the monitor's scale, added to its corner: at scale 1.5 it is 24, so
  // 1920 and -200 become 1944 and -176. The NaN scale gives no margin at all, and the toast lands
  // on the corner itself.
  const Case cases[] = {
      {{500, 500}, {"move toast 16,16", "show toast"}},
      {{3000, 900}, {"move toast 1944,-176", "show toast"}},  // second monitor, scale 1.5
      {{-10, 10}, {"move toast -1000,0", "show toast"}},      // a scale that is no number
      {{99999, 5}, {"show toast"}},                           // on no monitor: stays put
  };
  // Each timer is held until a newer toast exists, so none of them hides.
  std::vector<std::unique_ptr<Gate>> timers;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ops.front());
    app.clear();
    app.fake().sounds.clear();
    timers.push_back(std::make_unique<Gate>());
    show_toast(app, c.at, {"camera", "screenshot_saved", std::nullopt}, timers.back()->wait());
    EXPECT_EQ(app.ops(), c.ops);
    ASSERT_EQ(app.fake().sounds.size(), 1u);
    EXPECT_EQ(app.fake().sounds[0], chime_wav());
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "toast");
    EXPECT_EQ(events[0].name, "toast");
    EXPECT_EQ(events[0].payload.dump(), R"({"icon":"camera","title":"screenshot_saved","sub":null})");
  }
  app.clear();
  show_toast(app, {1, 1}, {"video", "clip_saved", "30 s"}, [] {});
  EXPECT_EQ(app.events().back().payload.dump(), R"({"icon":"video","title":"clip_saved","sub":"30 s"})");
  // This toast's wait returns at once, so its hide follows soon after, though on another thread.
  EXPECT_TRUE(eventually([&] { return window_ops(app).size() == 2; }));
  for (auto& t : timers) t->open();
  std::this_thread::sleep_for(50ms);
  // The older timers have now ended too, and none of them added a second hide.
  EXPECT_EQ(window_ops(app), (std::vector<std::string>{"show toast", "hide toast"}));
}

TEST_F(ToastFixture, WithoutAToastWindowOnlyTheChimeSounds) {
  // No native window is registered here, so native_window answers 0 and there is nothing to move,
  // show or send an event to.
  test::FakeApp bare;
  bare.fake().add_monitor({{0, 0, 1920, 1080}, 1.0});
  show_toast(bare, {5, 5}, {"video", "clip_failed", std::nullopt}, [] {});
  EXPECT_EQ(bare.fake().sounds.size(), 1u);
  EXPECT_TRUE(bare.ops().empty());
  EXPECT_TRUE(bare.events().empty());
}

TEST_F(ToastFixture, OnlyTheLastToastsTimerHides) {
  Gate first, second;
  show_toast(app, {1, 1}, {"camera", "screenshot_saved", std::nullopt}, first.wait());
  show_toast(app, {1, 1}, {"video", "clip_saved", std::nullopt}, second.wait());
  first.open();
  // Gives the first timer's thread time to act wrongly; an absent hide cannot be waited for in any
  // other way.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(window_ops(app), (std::vector<std::string>{"show toast", "show toast"}));
  second.open();
  ASSERT_TRUE(eventually([&] { return window_ops(app).size() == 3; }));
  EXPECT_EQ(window_ops(app), (std::vector<std::string>{"show toast", "show toast", "hide toast"}));
}

TEST_F(ToastFixture, HidesAfterTheFixedDelay) {
  // Taken before the toast is shown, so the measured time cannot come out shorter than the real
  // delay.
  const auto start = std::chrono::steady_clock::now();
  show_toast(app, {1, 1}, {"camera", "screenshot_saved", std::nullopt});
  ASSERT_TRUE(eventually([&] { return window_ops(app).size() == 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kToastHideDelay);
  EXPECT_EQ(window_ops(app).back(), "hide toast");
}

// Quit while a toast waits to hide: its thread ends at once and touches
// no window.
TEST(ToastQuit, APendingHideEndsAtQuitWithoutHiding) {
  test::FakeApp app;
  app.set_native_window("toast", kToastWindow);
  // Put in place of the app's own instance, so that the test can count the pending hides and stop
  // them itself.
  auto toasts = std::make_shared<Toasts>();
  app.put_feature(toasts);
  show_toast(app, {1, 1}, {"camera", "screenshot_saved", std::nullopt});
  EXPECT_EQ(toasts->pending_hides(), 1u);
  const auto start = std::chrono::steady_clock::now();
  toasts->stop(start + 10s);
  // stop may take up to 10 s, so ending within the hide delay shows that the waiting thread was
  // woken and did not sleep to its end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kToastHideDelay);
  EXPECT_EQ(toasts->pending_hides(), 0u);
  EXPECT_EQ(window_ops(app), std::vector<std::string>{"show toast"});
}

// A toast raised while an older timer is hiding the window must end up
// shown: the hide and the new show never interleave.
struct RacingApp : test::FakeApp {
  std::thread newer;
  Gate newer_timer;
  bool raced = false;
  void hide_window(std::string_view label) override {
    // Only the first hide starts a thread. The newer toast's hide comes through here as well, and
    // assigning to a thread that has not been joined would end the program.
    if (!raced) {
      raced = true;
      newer = std::thread([this] {
        show_toast(*this, {1, 1}, {"video", "clip_saved", std::nullopt}, newer_timer.wait());
      });
      // Holds the hide open while the newer toast tries to show. If the two could interleave, its
      // show would be recorded before the hide below and the window would end up hidden.
      std::this_thread::sleep_for(50ms);
    }
    FakeApp::hide_window(label);
  }
};

TEST(ToastRace, NewerToastIsNotHiddenByAnOlderTimer) {
  RacingApp app;
  app.set_native_window("toast", kToastWindow);
  show_toast(app, {1, 1}, {"camera", "screenshot_saved", std::nullopt}, [] {});
  ASSERT_TRUE(eventually([&] { return window_ops(app).size() == 3; }));
  // Must come before app is destroyed, because destroying a joinable thread ends the program. The
  // third operation proves that the thread was started.
  app.newer.join();
  EXPECT_EQ(window_ops(app), (std::vector<std::string>{"show toast", "hide toast", "show toast"}));
  // The newer toast's own timer must still work: the race may not cost it its hide.
  app.newer_timer.open();
  EXPECT_TRUE(eventually([&] { return window_ops(app).size() == 4; }));
  EXPECT_EQ(window_ops(app).back(), "hide toast");
}

}  // namespace
}  // namespace morvi
