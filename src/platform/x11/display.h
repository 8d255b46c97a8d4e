#pragma once
// Connections, error traps and property helpers shared by the X11 backend.
// Every thread keeps its own connection; nothing here shares a Display.
#include <X11/Xlib.h>

#include <functional>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvi::x11 {

struct DisplayCloser {
  void operator()(Display* d) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A fresh connection to $DISPLAY, registered so that errors on it reach the
// trap of the thread that caused them; null when no server answers.
DisplayPtr open_display();

// The calling thread's own connection, opened on first use; null when no
// server answers.
Display* thread_display();

// Catches the X errors of the calling thread between construction and
// finish(); without a trap, errors on our connections are dropped instead of
// ending the process (the Xlib default).
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* d);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Waits for the server to answer everything sent so far; returns the first
  // error code seen (0 for none).
  int finish();

  struct State {
    Display* d = nullptr;
    int error = 0;
  };

 private:
  State state_;
  State* outer_ = nullptr;
  bool done_ = false;
};

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// A window we created, destroyed with its owner.
class OwnedWindow {
 public:
  OwnedWindow() = default;
  OwnedWindow(Display* d, Window w) : d_(d), w_(w) {}
  OwnedWindow(OwnedWindow&& o) noexcept : d_(o.d_), w_(o.w_) { o.w_ = 0; }
  OwnedWindow& operator=(OwnedWindow&& o) noexcept;
  ~OwnedWindow();
  Window get() const { return w_; }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
};

Atom atom(Display* d, const char* name);

// A file descriptor closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Where the pointer is on the screen and which buttons and modifiers are
// down (the core mask), in one question to the server; nothing when it
// cannot tell.
struct PointerState {
  int x = 0, y = 0;
  unsigned mask = 0;
};
std::optional<PointerState> query_pointer(Display* d);

// The keys held now, as XQueryKeymap tells them: one bit a key code.
struct Keymap {
  char bits[32] = {};
  bool down(KeyCode kc) const { return (bits[kc / 8] & (1 << (kc % 8))) != 0; }
};
Keymap query_keymap(Display* d);

// Waits until the connection has something to read or the time is up.
bool wait_readable(Display* d, int timeout_ms, int extra_fd = -1);
// Waits, however long it takes, until the connection or `wake` has something
// to read: a quiet desktop wakes the thread for nothing.
void sleep_until_readable(Display* d, int wake);

// The loop of a thread that hears one connection's notices: sleeps until the
// server sends something, then calls `on_readable` (which takes what is
// queued); returns once `wake` (an eventfd) has been written to.
void hear_until_woken(Display* d, int wake, const std::function<void()>& on_readable);

// A property's raw items. Format-32 items come as longs, as Xlib hands them.
struct Property {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long bytes_after = 0;    // left unread beyond max_longs
  std::vector<unsigned char> data;  // items * (format/8) bytes, longs for 32
  bool present() const { return type != 0; }
};
// Whether the property goes once read (a selection's transfer asks for its
// next chunk by that).
enum class AfterRead { keep, remove };
std::optional<Property> get_property(Display* d, Window w, Atom prop, Atom type = AnyPropertyType,
                                     long max_longs = 1 << 20, AfterRead after_read = AfterRead::keep);
std::vector<unsigned long> get_cardinals(Display* d, Window w, Atom prop, Atom type);

// Text in the STRING encoding (Latin-1) as UTF-8.
std::string latin1_to_utf8(const unsigned char* p, std::size_t n);

}  // namespace morvi::x11
