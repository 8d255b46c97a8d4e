#include "update/commands.h"

#include <optional>
#include <string>

#include "core/router.h"
#include "update/service.h"

namespace morvi::update {

void register_update_commands(Router& router, UpdateService& updates) {
  // Network work: both answer later, on the main thread.
  router.handle("updater_check", [&updates](App&, Reply done) { updates.check(std::move(done)); });
  router.handle("updater_download_and_install", [&updates](App&, Reply done, std::optional<std::string> version) {
    updates.install(version.value_or(""), std::move(done));
  });
}

}  // namespace morvi::update
