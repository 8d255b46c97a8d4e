// A minimal system-tray host for end-to-end runs under Xvfb: owns the tray
// selection, docks the icons that ask (XEmbed), shows each at the top-right
// corner of the screen and prints {"docked":ID,"x":X,"y":Y} per icon.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  char name[32];
  // The selection name carries the screen number, so screen 0 gives _NET_SYSTEM_TRAY_S0.
  std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
  Atom selection = XInternAtom(d, name, False);
  Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  Atom manager = XInternAtom(d, "MANAGER", False);
  Atom orientation = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);
  Atom xembed = XInternAtom(d, "_XEMBED", False);

  // This window is never mapped. It exists to own the selection and carry the orientation
  // property, and icons send their dock requests to it. No XSelectInput is needed, because a
  // client message sent with an empty event mask goes to the client that created the window.
  Window owner = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
  // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so this
  // must not become an int.
  long horizontal = 0;
  XChangeProperty(d, owner, orientation, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&horizontal), 1);
  XSetSelectionOwner(d, selection, owner, CurrentTime);
  // XSetSelectionOwner returns no verdict, so the owner is read back. Nothing is announced unless
  // the selection is really held.
  if (XGetSelectionOwner(d, selection) != owner) return 1;

  // Icons that started before the host learn of it from this MANAGER broadcast, so it has to
  // follow the ownership check.
  XClientMessageEvent announce{};
  announce.type = ClientMessage;
  announce.window = root;
  announce.message_type = manager;
  announce.format = 32;
  announce.data.l[0] = CurrentTime;
  announce.data.l[1] = static_cast<long>(selection);
  announce.data.l[2] = static_cast<long>(owner);
  XSendEvent(d, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&announce));
  XFlush(d);
  std::printf("{\"ready\":%lu}\n", static_cast<unsigned long>(owner));

  const int size = 32;
  int slot = 0;
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    // In a tray opcode message l[1] is the request, 0 meaning dock, and l[2] is the icon's window.
    if (ev.type != ClientMessage || ev.xclient.message_type != opcode || ev.xclient.data.l[1] != 0) continue;
    Window icon = static_cast<Window>(ev.xclient.data.l[2]);
    // Slots count from 1 so that the first icon lies fully on the screen: at a width of 1280 the
    // icons start at 1248, 1216 and so on. A slot is not given back when its icon goes away.
    const int x = DisplayWidth(d, screen) - size * (++slot), y = 0;
    Window holder = XCreateSimpleWindow(d, root, x, y, size, size, 0, 0, 0x303030);
    XMapRaised(d, holder);
    XReparentWindow(d, icon, holder, 0, 0);
    XResizeWindow(d, icon, size, size);
    // Tell the icon it is embedded (XEMBED_EMBEDDED_NOTIFY), then show it.
    XClientMessageEvent notify{};
    notify.type = ClientMessage;
    notify.window = icon;
    notify.message_type = xembed;
    notify.format = 32;
    notify.data.l[0] = CurrentTime;
    // The 0 is the embedded-notify message, l[3] names the embedder and l[4] is the protocol
    // version. The detail in l[2] stays 0 from the initialiser.
    notify.data.l[1] = 0;
    notify.data.l[3] = static_cast<long>(holder);
    notify.data.l[4] = 0;
    XSendEvent(d, icon, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
    XMapRaised(d, icon);
    XFlush(d);
    // The printed point is the icon's centre, not its corner: an icon at x 1248 is reported as
    // 1264,16.
    std::printf("{\"docked\":%lu,\"x\":%d,\"y\":%d}\n", static_cast<unsigned long>(icon), x + size / 2, y + size / 2);
  }
}
