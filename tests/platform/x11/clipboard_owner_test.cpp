/*
 * Puts a PNG on the X clipboard through ClipboardOwner and reads it back over a second connection,
 * as another program would. The helper paste sends the request, waits for the answer and collects
 * it, whether it comes in one property or in INCR pieces. It never calls the owner while waiting,
 * so the owner must serve requests on its own. The tests compare bytes, type and offered targets,
 * and check that ownership ends when another window claims the clipboard.
 */
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
// clang-format on

#include "platform/x11/clipboard_owner.h"

#include <chrono>
#include <optional>

#include "platform/x11/x11_fixture.h"

namespace morvi {
namespace {

using Clock = std::chrono::steady_clock;

// Another program pasting: asks the clipboard's owner for `target` the way
// ICCCM requestors do, following an incremental (INCR) answer to its end.
std::optional<std::vector<unsigned char>> paste(Display* d, const char* target_name, Atom* type_out = nullptr) {
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False), target = XInternAtom(d, target_name, False);
  Atom prop = XInternAtom(d, "TEST_PASTE", False), incr = XInternAtom(d, "INCR", False);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // Selected before the request, because INCR pieces are announced by PropertyNotify on this
  // window and a missed one would stall the loop.
  XSelectInput(d, w, PropertyChangeMask);
  XConvertSelection(d, clipboard, target, prop, w, CurrentTime);
  XFlush(d);
  // One deadline covers the whole paste, not each wait; an owner that stays silent leads to
  // nullopt after 3 seconds.
  auto deadline = Clock::now() + std::chrono::seconds(3);
  auto next = [&](int type, XEvent& ev) {
    while (Clock::now() < deadline) {
      if (XCheckTypedWindowEvent(d, w, type, &ev)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  auto read_prop = [&](Atom& type, std::vector<unsigned char>& out) {
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 64 MiB is read in one call. The True deletes the
    // property after reading, which is how an INCR owner learns that it may write the next piece.
    XGetWindowProperty(d, w, prop, 0, 1 << 24, True, AnyPropertyType, &type, &format, &n, &after, &data);
    if (data) {
      // Xlib hands out format 32 items as C longs, which take 8 bytes on common 64-bit systems, so
      // format / 8 would copy too little.
      std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
      out.assign(data, data + n * unit);
      XFree(data);
    }
  };
  std::optional<std::vector<unsigned char>> result;
  XEvent ev;
  if (next(SelectionNotify, ev) && ev.xselection.property != None) {
    // Drops the notice for the answer already written, or the INCR loop would take it for the
    // first piece. It has to happen before read_prop, whose delete lets the owner go on.
    while (XCheckTypedWindowEvent(d, w, PropertyNotify, &ev)) {
    }
    Atom type = None;
    std::vector<unsigned char> first;
    read_prop(type, first);  // deleting it asks for the first piece
    if (type != incr) {
      result = first;
      if (type_out) *type_out = type;
    } else {
      std::vector<unsigned char> all;
      for (;;) {
        if (!next(PropertyNotify, ev)) break;
        // Our own deletions are announced too, as PropertyDelete, and carry no piece.
        if (ev.xproperty.state != PropertyNewValue) continue;
        std::vector<unsigned char> piece;
        read_prop(type, piece);
        // An empty piece ends an INCR transfer. If the deadline comes first, the partial data is
        // dropped and result stays empty.
        if (piece.empty()) {
          result = all;
          if (type_out) *type_out = type;
          break;
        }
        all.insert(all.end(), piece.begin(), piece.end());
      }
    }
  }
  XDestroyWindow(d, w);
  XSync(d, False);
  return result;
}

std::vector<std::uint8_t> bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // The values repeat only every 256 bytes, so data shifted by less than that cannot compare
  // equal.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

TEST(ClipboardOwner, AnotherProgramPastesThePngWholeInOneAnswerOrInPieces) {
  auto d = test::open_test_display();
  ASSERT_TRUE(d);
  x11::ClipboardOwner owner(1000);
  // 600 bytes stay below the 1000 given to the owner and 4321 exceed it, so the rounds cover both
  // ways of answering.
  for (std::size_t size : {600u, 4321u}) {
    SCOPED_TRACE(size);
    auto png = std::make_shared<const std::vector<std::uint8_t>>(bytes(size));
    ASSERT_TRUE(owner.offer_png(png));
    Atom type = None;
    auto got = paste(d.get(), "image/png", &type);
    ASSERT_TRUE(got);
    EXPECT_EQ(type, XInternAtom(d.get(), "image/png", False));
    EXPECT_EQ(std::vector<std::uint8_t>(got->begin(), got->end()), *png);

    auto targets = paste(d.get(), "TARGETS");
    ASSERT_TRUE(targets);
    // The target list holds atoms in format 32, which paste copied as longs.
    const auto* atoms = reinterpret_cast<const long*>(targets->data());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < targets->size() / sizeof(long); ++i) {
      char* n = XGetAtomName(d.get(), static_cast<Atom>(atoms[i]));
      names.emplace_back(n);
      XFree(n);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "image/png"), names.end());
    // A refusal arrives as a SelectionNotify whose property is None, which paste returns as
    // nullopt.
    EXPECT_FALSE(paste(d.get(), "UTF8_STRING"));  // a picture, no text
  }
}

TEST(ClipboardOwner, LetsGoWhenAnotherProgramTakesTheClipboard) {
  auto d = test::open_test_display();
  x11::ClipboardOwner owner;
  ASSERT_TRUE(owner.offer_png(std::make_shared<const std::vector<std::uint8_t>>(bytes(10))));
  EXPECT_TRUE(owner.owns());
  Window other = XCreateSimpleWindow(d.get(), DefaultRootWindow(d.get()), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d.get(), XInternAtom(d.get(), "CLIPBOARD", False), other, CurrentTime);
  XSync(d.get(), False);
  // XSync only proves that the server has made the change; the owner hears of it over its own
  // connection, a little later.
  EXPECT_TRUE(test::wait_for([&] { return !owner.owns(); }));
  XDestroyWindow(d.get(), other);
  XSync(d.get(), False);
}

}  // namespace
}  // namespace morvi
