// Built with the PulseAudio headers only (without them, the sound and replay
// code has no sound).
#ifdef MORVI_HAVE_PULSE
#include "platform/x11/pulse_library.h"

#include "core/shared_library.h"

namespace morvi::x11 {

namespace {

PulseLibrary table;

Result<const PulseLibrary*> open_pulse() {
  // libpulse-simple is a layer over libpulse: the latter first.
  static const char* const names[] = {"libpulse.so.0", "libpulse-simple.so.0"};
  static const LibraryFunction functions[] = {MORVI_PULSE_FUNCTIONS(MORVI_LIBRARY_FUNCTION)};
  if (auto r = open_libraries(names, functions); !r) return fail(r.error());
  return &table;
}

}  // namespace

Result<const PulseLibrary*> load_pulse_library() {
  static const Result<const PulseLibrary*> loaded = open_pulse();
  return loaded;
}

const PulseLibrary& pulse() { return table; }

}  // namespace morvi::x11

#endif  // MORVI_HAVE_PULSE
