#include "screenshot/screenshot.h"

#include <unistd.h>

#include <cerrno>

#include "core/app.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/files.h"
#include "core/media_files.h"
#include "platform/platform.h"
#include "toast/toast.h"

namespace morvi {
namespace {

// A view, not a copy: the vector has to outlive it.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The picture under a free name, never replacing a file; the name.
Result<std::string> save_picture(const std::filesystem::path& dir, const RgbImage& rgb) {
  auto png = encode_png(rgb);
  if (!png) return fail(png.error());
  auto temp = write_media_temp(dir, as_text(*png));
  if (!temp) return fail(temp.error());
  auto name = publish_media_file(*temp, dir, media_stamp_now(), ".png");
  if (!name) {
    std::error_code ignored;
    std::filesystem::remove(*temp, ignored);
  }
  return name;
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
  Result<void> saved =
      thumb ? replace_media_file(*dir, *name + ".thumb.png", as_text(*thumb)) : Result<void>(fail(thumb.error()));
  if (!saved) {
    app.emit(events::screenshot_error, saved.error());
    return {};
  }
  if (auto sidecar = replace_media_file(*dir, *name + ".json", meta_json(capture.meta)); !sidecar) {
    app.emit(events::screenshot_error, sidecar.error());
    return {};
  }
  app.emit(events::screenshot_taken, *name);
  return {};
}

void take_screenshot_action(App& app) { app.feature_state<Screenshots>().take(app); }

void Screenshots::take(App& app) {
  Platform& platform = app.platform();
  const WindowId w = platform.foreground_window();
  auto failed = [&app] { app.emit(events::screenshot_error, "capture_failed"); };
  if (!w) return failed();
  const auto rect = platform.window_rect(w);
  if (!rect || rect->width < 1 || rect->height < 1) return failed();
  // The shot is what the player sees over the game, on every desktop, but
  // without our own toast: one still shown from before is taken away first.
  const WindowId toast = hide_toast_now(app);
  const Point origin{rect->x, rect->y};
  // The grab may wait for the desktop, so not on the main thread.
  threads_.start([&app, w, origin, toast, failed](std::stop_token) {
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
      show_toast(app, origin,
                 ToastPayload{"camera", "screenshot_saved", sub.empty() ? std::nullopt : std::optional(sub)});
    else
      show_toast(app, origin, ToastPayload{"camera", "screenshot_failed", saved.error()});
  });
}

Result<std::filesystem::path> screenshots_dir(App& app) { return app.feature_state<Screenshots>().dir(app); }

Result<std::filesystem::path> Screenshots::dir(App& app) {
  auto dir = make_media_folder("PICTURES");
  if (!dir) return dir;
  std::call_once(migrated_, [&] { migrate_screenshots(app, *dir); });
  return dir;
}

void migrate_screenshots(App& app, const std::filesystem::path& dir) {
  const auto data = app.data_dir();
  if (!data) return;
  const auto old = *data / "screenshots";
  std::error_code ec;
  std::filesystem::directory_iterator it(old, ec);
  if (ec) return;
  // The names are collected first, since moving entries away during the iteration could change
  // what the iterator still finds.
  std::vector<std::filesystem::path> entries;
  for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  for (const auto& from : entries) {
    // symlink_status looks at the entry itself, so even a dangling link counts as a taken name.
    const auto to = dir / from.filename();
    std::error_code e;
    (void)std::filesystem::symlink_status(to, e);
    if (!e) continue;  // that name is taken here: the old file stays
    std::filesystem::rename(from, to, e);
    if (!e) continue;
    // A rename cannot cross file systems, for instance when Pictures is on another disk. The old
    // entry is removed only after a copy without error.
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, e);
    if (!e) std::filesystem::remove_all(from, e);
  }
  std::filesystem::remove(old, ec);  // only when it is empty now
}

}  // namespace morvi
