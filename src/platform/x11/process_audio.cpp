#include "platform/x11/process_audio.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/files.h"
#ifdef MORVI_HAVE_PULSE
#include "platform/x11/pulse_library.h"
#endif

namespace morvi::x11 {

bool in_process_tree(int pid, int root) {
  if (pid <= 0 || root <= 0) return false;
  // A chain of parents is short; the bound only guards against a loop.
  for (int steps = 0; steps < 128 && pid > 1; ++steps) {
    if (pid == root) return true;
    // One line, and the name in it is at most 16 bytes.
    auto stat = read_user_file_head("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!stat) return false;
    // "pid (name) state ppid ...": the name may hold spaces and brackets.
    const auto close = stat->rfind(')');
    if (close == std::string::npos) return false;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat->c_str() + close + 1, " %c %d", &state, &ppid) != 2) return false;
    pid = ppid;
  }
  return pid == root;
}

#ifdef MORVI_HAVE_PULSE

namespace {

constexpr std::uint32_t kRate = 48000;
// A stream is mixed in once it holds this much, so that the server's
// delivery in fragments does not become gaps; more than kTooMuch (the
// server's clock running ahead of ours) is cut back to kPrime.
constexpr std::size_t kPrimeFrames = kRate / 20;   // 50 ms
constexpr std::size_t kTooMuchFrames = kRate / 4;  // 250 ms

// One recorded playback stream (a "sink input") of the game.
struct Tap {
  std::uint32_t sink = PA_INVALID_INDEX;
  pa_stream* stream = nullptr;
  std::vector<std::int16_t> fifo;  // interleaved stereo
  bool primed = false;
  bool seen = false;  // in the latest listing
};

class TreeRecorder {
 public:
  TreeRecorder(int root, const std::atomic<bool>& stop, const std::function<void(std::span<const std::uint8_t>)>& out)
      : root_(root), stop_(stop), out_(out) {}
  ~TreeRecorder() {
    for (auto& [_, tap] : taps_) drop_stream(tap);
    if (ctx_) {
      pulse().pa_context_set_subscribe_callback(ctx_, nullptr, nullptr);
      pulse().pa_context_set_state_callback(ctx_, nullptr, nullptr);
      pulse().pa_context_disconnect(ctx_);
      pulse().pa_context_unref(ctx_);
    }
    if (ml_) pulse().pa_mainloop_free(ml_);
  }

  Result<void> run() {
    if (auto r = connect(); !r || stop_.load()) return r;
    pulse().pa_context_set_subscribe_callback(ctx_, &TreeRecorder::on_event, this);
    pulse().pa_operation_unref(pulse().pa_context_subscribe(ctx_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
    list_streams();

    start_ = std::chrono::steady_clock::now();
    while (!stop_.load()) {
      iterate(20000);
      if (!PA_CONTEXT_IS_GOOD(pulse().pa_context_get_state(ctx_)))
        return fail(std::string("sound server: ") + pulse().pa_strerror(pulse().pa_context_errno(ctx_)));
      mix();
    }
    return {};
  }

  // Up to the sound server's welcome (or `stop`); "no_sound_server" when none answers.
  Result<void> connect() {
    // Without the client library there is no sound to record, as without a server.
    if (!load_pulse_library()) return fail(errors::no_sound_server);
    ml_ = pulse().pa_mainloop_new();
    if (!ml_) return fail(errors::no_sound_server);
    ctx_ = pulse().pa_context_new(pulse().pa_mainloop_get_api(ml_), "Morvi Overlay replay");
    if (!ctx_) return fail(errors::no_sound_server);
    // Never start a sound server of our own: without one, no sound.
    if (pulse().pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return fail(errors::no_sound_server);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      const pa_context_state_t st = pulse().pa_context_get_state(ctx_);
      if (st == PA_CONTEXT_READY) return {};
      if (!PA_CONTEXT_IS_GOOD(st) || std::chrono::steady_clock::now() > deadline) return fail(errors::no_sound_server);
      if (stop_.load()) return {};
      iterate(100000);
    }
  }

 private:
  void iterate(int timeout_us) {
    if (pulse().pa_mainloop_prepare(ml_, timeout_us) < 0) return;
    if (pulse().pa_mainloop_poll(ml_) < 0) return;
    pulse().pa_mainloop_dispatch(ml_);
  }

  static void on_event(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
    static_cast<TreeRecorder*>(self)->list_streams();
  }

  // A listing at a time; events during one ask for another after it.
  void list_streams() {
    if (listing_) {
      relist_ = true;
      return;
    }
    listing_ = true;
    for (auto& [_, tap] : taps_) tap.seen = false;
    pulse().pa_operation_unref(pulse().pa_context_get_sink_input_info_list(ctx_, &TreeRecorder::on_stream, this));
  }

  static void on_stream(pa_context*, const pa_sink_input_info* info, int eol, void* p) {
    auto* self = static_cast<TreeRecorder*>(p);
    if (eol != 0) {
      self->end_listing(eol > 0);
      return;
    }
    self->consider(*info);
  }

  void consider(const pa_sink_input_info& info) {
    const char* pid_text = pulse().pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!pid_text) return;
    char* end = nullptr;
    const long pid = std::strtol(pid_text, &end, 10);
    if (end == pid_text || *end != '\0' || pid <= 0 || pid > INT32_MAX) return;
    if (!in_process_tree(static_cast<int>(pid), root_)) return;
    Tap& tap = taps_[info.index];
    tap.seen = true;
    const bool alive = tap.stream && PA_STREAM_IS_GOOD(pulse().pa_stream_get_state(tap.stream));
    if (alive && tap.sink == info.sink) return;
    // New, moved to another output or broken: record it afresh from the
    // monitor of the output it plays on now.
    drop_stream(tap);
    tap.sink = info.sink;
    auto* ask = new MonitorAsk{this, info.index};
    pulse().pa_operation_unref(pulse().pa_context_get_sink_info_by_index(ctx_, info.sink, &TreeRecorder::on_sink, ask));
  }

  struct MonitorAsk {
    TreeRecorder* self;
    std::uint32_t sink_input;
  };

  static void on_sink(pa_context*, const pa_sink_info* info, int eol, void* p) {
    auto* ask = static_cast<MonitorAsk*>(p);
    if (eol == 0 && info) {
      ask->self->open_stream(ask->sink_input, info->monitor_source);
      return;  // the end-of-list call follows and frees the request
    }
    delete ask;
  }

  void open_stream(std::uint32_t sink_input, std::uint32_t monitor) {
    auto it = taps_.find(sink_input);
    if (it == taps_.end() || it->second.stream) return;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    pa_stream* s = pulse().pa_stream_new(ctx_, "game sound", &spec, nullptr);
    if (!s) return;
    pulse().pa_stream_set_monitor_stream(s, sink_input);
    pulse().pa_stream_set_read_callback(s, &TreeRecorder::on_read, &it->second);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = kRate / 50 * 4;  // 20 ms
    const std::string device = std::to_string(monitor);
    if (pulse().pa_stream_connect_record(
            s, device.c_str(), &attr, static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY)) <
        0) {
      pulse().pa_stream_unref(s);
      return;
    }
    it->second.stream = s;
  }

  static void on_read(pa_stream* s, std::size_t, void* p) {
    auto* tap = static_cast<Tap*>(p);
    while (pulse().pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      std::size_t n = 0;
      if (pulse().pa_stream_peek(s, &data, &n) < 0) return;
      if (n == 0) return;
      const std::size_t samples = n / 2;
      const std::size_t old = tap->fifo.size();
      if (data) {
        tap->fifo.resize(old + samples);
        std::memcpy(tap->fifo.data() + old, data, samples * 2);
      } else {
        tap->fifo.resize(old + samples, 0);  // a hole in the stream
      }
      pulse().pa_stream_drop(s);
    }
  }

  void end_listing(bool complete) {
    listing_ = false;
    if (complete) {
      for (auto it = taps_.begin(); it != taps_.end();) {
        if (it->second.seen) {
          ++it;
          continue;
        }
        drop_stream(it->second);
        it = taps_.erase(it);
      }
    }
    if (relist_) {
      relist_ = false;
      list_streams();
    }
  }

  static void drop_stream(Tap& tap) {
    if (!tap.stream) return;
    pulse().pa_stream_set_read_callback(tap.stream, nullptr, nullptr);
    pulse().pa_stream_disconnect(tap.stream);
    pulse().pa_stream_unref(tap.stream);
    tap.stream = nullptr;
    tap.fifo.clear();
    tap.primed = false;
  }

  // Hands on as much sound as our own clock says has passed, each stream
  // adding what it has; a stream that has nothing adds silence.
  void mix() {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const auto target = static_cast<std::uint64_t>(elapsed * kRate);
    if (target <= produced_) return;
    const std::size_t frames = static_cast<std::size_t>(target - produced_);
    produced_ = target;
    sum_.assign(frames * 2, 0);
    for (auto& [_, tap] : taps_) {
      const std::size_t have = tap.fifo.size() / 2;
      if (!tap.primed && have >= kPrimeFrames) tap.primed = true;
      if (!tap.primed) continue;
      const std::size_t take = std::min(have, frames);
      for (std::size_t i = 0; i < take * 2; ++i) sum_[i] += tap.fifo[i];
      tap.fifo.erase(tap.fifo.begin(), tap.fifo.begin() + static_cast<std::ptrdiff_t>(take * 2));
      if (take < frames) tap.primed = false;  // ran dry: wait until it has enough again
      if (tap.fifo.size() / 2 > kTooMuchFrames)
        tap.fifo.erase(tap.fifo.begin(), tap.fifo.end() - static_cast<std::ptrdiff_t>(kPrimeFrames * 2));
    }
    pcm_.resize(frames * 4);
    for (std::size_t i = 0; i < frames * 2; ++i) {
      const std::int32_t v = std::clamp<std::int32_t>(sum_[i], -32768, 32767);
      pcm_[i * 2] = static_cast<std::uint8_t>(v & 0xff);
      pcm_[i * 2 + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
    }
    out_(pcm_);
  }

  int root_;
  const std::atomic<bool>& stop_;
  const std::function<void(std::span<const std::uint8_t>)>& out_;
  pa_mainloop* ml_ = nullptr;
  pa_context* ctx_ = nullptr;
  std::map<std::uint32_t, Tap> taps_;  // by sink input; nodes stay put for the read callbacks
  bool listing_ = false, relist_ = false;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t produced_ = 0;
  std::vector<std::int32_t> sum_;
  std::vector<std::uint8_t> pcm_;
};

}  // namespace

Result<void> record_process_tree_audio(int pid, const std::atomic<bool>& stop,
                                       const std::function<void(std::span<const std::uint8_t>)>& on_pcm) {
  TreeRecorder r(pid, stop, on_pcm);
  return r.run();
}

bool sound_server_answers() {
  const std::atomic<bool> stop{false};
  const std::function<void(std::span<const std::uint8_t>)> none = [](std::span<const std::uint8_t>) {};
  TreeRecorder r(0, stop, none);
  return bool(r.connect());
}

#else

Result<void> record_process_tree_audio(int, const std::atomic<bool>&,
                                       const std::function<void(std::span<const std::uint8_t>)>&) {
  return fail(errors::no_sound_server);
}

bool sound_server_answers() { return false; }

#endif

}  // namespace morvi::x11
