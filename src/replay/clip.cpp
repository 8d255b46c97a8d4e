/*
 * Turns the newest part of the rolling segment buffer into one MP4 clip. save_clip_action checks
 * the settings and the recorder when the hotkey fires, then hands a ClipRequest to Replay for
 * save_clip. That function asks for a cut, chooses segments, waits for their files, joins them
 * under a temporary name and publishes the result with a JSON sidecar. Joining copies packets
 * without decoding them and shifts their time stamps so that each segment starts where the one
 * before it ended. The segment list is read under the buffer's mutex, while the sequence number
 * and the finished flags are polled without it.
 */
#include "replay/clip.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "core/errors.h"
#include "core/app.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/files.h"
#include "core/jobs.h"
#include "platform/platform.h"
#include "core/media_files.h"
#include "replay/av_library.h"
#include "replay/ffmpeg_encoder.h"
#include "replay/recorder.h"
#include "replay/settings.h"
#include "toast/toast.h"

namespace morvi {

namespace fs = std::filesystem;

Result<fs::path> clips_dir(App&) { return make_media_folder("VIDEOS"); }

// Whole segments are taken, so the result can run longer than asked: with 50 s segments and 120 s
// wanted, three are chosen and add up to 150 s. A buffer that holds less yields each segment that
// has ended, and an empty one yields an empty list.
std::vector<ChosenSegment> choose_segments(SegmentBuffer& buffer, std::uint32_t seconds) {
  std::vector<ChosenSegment> chosen;
  double sum = 0;
  {
    // The lock covers just this walk. Paths and finished flags are copied out, so the caller can
    // wait and join for seconds without holding the mutex.
    std::lock_guard lock(buffer.mutex);
    for (auto it = buffer.segments.rbegin(); it != buffer.segments.rend(); ++it) {
      if (!it->end) continue;
      double len = 0;
      // An end before the start counts as zero length, so it can't pull the sum down.
      if (*it->end >= it->start) len = std::chrono::duration<double>(*it->end - it->start).count();
      chosen.push_back({it->path, it->finished, len});
      sum += len;
      if (sum >= seconds) break;
    }
  }
  std::reverse(chosen.begin(), chosen.end());
  return chosen;
}

namespace {

struct InputDel {
  void operator()(AVFormatContext* f) const { av().avformat_close_input(&f); }
};
using Input = std::unique_ptr<AVFormatContext, InputDel>;

// On failure avformat_open_input leaves raw null, so ownership starts after it has succeeded. From
// then on an early return closes the file through InputDel.
Result<Input> open_input(const fs::path& p) {
  AVFormatContext* raw = nullptr;
  if (int e = av().avformat_open_input(&raw, p.c_str(), nullptr, nullptr); e < 0)
    return fail("Join error: " + p.filename().string() + ": " + ffmpeg_error_text(e));
  Input in(raw);
  if (int e = av().avformat_find_stream_info(raw, nullptr); e < 0)
    return fail("Join error: " + p.filename().string() + ": " + ffmpeg_error_text(e));
  return in;
}

int first_stream(AVFormatContext* f, AVMediaType type) {
  for (unsigned i = 0; i < f->nb_streams; ++i)
    if (f->streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
  return -1;
}

// Where a segment's packets go in the joined file; no sound stream when the
// first segment has none.
struct JoinedStreams {
  AVStream* video;
  AVStream* audio;
};

// Copies one segment's packets into the joined file, its time zero moved to
// `offset_us`; answers how long the segment runs.
Result<std::int64_t> append_segment(const fs::path& path, AVFormatContext* out, JoinedStreams to, AVPacket* pkt,
                                    std::int64_t offset_us) {
  auto in = open_input(path);
  if (!in) return fail(in.error());
  AVFormatContext* f = in->get();
  const int vi = first_stream(f, AVMEDIA_TYPE_VIDEO);
  // Without a sound stream in the output, ai stays -1, which no packet's stream_index equals, so
  // sound packets are dropped below. A segment that lacks sound adds just its picture.
  const int ai = to.audio ? first_stream(f, AVMEDIA_TYPE_AUDIO) : -1;
  if (vi < 0) return fail("Join error: " + path.filename().string() + ": no video stream");
  // Each segment's own time zero: its earliest stream start (the sound
  // may begin before the picture by the encoder's priming).
  std::int64_t zero_us = INT64_MAX;
  for (int idx : {vi, ai}) {
    if (idx < 0) continue;
    const AVStream* st = f->streams[idx];
    if (st->start_time != AV_NOPTS_VALUE)
      zero_us = std::min(zero_us, av().av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
  }
  // Neither stream names a start time, so the segment is taken to begin at zero.
  if (zero_us == INT64_MAX) zero_us = 0;
  std::int64_t end_us = 0;
  for (;;) {
    int e = av().av_read_frame(f, pkt);
    if (e == AVERROR_EOF) break;
    if (e < 0) return fail("Join error: " + path.filename().string() + ": " + ffmpeg_error_text(e));
    AVStream* target = pkt->stream_index == vi ? to.video : pkt->stream_index == ai ? to.audio : nullptr;
    if (!target) {
      av().av_packet_unref(pkt);
      continue;
    }
    const AVRational tb = f->streams[pkt->stream_index]->time_base;
    // Computed in the packet's own time base. With a base of 1/1000, an offset of 2,000,000 us and
    // a zero of -20,000 us, the shift is 2020, and a packet at -20 lands on 2000, exactly two
    // seconds in.
    const std::int64_t shift = av().av_rescale_q(offset_us - zero_us, AV_TIME_BASE_Q, tb);
    if (pkt->pts != AV_NOPTS_VALUE) {
      // Measured before pts is shifted, from the segment's zero to the latest end of a copied
      // packet. Taking the maximum over both streams keeps the next segment from starting before
      // the longer one has ended.
      end_us = std::max(end_us, av().av_rescale_q(pkt->pts + pkt->duration, tb, AV_TIME_BASE_Q) - zero_us);
      pkt->pts += shift;
    }
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += shift;
    // Writing the header may have changed the output stream's time base, so the stamps are
    // converted here, after the shift, which is in input units.
    av().av_packet_rescale_ts(pkt, tb, target->time_base);
    pkt->stream_index = target->index;
    // The byte position belonged to the segment file; -1 marks it as unknown for the new one.
    pkt->pos = -1;
    // This call takes over the packet's data and leaves pkt blank, ready for the next read without
    // an unref.
    e = av().av_interleaved_write_frame(out, pkt);
    if (e < 0) return fail("Join error: " + ffmpeg_error_text(e));
  }
  return end_us;
}

}  // namespace

// The first segment alone supplies the output's streams and codec parameters, so later segments
// must have been encoded alike. The library has to be loaded before the first av() call, and the
// streams must exist before the header is written. An error can leave a partial file at out_path,
// which save_clip removes.
Result<double> join_segments(const std::vector<fs::path>& segments, const fs::path& out_path) {
  if (segments.empty()) return fail(errors::no_segments);
  if (auto lib = load_av_library(); !lib) return fail(lib.error());
  quiet_ffmpeg_logs();
  auto first = open_input(segments.front());
  if (!first) return fail(first.error());
  const int v0 = first_stream(first->get(), AVMEDIA_TYPE_VIDEO);
  const int a0 = first_stream(first->get(), AVMEDIA_TYPE_AUDIO);
  if (v0 < 0) return fail("Join error: no video stream");

  AVFormatContext* raw = nullptr;
  if (int e = av().avformat_alloc_output_context2(&raw, nullptr, "mp4", out_path.c_str()); e < 0 || !raw)
    return fail("Join error: " + ffmpeg_error_text(e));
  OutputFormat out(raw);
  auto add = [&](int idx) {
    AVStream* st = av().avformat_new_stream(raw, nullptr);
    av().avcodec_parameters_copy(st->codecpar, (*first)->streams[idx]->codecpar);
    // The tag came from the input container; zero lets the MP4 muxer choose its own.
    st->codecpar->codec_tag = 0;
    st->time_base = (*first)->streams[idx]->time_base;
    return st;
  };
  AVStream* vout = add(v0);
  AVStream* aout = a0 >= 0 ? add(a0) : nullptr;
  // Closes the first segment, which append_segment opens again from its start. The add lambda
  // reads from it, so both streams must be added before this.
  first->reset();
  if (int e = av().avio_open(&raw->pb, out_path.c_str(), AVIO_FLAG_WRITE); e < 0)
    return fail("I/O error: " + ffmpeg_error_text(e));
  if (int e = av().avformat_write_header(raw, nullptr); e < 0) return fail("Join error: " + ffmpeg_error_text(e));

  AVPacket* pkt = av().av_packet_alloc();
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt_owner(pkt, [](AVPacket* p) { av().av_packet_free(&p); });
  std::int64_t offset_us = 0;  // where the next segment begins
  for (const auto& path : segments) {
    auto length_us = append_segment(path, raw, {vout, aout}, pkt, offset_us);
    if (!length_us) return fail(length_us.error());
    offset_us += *length_us;
  }
  if (int e = av().av_write_trailer(raw); e < 0) return fail("Join error: " + ffmpeg_error_text(e));
  // Closed by hand so that a failed last write is reported. It also nulls pb, which keeps
  // OutputFormatDel from closing the file twice.
  if (int e = av().avio_closep(&raw->pb); e < 0) return fail("I/O error: " + ffmpeg_error_text(e));
  return static_cast<double>(offset_us) / 1e6;
}

// Minutes aren't folded into hours: 3605 gives "60:05".
std::string format_m_ss(std::uint64_t s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                static_cast<unsigned long long>(s % 60));
  return buf;
}

std::uint64_t round_clip_seconds(double s) {
  // Written as a negation so that NaN gives 0 too, along with zero and negative lengths.
  if (!(s > 0)) return 0;
  const double r = std::round(s);
  // As a double this literal is 2^64, the first value that doesn't fit, and casting it would be
  // undefined behaviour.
  if (r >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(r);
}

std::string clip_meta_json(const ClipRequest& req, double seconds) {
  OrderedJson j = OrderedJson::object();
  // The readable name wins; the plain zone stands in when there is none.
  const auto& zone = req.zone_name ? req.zone_name : req.zone;
  j["zone"] = zone ? OrderedJson(*zone) : OrderedJson(nullptr);
  j["char_name"] = req.char_name ? OrderedJson(*req.char_name) : OrderedJson(nullptr);
  j["char_level"] = req.char_level ? OrderedJson(*req.char_level) : OrderedJson(nullptr);
  j["seconds"] = seconds;  // shortest form that reads back; whole values keep ".0"
  // Invalid UTF-8 in a name is replaced, where the default handler would throw.
  return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

void save_clip(App& app, ClipRequest req, SegmentBuffer& buffer, const std::stop_token& stop) {
  buffer.saves_in_progress.fetch_add(1);
  auto outcome = [&]() -> Result<std::pair<std::string, double>> {
    // Read before the cut is requested. The other way round, a quick cut could slip in first and
    // the loop would wait its full two seconds for another change.
    const std::uint64_t seq0 = buffer.seq.load();
    if (req.cut_request) req.cut_request->store(true);
    const auto start = std::chrono::steady_clock::now();
    while (buffer.seq.load() == seq0) {
      // Running out of time is no error here: the clip is then made from the segments that have
      // already ended.
      if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(2)) break;
      if (!sleep_unless_stopped(stop, std::chrono::milliseconds(20))) break;
    }
    auto chosen = choose_segments(buffer, req.seconds);
    if (chosen.empty()) return fail(errors::no_segments);
    const auto wait_start = std::chrono::steady_clock::now();
    for (;;) {
      bool all = true;
      for (const auto& c : chosen) {
        // A chosen segment has an end time, but its file may still be being written. The flags are
        // tested before the stop token, so finished segments are still joined at quit.
        if (!c.finished->load()) {
          all = false;
          break;
        }
      }
      if (all) break;
      if (std::chrono::steady_clock::now() - wait_start > std::chrono::seconds(15)) return fail(errors::timeout);
      if (!sleep_unless_stopped(stop, std::chrono::milliseconds(30))) return fail(errors::timeout);
    }
    auto dir = clips_dir(app);
    if (!dir) return fail(dir.error());
    // Joined under a hidden name and published whole under the first free
    // one, so no reader sees half a clip and two saves never share a name.
    const std::string stamp = media_stamp_now();
    auto temp = make_temp_file(*dir);
    // Just the path is needed, since join_segments opens the file itself.
    if (!temp) return fail(temp.error());
    ::close(temp->fd);
    std::vector<fs::path> paths;
    for (const auto& c : chosen) paths.push_back(c.path);
    auto joined = join_segments(paths, temp->path);
    if (!joined) {
      std::error_code ignored;
      fs::remove(temp->path, ignored);  // no partial clip stays
      return fail(joined.error());
    }
    auto name = publish_media_file(temp->path, *dir, stamp, ".mp4");
    if (!name) {
      std::error_code ignored;
      fs::remove(temp->path, ignored);
      return fail(name.error());
    }
    // A sidecar that cannot be written leaves the clip without metadata.
    (void)replace_media_file(*dir, *name + ".json", clip_meta_json(req, *joined));
    return std::pair{*name, *joined};
  }();
  // The lambda's returns all lead here, so the counter raised at the top is lowered on failure as
  // well.
  buffer.saves_in_progress.fetch_sub(1);

  if (!outcome) {
    app.emit(events::replay_error, outcome.error());
    show_toast(app, req.toast_at, {"video", "clip_failed", std::nullopt});
    return;
  }
  app.emit(events::clip_saved, outcome->first);
  const std::uint64_t r = round_clip_seconds(outcome->second);
  // Two seconds of slack: for 120 s asked, 118 counts as full and 117 is reported as short.
  if (r + 2 < req.seconds) {
    show_toast(app, req.toast_at, {"video", "clip_saved_short", format_m_ss(r) + " / " + format_m_ss(req.seconds)});
  } else {
    show_toast(app, req.toast_at, {"video", "clip_saved", format_m_ss(r)});
  }
}

void save_clip_action(App& app) {
  // Taken first and carried in the request, so the toast after a long save still appears where the
  // pointer was at the key press.
  const Point at = app.platform().cursor_pos().value_or(Point{});
  const ReplaySettings settings = load_replay_settings(app);
  if (!settings.enabled) {
    show_toast(app, at, {"video", "replay_off", std::nullopt});
    return;
  }
  Replay& replay = app.feature_state<Replay>();
  SharedFlag cut = replay.cut_request();
  if (!cut) {
    show_toast(app, at, {"video", "replay_not_recording", std::nullopt});
    return;
  }
  const GameState game = app.state().game.get();
  // The fields are filled by position, so their order must match ClipRequest; swapped strings
  // would still compile. They are copies, so a zone change during the save doesn't relabel the
  // clip.
  ClipRequest req{game.zone, game.zone_name, game.char_name, game.char_level, cut, at, settings.seconds};
  replay.start_clip_save(app, std::move(req));
}

}  // namespace morvi
