// A stand-in for the game's window in end-to-end runs: a window titled
// "Path of Exile 2" that takes the input focus, prints every key it receives
// (as UTF-8 text, or the key name) and every mouse click as one JSON line on
// standard output, and answers the copy keystroke by putting the text of a
// file on the clipboard, the way the game copies the hovered item; with
// ADVANCED_FILE, Ctrl+Alt+C copies that text instead (the advanced copy).
//
//   test_game_window X Y W H [ITEM_FILE [DELAY_MS [ADVANCED_FILE]]]
// Commands on standard input: "focus" takes the input focus again, "unfocus"
// gives it to another window, "unmap" and "map" hide and show the window
// (as minimising does), "quit".
// For the replay tests: TEST_GAME_COUNTER=1 draws a frame counter sixty
// times a second (16 blocks across the top half, white for a 1 bit, the
// highest bit on the left); TEST_GAME_SOUND runs a command (through sh) as
// a child process, the way the game plays its sound from a process of its own.
// For desktops with a window manager: TEST_GAME_FULLSCREEN=1 asks for full
// screen before the window maps (as SDL and Wine games do), fills it with
// pure green so what is drawn over it shows in a screenshot, and leaves the
// focus to the window manager instead of taking it on map.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string json_escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\')
      out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: test_game_window X Y W H [ITEM_FILE [DELAY_MS]]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setlocale(LC_ALL, "C.UTF-8");
  XSetLocaleModifiers("");
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  std::string item_file = argc > 5 ? argv[5] : "";
  const int delay_ms = argc > 6 ? std::atoi(argv[6]) : 30;
  std::string advanced_file = argc > 7 ? argv[7] : "";

  Window root = DefaultRootWindow(d);
  const bool fullscreen = std::getenv("TEST_GAME_FULLSCREEN") != nullptr;
  Window win = XCreateSimpleWindow(d, root, x, y, w, h, 0, 0, fullscreen ? 0x00ff00 : 0x202020);
  if (fullscreen) {
    Atom state = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(d, win, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&state), 1);
  }
  XSizeHints hints{};
  hints.flags = PPosition | USPosition;
  hints.x = x;
  hints.y = y;
  XSetWMNormalHints(d, win, &hints);
  const char* title = "Path of Exile 2";
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  XChangeProperty(d, win, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), std::strlen(title));
  XStoreName(d, win, title);
  XWMHints wm_hints{};
  wm_hints.flags = InputHint;
  wm_hints.input = True;
  XSetWMHints(d, win, &wm_hints);
  long pid = getpid();
  XChangeProperty(d, win, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XSelectInput(d, win, KeyPressMask | ButtonPressMask | ExposureMask | StructureNotifyMask | FocusChangeMask);
  XMapRaised(d, win);
  XIM im = XOpenIM(d, nullptr, nullptr, nullptr);
  XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, win, XNFocusWindow,
                          win, nullptr)
              : nullptr;

  Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  Atom targets = XInternAtom(d, "TARGETS", False);
  std::string clip_text;
  bool mapped = false;
  Window other = 0;
  auto focus = [&] {
    XRaiseWindow(d, win);
    XSetInputFocus(d, win, RevertToParent, CurrentTime);
    XFlush(d);
  };

  const bool counter = std::getenv("TEST_GAME_COUNTER") != nullptr;
  pid_t sound = -1;
  if (const char* cmd = std::getenv("TEST_GAME_SOUND")) {
    sound = fork();
    if (sound == 0) {
      execl("/bin/sh", "sh", "-c", cmd, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  const char* late = std::getenv("TEST_GAME_READ_LATE_MS");
  const int read_late_ms = late ? std::atoi(late) : 0;
  GC gc = XCreateGC(d, win, 0, nullptr);
  unsigned frame = 0;
  auto next_draw = std::chrono::steady_clock::now();
  auto draw = [&] {
    const int bw = w / 16;
    for (int b = 0; b < 16; ++b) {
      XSetForeground(d, gc, (frame >> (15 - b)) & 1 ? 0xffffff : 0x000000);
      XFillRectangle(d, win, gc, b * bw, 0, static_cast<unsigned>(bw), static_cast<unsigned>(h / 2));
    }
    XFlush(d);
    ++frame;
  };

  struct pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    if (counter && mapped && std::chrono::steady_clock::now() >= next_draw) {
      draw();
      next_draw += std::chrono::microseconds(16667);
      if (next_draw < std::chrono::steady_clock::now()) next_draw = std::chrono::steady_clock::now();
    }
    // TEST_GAME_READ_LATE_MS: a busy game gets to its events late; the keys
    // it finds queued are looked up only then.
    if (read_late_ms > 0 && XPending(d)) std::this_thread::sleep_for(std::chrono::milliseconds(read_late_ms));
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      // As a game reads keys: a changed key map is read again before the
      // keys that follow the change are looked up.
      if (ev.type == MappingNotify) XRefreshKeyboardMapping(&ev.xmapping);
      if (ev.type == FocusIn && ev.xfocus.detail != NotifyPointer) {
        std::printf("{\"focused\":true}\n");
      } else if (ev.type == UnmapNotify) {
        std::printf("{\"unmapped\":true}\n");
      } else if (ev.type == MapNotify && mapped) {
        if (!fullscreen) focus();
      } else if (ev.type == MapNotify && !mapped) {
        mapped = true;
        if (!fullscreen) focus();
        std::printf("{\"ready\":%lu}\n", static_cast<unsigned long>(win));
      } else if (ev.type == KeyPress) {
        char buf[64] = {};
        KeySym sym = 0;
        Status st = 0;
        int n = ic ? Xutf8LookupString(ic, &ev.xkey, buf, sizeof buf - 1, &sym, &st)
                   : XLookupString(&ev.xkey, buf, sizeof buf - 1, &sym, nullptr);
        const bool ctrl = ev.xkey.state & ControlMask;
        const char* name = XKeysymToString(sym);
        std::string text = (n > 0 && !ctrl) ? std::string(buf, n) : "";
        if (sym == XK_Return) text = "\n";
        // A key without a symbol tells what the server's map holds for it
        // and what this client's map held, so a failure says which was stale.
        std::string diag;
        if (!name) {
          XkbDescPtr fresh = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
          KeySym srv = fresh && XkbKeyNumSyms(fresh, ev.xkey.keycode) ? XkbKeySymsPtr(fresh, ev.xkey.keycode)[0] : 0;
          KeySym cached = XkbKeycodeToKeysym(d, ev.xkey.keycode, 0, 0);
          diag = ",\"code\":" + std::to_string(ev.xkey.keycode) + ",\"server\":" + std::to_string(srv) +
                 ",\"cached\":" + std::to_string(cached) + ",\"serial\":" + std::to_string(ev.xkey.serial) +
                 ",\"state\":" + std::to_string(ev.xkey.state);
          if (fresh) XkbFreeKeyboard(fresh, XkbAllComponentsMask, True);
        }
        std::printf("{\"key\":\"%s\",\"text\":\"%s\",\"ctrl\":%s,\"alt\":%s%s}\n", name ? name : "",
                    json_escape(text).c_str(), ctrl ? "true" : "false", (ev.xkey.state & Mod1Mask) ? "true" : "false",
                    diag.c_str());
        if (ctrl && (sym == XK_c || sym == XK_C) && !item_file.empty()) {
          const bool alt = ev.xkey.state & Mod1Mask;
          std::ifstream in(alt && !advanced_file.empty() ? advanced_file : item_file, std::ios::binary);
          clip_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
          std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
          XSetSelectionOwner(d, clipboard, win, CurrentTime);
          XFlush(d);
          std::printf("{\"copied\":%zu}\n", clip_text.size());
        }
      } else if (ev.type == ButtonPress) {
        std::printf("{\"click\":%u,\"x\":%d,\"y\":%d}\n", ev.xbutton.button, ev.xbutton.x_root, ev.xbutton.y_root);
      } else if (ev.type == SelectionRequest) {
        XSelectionRequestEvent& rq = ev.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = d;
        reply.requestor = rq.requestor;
        reply.selection = rq.selection;
        reply.target = rq.target;
        reply.time = rq.time;
        reply.property = None;
        if (rq.target == targets) {
          Atom list[] = {targets, utf8, XA_STRING};
          XChangeProperty(d, rq.requestor, rq.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(list), 3);
          reply.property = rq.property;
        } else if (rq.target == utf8 || rq.target == XA_STRING) {
          XChangeProperty(d, rq.requestor, rq.property, rq.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(clip_text.data()), static_cast<int>(clip_text.size()));
          reply.property = rq.property;
        }
        XSendEvent(d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
      }
    }
    if (poll(fds, 2, counter ? 4 : 200) < 0) continue;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char line[64] = {};
      ssize_t n = read(0, line, sizeof line - 1);
      if (n <= 0 || std::strncmp(line, "quit", 4) == 0) break;
      if (std::strncmp(line, "focus", 5) == 0) focus();
      if (std::strncmp(line, "unmap", 5) == 0) {
        XUnmapWindow(d, win);
        XFlush(d);
      }
      if (std::strncmp(line, "map", 3) == 0) {
        XMapRaised(d, win);
        XFlush(d);
      }
      if (std::strncmp(line, "unfocus", 7) == 0) {
        // Another program comes to the front.
        if (!other) {
          other = XCreateSimpleWindow(d, root, x + w - 200, y + h - 150, 180, 120, 0, 0, 0x404040);
          XStoreName(d, other, "Terminal");
          XMapRaised(d, other);
          XSync(d, False);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XRaiseWindow(d, other);
        XSetInputFocus(d, other, RevertToParent, CurrentTime);
        XFlush(d);
      }
    }
  }
  if (sound > 0) {
    kill(sound, SIGTERM);
    waitpid(sound, nullptr, 0);
  }
  XFreeGC(d, gc);
  XCloseDisplay(d);
  return 0;
}
