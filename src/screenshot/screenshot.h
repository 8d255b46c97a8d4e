#pragma once
// src/screenshot: pictures of the game window with a thumbnail and a
// sidecar, in the Pictures folder's "Morvi Overlay".
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/jobs.h"
#include "core/result.h"
#include "screenshot/shots.h"

namespace morvi {

class App;

// One picture as the hotkey grabbed it, owned by the thread that saves it.
struct ShotCapture {
  std::vector<std::uint8_t> pixels;  // BGRX, rows top-down
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Meta meta;
};

// The screenshot hotkey: on a thread of its own, grabs what the screen shows
// over the window in front (our toast left out) and saves; the "saved" toast
// comes once the picture is on the disk, the failure toast when it could not
// be written; "capture_failed" as `screenshot-error` when there is nothing to
// grab. Called on the main thread.
void take_screenshot_action(App& app);

// Writes picture, thumbnail and sidecar, in that order, and emits
// `screenshot-taken` with the name or `screenshot-error` with the error.
// Succeeds once the picture itself was written; else the picture's failure.
Result<void> take_screenshot(App& app, const ShotCapture& capture);

// Pictures/Morvi Overlay, created when missing; "unknown path" without a
// Pictures folder. The first success in the life of the app's Screenshots
// moves an older screenshot folder's contents in.
Result<std::filesystem::path> screenshots_dir(App& app);

// The screenshots' threads (grab and save) and whether the old folder has
// been moved in: one per program, made and stopped by the application
// (tests make their own).
class Screenshots : public OwnsThreads {
 public:
  void take(App& app);
  Result<std::filesystem::path> dir(App& app);
  // A grab or a save already under way finishes first: a picture is never
  // left half written.
  void stop(Deadline deadline) override { threads_.stop(deadline); }
  std::size_t running() const { return threads_.running(); }

 private:
  std::once_flag migrated_;
  Jobs threads_;  // last: joined before the rest goes
};

void migrate_screenshots(App& app, const std::filesystem::path& dir);

}  // namespace morvi
