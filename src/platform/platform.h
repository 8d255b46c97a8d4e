#pragma once
// src/platform: the operating system behind small interfaces, one backend per
// system (x11/ for Linux, fake/ for tests). Includes only core.
//
// The operating system as the program needs it. One backend per system:
// x11/ for Linux desktops, fake/ for tests. Features talk only to this.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/geometry.h"
#include "core/jobs.h"
#include "platform/capture.h"
#include "core/result.h"

namespace morvi {

// A global shortcut: modifier flags and a key named by its W3C `code`
// ("KeyE", "F6", "Digit1", ...).
enum Modifier : unsigned { kAlt = 1, kControl = 2, kShift = 4 };
struct Shortcut {
  unsigned modifiers = 0;
  std::string code;
  bool operator==(const Shortcut&) const = default;
};

// Keys the price window's close watcher polls.
enum class WatchKey { escape, w, a, s, d, mouse_left, mouse_right, mouse_middle };

// One look at the keys and the pointer: which of the asked keys are down
// (bit i for keys[i]) and where the pointer is.
struct InputSample {
  std::uint32_t down = 0;
  std::optional<Point> cursor;
};

// A press of one of the close watcher's keys as the desktop tells of it:
// its number in the count of such presses, the key, and for a button where
// the pointer was.
struct Press {
  std::uint64_t count = 0;
  WatchKey key = WatchKey::escape;
  std::optional<Point> cursor;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- windows ---------------------------------------------------------
  // Top-level windows in stacking order, bottom first.
  virtual std::vector<WindowId> top_level_windows() = 0;
  virtual std::string window_title(WindowId w) = 0;
  // A top-level window titled exactly `title`, shown or not; 0 for none.
  virtual WindowId find_window_titled(std::string_view title) {
    for (WindowId w : top_level_windows())
      if (window_title(w) == title) return w;
    return 0;
  }
  // The owning process, 0 when unknown.
  virtual int window_pid(WindowId w) = 0;
  // The process's image path as the game sees it: under a compatibility
  // layer the Windows path from its command line, else the executable.
  virtual std::string process_image(int pid) = 0;
  virtual bool window_exists(WindowId w) = 0;
  // Mapped and not minimised: a window the player can see.
  virtual bool window_shown(WindowId w) = 0;
  // The window in front (_NET_ACTIVE_WINDOW, else the input focus), 0 for none.
  virtual WindowId foreground_window() = 0;
  virtual bool set_foreground(WindowId w) = 0;
  // The client area in screen coordinates.
  virtual std::optional<Rect> window_rect(WindowId w) = 0;
  // The program's windows that stand over the game (bottom first): while
  // shown they are kept above every other program's window, raised again
  // whenever another window is restacked, mapped or activated, by the
  // desktop's own notices. Replaces the earlier list.
  virtual void keep_above(std::vector<WindowId> windows) { (void)windows; }
  // Calls `on_change` (on a thread of the backend's) whenever a system tray
  // comes or goes, so that a panel started after the program is found.
  virtual void watch_tray(std::function<void()> on_change) { (void)on_change; }
  // Calls `f` (on a thread of the backend's) after each change the desktop
  // tells of that may alter the window in front, the windows there are or
  // whether a window is shown. False when the backend cannot tell such
  // changes: the caller then looks on a timer.
  virtual bool notify_window_changes(std::function<void()> f) {
    (void)f;
    return false;
  }
  // Our own process id, to recognise our windows.
  virtual int own_pid() = 0;

  // --- pointer and screens ----------------------------------------------
  virtual std::optional<Point> cursor_pos() = 0;
  virtual std::optional<Monitor> monitor_at(Point p) = 0;
  // The monitors as the window toolkit lays them out, with its scale for
  // each (which may differ from monitor to monitor); monitor_at answers
  // from these once they are given.
  virtual void set_monitors(std::vector<Monitor> monitors) = 0;
  virtual bool key_down(WatchKey k) = 0;
  // The close watcher's look each tick: a backend answers it with as few
  // questions to the system as it can (X11: one keymap and one pointer query).
  virtual InputSample sample_input(std::span<const WatchKey> keys) {
    InputSample s;
    for (std::size_t i = 0; i < keys.size() && i < 32; ++i)
      if (key_down(keys[i])) s.down |= 1u << i;
    s.cursor = cursor_pos();
    return s;
  }

  // Where the desktop tells of presses, the close watcher waits for them
  // instead of sampling: presses_told() is true, press_count() counts the
  // presses of the watched keys so far (a key held down counts once), and
  // wait_presses answers those after `seen` once there is one, at
  // wake_press_waiters() or after `at_most`.
  virtual bool presses_told() { return false; }
  virtual std::uint64_t press_count() { return 0; }
  virtual std::vector<Press> wait_presses(std::uint64_t seen, std::chrono::milliseconds at_most) {
    (void)seen, (void)at_most;
    return {};
  }
  virtual void wake_press_waiters() {}

  // --- synthesised input --------------------------------------------------
  // Enter, the text (every character as typed, whatever the layout), Enter,
  // into `w` only: the line stops with "game_not_focused" as soon as another
  // window has the keyboard.
  virtual Result<void> type_chat_line(WindowId w, const std::string& utf8) = 0;
  // Ctrl+C (Ctrl+Alt+C for the advanced copy) into the focused window.
  virtual Result<void> send_copy(bool advanced) = 0;
  // While a shortcut's key is down the program holds the keyboard, and
  // synthesised keys would come back to it: waits (on the caller's thread,
  // never the main one) until the key is up. Past `limit` the hold is
  // ended so the keys reach the game; false then.
  virtual bool wait_keys_released(const Shortcut& s, std::chrono::milliseconds limit) = 0;

  // --- clipboard ----------------------------------------------------------
  // Gives up after `limit` however slow the clipboard's owner is. What the
  // program itself put there comes from memory.
  virtual std::optional<std::string> clipboard_text(
      std::chrono::milliseconds limit = std::chrono::milliseconds(500)) = 0;
  // The shell tells what its own clipboard holds (nothing: it owns none).
  virtual void set_own_clipboard(std::optional<std::string> text) = 0;
  // Grows each time another program takes the clipboard.
  virtual std::uint64_t clipboard_serial() = 0;
  // Takes the clipboard with a picture, offered to other programs as
  // image/png until one of them takes the clipboard. "clipboard_busy" when
  // it cannot be taken now, "clipboard_failed" when it cannot be offered.
  virtual Result<void> set_clipboard_png(std::shared_ptr<const std::vector<std::uint8_t>> png) = 0;
  // Waits until the serial differs from `seen` or the time is up, and
  // answers the serial then. A backend that cannot see owner changes
  // simply waits the whole time.
  virtual std::uint64_t wait_clipboard_change(std::uint64_t seen, std::chrono::milliseconds at_most) = 0;

  // --- global shortcuts ---------------------------------------------------
  // Presses of registered shortcuts go to the handler, on the thread the
  // backend documents (the x11 backend posts them to the main thread).
  virtual void set_shortcut_handler(std::function<void(const Shortcut&)> on_press) = 0;
  virtual Result<void> register_shortcut(const Shortcut& s) = 0;
  virtual void unregister_all_shortcuts() = 0;

  // --- window capture ------------------------------------------------------
  // A capture of one window's picture (platform/capture.h), to grab once or
  // many times; "window_gone" when the window does not exist.
  virtual Result<std::unique_ptr<WindowCapture>> capture_window(WindowId w, CaptureOptions options) = 0;

  // --- the game's sound ------------------------------------------------------
  // Records what process `pid` and the processes it started play (never the
  // microphone, never another program), mixed to 48 kHz stereo signed 16-bit
  // little-endian, handing each piece to `on_pcm` on the calling thread until
  // `stop` is set. Blocks. Errors: "no_sound_server" when none answers, else
  // the text of what broke off.
  virtual Result<void> record_process_audio(int pid, const std::atomic<bool>& stop,
                                            const std::function<void(std::span<const std::uint8_t>)>& on_pcm) {
    (void)pid, (void)stop, (void)on_pcm;
    return fail(errors::no_sound_server);
  }

  // Whether a sound server answers, so the game's sound can be recorded.
  // Blocks up to a few seconds.
  virtual bool sound_server_answers() { return false; }

  // --- sound ---------------------------------------------------------------
  // Plays a RIFF/WAVE file held in memory without waiting for it to end.
  virtual void play_wav(std::vector<std::uint8_t> wav) = 0;

  // --- memory ----------------------------------------------------------------
  // Hands what the process has freed back to the system, without making
  // the caller wait; for the end of a burst of work.
  virtual void release_free_memory() {}

  // --- threads ---------------------------------------------------------------
  // At quit: ends the backend's own short jobs (a chime playing, memory
  // being given back) by the deadline.
  virtual void stop_jobs(Deadline deadline) { (void)deadline; }
};

}  // namespace morvi
