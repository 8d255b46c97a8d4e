#include "shell/fonts.h"

#include <fontconfig/fontconfig.h>

#include <future>

#include "core/result.h"

namespace morvi::shell {

namespace {

// As the style sheets name them, before the system's interface font.
const std::vector<std::string> kPageFamilies = {"Segoe UI Variable Text", "Segoe UI"};

// A font of exactly that family, not a substitute fontconfig would offer.
bool family_installed(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return true;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* found = fields ? FcFontList(nullptr, pattern, fields) : nullptr;
  const bool any = !found || found->nfont > 0;  // unsure: keep the family
  if (found) FcFontSetDestroy(found);
  if (fields) FcObjectSetDestroy(fields);
  FcPatternDestroy(pattern);
  return any;
}

std::shared_future<std::string>& font_check() {
  static std::shared_future<std::string> check;
  return check;
}

}  // namespace

std::string ui_font_stack(const std::vector<std::string>& families, bool (*installed)(const std::string&)) {
  std::string out;
  for (const auto& f : families)
    if (installed(f)) out += "\"" + f + "\", ";
  return out + "system-ui, sans-serif";
}

void start_font_check() {
  if (font_check().valid()) return;
  font_check() = std::async(std::launch::async, [] { return ui_font_stack(kPageFamilies, family_installed); }).share();
}

std::optional<QWebEngineScript> ui_font_script() {
  start_font_check();
  const std::string stack = font_check().get();
  if (stack == ui_font_stack(kPageFamilies, [](const std::string&) { return true; })) return std::nullopt;
  const std::string rule = ":root { --ui-font: " + stack + "; }";
  // A sheet of its own, after the page's: nothing of the page's markup or
  // style attributes is touched.
  const std::string source = "(() => { const s = new CSSStyleSheet(); s.replaceSync(" + Json(rule).dump() +
                             "); document.adoptedStyleSheets = [...document.adoptedStyleSheets, s]; })();";
  QWebEngineScript s;
  s.setName(QStringLiteral("ui-font"));
  s.setSourceCode(QString::fromStdString(source));
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setWorldId(QWebEngineScript::MainWorld);
  s.setRunsOnSubFrames(false);
  return s;
}

}  // namespace morvi::shell
