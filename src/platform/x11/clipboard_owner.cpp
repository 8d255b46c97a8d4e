#include "platform/x11/clipboard_owner.h"
#include "core/errors.h"

#include <X11/Xatom.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace morvi::x11 {

ClipboardOwner::ClipboardOwner(std::size_t chunk)
    : d_(open_display()), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), chunk_(chunk) {
  if (!d_ || wake_.get() < 0) return;
  Display* d = d_.get();
  XSetWindowAttributes a{};
  a.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWEventMask, &a);
  clipboard_ = atom(d, "CLIPBOARD");
  targets_ = atom(d, "TARGETS");
  png_type_ = atom(d, "image/png");
  incr_ = atom(d, "INCR");
  timestamp_ = atom(d, "TIMESTAMP");
  XSync(d, False);
  thread_ = std::thread([this] { run(); });
}

ClipboardOwner::~ClipboardOwner() {
  if (thread_.joinable()) {
    quit_ = true;
    wake();
    thread_.join();
  }
  if (window_) XDestroyWindow(d_.get(), window_);
}

Result<void> ClipboardOwner::offer_png(Bytes png) {
  if (!window_) return fail(errors::clipboard_failed);
  Display* d = d_.get();
  {
    std::lock_guard l(m_);
    png_ = std::move(png);
    owned_ = true;
  }
  XSetSelectionOwner(d, clipboard_, window_, CurrentTime);
  if (XGetSelectionOwner(d, clipboard_) != window_) {
    std::lock_guard l(m_);
    png_.reset();
    owned_ = false;
    return fail(errors::clipboard_busy);
  }
  // The round trip above may have queued a request for the picture where
  // the serving thread's wait does not see it.
  wake();
  return {};
}

void ClipboardOwner::wake() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(wake_.get(), &one, sizeof one);
}

bool ClipboardOwner::owns() {
  std::lock_guard l(m_);
  return owned_;
}

void ClipboardOwner::run() {
  Display* d = d_.get();
  for (;;) {
    // Requests for the picture come from the server, the end with a
    // wake-up: nothing to do in between.
    sleep_until_readable(d, wake_.get());
    std::uint64_t v;
    [[maybe_unused]] auto n = read(wake_.get(), &v, sizeof v);
    if (quit_) return;
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == SelectionRequest) {
        answer(ev.xselectionrequest);
      } else if (ev.type == SelectionClear && ev.xselectionclear.selection == clipboard_ &&
                 XGetSelectionOwner(d, clipboard_) != window_) {
        // Another program has the clipboard now: our picture is no longer on
        // it. (A clear that a newer offer of ours overtook changes nothing.)
        std::lock_guard l(m_);
        png_.reset();
        owned_ = false;
      } else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
        next_chunk(ev.xproperty.window, ev.xproperty.atom);
      }
    }
  }
}

void ClipboardOwner::answer(const XSelectionRequestEvent& rq) {
  Display* d = d_.get();
  Bytes png;
  {
    std::lock_guard l(m_);
    png = png_;
  }
  // Old clients name no property: the target is the property then.
  const Atom property = rq.property != None ? rq.property : rq.target;
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = d;
  reply.requestor = rq.requestor;
  reply.selection = rq.selection;
  reply.target = rq.target;
  reply.time = rq.time;
  reply.property = None;
  ErrorTrap trap(d);  // the requestor's window may be gone already
  if (png && rq.selection == clipboard_) {
    if (rq.target == targets_) {
      const Atom list[] = {targets_, timestamp_, png_type_};
      XChangeProperty(d, rq.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), 3);
      reply.property = property;
    } else if (rq.target == timestamp_) {
      const long t = static_cast<long>(taken_at_);
      XChangeProperty(d, rq.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&t), 1);
      reply.property = property;
    } else if (rq.target == png_type_) {
      if (png->size() <= chunk_) {
        XChangeProperty(d, rq.requestor, property, png_type_, 8, PropModeReplace, png->data(),
                        static_cast<int>(png->size()));
      } else {
        // Too large for one request: announce the size, then hand out a
        // piece each time the requestor deletes the property.
        XSelectInput(d, rq.requestor, PropertyChangeMask);
        const long size = static_cast<long>(png->size());
        XChangeProperty(d, rq.requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_[{rq.requestor, property}] = Transfer{png, 0};
      }
      reply.property = property;
    }
  }
  XSendEvent(d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
  trap.finish();
}

void ClipboardOwner::next_chunk(Window requestor, Atom property) {
  auto it = transfers_.find({requestor, property});
  if (it == transfers_.end()) return;
  Display* d = d_.get();
  Transfer& t = it->second;
  const std::size_t n = std::min(chunk_, t.data->size() - t.sent);
  ErrorTrap trap(d);
  XChangeProperty(d, requestor, property, png_type_, 8, PropModeReplace, t.data->data() + t.sent, static_cast<int>(n));
  t.sent += n;
  // The empty piece that ends the transfer has gone out.
  if (n == 0) {
    XSelectInput(d, requestor, NoEventMask);
    transfers_.erase(it);
  }
  if (trap.finish()) transfers_.erase({requestor, property});
}

}  // namespace morvi::x11
