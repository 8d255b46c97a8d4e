#pragma once
// Our own offer on the CLIPBOARD selection: a picture served as image/png,
// on a thread of its own, until another program takes the clipboard.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/result.h"
#include "platform/x11/display.h"

namespace morvi::x11 {

class ClipboardOwner {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  // Larger answers go out in pieces of this size (the INCR protocol).
  explicit ClipboardOwner(std::size_t chunk = 256 * 1024);
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // Takes the clipboard with the picture; "clipboard_busy" when the server
  // gave it to someone else, "clipboard_failed" without a display. Never
  // waits for the serving thread.
  Result<void> offer_png(Bytes png);
  // Whether we still hold the clipboard (false once another program took it).
  bool owns();

 private:
  void run();
  void wake();
  void answer(const XSelectionRequestEvent& rq);
  void next_chunk(Window requestor, Atom property);

  DisplayPtr d_;
  UniqueFd wake_;
  Window window_ = 0;
  Atom clipboard_ = 0, targets_ = 0, png_type_ = 0, incr_ = 0, timestamp_ = 0;
  std::size_t chunk_;
  std::mutex m_;
  Bytes png_;
  bool owned_ = false;
  Time taken_at_ = CurrentTime;
  // Incremental transfers under way, by requestor window and property.
  struct Transfer {
    Bytes data;
    std::size_t sent = 0;
  };
  std::map<std::pair<Window, Atom>, Transfer> transfers_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace morvi::x11
