#include "screenshot/screenshot.h"

#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/app.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/files.h"
#include "core/user_dirs.h"
#include "platform/platform.h"
#include "screenshot/media_name.h"
#include "toast/toast.h"

namespace morvi {
namespace {

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A complete file under a hidden temporary name in `dir`, which no listing
// takes for a screenshot. Not synced: a reader sees the file whole once it
// is renamed, and a screenshot is not worth a stall of the disk.
Result<std::filesystem::path> write_temp(const std::filesystem::path& dir, std::string_view bytes) {
  auto temp = make_temp_file(dir);
  if (!temp) return fail(temp.error());
  Fd fd(temp->fd);
  auto written = write_all(fd.get(), bytes);
  if (written && ::close(fd.release()) != 0) written = fail(os_error_text(errno));
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(temp->path, ignored);
    return fail(written.error());
  }
  return temp->path;
}

// The picture under a free name, never replacing a file; the name.
Result<std::string> save_picture(const std::filesystem::path& dir, const RgbImage& rgb) {
  auto png = encode_png(rgb);
  if (!png) return fail(png.error());
  auto temp = write_temp(dir, as_text(*png));
  if (!temp) return fail(temp.error());
  auto name = publish_media_file(*temp, dir, media_stamp_now(), ".png");
  if (!name) {
    std::error_code ignored;
    std::filesystem::remove(*temp, ignored);
  }
  return name;
}

// The thumbnail or the sidecar of a picture, in place of any older one.
Result<void> save_beside(const std::filesystem::path& dir, const std::string& file, std::string_view data) {
  auto temp = write_temp(dir, data);
  if (!temp) return fail(temp.error());
  std::error_code ec;
  std::filesystem::rename(*temp, dir / file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(*temp, ignored);
    return fail(os_error_text(ec));
  }
  return {};
}

}  // namespace

Result<void> take_screenshot(App& app, const ShotCapture& capture) {
  auto dir = screenshots_dir(app);
  if (!dir) {
    app.emit(events::screenshot_error, dir.error());
    return fail(dir.error());
  }
  const RgbImage rgb = bgrx_to_rgb(capture.pixels.data(), capture.width, capture.height);
  auto name = save_picture(*dir, rgb);
  if (!name) {
    app.emit(events::screenshot_error, name.error());
    return fail(name.error());
  }
  auto thumb = encode_png(make_thumbnail(rgb));
  Result<void> saved = thumb ? save_beside(*dir, *name + ".thumb.png", as_text(*thumb)) : Result<void>(fail(thumb.error()));
  if (!saved) {
    app.emit(events::screenshot_error, saved.error());
    return {};
  }
  if (auto sidecar = save_beside(*dir, *name + ".json", meta_json(capture.meta)); !sidecar) {
    app.emit(events::screenshot_error, sidecar.error());
    return {};
  }
  app.emit(events::screenshot_taken, *name);
  return {};
}

void take_screenshot_action(App& app) {
  Platform& platform = app.platform();
  const WindowId w = platform.foreground_window();
  auto failed = [&app] { app.emit(events::screenshot_error, "capture_failed"); };
  if (!w) return failed();
  const auto rect = platform.window_rect(w);
  if (!rect || rect->width < 1 || rect->height < 1) return failed();
  // The shot is what the player sees over the game, on every desktop, but
  // without our own toast: one still shown from before is taken away first.
  const std::uintptr_t toast = hide_toast_now(app);
  const Point origin{rect->x, rect->y};
  // The grab may wait for the desktop, so not on the main thread.
  std::thread([&app, w, origin, toast, failed] {
    auto capture = app.platform().capture_window(w, {.as_seen = true, .hidden_first = toast});
    if (!capture) return failed();
    auto frame = (*capture)->grab();
    if (!frame) return failed();

    ShotCapture shot;
    shot.width = static_cast<std::uint32_t>(frame->width);
    shot.height = static_cast<std::uint32_t>(frame->height);
    shot.pixels.assign(frame->pixels, frame->pixels + frame->bytes());
    const GameState game = app.state().game.get();
    shot.meta = meta_from_game(game, shot.width, shot.height);

    std::string sub;
    for (const auto& part : {shot.meta.zone, game.char_name}) {
      if (!part) continue;
      if (!sub.empty()) sub += " · ";
      sub += *part;
    }
    // The toast tells what happened to the picture, so it waits for the save.
    // A failure names its reason (a full disk, a folder that cannot be made).
    if (auto saved = take_screenshot(app, shot))
      show_toast(app, origin, ToastPayload{"camera", "screenshot_saved", sub.empty() ? std::nullopt : std::optional(sub)});
    else
      show_toast(app, origin, ToastPayload{"camera", "screenshot_failed", saved.error()});
  }).detach();
}

Result<std::filesystem::path> screenshots_dir(App& app, std::once_flag& migrated) {
  const auto pictures = user_dir("PICTURES");
  if (!pictures) return fail("unknown path");
  const auto dir = *pictures / "Morvi Overlay";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(os_error_text(ec));
  std::call_once(migrated, [&] { migrate_screenshots(app, dir); });
  return dir;
}

Result<std::filesystem::path> screenshots_dir(App& app) {
  static std::once_flag migrated;
  return screenshots_dir(app, migrated);
}

void migrate_screenshots(App& app, const std::filesystem::path& dir) {
  const auto data = app.data_dir();
  if (!data) return;
  const auto old = *data / "screenshots";
  std::error_code ec;
  std::filesystem::directory_iterator it(old, ec);
  if (ec) return;
  std::vector<std::filesystem::path> entries;
  for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  for (const auto& from : entries) {
    const auto to = dir / from.filename();
    std::error_code e;
    (void)std::filesystem::symlink_status(to, e);
    if (!e) continue;  // that name is taken here: the old file stays
    std::filesystem::rename(from, to, e);
    if (!e) continue;
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, e);
    if (!e) std::filesystem::remove_all(from, e);
  }
  std::filesystem::remove(old, ec);  // only when it is empty now
}

}  // namespace morvi
