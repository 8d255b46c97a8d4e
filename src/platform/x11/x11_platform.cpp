#include "platform/x11/x11_platform.h"

#include <unistd.h>

namespace morvi {
namespace {

// Placeholder until the X11 backend lands: reports nothing and types nothing.
class X11Platform : public Platform {
 public:
  explicit X11Platform(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}
  std::vector<WindowId> top_level_windows() override { return {}; }
  std::string window_title(WindowId) override { return {}; }
  int window_pid(WindowId) override { return 0; }
  std::string process_image(int) override { return {}; }
  bool window_exists(WindowId) override { return false; }
  WindowId foreground_window() override { return 0; }
  bool set_foreground(WindowId) override { return false; }
  std::optional<Rect> window_rect(WindowId) override { return std::nullopt; }
  int own_pid() override { return static_cast<int>(getpid()); }
  std::optional<Point> cursor_pos() override { return std::nullopt; }
  std::optional<Monitor> monitor_at(Point) override { return std::nullopt; }
  bool key_down(WatchKey) override { return false; }
  Result<void> type_chat_line(WindowId, const std::string&) override { return fail("unsupported"); }
  Result<void> send_copy(bool) override { return fail("unsupported"); }
  std::optional<std::string> clipboard_text() override { return std::nullopt; }
  std::uint64_t clipboard_serial() override { return 0; }
  void set_shortcut_handler(std::function<void(const Shortcut&)> h) override { handler_ = std::move(h); }
  Result<void> register_shortcut(const Shortcut&) override { return fail("unsupported"); }
  void unregister_all_shortcuts() override {}
  void play_wav(std::vector<std::uint8_t>) override {}

 private:
  std::function<void(std::function<void()>)> post_;
  std::function<void(const Shortcut&)> handler_;
};

}  // namespace

std::unique_ptr<Platform> make_x11_platform(std::function<void(std::function<void()>)> post_to_main) {
  return std::make_unique<X11Platform>(std::move(post_to_main));
}

}  // namespace morvi
