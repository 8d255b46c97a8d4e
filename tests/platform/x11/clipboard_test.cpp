/*
 * Tests the clipboard side of the X11 platform against ClipboardOwner, which plays another program
 * with its own connection and thread. The tests cover reading, the serial that counts new owners,
 * waiting for a change, incremental transfers, silent owners and text the program owns itself. The
 * last one checks the lossy UTF-8 decoding without a server.
 */
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
// clang-format on

#include <algorithm>
#include <optional>
#include <thread>

#include "core/unicode.h"
#include "platform/x11/clipboard.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_fixture.h"

namespace morvi {
namespace {

using test::wait_for;

// Another program holding the clipboard, answering from its own thread.
// Texts longer than `chunk` go out incrementally, `chunk` bytes at a time.
class ClipboardOwner {
 public:
  // With `answer` false it holds the clipboard but drops every request, like a program that hangs.
  ClipboardOwner(std::string text, std::size_t chunk = 1 << 20, bool answer = true)
      : text_(std::move(text)), chunk_(chunk), answer_(answer), d_(test::open_test_display()) {
    Display* d = d_.get();
    // Never mapped: the window only serves as the identity that owns the selection.
    w_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w_, CurrentTime);
    // Ownership is settled on the server when the constructor returns, so a test can read at once.
    // The thread starts last, because from then on the connection belongs to it.
    XSync(d, False);
    thread_ = std::thread([this] { run(); });
  }
  ~ClipboardOwner() {
    stop_ = true;
    // The connection may be used here again only after the join. Destroying the window then gives
    // up the selection, leaving no owner unless another took over.
    thread_.join();
    XDestroyWindow(d_.get(), w_);
  }

 private:
  void run() {
    Display* d = d_.get();
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False), incr = XInternAtom(d, "INCR", False);
    Window requestor = 0;
    Atom prop = None;
    std::size_t sent = 0;
    bool sending = false;
    while (!stop_) {
      // XPending does not block, so the loop comes back to check `stop_` about every 2 ms.
      while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == SelectionRequest && answer_) {
          auto& rq = ev.xselectionrequest;
          XEvent reply{};
          reply.xselection.type = SelectionNotify;
          reply.xselection.requestor = rq.requestor;
          reply.xselection.selection = rq.selection;
          reply.xselection.target = rq.target;
          reply.xselection.time = rq.time;
          // None tells the requestor that the conversion was refused; this stays for every target
          // but UTF8_STRING.
          reply.xselection.property = None;
          if (rq.target == utf8) {
            if (text_.size() <= chunk_) {
              XChangeProperty(d, rq.requestor, rq.property, utf8, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
            } else {
              // Xlib takes format 32 data as an array of long, even where long has 64 bits.
              long size = static_cast<long>(text_.size());
              // Selected before the INCR property is written, so that the requestor's deletion of
              // it cannot be missed.
              XSelectInput(d, rq.requestor, PropertyChangeMask);
              XChangeProperty(d, rq.requestor, rq.property, incr, 32, PropModeReplace,
                              reinterpret_cast<unsigned char*>(&size), 1);
              requestor = rq.requestor;
              prop = rq.property;
              sent = 0;
              sending = true;
            }
            reply.xselection.property = rq.property;
          }
          // Sent after the property is in place, since the requestor reads it on this event.
          XSendEvent(d, rq.requestor, False, 0, &reply);
        } else if (ev.type == PropertyNotify && sending && ev.xproperty.window == requestor &&
                   ev.xproperty.atom == prop && ev.xproperty.state == PropertyDelete) {
          // For 300000 bytes in pieces of 65536 this gives four full pieces, one of 37856, and
          // then 0: the empty property that ends the transfer.
          std::size_t n = std::min(chunk_, text_.size() - sent);
          XChangeProperty(d, requestor, prop, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text_.data() + sent), static_cast<int>(n));
          sent += n;
          if (n == 0) sending = false;
        }
      }
      XFlush(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::string text_;
  std::size_t chunk_;
  bool answer_;
  test::TestDisplay d_;
  Window w_ = 0;
  // Written by the destructor's thread and read by the owner's.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(X11Clipboard, ReadsTheTextAndCountsNewOwners) {
  auto platform = make_x11_platform(nullptr);
  EXPECT_FALSE(platform->clipboard_text().has_value()) << "nobody owns the clipboard yet";
  // The tests count from this value, not from an assumed zero.
  auto start = platform->clipboard_serial();
  const std::string item = "Item Class: Rings\nRarity: Rare\nGöz Halkası Кольцо";
  {
    ClipboardOwner owner(item);
    ASSERT_TRUE(wait_for([&] { return platform->clipboard_serial() == start + 1; }));
    EXPECT_EQ(platform->clipboard_text(), item);
    EXPECT_EQ(platform->clipboard_text(), item) << "a second read sees the same";
  }
  {
    ClipboardOwner next("Rarity: Magic");
    // Only one more than before, although the first owner closed in between: losing an owner does
    // not count.
    ASSERT_TRUE(wait_for([&] { return platform->clipboard_serial() == start + 2; }));
    EXPECT_EQ(platform->clipboard_text(), "Rarity: Magic");
  }
  // The owners closed: no owner again, and that is not a new owner.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(platform->clipboard_serial(), start + 2);
  EXPECT_FALSE(platform->clipboard_text().has_value());
}

// The price check waits on this: a new owner wakes the wait at once, and
// with none it lasts the whole pause.
TEST(X11Clipboard, WaitingForANewOwnerEndsWhenItComes) {
  using namespace std::chrono;
  auto platform = make_x11_platform(nullptr);
  const auto start = platform->clipboard_serial();
  auto t0 = steady_clock::now();
  // When the time runs out, the serial that was passed in comes back unchanged.
  EXPECT_EQ(platform->wait_clipboard_change(start, milliseconds(60)), start);
  EXPECT_GE(steady_clock::now() - t0, milliseconds(60));

  std::optional<ClipboardOwner> owner;
  // Takes the clipboard while the main thread is already inside the wait. The join below must come
  // before the end of the test, where `owner` is destroyed.
  std::thread game([&] {
    std::this_thread::sleep_for(milliseconds(30));
    owner.emplace("Rarity: Rare");
  });
  t0 = steady_clock::now();
  const auto got = platform->wait_clipboard_change(start, seconds(5));
  const auto waited = steady_clock::now() - t0;
  game.join();
  EXPECT_EQ(got, start + 1);
  EXPECT_LT(waited, seconds(2)) << "woken by the owner change, not by the time limit";
  EXPECT_EQ(platform->clipboard_text(), "Rarity: Rare");
}

TEST(X11Clipboard, LargeTextArrivesInPieces) {
  std::string big;
  // The letters of two bytes can be split between pieces, so the text must be joined before it is
  // decoded.
  for (int i = 0; big.size() < 300000; ++i) big += "line " + std::to_string(i) + " ğüş\n";
  ClipboardOwner owner(big, 65536);
  // Made after the owner, so the text must be readable without having seen the owner change.
  auto platform = make_x11_platform(nullptr);
  auto got = platform->clipboard_text();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), big.size());
  EXPECT_TRUE(*got == big);
}

TEST(X11Clipboard, AnOwnerThatNeverAnswersCostsAtMostTheLimit) {
  ClipboardOwner owner("x", 1 << 20, false);
  auto platform = make_x11_platform(nullptr);
  for (auto limit : {std::chrono::milliseconds(150), std::chrono::milliseconds(500)}) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform->clipboard_text(limit).has_value());
    // Both conversions (UTF-8, then Latin-1) share the one limit.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, limit + std::chrono::milliseconds(100)) << limit.count();
  }
}

TEST(X11Clipboard, WhatTheProgramOwnsIsAnsweredFromMemory) {
  auto platform = make_x11_platform(nullptr);
  {
    // The program's own clipboard owner is busy (as its main thread would
    // be) and never answers: the text still comes at once.
    ClipboardOwner ours("stale", 1 << 20, false);
    // The memory stands for the owner present at this moment, so it is set after `ours` has taken
    // the clipboard.
    platform->set_own_clipboard("Rarity: Rare\nnot asked for");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(platform->clipboard_text(), "Rarity: Rare\nnot asked for");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
    // Another program takes the clipboard: its text, not the memory.
    ClipboardOwner game("Item Class: Belts");
    // The remembered text is still set, yet the new owner must win.
    EXPECT_EQ(platform->clipboard_text(), "Item Class: Belts");
  }
  // Both owners are gone by now and the memory is cleared, so no text is left.
  platform->set_own_clipboard(std::nullopt);
  EXPECT_FALSE(platform->clipboard_text().has_value());
}

TEST(X11Clipboard, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
  // A lead byte cut off at the end gives one replacement character; an encoded surrogate (ED A0
  // 80) gives one for each of its three bytes. The literal is split after \xFF because the b would
  // otherwise be read as another hex digit.
  for (const auto& c : {Case{"plain", "plain"}, Case{"ğ\xC3", "ğ\uFFFD"},
                        Case{"a\xFF"
                             "b",
                             "a\uFFFDb"},
                        Case{"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, Case{"😀", "😀"}})
    EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace morvi
