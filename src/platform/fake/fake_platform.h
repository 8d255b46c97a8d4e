/*
 * Stands in for the desktop with state held in memory: a test sets windows, keys, clipboard and
 * pictures, runs the program's code against the Platform methods, then reads what was recorded.
 * Most of the state is guarded by one mutex, which is not recursive, so callbacks and calls to
 * other locking methods happen after it is released. Two condition variables let a test thread
 * wake code that waits for released keys or for a clipboard change. Captures hold a reference back
 * to the platform and read its current windows and pictures at each grab.
 */
#pragma once
// An in-memory platform for tests: windows, focus, cursor, clipboard and
// shortcuts are plain fields; synthesised input is recorded.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/errors.h"
#include "platform/platform.h"

namespace morvi {

// own_pid_, type_error_, refused_, handler_ and on_copy are used without the lock, so set them
// before other threads use the platform. The public record fields have no lock on the reading side
// either: read them once the code under test has finished.
class FakePlatform : public Platform {
 public:
  struct Window {
    std::string title;
    int pid = 0;
    Rect rect;
    bool shown = true;  // false: minimised or unmapped
  };

  // --- what a test sets -----------------------------------------------
  void add_window(WindowId id, Window w) {
    std::lock_guard l(m_);
    windows_[id] = std::move(w);
    // Each call appends to the order, so give every window an id of its own.
    order_.push_back(id);
  }
  void remove_window(WindowId id) {
    std::lock_guard l(m_);
    // The foreground id and the picture stay as they were. A capture of the window still reports
    // "window_gone", since it looks at the windows first.
    windows_.erase(id);
    std::erase(order_, id);
  }
  void set_window_shown(WindowId id, bool shown) {
    std::lock_guard l(m_);
    if (auto it = windows_.find(id); it != windows_.end()) it->second.shown = shown;
  }
  // The hotkey's key stays down until release_keys() (or the wait's limit).
  void hold_keys() {
    std::lock_guard l(m_);
    keys_held_ = true;
  }
  void release_keys() {
    {
      std::lock_guard l(m_);
      keys_held_ = false;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    keys_cv_.notify_all();
  }
  void set_process_image(int pid, std::string image) {
    std::lock_guard l(m_);
    images_[pid] = std::move(image);
  }
  // Sets the focus as if from outside: no entry in foregrounded, and the id need not exist. A
  // plain WindowId argument selects the Platform overload below, so pass a std::optional to get
  // this one; nullopt means no window.
  void set_foreground(std::optional<WindowId> w) {
    std::lock_guard l(m_);
    foreground_ = w.value_or(0);
  }
  void set_cursor(std::optional<Point> p) {
    std::lock_guard l(m_);
    cursor_ = p;
  }
  void add_monitor(Monitor m) {
    std::lock_guard l(m_);
    monitors_.push_back(m);
  }
  void set_key(WatchKey k, bool down) {
    std::lock_guard l(m_);
    if (down)
      keys_.insert(k);
    else
      keys_.erase(k);
  }
  // Another program takes the clipboard with this text.
  void set_clipboard(std::optional<std::string> text) {
    std::lock_guard l(m_);
    clipboard_ = std::move(text);
    // The program's own text would otherwise still win in clipboard_text.
    own_clipboard_.reset();
    // Every call counts as a change, even with the same text or none, and wakes
    // wait_clipboard_change.
    ++serial_;
    clipboard_changed_.notify_all();
  }
  // What a capture of the window shows: BGRX pixels, rows top-down. A
  // window without a picture grabs as "capture_failed".
  struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgrx;
  };
  // The size is not checked against the pixels: a 2 by 1 picture needs 2 * 1 * 4 = 8 bytes,
  // because readers go by Frame::bytes().
  void set_window_picture(WindowId id, Picture p) {
    std::lock_guard l(m_);
    pictures_[id] = std::move(p);
  }
  void set_own_pid(int pid) { own_pid_ = pid; }
  // The next n tries to take the clipboard find it busy.
  void set_clipboard_busy(int n) {
    std::lock_guard l(m_);
    clipboard_busy_ = n;
  }
  void set_type_error(std::optional<std::string> e) { type_error_ = std::move(e); }
  void refuse_shortcut(const Shortcut& s) { refused_.push_back(s); }
  // Runs when the program sends the copy keystroke (a test game answers it).
  std::function<void(bool advanced)> on_copy;

  // --- what a test reads -------------------------------------------------
  std::vector<std::string> typed;  // chat lines typed
  // Each input sent, in order: "wait", "copy", "copy+alt", "line /hideout".
  std::vector<std::string> inputs;
  // The thread each wait for released keys ran on.
  std::vector<std::thread::id> wait_threads;
  // Includes calls for windows that do not exist, which returned false.
  std::vector<WindowId> foregrounded;  // set_foreground calls
  int copies = 0;
  std::vector<Shortcut> registered;
  int unregister_calls = 0;
  std::vector<std::vector<std::uint8_t>> sounds;
  std::shared_ptr<const std::vector<std::uint8_t>> clipboard_png;  // the last picture offered
  int clipboard_tries = 0;
  int grabs() {
    std::lock_guard l(m_);
    return grabs_;
  }
  // Calls the handler on the test's thread whether or not the shortcut is registered; without a
  // handler nothing happens.
  void press(const Shortcut& s) {
    if (handler_) handler_(s);
  }

  // --- Platform ----------------------------------------------------------
  std::vector<WindowId> top_level_windows() override {
    std::lock_guard l(m_);
    return order_;
  }
  std::string window_title(WindowId w) override {
    std::lock_guard l(m_);
    auto it = windows_.find(w);
    return it == windows_.end() ? "" : it->second.title;
  }
  int window_pid(WindowId w) override {
    std::lock_guard l(m_);
    auto it = windows_.find(w);
    return it == windows_.end() ? 0 : it->second.pid;
  }
  std::string process_image(int pid) override {
    std::lock_guard l(m_);
    auto it = images_.find(pid);
    return it == images_.end() ? "" : it->second;
  }
  bool window_exists(WindowId w) override {
    std::lock_guard l(m_);
    return windows_.contains(w);
  }
  bool window_shown(WindowId w) override {
    std::lock_guard l(m_);
    auto it = windows_.find(w);
    return it != windows_.end() && it->second.shown;
  }
  WindowId foreground_window() override {
    std::lock_guard l(m_);
    return foreground_;
  }
  bool set_foreground(WindowId w) override {
    std::lock_guard l(m_);
    foregrounded.push_back(w);
    if (!windows_.contains(w)) return false;
    foreground_ = w;
    return true;
  }
  std::optional<Rect> window_rect(WindowId w) override {
    std::lock_guard l(m_);
    auto it = windows_.find(w);
    if (it == windows_.end()) return std::nullopt;
    return it->second.rect;
  }
  int own_pid() override { return own_pid_; }
  std::optional<Point> cursor_pos() override {
    std::lock_guard l(m_);
    return cursor_;
  }
  void set_monitors(std::vector<Monitor> monitors) override {
    std::lock_guard l(m_);
    monitors_ = std::move(monitors);
  }
  std::optional<Monitor> monitor_at(Point p) override {
    std::lock_guard l(m_);
    // Where monitors overlap, the one added first wins.
    for (const auto& m : monitors_)
      if (m.area.contains(p)) return m;
    return std::nullopt;
  }
  bool key_down(WatchKey k) override {
    std::lock_guard l(m_);
    return keys_.contains(k);
  }
  Result<void> type_chat_line(WindowId, const std::string& utf8) override {
    // A set error refuses the line before anything is recorded, so typed and inputs stay
    // unchanged.
    if (type_error_) return fail(*type_error_);
    std::lock_guard l(m_);
    typed.push_back(utf8);
    inputs.push_back("line " + utf8);
    return {};
  }
  Result<void> send_copy(bool advanced) override {
    {
      std::lock_guard l(m_);
      ++copies;
      inputs.push_back(advanced ? "copy+alt" : "copy");
    }
    // Runs without the lock, because the test's callback may call set_clipboard, which takes it.
    if (on_copy) on_copy(advanced);
    return {};
  }
  // Recorded before the wait begins, so a wait that times out shows up as well. Returns at once
  // with true when no key is held, and false if the keys are still down at the limit.
  bool wait_keys_released(const Shortcut&, std::chrono::milliseconds limit) override {
    std::unique_lock l(m_);
    inputs.push_back("wait");
    wait_threads.push_back(std::this_thread::get_id());
    return keys_cv_.wait_for(l, limit, [this] { return !keys_held_; });
  }
  std::optional<std::string> clipboard_text(std::chrono::milliseconds) override {
    std::lock_guard l(m_);
    // Text offered by the program itself hides what another program left. The time limit plays no
    // part, as the answer is at hand.
    if (own_clipboard_) return own_clipboard_;
    return clipboard_;
  }
  Result<void> set_clipboard_png(std::shared_ptr<const std::vector<std::uint8_t>> png) override {
    std::lock_guard l(m_);
    // A busy try uses up one of the set failures and changes neither the clipboard nor its serial.
    if (clipboard_busy_ > 0) {
      --clipboard_busy_;
      ++clipboard_tries;
      return fail(errors::clipboard_busy);
    }
    ++clipboard_tries;
    clipboard_png = std::move(png);
    // A picture replaces text, so both texts go and clipboard_text then finds nothing.
    clipboard_.reset();
    own_clipboard_.reset();
    ++serial_;
    return {};
  }
  // Leaves the serial alone, so the program's own text is not seen as a clipboard change.
  void set_own_clipboard(std::optional<std::string> text) override {
    std::lock_guard l(m_);
    own_clipboard_ = std::move(text);
  }
  std::uint64_t clipboard_serial() override {
    std::lock_guard l(m_);
    return serial_;
  }
  std::uint64_t wait_clipboard_change(std::uint64_t seen, std::chrono::milliseconds at_most) override {
    std::unique_lock l(m_);
    // Compares with the serial the caller saw, so a change made before this call is not missed:
    // with seen = 4 and serial_ = 5 it returns 5 at once. If nothing changes, it returns 4 when
    // the time is up.
    clipboard_changed_.wait_for(l, at_most, [&] { return serial_ != seen; });
    return serial_;
  }
  void set_shortcut_handler(std::function<void(const Shortcut&)> on_press) override { handler_ = std::move(on_press); }
  Result<void> register_shortcut(const Shortcut& s) override {
    // A refused shortcut is not added to registered, which therefore lists those in force until
    // unregister_all_shortcuts empties it.
    for (const auto& r : refused_)
      if (r == s) return fail("already grabbed");
    registered.push_back(s);
    return {};
  }
  void unregister_all_shortcuts() override {
    ++unregister_calls;
    registered.clear();
  }
  void play_wav(std::vector<std::uint8_t> wav) override { sounds.push_back(std::move(wav)); }
  // What the last capture was asked for.
  std::optional<CaptureOptions> last_capture_options() {
    std::lock_guard l(m_);
    return last_capture_options_;
  }
  bool sound_server_answers() override { return sound_server.load(); }
  std::atomic<bool> sound_server{true};

  Result<std::unique_ptr<WindowCapture>> capture_window(WindowId w, CaptureOptions options) override {
    {
      // The options are stored even when the window turns out to be gone. The block ends before
      // window_exists, which takes the same mutex and would deadlock.
      std::lock_guard l(m_);
      last_capture_options_ = options;
    }
    if (!window_exists(w)) return fail(errors::window_gone);
    return std::make_unique<Capture>(*this, w);
  }

 private:
  // Copies the window's picture into a buffer of its own, kept between grabs
  // like the real one.
  class Capture : public WindowCapture {
   public:
    // Keeps a reference, so the platform must outlive its captures.
    Capture(FakePlatform& p, WindowId w) : p_(p), w_(w) {}
    Result<Frame> grab() override {
      std::lock_guard l(p_.m_);
      // Failed grabs count too.
      ++p_.grabs_;
      if (!p_.windows_.contains(w_)) return fail(errors::window_gone);
      auto it = p_.pictures_.find(w_);
      if (it == p_.pictures_.end()) return fail(errors::capture_failed);
      // Copied under the lock, so a later set_window_picture leaves the returned frame alone. The
      // next grab overwrites the buffer and may move it.
      buffer_.assign(it->second.bgrx.begin(), it->second.bgrx.end());
      return Frame{buffer_.data(), it->second.width, it->second.height};
    }

   private:
    FakePlatform& p_;
    WindowId w_;
    std::vector<std::uint8_t> buffer_;
  };

  std::mutex m_;
  std::optional<CaptureOptions> last_capture_options_;
  std::map<WindowId, Picture> pictures_;
  int grabs_ = 0;
  int clipboard_busy_ = 0;
  std::map<WindowId, Window> windows_;
  // Ids in the order they were added, as top_level_windows returns them; the map above sorts by
  // id.
  std::vector<WindowId> order_;
  std::map<int, std::string> images_;
  WindowId foreground_ = 0;
  std::optional<Point> cursor_;
  std::vector<Monitor> monitors_;
  std::set<WatchKey> keys_;
  std::optional<std::string> clipboard_;
  std::optional<std::string> own_clipboard_;
  bool keys_held_ = false;
  std::condition_variable keys_cv_;
  // Goes up with each set_clipboard and each accepted picture, and never down.
  std::uint64_t serial_ = 0;
  std::condition_variable clipboard_changed_;
  int own_pid_ = 1;
  std::optional<std::string> type_error_;
  std::vector<Shortcut> refused_;
  std::function<void(const Shortcut&)> handler_;
};

}  // namespace morvi
