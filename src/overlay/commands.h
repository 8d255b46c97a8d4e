#pragma once
// src/overlay: the window over the game as the native side sees it. Game
// facts for the pages, the overlay lock and the overlay refresh.
#include "core/jobs.h"

namespace morvi {

class App;
class Router;

// Stores the lock, makes the overlay click-through (or not) and tells every
// window. Setting the same value again applies and announces it again.
void set_overlay_locked(App& app, bool locked);

// Hides and re-shows the overlay (without activating it) 80 ms from now, on
// a thread of its own.
void refresh_overlay(App& app);

// The threads of pending refreshes: one per program, made and stopped by
// the application; a refresh due after quit is dropped.
class OverlayRefresh : public OwnsThreads {
 public:
  void refresh(App& app);
  void stop(Deadline deadline) override { threads_.stop(deadline); }

 private:
  Jobs threads_;
};

void register_overlay_commands(Router& router);

}  // namespace morvi
