/*
 * Connects the loot filter commands to the router. The handlers share one constant Places, kept
 * alive by their shared_ptr copies, so the hosts stay fixed while the documents folder is searched
 * for again on each call that needs it. Listing, reading custom rules and opening the folder stop
 * with the search's error when it fails; the release command needs no folder.
 */
#include "lootfilter/commands.h"

#include "build_settings.h"
#include "core/app.h"
#include "core/router.h"
#include "lootfilter/documents_dir.h"
#include "lootfilter/filter_files.h"

namespace morvi {

namespace lootfilter {

Places default_places() {
  return {[] { return game_documents_dir(documents_env_of_process()); },
          Hosts{build::github_api_base, build::github_raw_base}};
}

}  // namespace lootfilter

void register_lootfilter_commands(Router& router, lootfilter::Places places) {
  auto shared = std::make_shared<const lootfilter::Places>(std::move(places));
  router.set_handler("filter_list", [shared](App&, const Json&) -> CommandResult {
    auto dir = shared->documents();
    if (!dir) return fail(dir.error());
    return lootfilter::list_filters(*dir);
  });
  router.set_handler("filter_custom", [shared](App&, const Json& args) -> CommandResult {
    const auto name = args.at("name").get<std::string>();
    // Checked before the folder search, so a bad name answers "bad_name" even when no folder can
    // be found, and never reaches read_user_rules.
    if (!lootfilter::is_valid_filter_name(name)) return fail("bad_name");
    auto dir = shared->documents();
    if (!dir) return fail(dir.error());
    auto rules = lootfilter::read_user_rules(*dir, name);
    if (!rules) return fail(rules.error());
    return OrderedJson(std::move(*rules));
  });
  router.set_handler("filter_open_dir", [shared](App& app, const Json&) -> CommandResult {
    auto dir = shared->documents();
    if (!dir) return fail(dir.error());
    if (auto opened = app.open_path(*dir); !opened) return fail(opened.error());
    return OrderedJson(nullptr);
  });
  router.set_handler("filter_release",
                     [shared](App&, const Json&) -> CommandResult { return lootfilter::filter_release_task(shared->hosts); });
  // Apart from "style", each argument is required: at() throws on a missing key and get() on a
  // wrong type. The folder's Result is passed on whole, error included, instead of being unwrapped
  // here as in the other handlers.
  router.set_handler("filter_install", [shared](App&, const Json& args) -> CommandResult {
    lootfilter::InstallRequest req;
    req.tag = args.at("tag").get<std::string>();
    req.level = args.at("level").get<std::string>();
    // Missing and null both mean the default look.
    if (const auto it = args.find("style"); it != args.end() && it->is_string()) req.style = it->get<std::string>();
    req.name = args.at("name").get<std::string>();
    req.custom = args.at("custom").get<std::string>();
    req.overwrite = args.at("overwrite").get<bool>();
    // The folder is looked at only after the arguments passed their checks.
    return lootfilter::filter_install_task(shared->hosts, shared->documents(), req);
  });
}

}  // namespace morvi
