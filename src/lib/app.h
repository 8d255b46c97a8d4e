#pragma once
// The running application as commands, loops and the dispatcher see it.
// The Qt shell implements it; tests use FakeApp (tests/support). Every
// method may be called from any thread: window and event operations are
// posted to the main thread and never wait for it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace morvi {

struct AppState;
struct Trade2;
struct RatesState;
class Platform;

class App {
 public:
  virtual ~App() = default;

  virtual AppState& state() = 0;
  virtual Trade2& trade2() = 0;
  virtual RatesState& rates() = 0;
  virtual Platform& platform() = 0;

  // Events to the pages of every window, or of one window by its label.
  virtual void emit(std::string_view event, const OrderedJson& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) = 0;

  // Window operations by label ("main", "overlay", "trade", "price", "toast").
  // `activate` false shows the window without taking the focus.
  virtual void show_window(std::string_view label, bool activate) = 0;
  virtual void hide_window(std::string_view label) = 0;
  virtual void set_ignore_cursor(std::string_view label, bool ignore) = 0;
  // Moves the window's top-left corner to a physical screen position.
  virtual void move_window(std::string_view label, int x, int y) = 0;
  // The X11 window id of one of our windows, 0 when it does not exist yet.
  virtual std::uintptr_t native_window(std::string_view label) = 0;
  // Brings the main window back: show, un-minimise, focus.
  virtual void show_main_window() = 0;
  // Runs f on the main thread (queued; never waits).
  virtual void post(std::function<void()> f) = 0;
  // Asks the event loop to end with this code.
  virtual void exit(int code) = 0;

  // The per-user data folder ($XDG_DATA_HOME/com.morvi.overlay); nothing
  // when it cannot be determined. Not created here.
  virtual std::optional<std::filesystem::path> data_dir() = 0;
};

}  // namespace morvi
