/*
 * Encodes pictures and sound into one MP4 segment, with H.264 from VA-API or libx264 and optional
 * AAC. The capture side calls push_frame and push_audio, which convert or copy the data and put it
 * in a queue; a worker thread takes items out, encodes them and writes the packets. The mutex m_
 * guards the queue, the frame count, the spare frames, the error and the ending and done flags.
 * open must succeed before anything is pushed, and close lets the worker empty the queue and
 * finish the file. The VA-API device and the flag for its failure are shared by the encoders of
 * the process.
 */
#include "replay/ffmpeg_encoder.h"

#include "replay/convert.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <variant>

#include "replay/av_library.h"

namespace morvi {

namespace {

// FFmpeg's free functions take the address of a pointer in order to null it, so this deleter and
// those like it pass their own copy.
struct CodecCtxDel {
  void operator()(AVCodecContext* c) const { av().avcodec_free_context(&c); }
};
struct FrameDel {
  void operator()(AVFrame* f) const { av().av_frame_free(&f); }
};
struct PacketDel {
  void operator()(AVPacket* p) const { av().av_packet_free(&p); }
};
struct SwsDel {
  void operator()(SwsContext* s) const { av().sws_freeContext(s); }
};
// Drops one reference; the buffer lives on while a codec context holds another.
struct BufferDel {
  void operator()(AVBufferRef* b) const { av().av_buffer_unref(&b); }
};
using CodecCtx = std::unique_ptr<AVCodecContext, CodecCtxDel>;
using FramePtr = std::unique_ptr<AVFrame, FrameDel>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDel>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDel>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferDel>;

// The VA-API device, tried once per process; nothing when none opens.
AVBufferRef* vaapi_device() {
  // The static makes the attempt happen once, even with several threads calling, and a failure is
  // remembered as null. The device is then kept for later segments.
  static AVBufferRef* device = [] {
    AVBufferRef* d = nullptr;
    if (!load_av_library()) return d;
    if (av().av_hwdevice_ctx_create(&d, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) return (AVBufferRef*)nullptr;
    return d;
  }();
  return device;
}
// Set when a device exists but the encoder would not open on it. Later segments then go straight
// to libx264 without repeating the failed try.
std::atomic<bool> vaapi_failed{false};

// libx264 for every quality: preset "ultrafast", tuned for zero latency, on
// one thread. Measured (bench/replay_bench.cpp), "superfast" no longer keeps
// 1080p60 on one core, so the qualities differ by their bitrate alone.
constexpr const char* kX264Preset = "ultrafast";

struct VideoItem {
  FramePtr frame;  // already in the encoder's pixel format
};
// Owns its bytes, since the caller's span need not outlive push_audio.
struct AudioItem {
  std::vector<std::uint8_t> pcm;
};
using Item = std::variant<VideoItem, AudioItem>;

// After open, the codec contexts, the format context, pkt_ and the pending sound belong to the
// worker: run, encode_video, encode_audio, send and flush run there. The pushes and take_frame run
// on the caller's side.
class FfmpegEncoder final : public SegmentEncoder {
 public:
  // The thread must be joined before the members it uses go away; destroying a joinable
  // std::thread would end the program. An error is dropped here, so a caller that wants it calls
  // close first.
  ~FfmpegEncoder() override { (void)close(); }

  Result<void> open(const EncoderConfig& cfg);
  Result<void> push_frame(const VideoFrame& f) override;
  Result<void> push_audio(std::span<const std::uint8_t> pcm) override;
  Result<void> close() override;

 private:
  // The hardware encoder where a device opens, else libx264.
  enum class VideoCodec { vaapi, x264 };
  Result<void> open_video(VideoCodec codec);
  Result<void> open_audio();
  void run();
  Result<void> encode_video(VideoItem& v);
  Result<void> encode_audio(const AudioItem& a);
  Result<void> send(AVCodecContext* c, AVStream* st, AVFrame* f);
  Result<void> flush();
  Result<void> enqueue(Item item, const char* what);
  Result<void> thread_error();
  Result<FramePtr> take_frame();

  EncoderConfig cfg_;
  OutputFormat fmt_;
  CodecCtx venc_, aenc_;
  AVStream* vst_ = nullptr;
  AVStream* ast_ = nullptr;
  BufferPtr hw_frames_;
  SwsPtr sws_;
  FramePtr hwframe_, aframe_;
  AVPixelFormat sw_format_ = AV_PIX_FMT_YUV420P;
  PacketPtr pkt_;
  bool vaapi_ = false;

  // Capture-side state.
  bool have_t0_ = false;
  // Times count 10,000,000 to the second, relative to the first frame. last_pts_ starts at -1 so
  // that the first frame, at slot 0, is not taken for a repeat.
  std::int64_t t0_ = 0, last_pts_ = -1;
  std::vector<FramePtr> spare_;       // converted frames the encoder is done with
  std::vector<std::uint8_t> padded_;  // a frame of another size, cropped or padded

  // Encoder-side audio: s16 frames waiting for a full AAC frame.
  std::vector<std::int16_t> pending_;
  // Counts samples per channel, so sound is stamped by how much of it has been encoded, not by a
  // clock.
  std::int64_t audio_pts_ = 0;

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  // Counts pictures waiting plus the one being encoded, because run lowers it after encoding.
  // Sound isn't counted, so this differs from queue_.size().
  std::size_t queued_frames_ = 0;
  // ending_ means no more input is taken, done_ that the worker has finished and its outcome is
  // set, and closed_ that close has already run.
  bool ending_ = false, done_ = false, closed_ = false;
  std::optional<std::string> error_;
  std::thread thread_;
};

// At 60 frames a second, eight frames are about 133 ms of slack before capture has to wait.
constexpr std::size_t kMaxQueuedFrames = 8;

// The streams must be added before the header, which describes them, and the thread starts last
// because it uses what is set up here. If VA-API fails to open, libx264 is tried; if that fails
// too, the segment does.
Result<void> FfmpegEncoder::open(const EncoderConfig& cfg) {
  cfg_ = cfg;
  AVFormatContext* raw = nullptr;
  if (int e = av().avformat_alloc_output_context2(&raw, nullptr, "mp4", cfg.path.c_str()); e < 0 || !raw)
    return fail("Encoder error: " + ffmpeg_error_text(e));
  fmt_.reset(raw);
  bool video_open = false;
  if (vaapi_device() && !vaapi_failed.load()) {
    if (open_video(VideoCodec::vaapi))
      video_open = true;
    else
      vaapi_failed = true;
  }
  if (!video_open) {
    if (auto r = open_video(VideoCodec::x264); !r) return r;
  }
  if (cfg.audio) {
    if (auto r = open_audio(); !r) return r;
  }
  if (int e = av().avio_open(&fmt_->pb, cfg.path.c_str(), AVIO_FLAG_WRITE); e < 0)
    return fail("I/O error: " + cfg.path.string() + ": " + ffmpeg_error_text(e));
  if (int e = av().avformat_write_header(fmt_.get(), nullptr); e < 0)
    return fail("Encoder error: " + ffmpeg_error_text(e));
  pkt_.reset(av().av_packet_alloc());
  thread_ = std::thread([this] { run(); });
  return {};
}

Result<void> FfmpegEncoder::open_video(VideoCodec which) {
  const bool vaapi = which == VideoCodec::vaapi;
  // Clears what an earlier attempt with the other codec may have left.
  venc_.reset();
  hw_frames_.reset();
  const AVCodec* codec = av().avcodec_find_encoder_by_name(vaapi ? "h264_vaapi" : "libx264");
  if (!codec) return fail(std::string("Encoder error: no ") + (vaapi ? "h264_vaapi" : "libx264") + " encoder");
  venc_.reset(av().avcodec_alloc_context3(codec));
  AVCodecContext* c = venc_.get();
  c->width = static_cast<int>(cfg_.width);
  c->height = static_cast<int>(cfg_.height);
  // One tick is one frame slot, the unit push_frame uses for pts.
  c->time_base = {1, static_cast<int>(cfg_.fps)};
  c->framerate = {static_cast<int>(cfg_.fps), 1};
  c->sample_aspect_ratio = {1, 1};
  // What the conversion makes: BT.601 coefficients, limited range, of an
  // sRGB picture.
  c->colorspace = AVCOL_SPC_SMPTE170M;
  c->color_range = AVCOL_RANGE_MPEG;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_IEC61966_2_1;
  c->bit_rate = cfg_.bitrate;
  c->rc_max_rate = cfg_.bitrate;
  // Room for two seconds at the full rate: 12,000,000 bits a second gives 24,000,000. The sum is
  // done in 64 bits and capped because the field is an int.
  c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(std::int64_t{cfg_.bitrate} * 2, INT32_MAX));
  // A key frame at least every two seconds, so every 120 frames at 60 a second.
  c->gop_size = static_cast<int>(cfg_.fps) * 2;
  // Without B-frames, pictures leave the encoder in the order they were shown.
  c->max_b_frames = 0;
  // MP4 keeps the codec's setup data in its header, not in the stream, and the flag takes effect
  // only if set before avcodec_open2.
  if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  if (vaapi) {
    c->pix_fmt = AV_PIX_FMT_VAAPI;
    hw_frames_.reset(av().av_hwframe_ctx_alloc(vaapi_device()));
    if (!hw_frames_) return fail("Encoder error: VA-API frames");
    auto* fc = reinterpret_cast<AVHWFramesContext*>(hw_frames_->data);
    fc->format = AV_PIX_FMT_VAAPI;
    fc->sw_format = AV_PIX_FMT_NV12;
    fc->width = c->width;
    fc->height = c->height;
    fc->initial_pool_size = 8;
    if (int e = av().av_hwframe_ctx_init(hw_frames_.get()); e < 0)
      return fail("Encoder error: " + ffmpeg_error_text(e));
    // The codec gets a reference of its own, while hw_frames_ stays with this object for the
    // uploads in encode_video.
    c->hw_frames_ctx = av().av_buffer_ref(hw_frames_.get());
    av().av_dict_set(&opts, "rc_mode", "VBR", 0);
  } else {
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    av().av_dict_set(&opts, "preset", kX264Preset, 0);
    av().av_dict_set(&opts, "tune", "zerolatency", 0);
    c->thread_count = 1;  // one core: the other cores are the game's
  }
  const int e = av().avcodec_open2(c, codec, &opts);
  // Holds whatever options the encoder didn't take, so it is freed before the result is checked.
  av().av_dict_free(&opts);
  if (e < 0) return fail("Encoder error: " + ffmpeg_error_text(e));
  vaapi_ = vaapi;

  vst_ = av().avformat_new_stream(fmt_.get(), nullptr);
  vst_->time_base = c->time_base;
  vst_->avg_frame_rate = c->framerate;
  av().avcodec_parameters_from_context(vst_->codecpar, c);

  // Decides both the layout take_frame allocates and the converter push_frame uses.
  sw_format_ = vaapi ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
  if (vaapi) {  // NV12 for the upload; 4:2:0 planes come from bgrx_to_i420
    sws_.reset(av().sws_getContext(c->width, c->height, AV_PIX_FMT_BGRA, c->width, c->height, sw_format_, SWS_POINT,
                                   nullptr, nullptr, nullptr));
    if (!sws_) return fail("Encoder error: no colour converter");
  }
  if (vaapi) hwframe_.reset(av().av_frame_alloc());
  return {};
}

// Rate and channel count are fixed and nothing resamples, so push_audio must be given interleaved
// 16-bit stereo at 48 kHz.
Result<void> FfmpegEncoder::open_audio() {
  const AVCodec* codec = av().avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return fail("Encoder error: no AAC encoder");
  aenc_.reset(av().avcodec_alloc_context3(codec));
  AVCodecContext* c = aenc_.get();
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = 48000;
  av().av_channel_layout_default(&c->ch_layout, 2);
  c->bit_rate = 192000;
  c->time_base = {1, 48000};
  if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int e = av().avcodec_open2(c, codec, nullptr); e < 0) return fail("Encoder error: " + ffmpeg_error_text(e));
  ast_ = av().avformat_new_stream(fmt_.get(), nullptr);
  ast_->time_base = c->time_base;
  av().avcodec_parameters_from_context(ast_->codecpar, c);
  aframe_.reset(av().av_frame_alloc());
  aframe_->format = c->sample_fmt;
  // frame_size is known once the codec is open, so the reusable frame can't be prepared earlier.
  aframe_->nb_samples = c->frame_size;
  av().av_channel_layout_copy(&aframe_->ch_layout, &c->ch_layout);
  aframe_->sample_rate = 48000;
  if (int e = av().av_frame_get_buffer(aframe_.get(), 0); e < 0) return fail("Encoder error: " + ffmpeg_error_text(e));
  return {};
}

// A failure on the worker shows up at whichever push comes after it, which need not be the one
// that carried the bad item.
Result<void> FfmpegEncoder::thread_error() {
  std::unique_lock lock(m_);
  if (!error_) return {};
  cv_.wait(lock, [&] { return done_; });
  return fail(*error_);
}

Result<void> FfmpegEncoder::enqueue(Item item, const char* what) {
  {
    std::unique_lock lock(m_);
    if (ending_) return fail(std::string(what) + "the segment is closed");
    const bool video = std::holds_alternative<VideoItem>(item);
    // A bounded queue: when the encoder falls behind, capture waits for it
    // instead of memory growing.
    if (video) cv_.wait(lock, [&] { return queued_frames_ < kMaxQueuedFrames || error_; });
    if (!error_) {
      if (video) ++queued_frames_;
      queue_.push_back(std::move(item));
    }
  }
  // The worker and waiting callers share one condition variable, so waking a single waiter could
  // wake the wrong one.
  cv_.notify_all();
  return thread_error();
}

// Gives the picture a frame slot, converts it and queues it. A skipped picture counts as success
// and is dropped before any conversion work.
Result<void> FfmpegEncoder::push_frame(const VideoFrame& f) {
  if (!have_t0_) {
    have_t0_ = true;
    t0_ = f.time;
  }
  const std::int64_t rel = std::max<std::int64_t>(0, f.time - t0_);
  // Rounds to the nearest slot: at 60 frames a second, 333,333 units (33.3 ms) give 24,999,980 /
  // 10,000,000, which is slot 2.
  std::int64_t pts = (rel * cfg_.fps + 5000000) / 10000000;
  if (pts <= last_pts_) {
    // Two frames in one slot: keep the first, pass the next one on a slot
    // later unless it is running ahead.
    if (pts < last_pts_) return {};
    // For example, with slot 5 used, a second frame for 5 moves to 6, another for 5 is dropped,
    // and one for 6 moves to 7. The encoder thus gets strictly rising stamps.
    pts = last_pts_ + 1;
  }
  last_pts_ = pts;

  // Converted here, on the capture's side, straight from the grabbed
  // picture: the queue then holds the smaller converted frames and no
  // full-size copy of the grab is made.
  auto frame = take_frame();
  if (!frame) return fail(frame.error());
  const auto width = static_cast<std::uint32_t>(f.picture.width), height = static_cast<std::uint32_t>(f.picture.height);
  const std::size_t stride = std::size_t{width} * 4;
  const std::uint8_t* src = f.picture.pixels;
  int src_stride = static_cast<int>(stride);
  // The encoder's size can't change within a segment. A smaller picture sits at the top left with
  // zeros around it, and a larger one loses its right and bottom edges. assign clears the whole
  // buffer each time, so nothing of an earlier picture shows through.
  if (width != cfg_.width || height != cfg_.height) {
    const std::size_t row = std::size_t{cfg_.width} * 4;
    padded_.assign(row * cfg_.height, 0);
    const std::uint32_t w = std::min(width, cfg_.width), h = std::min(height, cfg_.height);
    for (std::uint32_t y = 0; y < h; ++y)
      std::memcpy(padded_.data() + y * row, f.picture.pixels + std::size_t{y} * stride, std::size_t{w} * 4);
    src = padded_.data();
    src_stride = static_cast<int>(row);
  }
  AVFrame* out = frame->get();
  if (sw_format_ == AV_PIX_FMT_YUV420P) {
    bgrx_to_i420(src, src_stride, static_cast<int>(cfg_.width), static_cast<int>(cfg_.height), out->data[0],
                 out->linesize[0], out->data[1], out->linesize[1], out->data[2], out->linesize[2]);
  } else {
    const std::uint8_t* planes[1] = {src};
    const int strides[1] = {src_stride};
    av().sws_scale(sws_.get(), planes, strides, 0, static_cast<int>(cfg_.height), out->data, out->linesize);
  }
  (*frame)->pts = pts;
  VideoItem v{std::move(*frame)};
  return enqueue(std::move(v), "Failed to send frame: ");
}

// Reuses frames that run has handed back, so a steady recording rarely allocates. The lock covers
// just the list; allocating or copying pixels happens outside it and doesn't hold up the worker.
Result<FramePtr> FfmpegEncoder::take_frame() {
  FramePtr frame;
  {
    std::lock_guard lock(m_);
    if (!spare_.empty()) {
      frame = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!frame) {
    frame.reset(av().av_frame_alloc());
    if (!frame) return fail("Encoder error: out of memory");
    frame->format = sw_format_;
    frame->width = static_cast<int>(cfg_.width);
    frame->height = static_cast<int>(cfg_.height);
    if (int e = av().av_frame_get_buffer(frame.get(), 0); e < 0) return fail("Encoder error: " + ffmpeg_error_text(e));
  }
  // The encoder may still hold a reference to the pixels it was given.
  if (int e = av().av_frame_make_writable(frame.get()); e < 0) return fail("Encoder error: " + ffmpeg_error_text(e));
  return frame;
}

Result<void> FfmpegEncoder::push_audio(std::span<const std::uint8_t> pcm) {
  // A segment opened without sound accepts the data and ignores it.
  if (!aenc_) return {};
  return enqueue(AudioItem{{pcm.begin(), pcm.end()}}, "Failed to send audio: ");
}

// One frame can yield no packet, one or several, so packets are read until the encoder has none. A
// null frame starts the final drain.
Result<void> FfmpegEncoder::send(AVCodecContext* c, AVStream* st, AVFrame* f) {
  int e = av().avcodec_send_frame(c, f);
  if (e < 0) return fail("Encoder error: " + ffmpeg_error_text(e));
  for (;;) {
    e = av().avcodec_receive_packet(c, pkt_.get());
    // The first code means the encoder wants more input, the second that it is fully drained; both
    // end the call successfully.
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return {};
    if (e < 0) return fail("Encoder error: " + ffmpeg_error_text(e));
    // The muxer may have replaced the stream's time base when the header was written. If 1/60
    // became 1/15360, pts 1 turns into 256.
    av().av_packet_rescale_ts(pkt_.get(), c->time_base, st->time_base);
    pkt_->stream_index = st->index;
    // Takes over the packet's data and leaves pkt_ blank for the next round.
    e = av().av_interleaved_write_frame(fmt_.get(), pkt_.get());
    if (e < 0) return fail("I/O error: " + ffmpeg_error_text(e));
  }
}

Result<void> FfmpegEncoder::encode_video(VideoItem& v) {
  if (!vaapi_) return send(venc_.get(), vst_, v.frame.get());
  // Lets go of the previous surface so that it can return to the pool once the encoder has
  // finished with it too.
  av().av_frame_unref(hwframe_.get());
  if (int e = av().av_hwframe_get_buffer(hw_frames_.get(), hwframe_.get(), 0); e < 0)
    return fail("Encoder error: " + ffmpeg_error_text(e));
  if (int e = av().av_hwframe_transfer_data(hwframe_.get(), v.frame.get(), 0); e < 0)
    return fail("Encoder error: " + ffmpeg_error_text(e));
  // The transfer moves pixels only, so the time stamp is carried over by hand.
  hwframe_->pts = v.frame->pts;
  return send(venc_.get(), vst_, hwframe_.get());
}

// Collects samples until a whole AAC frame is there and keeps the rest for the next call. With
// 1024 samples per channel a frame takes 2048 values, so 9600 bytes (4800 values) make two frames
// and leave 704 values.
Result<void> FfmpegEncoder::encode_audio(const AudioItem& a) {
  const std::size_t n = a.pcm.size() / 2;
  const std::size_t old = pending_.size();
  pending_.resize(old + n);
  std::memcpy(pending_.data() + old, a.pcm.data(), n * 2);
  const std::size_t per = static_cast<std::size_t>(aenc_->frame_size);
  std::size_t at = 0;
  while (pending_.size() - at >= per * 2) {
    // The encoder may still refer to the samples of the frame before, so they must not be
    // overwritten in place.
    if (int e = av().av_frame_make_writable(aframe_.get()); e < 0)
      return fail("Encoder error: " + ffmpeg_error_text(e));
    auto* l = reinterpret_cast<float*>(aframe_->data[0]);
    auto* r = reinterpret_cast<float*>(aframe_->data[1]);
    for (std::size_t i = 0; i < per; ++i) {
      // Splits interleaved pairs into one plane per channel and scales them: -32768 becomes -1.0
      // and 32767 just under 1.0.
      l[i] = pending_[at + 2 * i] / 32768.0f;
      r[i] = pending_[at + 2 * i + 1] / 32768.0f;
    }
    at += per * 2;
    aframe_->pts = audio_pts_;
    audio_pts_ += static_cast<std::int64_t>(per);
    if (auto res = send(aenc_.get(), ast_, aframe_.get()); !res) return res;
  }
  // Removed once after the loop, so the remainder isn't moved for each frame.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  return {};
}

// Both encoders must give up their held packets before the trailer, which completes the file's
// index. Closing here reports a failed last write and nulls pb, so OutputFormatDel has nothing
// left to close.
Result<void> FfmpegEncoder::flush() {
  if (auto r = send(venc_.get(), vst_, nullptr); !r) return r;
  if (aenc_) {
    if (auto r = send(aenc_.get(), ast_, nullptr); !r) return r;
  }
  if (int e = av().av_write_trailer(fmt_.get()); e < 0) return fail("I/O error: " + ffmpeg_error_text(e));
  if (int e = av().avio_closep(&fmt_->pb); e < 0) return fail("I/O error: " + ffmpeg_error_text(e));
  return {};
}

void FfmpegEncoder::run() {
  Result<void> outcome;
  for (;;) {
    Item item;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return !queue_.empty() || ending_; });
      // The wait ends on an empty queue only when ending_ is set, so items queued before close are
      // still encoded.
      if (queue_.empty()) break;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    if (auto* v = std::get_if<VideoItem>(&item)) {
      outcome = encode_video(*v);
      // The lock is retaken after encoding, so callers can queue items meanwhile. The frame goes
      // back to the spares even if encoding failed.
      std::lock_guard lock(m_);
      --queued_frames_;
      spare_.push_back(std::move(v->frame));
    } else {
      outcome = encode_audio(std::get<AudioItem>(item));
    }
    cv_.notify_all();
    // After an error the remaining items are left unencoded and flush is skipped, so the file gets
    // no trailer.
    if (!outcome) break;
  }
  if (outcome) outcome = flush();
  // The error and done_ are set under one lock, so a caller that sees the error also sees that the
  // worker has finished.
  std::lock_guard lock(m_);
  if (!outcome) error_ = outcome.error();
  done_ = true;
  cv_.notify_all();
}

// Blocks until the worker has encoded what is queued and written the trailer. A second call, such
// as the destructor's, returns success at once; the error is reported by the first.
Result<void> FfmpegEncoder::close() {
  if (closed_) return {};
  closed_ = true;
  {
    // Set under the lock, or the worker could test the flag, miss the notification and then sleep
    // for good.
    std::lock_guard lock(m_);
    ending_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(m_);
  if (error_) return fail(*error_);
  return {};
}

}  // namespace

std::string ffmpeg_error_text(int err) {
  // av() can't be used before the libraries are loaded, so the bare number is given instead.
  if (!load_av_library()) return "error " + std::to_string(err);
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av().av_strerror(err, buf, sizeof buf);
  return buf;
}

void quiet_ffmpeg_logs() {
  static std::once_flag once;
  // The libraries' progress notes would flood the standard error stream;
  // their errors reach the pages as texts anyway.
  std::call_once(once, [] {
    if (load_av_library()) av().av_log_set_level(AV_LOG_ERROR);
  });
}

Result<std::unique_ptr<SegmentEncoder>> open_ffmpeg_encoder(const EncoderConfig& cfg) {
  // Must come first: the encoder and its deleters go through av(). If open fails, the half-built
  // encoder is destroyed here, with no thread yet to join.
  if (auto lib = load_av_library(); !lib) return fail(lib.error());
  quiet_ffmpeg_logs();
  auto enc = std::make_unique<FfmpegEncoder>();
  if (auto r = enc->open(cfg); !r) return fail(r.error());
  return std::unique_ptr<SegmentEncoder>(std::move(enc));
}

// Tells what the next segment would try first. Asking may open the device, and the answer can
// change to libx264 after a failed VA-API open.
std::string replay_video_encoder_name() { return vaapi_device() && !vaapi_failed.load() ? "h264_vaapi" : "libx264"; }

}  // namespace morvi
