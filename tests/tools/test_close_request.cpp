// Asks a window to close the way a window manager's close button does
// (WM_DELETE_WINDOW), for end-to-end runs without a window manager.
//   test_close_request WINDOW_ID
#include <X11/Xlib.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  Window w = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  XClientMessageEvent ev{};
  ev.type = ClientMessage;
  ev.window = w;
  ev.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.format = 32;
  ev.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, reinterpret_cast<XEvent*>(&ev));
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
