#pragma once
// The PulseAudio client libraries, opened when a sound is first played or a
// replay first records the game rather than at program start: they pull in a
// dozen codec libraries the first window does not need. The calls go through
// the table below; the types and macros are the headers' own.
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include "core/result.h"
#include "core/shared_library.h"

namespace morvi::x11 {

// Every PulseAudio function the platform layer calls.
// clang-format off
#define MORVI_PULSE_FUNCTIONS(X)                                                                                    \
  X(pa_context_connect) X(pa_context_disconnect) X(pa_context_errno) X(pa_context_get_sink_info_by_index)           \
  X(pa_context_get_sink_input_info_list) X(pa_context_get_state) X(pa_context_new) X(pa_context_set_state_callback) \
  X(pa_context_set_subscribe_callback) X(pa_context_subscribe) X(pa_context_unref) X(pa_mainloop_dispatch)          \
  X(pa_mainloop_free) X(pa_mainloop_get_api) X(pa_mainloop_new) X(pa_mainloop_poll) X(pa_mainloop_prepare)          \
  X(pa_operation_unref) X(pa_proplist_gets) X(pa_stream_connect_record) X(pa_stream_disconnect) X(pa_stream_drop)   \
  X(pa_stream_get_state) X(pa_stream_new) X(pa_stream_peek) X(pa_stream_readable_size)                              \
  X(pa_stream_set_monitor_stream) X(pa_stream_set_read_callback) X(pa_stream_unref) X(pa_strerror)                  \
  X(pa_simple_drain) X(pa_simple_free) X(pa_simple_new) X(pa_simple_write)
// clang-format on

struct PulseLibrary {
  MORVI_PULSE_FUNCTIONS(MORVI_LIBRARY_POINTER)
};

// The table, the libraries opened the first time; the loader's error when
// they can't be. Safe to call from any thread.
Result<const PulseLibrary*> load_pulse_library();

// The table once load_pulse_library has succeeded.
const PulseLibrary& pulse();

}  // namespace morvi::x11
