#include "screenshot/commands.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/errors.h"
#include "core/app.h"
#include "core/files.h"
#include "core/media_files.h"
#include "core/router.h"
#include "platform/platform.h"
#include "screenshot/png.h"
#include "screenshot/screenshot.h"
#include "screenshot/shots.h"

namespace morvi {
namespace {

// With the 15 ms wait, a clipboard that stays busy holds the caller for at least 150 ms, the pause
// after the last try included.
constexpr int kClipboardTries = 10;
constexpr std::uint8_t kIhdrRgb = 2;  // the IHDR colour type of 8-bit RGB
constexpr auto kClipboardWait = std::chrono::milliseconds(15);

// The named shot's folder after the name check; the first failure's text.
Result<std::filesystem::path> shot_dir(App& app, const std::string& name) {
  if (!is_valid_media_name(name)) return fail(errors::invalid_name);
  return screenshots_dir(app);
}

enum class Size { thumbnail, full };

// The picture, or its thumbnail where there is one, as a data URL.
CommandResult shot_data_url(App& app, const std::string& name, Size size) {
  auto dir = shot_dir(app, name);
  if (!dir) return fail(dir.error());
  if (size == Size::thumbnail) {
    // A thumbnail that cannot be read as ours (missing, a link, ...) falls
    // back to the picture, which gets the same checks.
    if (auto url = png_data_url(*dir / (name + ".thumb.png"), kMaxThumbBytes)) return *url;
  }
  auto url = png_data_url(*dir / (name + ".png"));
  if (!url) return fail(url.error());
  return *url;
}

CommandResult copy_screenshot(App& app, const std::string& name) {
  auto dir = shot_dir(app, name);
  if (!dir) return fail(dir.error());
  auto file = read_file_bytes(*dir / (name + ".png"), kMaxPictureBytes);
  if (!file) return fail(file.error());
  auto picture = decode_png(*file);
  if (!picture) return fail(picture.error());
  // The desktop's clipboard format for pictures is PNG. A picture of ours
  // (8-bit RGB, the IHDR colour type at byte 25) goes as it is; one with
  // an alpha channel is written again without it.
  constexpr std::size_t kColourType = 25;
  std::vector<std::uint8_t> png;
  if ((*file)[kColourType] == kIhdrRgb) {
    png = std::move(*file);
  } else {
    auto encoded = encode_png(*picture);
    if (!encoded) return fail(errors::alloc_failed);
    png = std::move(*encoded);
  }
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(png));
  for (int i = 0; i < kClipboardTries; ++i) {
    auto r = app.platform().set_clipboard_png(shared);
    if (r) return nullptr;
    if (r.error() != "clipboard_busy") return fail(r.error());
    std::this_thread::sleep_for(kClipboardWait);
  }
  return fail(errors::clipboard_busy);
}

// A folder as the player knows it: "~/Resimler/Morvi Overlay" under the home folder.
OrderedJson folder_text(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return OrderedJson(nullptr);
  const std::string path = folder->lexically_normal().string();
  const char* home = std::getenv("HOME");
  if (home && *home == '/') {
    std::string h = std::filesystem::path(home).lexically_normal().string();
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    if (path.size() > h.size() && path.starts_with(h) && path[h.size()] == '/')
      return OrderedJson("~" + path.substr(h.size()));
  }
  return OrderedJson(path);
}

// Where shots and clips go, and whether clips get the game's sound: what the
// pages' texts tell the player.
CommandResult media_info(App& app) {
  OrderedJson out = OrderedJson::object();
  out["screenshots"] = folder_text(media_folder("PICTURES"));
  out["clips"] = folder_text(media_folder("VIDEOS"));
  out["sound"] = app.platform().sound_server_answers();
  return out;
}

}  // namespace

void register_screenshot_commands(Router& router) {
  router.handle("media_info", [](App& app) -> CommandResult { return media_info(app); });
  router.handle("list_screenshots", [](App& app) -> CommandResult {
    auto dir = screenshots_dir(app);
    if (!dir) return fail(dir.error());
    auto shots = list_shots(*dir);
    if (!shots) return fail(shots.error());
    OrderedJson out = OrderedJson::array();
    for (const auto& e : *shots) out.push_back(shot_entry_json(e));
    return out;
  });
  router.handle("screenshot_thumb", [](App& app, const std::string& name) -> CommandResult {
    return shot_data_url(app, name, Size::thumbnail);
  });
  router.handle("screenshot_full", [](App& app, const std::string& name) -> CommandResult {
    return shot_data_url(app, name, Size::full);
  });
  router.handle("delete_screenshot", [](App& app, const std::string& name) -> CommandResult {
    auto dir = shot_dir(app, name);
    if (!dir) return fail(dir.error());
    // The picture is the shot: when it is gone or stays, the answer says so,
    // as a clip's does. Its thumbnail and sidecar go with it, or are passed over.
    std::error_code ec;
    if (!std::filesystem::remove(*dir / (name + ".png"), ec)) return fail(os_error_text(ec ? ec.value() : ENOENT));
    for (const char* ext : {".thumb.png", ".json"}) {
      std::error_code ignored;
      std::filesystem::remove(*dir / (name + ext), ignored);
    }
    return nullptr;
  });
  router.handle("open_screenshot", [](App& app, std::optional<std::string> name) -> CommandResult {
    auto dir = screenshots_dir(app);
    if (!dir) return fail(dir.error());
    std::filesystem::path target = *dir;
    if (name) {
      if (!is_valid_media_name(*name)) return fail(errors::invalid_name);
      target /= *name + ".png";
    }
    if (auto r = app.open_path(target); !r) return fail(r.error());
    return nullptr;
  });
  router.handle("copy_screenshot",
                [](App& app, const std::string& name) -> CommandResult { return copy_screenshot(app, name); });
}

}  // namespace morvi
