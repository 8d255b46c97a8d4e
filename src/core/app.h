#pragma once
// src/core: the base every feature stands on. It names no feature and uses
// no Qt and no platform code: the App interface, the router, results, locked
// values, the worker pool, UTF-8 text and file replacing.
//
// The running application as commands, loops and the dispatcher see it.
// The Qt shell implements it; tests use FakeApp (tests/support). Every
// method may be called from any thread: window and event operations are
// posted to the main thread and never wait for it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>
#include <typeindex>

#include "core/geometry.h"
#include "core/result.h"

namespace morvi {

struct AppState;
class Platform;

class App {
 public:
  virtual ~App() = default;

  virtual AppState& state() = 0;
  virtual Platform& platform() = 0;

  // The long-lived state one feature keeps (the trade API's limits and
  // caches, the rates cache, ...), made at start-up and looked up by its
  // type. A type the running program holds none of is a programming error.
  template <class T>
  T& feature_state() {
    void* p = find_feature_state(std::type_index(typeid(T)));
    if (!p) throw std::logic_error(std::string("no feature state ") + typeid(T).name());
    return *static_cast<T*>(p);
  }

  // Events to the pages of every window, or of one window by its label.
  virtual void emit(std::string_view event, const OrderedJson& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) = 0;

  // Window operations by label (core/window_labels.h: "main", "overlay", "trade", "price", "toast").
  // `Activation::none` shows the window without taking the focus (from the game).
  enum class Activation { activate, none };
  virtual void show_window(std::string_view label, Activation activation) = 0;
  virtual void hide_window(std::string_view label) = 0;
  virtual void set_ignore_cursor(std::string_view label, bool ignore) = 0;
  // Moves the window's top-left corner to a physical screen position.
  virtual void move_window(std::string_view label, int x, int y) = 0;
  // The X11 window id of one of our windows, 0 when it does not exist yet.
  virtual WindowId native_window(std::string_view label) = 0;
  // Brings the main window back: show, un-minimise, focus.
  virtual void show_main_window() = 0;
  // Runs f on the main thread (queued; never waits).
  virtual void post(std::function<void()> f) = 0;
  // Asks the event loop to end with this code.
  virtual void exit(int code) = 0;

  // The per-user data folder ($XDG_DATA_HOME/com.morvi.overlay); nothing
  // when it cannot be determined. Not created here.
  virtual std::optional<std::filesystem::path> data_dir() = 0;

  // Opens a file with its default application, a folder in the file
  // manager. The path goes to the desktop's opener as one argument, never
  // through a shell. The error is the text the pages show.
  virtual Result<void> open_path(const std::filesystem::path& path) = 0;

 protected:
  virtual void* find_feature_state(std::type_index type) = 0;
};

}  // namespace morvi
