#pragma once

namespace morvi {

class Router;

// list_screenshots, screenshot_thumb, screenshot_full, delete_screenshot,
// open_screenshot and copy_screenshot.
void register_screenshot_commands(Router& router);

}  // namespace morvi
