#pragma once
#include "core/result.h"

namespace morvi::shell {
class Shell;
}

namespace morvi {

// Runs when the event loop is ready, before any window: what the pages ask
// for as they load (the hotkey bindings).
void prepare_app(shell::Shell& shell);

// Runs once the configured windows exist: the three set-up windows, the
// tray, the focus loop.
Result<void> setup_app(shell::Shell& shell);

}  // namespace morvi
