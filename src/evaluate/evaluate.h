#pragma once
// src/evaluate: the price check's native side (the evaluate hotkey).
//
// The native half of the price check: wait for the game's copy of the
// hovered item, place the price window beside the cursor, hand the text to
// the price page and close the window again on a click outside it or on
// Escape, W, A, S or D.
#include <cstdint>
#include <optional>
#include <string>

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

void hide_price_window(App& app);

// The top-left corner of the price window for a cursor on a monitor.
Point price_window_position(const Monitor& monitor, Point cursor, std::optional<int> window_width);

// Price-check threads (flows and watchers) still running; lets tests and
// benchmarks wait for them before the application goes away.
int price_check_threads();

}  // namespace morvi
