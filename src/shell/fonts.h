#pragma once
// The pages' text font, checked against the machine's fonts once.
//
// The style sheets name "Segoe UI Variable Text", then "Segoe UI", then the
// system's interface font (through the custom property --ui-font, with that
// list as its fallback). For every size and weight a page uses, the engine
// asks the font service for each family in turn before its first paint, and
// a family the machine lacks is asked for again at every size: on a machine
// without those two that is most of a main page's font lookups. The pages
// get the same list without the families that are not installed, so the
// text is drawn exactly as before.
#include <QWebEngineScript>

#include <optional>
#include <string>
#include <vector>

namespace morvi::shell {

// Starts looking the families up on a thread of its own; call early, while
// the application starts.
void start_font_check();

// The list for --ui-font of the installed ones of `families`, then the
// system's interface font ("system-ui, sans-serif").
std::string ui_font_stack(const std::vector<std::string>& families, bool (*installed)(const std::string&));

// A script for the start of each document that sets --ui-font when some of
// the named families are missing; nothing when all are installed (the style
// sheets' own list is then the same). Waits for the check.
std::optional<QWebEngineScript> ui_font_script();

}  // namespace morvi::shell
