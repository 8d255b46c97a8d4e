#pragma once
#include "core/result.h"

namespace morvi::shell {
class Shell;
}

namespace morvi {

// Runs once when the event loop is ready and the configured windows exist:
// hotkey bindings, the three set-up windows, the tray, the focus loop.
Result<void> setup_app(shell::Shell& shell);

}  // namespace morvi
