// Another program pasting from the clipboard, for end-to-end runs: asks the
// CLIPBOARD owner for one target the way ICCCM requestors do (following an
// incremental answer to its end) and writes the bytes to a file.
//
//   test_paste TARGET OUT_FILE      exit 0 when pasted, 1 when refused
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool next_event(Display* d, Window w, int type, XEvent& ev, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    if (XCheckTypedWindowEvent(d, w, type, &ev)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Reads and deletes the property; its type and bytes.
Atom take(Display* d, Window w, Atom prop, std::vector<unsigned char>& out) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  out.clear();
  if (XGetWindowProperty(d, w, prop, 0, 1 << 26, True, AnyPropertyType, &type, &format, &n, &after, &data) != Success)
    return None;
  if (data) {
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    out.assign(data, data + n * unit);
    XFree(data);
  }
  return type;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: test_paste TARGET OUT_FILE\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), target = XInternAtom(d, argv[1], False);
  const Atom prop = XInternAtom(d, "TEST_PASTE", False), incr = XInternAtom(d, "INCR", False);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  XConvertSelection(d, clipboard, target, prop, w, CurrentTime);
  XFlush(d);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  XEvent ev;
  if (!next_event(d, w, SelectionNotify, ev, deadline) || ev.xselection.property == None) return 1;
  // The owner's own writes so far (an INCR announcement) are no pieces.
  while (XCheckTypedWindowEvent(d, w, PropertyNotify, &ev)) {
  }
  std::vector<unsigned char> bytes, piece;
  if (take(d, w, prop, piece) == incr) {
    // Deleting the announcement asked for the first piece; an empty one ends it.
    for (;;) {
      if (!next_event(d, w, PropertyNotify, ev, deadline)) return 1;
      if (ev.xproperty.atom != prop || ev.xproperty.state != PropertyNewValue) continue;
      take(d, w, prop, piece);
      if (piece.empty()) break;
      bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
  } else {
    bytes = piece;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 2;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return 0;
}
