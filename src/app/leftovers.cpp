/*
 * Finds the folders the program writes to, then sweeps each with the name rule that fits it,
 * adding up the removals. A place left unset is skipped, so a folder that could not be found costs
 * nothing.
 */
#include "app/leftovers.h"

#include <string>
#include <string_view>

#include "core/files.h"
#include "core/media_files.h"
#include "lootfilter/documents_dir.h"
#include "lootfilter/install.h"

namespace morvi {

namespace {

namespace fs = std::filesystem;

// The documents of the data folder are replaced through "<name>.tmp", and
// their copies kept aside are made through ".<name>.broken-" and six more.
bool is_document_temp(std::string_view name) {
  // "notes.json.tmp" matches by its whole name, while a set-aside copy must pass
  // is_random_temp_name with the prefix ".notes.json.broken-".
  for (std::string_view doc : {"notes.json", "zones.json", "hotkeys.json", "replay.json"})
    if (name == std::string(doc) + ".tmp" || is_random_temp_name(name, "." + std::string(doc) + ".broken-"))
      return true;
  return false;
}

bool is_filter_temp(std::string_view name) { return lootfilter::is_install_temp(name); }

}  // namespace

LeftoverPlaces leftover_places(const std::optional<fs::path>& data_dir, const fs::path& executable) {
  LeftoverPlaces p;
  p.screenshots = media_folder("PICTURES");
  p.clips = media_folder("VIDEOS");
  if (auto docs = lootfilter::game_documents_dir(lootfilter::documents_env_of_process())) p.documents = *docs;
  p.data = data_dir;
  // An empty path stays unset, which keeps the last sweep from running on an empty parent folder.
  if (!executable.empty()) p.executable = executable;
  return p;
}

std::size_t remove_interrupted_writes(const LeftoverPlaces& places, std::time_t started) {
  std::size_t removed = 0;
  if (places.screenshots) removed += remove_leftover_temps(*places.screenshots, is_media_temp_name, started);
  if (places.clips) removed += remove_leftover_temps(*places.clips, is_media_temp_name, started);
  if (places.documents) removed += remove_leftover_temps(*places.documents, is_filter_temp, started);
  if (places.data) removed += remove_leftover_temps(*places.data, is_document_temp, started);
  if (places.executable) {
    // replace_executable writes ".<program file>.update" beside it.
    const std::string update_temp = "." + places.executable->filename().string() + ".update";
    // Only one exact name qualifies here: for a program file "/opt/app/prog" that is
    // ".prog.update" in "/opt/app".
    removed += remove_leftover_temps(
        places.executable->parent_path(), [&](std::string_view name) { return name == update_temp; }, started);
  }
  return removed;
}

}  // namespace morvi
