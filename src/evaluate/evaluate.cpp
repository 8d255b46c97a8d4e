#include "evaluate/evaluate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "core/app.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/window_labels.h"

namespace morvi {

namespace {

using namespace std::chrono_literals;

constexpr int kPolls = 8;
constexpr auto kPollPause = 40ms;
constexpr auto kWatchTick = 25ms;
// The clipboard as it was before the copy: a slow owner only costs the
// price check this much.
constexpr auto kBeforeReadLimit = 150ms;
// The whole wait for the copied text, whatever the clipboard's owner does.
constexpr auto kCopyWait = 500ms;

// Toward zero, saturating at the limits of a signed 32-bit integer.
int trunc_i32(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int clamp_i32(std::int64_t v) {
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool is_item_text(const std::string& text) {
  return text.find("Rarity:") != std::string::npos || text.find("Item Class:") != std::string::npos;
}

// The keys the watcher samples, in the order their presses are handled.
constexpr std::array<WatchKey, 7> kWatched = {
    WatchKey::mouse_left, WatchKey::mouse_right, WatchKey::escape, WatchKey::w, WatchKey::a, WatchKey::s, WatchKey::d};
using KeyState = std::array<bool, kWatched.size()>;

struct Sample {
  KeyState keys{};
  std::optional<Point> cursor;
};

Sample sample_keys(Platform& p) {
  InputSample in = p.sample_input(kWatched);
  Sample s;
  for (std::size_t i = 0; i < kWatched.size(); ++i) s.keys[i] = (in.down >> i) & 1u;
  s.cursor = in.cursor;
  return s;
}

bool is_mouse(WatchKey k) { return k == WatchKey::mouse_left || k == WatchKey::mouse_right; }

void place_price_window(App& app) {
  Platform& p = app.platform();
  WindowId window = app.native_window(kPriceWindow);
  if (window == 0) return;
  auto cursor = p.cursor_pos();
  if (!cursor) return;
  auto monitor = p.monitor_at(*cursor);
  // No primary-monitor query on every desktop: the monitor holding the
  // origin stands in for it.
  if (!monitor) monitor = p.monitor_at({0, 0});
  if (!monitor) return;
  std::optional<int> width;
  if (auto r = p.window_rect(window)) width = r->width;
  Point at = price_window_position(*monitor, *cursor, width);
  app.move_window(kPriceWindow, at.x, at.y);
}

}  // namespace

Point price_window_position(const Monitor& monitor, Point cursor, std::optional<int> window_width) {
  const double s = monitor.scale;
  const std::int64_t mx = monitor.area.x, my = monitor.area.y;
  const std::int64_t mw = monitor.area.width, mh = monitor.area.height;
  const std::int64_t w = window_width.value_or(trunc_i32(500 * s));
  const std::int64_t gap = trunc_i32(8 * s);
  const std::int64_t side = trunc_i32(static_cast<double>(mh) * 0.613);

  std::int64_t x = cursor.x < mx + mw / 2 ? mx + gap + side : mx + mw - side - gap - w;
  x = std::max(x, mx);

  std::int64_t bottom = my + mh - trunc_i32(720 * s);
  if (bottom < my) bottom = my;
  std::int64_t y = cursor.y - static_cast<std::int64_t>(trunc_i32(120 * s));
  y = y < my ? my : std::min(y, bottom);
  return {clamp_i32(x), clamp_i32(y)};
}

void copy_hovered_item(App& app, bool advanced) { app.feature_state<PriceCheck>().copy_hovered_item(app, advanced); }

void evaluate_item(App& app, ClipboardBefore before) {
  app.feature_state<PriceCheck>().evaluate_item(app, std::move(before));
}

void watch_price_close(App& app, std::uint64_t generation) {
  app.feature_state<PriceCheck>().watch_close(app, generation);
}

void PriceCheck::spawn(App& app, std::function<void(std::stop_token)> body) {
  app_.store(&app);
  threads_.start(std::move(body));
}

void PriceCheck::stop(Deadline deadline) {
  // Tells the running threads, then wakes a watcher from its wait for a
  // press so that it sees the request.
  threads_.request_stop();
  if (App* app = app_.load()) app->platform().wake_press_waiters();
  threads_.stop(deadline);
}

void PriceCheck::copy_hovered_item(App& app, bool advanced) {
  Platform& p = app.platform();
  // The serial first: a copy that lands between the two reads still counts
  // as new.
  ClipboardBefore before;
  before.serial = p.clipboard_serial();
  before.text = p.clipboard_text(kBeforeReadLimit);
  (void)p.send_copy(advanced);
  spawn(app, [this, &app, before = std::move(before)](std::stop_token stop) mutable {
    evaluate_item(app, std::move(before), stop);
  });
}

void PriceCheck::evaluate_item(App& app, ClipboardBefore before, const std::stop_token& stop) {
  Platform& p = app.platform();
  const auto deadline = std::chrono::steady_clock::now() + kCopyWait;
  std::optional<std::string> text;
  std::uint64_t seen = before.serial;
  for (int i = 0; i < kPolls && !text && !stop.stop_requested(); ++i) {
    // Each look comes when the game takes the clipboard, or at the latest
    // after its pause, so the bound stays eight pauses.
    const std::uint64_t serial = p.wait_clipboard_change(seen, kPollPause);
    seen = serial;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    // The game taking the clipboard is the answer, even when it copies the
    // same text as before (the same item checked twice).
    auto now = p.clipboard_text(left);
    if (now && (!before.text || *now != *before.text || serial != before.serial)) text = std::move(now);
  }
  if (stop.stop_requested()) return;
  if (!text || !is_item_text(*text)) {
    app.emit(events::evaluate_error, "no_item");
    return;
  }

  place_price_window(app);
  app.state().price_visible.set(true);
  app.state().focus_inputs.poke();
  OrderedJson payload = OrderedJson::object();
  payload["text"] = *text;
  app.emit(events::evaluate_item, payload);

  std::uint64_t g = generation_.fetch_add(1) + 1;
  app.platform().wake_press_waiters();  // the older check's watcher ends now
  spawn(app, [this, &app, g](std::stop_token stop) { watch_close(app, g, stop); });
}

namespace {

// Whether a press closes the price window: aimed at the game (neither the
// price window itself nor another program in front) and, for a button,
// outside the price window.
bool closes(App& app, WindowId window, WatchKey key, std::optional<Point> cursor) {
  Platform& p = app.platform();
  if (p.foreground_window() == window || !app.state().focused.get()) return false;
  if (!is_mouse(key)) return true;
  auto rect = p.window_rect(window);
  return cursor && rect && !rect->contains(*cursor);
}

}  // namespace

// Where the desktop tells of presses: sleeps until one comes, the check
// ends (hide_price_window, a newer check and quit wake it) or a second
// passes.
void PriceCheck::wait_for_closing_press(App& app, std::uint64_t generation, const std::stop_token& stop) {
  Platform& p = app.platform();
  std::uint64_t seen = p.press_count();
  while (true) {
    std::vector<Press> presses = p.wait_presses(seen, std::chrono::seconds(1));
    if (stop.stop_requested() || generation_.load() != generation) return;
    if (!app.state().price_visible.get()) return;
    WindowId window = app.native_window(kPriceWindow);
    if (window == 0) return;
    for (const Press& press : presses) {
      seen = press.count;
      if (std::find(kWatched.begin(), kWatched.end(), press.key) == kWatched.end()) continue;
      if (closes(app, window, press.key, press.cursor)) {
        hide_price_window(app);
        return;
      }
    }
  }
}

void PriceCheck::watch_close(App& app, std::uint64_t generation, const std::stop_token& stop) {
  Platform& p = app.platform();
  if (p.presses_told()) {
    wait_for_closing_press(app, generation, stop);
    return;
  }
  KeyState previous = sample_keys(p).keys;
  while (true) {
    if (!sleep_unless_stopped(stop, kWatchTick)) return;
    if (generation_.load() != generation) return;
    if (!app.state().price_visible.get()) return;
    Sample current = sample_keys(p);
    WindowId window = app.native_window(kPriceWindow);
    if (window == 0) return;
    KeyState before = previous;
    previous = current.keys;
    for (std::size_t i = 0; i < kWatched.size(); ++i) {
      if (!current.keys[i] || before[i]) continue;  // only a new press counts
      if (closes(app, window, kWatched[i], current.cursor)) {
        hide_price_window(app);
        return;
      }
    }
  }
}

void hide_price_window(App& app) {
  app.state().price_visible.set(false);
  app.state().focus_inputs.poke();
  app.platform().wake_press_waiters();
  WindowId window = app.native_window(kPriceWindow);
  if (window == 0) return;
  Platform& p = app.platform();
  WindowId front = p.foreground_window();
  app.hide_window(kPriceWindow);
  if (front == window) {
    auto game = app.state().game_hwnd.get();
    if (game != 0) p.set_foreground(game);
  }
}

}  // namespace morvi
