#pragma once
// Global shortcuts: passive key grabs on the root window, read by a thread
// with its own connection. Grabs are made on that connection (the one that
// grabs is the one that receives), so every change is handed to the thread.
#include <X11/Xlib.h>

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/x11/display.h"

namespace morvi::x11 {

class ShortcutListener {
 public:
  // `on_press` runs on the listener's thread.
  explicit ShortcutListener(std::function<void(const Shortcut&)> on_press);
  ~ShortcutListener();
  ShortcutListener(const ShortcutListener&) = delete;
  ShortcutListener& operator=(const ShortcutListener&) = delete;

  // Safe from any thread; waits for the server's answer.
  Result<void> add(const Shortcut& s);
  void clear();
  // Ends the hold that a pressed shortcut keeps on the keyboard.
  void release_keyboard();

 private:
  struct Grab {
    KeyCode keycode;
    unsigned mods;
    Shortcut shortcut;
  };
  Result<void> run_on_thread(std::function<Result<void>()> work);
  void loop();
  Result<void> grab(const Shortcut& s);
  void ungrab_all();
  void on_event(XEvent& ev);
  std::vector<unsigned> lock_combinations();
  // A held key is let go of while the program types, and taken again once up.
  enum class KeyGrab { take, let_go };
  void grab_key(KeyCode kc, KeyGrab grab);
  void watch_releases(bool on);
  void grab_again_when_up();

  std::function<void(const Shortcut&)> on_press_;
  DisplayPtr d_;
  UniqueFd wake_;
  std::mutex m_;
  struct Request {
    std::function<Result<void>()> work;
    std::promise<Result<void>> done;
  };
  std::deque<Request> requests_;
  bool stop_ = false;
  // Listener thread only:
  std::vector<Grab> grabs_;
  std::set<KeyCode> held_;
  // Keys let go of while held: their grabs come back when they are up.
  std::set<KeyCode> let_go_;
  bool detectable_repeat_ = false;
  bool raw_events_ = false;  // the server tells of key releases anywhere
  std::thread thread_;
};

}  // namespace morvi::x11
