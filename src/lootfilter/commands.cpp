/*
 * Binds the filter commands to the router, each handler a thin step between the command's
 * arguments and the code that reads or installs filters. All handlers share one set of places,
 * which supplies the documents folder and the hosts. Listing, reading rules and opening the folder
 * look the folder up first and answer with its error when that fails; the release command uses
 * only the hosts.
 */
#include "lootfilter/commands.h"

#include "core/errors.h"
#include "build_settings.h"
#include "core/app.h"
#include "core/router.h"
#include "lootfilter/documents_dir.h"
#include "lootfilter/filter_files.h"

namespace morvi {

namespace lootfilter {

Places default_places() {
  // The search runs anew on each call, so a folder the game makes while this program runs is found
  // by the next command.
  return {[] { return game_documents_dir(documents_env_of_process()); },
          Hosts{build::github_api_base, build::github_raw_base}};
}

}  // namespace lootfilter

void register_lootfilter_commands(Router& router, lootfilter::Places places) {
  // The handlers outlive this call, so each holds a share of the places; const keeps one command
  // from changing them for another.
  auto shared = std::make_shared<const lootfilter::Places>(std::move(places));
  router.handle("filter_list", [shared](App&) -> CommandResult {
    auto dir = shared->documents();
    if (!dir) return fail(dir.error());
    return lootfilter::list_filters(*dir);
  });
  router.handle("filter_custom", [shared](App&, const std::string& name) -> CommandResult {
    // Checked before the folder search, so a bad name gets the same answer whether or not the
    // game's folder exists.
    if (!lootfilter::is_valid_filter_name(name)) return fail(errors::bad_name);
    auto dir = shared->documents();
    if (!dir) return fail(dir.error());
    auto rules = lootfilter::read_user_rules(*dir, name);
    if (!rules) return fail(rules.error());
    return OrderedJson(std::move(*rules));
  });
  router.handle("filter_open_dir", [shared](App& app) -> CommandResult {
    auto dir = shared->documents();
    if (!dir) return fail(dir.error());
    if (auto opened = app.open_path(*dir); !opened) return fail(opened.error());
    return OrderedJson(nullptr);
  });
  router.handle("filter_release",
                [shared](App&) -> CommandResult { return lootfilter::filter_release_task(shared->hosts); });
  // Missing and null `style` both mean the default look.
  router.handle("filter_install",
                [shared](App&, const std::string& tag, const std::string& level, std::optional<std::string> style,
                         const std::string& name, const std::string& custom, bool overwrite) -> CommandResult {
                  lootfilter::InstallRequest req;
                  req.tag = tag;
                  req.level = level;
                  req.style = std::move(style);
                  req.name = name;
                  req.custom = custom;
                  req.overwrite = overwrite;
                  // The folder is looked at only after the arguments passed their checks.
                  return lootfilter::filter_install_task(shared->hosts, shared->documents(), req);
                });
}

}  // namespace morvi
