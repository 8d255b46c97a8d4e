#pragma once
// The application shell's own commands: game facts for the pages, the
// overlay lock, the overlay refresh and the two documents.
#include "lib/result.h"
#include "log/game_state.h"

namespace morvi {

class App;
class Router;

// Stores the lock, makes the overlay click-through (or not) and tells every
// window. Setting the same value again applies and announces it again.
void set_overlay_locked(App& app, bool locked);

// The answer of every command that reports the game state: the seven-key
// object, or the error text unchanged.
CommandResult respond_game_state(const Result<GameState>& outcome);

// Hides and re-shows the overlay (without activating it) 80 ms from now, on
// a thread of its own.
void refresh_overlay(App& app);

void register_app_commands(Router& router);

}  // namespace morvi
