/*
 * The focus loop's callback for focus changes, with an empty body.
 */
#include "focus/recorder_hook.h"

namespace morvi {

void sync_recorder(App&, bool, std::intptr_t) {}

}  // namespace morvi
