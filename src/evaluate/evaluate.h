#pragma once
// src/evaluate: the price check's native side (the evaluate hotkey).
//
// The native half of the price check: wait for the game's copy of the
// hovered item, place the price window beside the cursor, hand the text to
// the price page and close the window again on a click outside it or on
// Escape, W, A, S or D.
#include <atomic>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "core/jobs.h"
#include "platform/platform.h"

namespace morvi {

class App;

// The evaluate hotkey, once its key is up (off the main thread): note the
// clipboard, send the copy keystroke into the game (with Alt for the
// advanced copy, which carries tiers and affix kinds) and start
// evaluate_item on a thread of its own.
void copy_hovered_item(App& app, bool advanced);

// What was on the clipboard before the copy keystroke.
struct ClipboardBefore {
  std::optional<std::string> text;
  std::uint64_t serial = 0;
};

// Polls the clipboard until the game has answered the copy, then opens the
// check, or emits evaluate-error "no_item". Blocks for at most ~0.5 s,
// however slow the clipboard's owner.
void evaluate_item(App& app, ClipboardBefore before);

// Runs until the check closes or a newer check starts (by generation).
void watch_price_close(App& app, std::uint64_t generation);

// The price check's threads (the wait for the copy, the close watcher) and
// which watcher is the current one: one per program, made and stopped by
// the application (tests make their own).
class PriceCheck : public OwnsThreads {
 public:
  void copy_hovered_item(App& app, bool advanced);
  void evaluate_item(App& app, ClipboardBefore before, const std::stop_token& stop = {});
  void watch_close(App& app, std::uint64_t generation, const std::stop_token& stop = {});
  // Wakes the watcher from its wait for a press and joins every thread.
  void stop(Deadline deadline) override;
  // Threads (flows and watchers) still running.
  int threads() const { return static_cast<int>(threads_.running()); }

 private:
  void wait_for_closing_press(App& app, std::uint64_t generation, const std::stop_token& stop);
  void spawn(App& app, std::function<void(std::stop_token)> body);

  std::atomic<std::uint64_t> generation_{0};
  std::atomic<App*> app_{nullptr};  // the app of the last check, woken at stop
  Jobs threads_;                    // last: joined before the rest goes
};

void hide_price_window(App& app);

// The top-left corner of the price window for a cursor on a monitor.
Point price_window_position(const Monitor& monitor, Point cursor, std::optional<int> window_width);

}  // namespace morvi
