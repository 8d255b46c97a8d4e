#pragma once

namespace morvi {

class Router;

// list_screenshots, screenshot_thumb, screenshot_full, delete_screenshot,
// open_screenshot and copy_screenshot; media_info, the media folders and
// whether clips can get the game's sound.
void register_screenshot_commands(Router& router);

}  // namespace morvi
