#pragma once
#include <filesystem>
#include <functional>

#include "core/result.h"
#include "lootfilter/install.h"

namespace morvi {

class Router;

namespace lootfilter {

// Where the commands look: the game's documents folder and the GitHub hosts.
struct Places {
  std::function<Result<std::filesystem::path>()> documents;
  Hosts hosts;
};

// The folder found from this process's home and the build's hosts.
Places default_places();

}  // namespace lootfilter

// filter_list, filter_custom, filter_open_dir, filter_release, filter_install.
void register_lootfilter_commands(Router& router, lootfilter::Places places = lootfilter::default_places());

}  // namespace morvi
