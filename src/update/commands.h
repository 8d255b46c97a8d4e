#pragma once

namespace morvi {

class Router;

namespace update {

class UpdateService;

// updater_check, updater_download_and_install.
void register_update_commands(Router& router, UpdateService& updates);

}  // namespace update
}  // namespace morvi
