/*
 * Pins the configured windows, the link schemes the opener accepts and the version string to
 * literal values, so a change to one of them has to be made here as well. Both window lists are
 * checked by position: the size is asserted first, then the entries are compared field by field,
 * which makes their order part of what is tested.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

namespace morvi::config {
namespace {

TEST(AppConfig, TheTwoConfiguredWindows) {
  const auto& w = configured_windows();
  // Asserted rather than expected: w[0] and w[1] are indexed below, and a shorter list would be
  // read past its end.
  ASSERT_EQ(w.size(), 2u);
  const auto& main = w[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Halvane");
  EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height), std::tuple(1040, 680, 860, 560));
  EXPECT_TRUE(main.center && main.visible && main.focus && main.shadow);
  EXPECT_FALSE(main.decorations || main.transparent || main.always_on_top || main.skip_taskbar);

  const auto& ov = w[1];
  EXPECT_EQ(ov.label, "overlay");
  EXPECT_EQ(ov.title, "Halvane - Guide");
  EXPECT_EQ(std::tie(ov.width, ov.height, ov.min_width, ov.min_height), std::tuple(340, 520, 260, 28));
  EXPECT_EQ(ov.x, 40);
  EXPECT_EQ(ov.y, 140);
  EXPECT_TRUE(ov.transparent && ov.always_on_top && ov.skip_taskbar && ov.no_activate);
  EXPECT_FALSE(ov.visible || ov.focus || ov.decorations || ov.shadow);
}

TEST(AppConfig, SetupWindowsNeverTakeTheFocusAndToastLetsTheMouseThrough) {
  struct Row {
    const char* label;
    const char* url;
    const char* title;
    int w, h;
  };
  const Row rows[] = {{"trade", "trade.html", "Halvane Trade", 360, 140},
                      {"price", "price.html", "Halvane Evaluate", 500, 160},
                      {"toast", "toast.html", "Halvane Toast", 300, 60}};
  ASSERT_EQ(setup_windows().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& c = setup_windows()[i];
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.label, rows[i].label);
    EXPECT_EQ(c.url, rows[i].url);
    EXPECT_EQ(c.title, rows[i].title);
    EXPECT_EQ(std::tie(c.width, c.height), std::tie(rows[i].w, rows[i].h));
    EXPECT_TRUE(c.no_activate && c.always_on_top && c.skip_taskbar && c.transparent);
    EXPECT_FALSE(c.visible || c.focus || c.decorations || c.shadow);
    // An equality, so it checks both ways: true for toast, and false for trade and price.
    EXPECT_EQ(c.ignore_cursor, c.label == "toast");
  }
}

TEST(Permissions, OpenerSchemes) {
  for (const char* ok : {"https://example.org/x", "http://a", "HTTPS://A", "mailto:a@b.c", "tel:+90"})
    EXPECT_TRUE(opener_allows(ok)) << ok;
  for (const char* no :
       {"file:///etc/passwd", "/home/u/x", "javascript:alert(1)", "morvi://app/index.html", "ftp://x", ""})
    EXPECT_FALSE(opener_allows(no)) << no;
}

TEST(AppConfig, VersionIsTheProductVersion) { EXPECT_EQ(version, "0.1.10"); }

}  // namespace
}  // namespace morvi::config
