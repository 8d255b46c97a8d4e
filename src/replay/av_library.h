#pragma once
// FFmpeg, opened on first use rather than at program start: its libraries
// and everything they pull in (some hundred shared objects) would otherwise
// be loaded and relocated before the first window could open. The calls go
// through the table below; the types and macros are the headers' own.
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "core/result.h"
#include "core/shared_library.h"

namespace morvi {

// Every FFmpeg function the replay code calls.
// clang-format off
#define MORVI_AV_FUNCTIONS(X)                                                                                       \
  X(av_buffer_ref) X(av_buffer_unref) X(av_channel_layout_copy) X(av_channel_layout_default) X(av_dict_free)        \
  X(av_dict_set) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable)                \
  X(av_frame_unref) X(av_hwdevice_ctx_create) X(av_hwframe_ctx_alloc) X(av_hwframe_ctx_init)                        \
  X(av_hwframe_get_buffer) X(av_hwframe_transfer_data) X(av_log_set_level) X(av_rescale_q) X(av_strerror)           \
  X(sws_getContext) X(sws_freeContext) X(sws_scale) X(avcodec_alloc_context3) X(avcodec_find_encoder)               \
  X(avcodec_find_encoder_by_name) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_copy)               \
  X(avcodec_parameters_from_context) X(avcodec_receive_packet) X(avcodec_send_frame) X(av_packet_alloc)              \
  X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref) X(avformat_alloc_output_context2)                    \
  X(avformat_close_input) X(avformat_find_stream_info) X(avformat_free_context) X(avformat_new_stream)              \
  X(avformat_open_input) X(avformat_write_header) X(av_interleaved_write_frame) X(av_read_frame)                    \
  X(av_write_trailer) X(avio_closep) X(avio_open)
// clang-format on

struct AvLibrary {
  MORVI_AV_FUNCTIONS(MORVI_LIBRARY_POINTER)
};

// The table, the libraries opened the first time; the loader's error when
// they can't be (not installed, or another major version than built for).
// Safe to call from any thread.
Result<const AvLibrary*> load_av_library();

// The table once load_av_library has succeeded.
const AvLibrary& av();

// An output file's format context, owned with the file it writes: closing
// it closes the file.
struct OutputFormatDel {
  void operator()(AVFormatContext* f) const {
    if (f->pb) av().avio_closep(&f->pb);
    av().avformat_free_context(f);
  }
};
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatDel>;

}  // namespace morvi
