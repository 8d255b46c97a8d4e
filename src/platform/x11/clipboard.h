#pragma once
// The CLIPBOARD selection: reading its text and noticing new owners.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/x11/display.h"

namespace morvi::x11 {

// The clipboard's text as UTF-8 (malformed bytes become U+FFFD), nullopt
// when nobody owns it, the owner has no text or does not answer within
// `limit` (the whole read, however the owner answers).
std::optional<std::string> read_clipboard_text(Display* d, std::chrono::milliseconds limit);

// Counts the times a client takes the clipboard, on a thread of its own,
// as the server tells it (XFixes selection notices).
class ClipboardWatcher {
 public:
  ClipboardWatcher();
  ~ClipboardWatcher();
  ClipboardWatcher(const ClipboardWatcher&) = delete;
  ClipboardWatcher& operator=(const ClipboardWatcher&) = delete;
  std::uint64_t serial() const;
  // The serial once it differs from `seen`, or when the time is up.
  std::uint64_t wait_change(std::uint64_t seen, std::chrono::milliseconds at_most) const;

 private:
  DisplayPtr d_;
  UniqueFd wake_;
  mutable std::mutex m_;
  mutable std::condition_variable changed_;
  std::uint64_t serial_ = 0;
  std::thread thread_;
};

}  // namespace morvi::x11
