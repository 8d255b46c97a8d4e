/*
 * Reads clipboard text by having the selection's owner convert it, as UTF-8 first and as Latin-1
 * if that yields nothing usable. Both attempts share one deadline and one short-lived helper
 * window, on which the owner leaves its answer as a property. Separately, a watcher thread with
 * its own connection counts new owners; callers see only that counter, under a mutex, and an
 * eventfd ends the thread.
 */
#include "platform/x11/clipboard.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

#include "core/unicode.h"
#include "platform/x11/display.h"
#include "platform/x11/keys.h"

namespace morvi::x11 {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxText = 16u << 20;  // larger texts are refused

// Rounds toward zero, so with 0.9 ms left this gives 0 and wait_event gives up.
int ms_left(Clock::time_point deadline) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

// Waits for an event of the given type on our helper window.
bool wait_event(Display* d, Window w, int type, XEvent& ev, Clock::time_point deadline) {
  for (;;) {
    if (XCheckTypedWindowEvent(d, w, type, &ev)) return true;
    int left = ms_left(deadline);
    if (left <= 0) return false;
    wait_readable(d, left);
  }
}

// Asks the owner for the selection in `target`; the text, or nullopt.
std::optional<std::vector<unsigned char>> convert(Display* d, Window helper, Atom target, Atom& got_type,
                                                  Clock::time_point deadline) {
  const Atom clipboard = atom(d, "CLIPBOARD");
  const Atom prop = atom(d, "MORVI_SELECTION");
  const Atom incr = atom(d, "INCR");
  // Clears what an earlier attempt may have left, so the property read below belongs to this
  // request.
  XDeleteProperty(d, helper, prop);
  XConvertSelection(d, clipboard, target, prop, helper, CurrentTime);
  XEvent ev;
  if (!wait_event(d, helper, SelectionNotify, ev, deadline)) return std::nullopt;
  // The owner answers with no property when it cannot supply the target.
  if (ev.xselection.property == None) return std::nullopt;

  // The length counts 32-bit units, hence the division by 4. Bytes left over after that mean the
  // text exceeds the limit.
  auto first = get_property(d, helper, prop, AnyPropertyType, kMaxText / 4);
  if (!first || !first->present()) return std::nullopt;
  if (first->bytes_after > 0) {
    XDeleteProperty(d, helper, prop);
    return std::nullopt;
  }
  if (first->type != incr) {
    XDeleteProperty(d, helper, prop);
    got_type = first->type;
    if (first->format != 8) return std::nullopt;
    return first->data;
  }
  // Incremental transfer: deleting the property asks for each next chunk;
  // an empty chunk ends it.
  std::vector<unsigned char> all;
  XSync(d, False);
  while (XCheckTypedWindowEvent(d, helper, PropertyNotify, &ev)) {
  }  // the notices of setting up the transfer
  XDeleteProperty(d, helper, prop);
  XFlush(d);
  for (;;) {
    if (!wait_event(d, helper, PropertyNotify, ev, deadline)) return std::nullopt;
    // Our own deletions raise notices too; only a newly written value can be a chunk.
    if (ev.xproperty.atom != prop || ev.xproperty.state != PropertyNewValue) continue;
    auto chunk = get_property(d, helper, prop, AnyPropertyType, kMaxText / 4, AfterRead::remove);
    if (!chunk) return std::nullopt;
    if (!chunk->present()) continue;  // a notice for a chunk already read
    if (chunk->items == 0) break;
    // The limit holds for the sum: 10 MiB received plus a 7 MiB chunk is refused, and nothing
    // partial is returned.
    if (chunk->format != 8 || all.size() + chunk->data.size() > kMaxText) {
      // Refuse: the owner stops once we no longer ask for chunks.
      return std::nullopt;
    }
    // The first property's type was only the INCR marker; the text's real type comes with the
    // chunks.
    got_type = chunk->type;
    all.insert(all.end(), chunk->data.begin(), chunk->data.end());
  }
  return all;
}

}  // namespace

std::optional<std::string> read_clipboard_text(Display* d, std::chrono::milliseconds limit) {
  if (!d) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  const Atom clipboard = atom(d, "CLIPBOARD");
  if (XGetSelectionOwner(d, clipboard) == None) return std::nullopt;
  XSetWindowAttributes attrs{};
  // Incremental transfers are driven by property notices, which arrive only if selected here.
  attrs.event_mask = PropertyChangeMask;
  OwnedWindow helper(d, XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                      CopyFromParent, CWEventMask, &attrs));
  ErrorTrap trap(d);
  const Atom utf8 = atom(d, "UTF8_STRING");
  std::optional<std::string> text;
  Atom type = None;
  // An owner may answer with another type than asked for, so the type is checked before the bytes
  // are decoded.
  if (auto bytes = convert(d, helper.get(), utf8, type, deadline); bytes && type == utf8) {
    text = decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  } else if (auto latin = convert(d, helper.get(), XA_STRING, type, deadline); latin && type == XA_STRING) {
    text = latin1_to_utf8(latin->data(), latin->size());
  }
  trap.finish();
  if (text)
    while (!text->empty() && text->back() == '\0') text->pop_back();
  // Destroyed before the sync, so late events for the window are thrown away with the rest.
  helper = OwnedWindow();
  XSync(d, True);  // nothing queued on this connection is wanted later
  return text;
}

// If setup fails no thread starts: the serial stays 0 and wait_change runs out its time.
ClipboardWatcher::ClipboardWatcher() : d_(open_display()), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!d_ || wake_.get() < 0) return;
  int event_base = 0, error_base = 0;
  if (!XFixesQueryExtension(d_.get(), &event_base, &error_base)) return;
  XFixesSelectSelectionInput(d_.get(), DefaultRootWindow(d_.get()), atom(d_.get(), "CLIPBOARD"),
                             XFixesSetSelectionOwnerNotifyMask);
  // Once the server has processed the selection request, no later change of owner is missed, even
  // before the thread runs.
  XSync(d_.get(), False);
  thread_ = std::thread([this, event_base] {
    Display* d = d_.get();
    hear_until_woken(d, wake_.get(), [this, d, event_base] {
      while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == event_base + XFixesSelectionNotify) {
          auto* se = reinterpret_cast<XFixesSelectionNotifyEvent*>(&ev);
          // A clipboard left without an owner is not counted.
          if (se->subtype == XFixesSetSelectionOwnerNotify && se->owner != None) {
            std::lock_guard l(m_);
            ++serial_;
            changed_.notify_all();
          }
        }
      }
    });
  });
}

std::uint64_t ClipboardWatcher::serial() const {
  std::lock_guard l(m_);
  return serial_;
}

std::uint64_t ClipboardWatcher::wait_change(std::uint64_t seen, std::chrono::milliseconds at_most) const {
  std::unique_lock l(m_);
  // Returns at once if the serial has already moved: with seen 3 and serial 5 the caller gets 5,
  // two changes in one.
  changed_.wait_for(l, at_most, [&] { return serial_ != seen; });
  return serial_;
}

ClipboardWatcher::~ClipboardWatcher() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake_.get(), &one, sizeof one);
    // The thread uses the connection, mutex and counter, so it must end before they are destroyed.
    thread_.join();
  }
}

}  // namespace morvi::x11
