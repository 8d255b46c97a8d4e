#pragma once
// Presses of keys and buttons anywhere on the desktop, as the server tells
// of them (XInput 2 raw events on a connection and a thread of its own):
// the price window's close watcher sleeps until one comes instead of
// sampling the keyboard forty times a second.
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/x11/display.h"

namespace morvi::x11 {

// The pointer button mask of a watched mouse button, 0 for a key.
unsigned watch_button(WatchKey k);
// The W3C code of a watched key that is no mouse button, "" for a button.
const char* watch_code(WatchKey k);

class PressWatcher {
 public:
  PressWatcher();
  ~PressWatcher();
  PressWatcher(const PressWatcher&) = delete;
  PressWatcher& operator=(const PressWatcher&) = delete;

  // False when the server has no XInput 2 (the caller samples instead).
  bool active() const { return d_ != nullptr; }
  std::uint64_t count();
  // The presses of the watched keys counted after `seen`, once there is one,
  // wake() is called or `at_most` has passed.
  std::vector<Press> wait(std::uint64_t seen, std::chrono::milliseconds at_most);
  void wake();

 private:
  void run();
  void map_keys();
  void told(WatchKey key, std::optional<Point> cursor);

  DisplayPtr d_;
  UniqueFd wake_;
  int opcode_ = 0;
  KeyCode codes_[5] = {};  // escape, w, a, s, d
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
  std::uint64_t wakes_ = 0;
  std::deque<Press> recent_;
  std::thread thread_;
};

}  // namespace morvi::x11
