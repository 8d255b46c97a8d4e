/*
 * Checks the rules for filter names, the markers around the user's own rules, the mark that tells
 * our files from others, and the folder listing built on them. The text functions are tested on
 * plain strings with values right at their limits. The folder tests then write real files with
 * chosen times and read them back through list_filters and read_user_rules. Pipes, links and
 * unreadable files must show up in the listing without being followed or blocking it.
 */
#include "lootfilter/filter_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>

#include "support/files.h"

namespace morvi::lootfilter {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FilterName, Rule) {
  struct Case {
    std::string name;
    bool valid;
  };
  // Blanks at the ends are ignored when judging a name. Letters and numbers of any script pass, an
  // emoji does not. The 80 ş take 160 bytes and still pass. The name with a NUL is built with its
  // length, since the literal alone would end at the NUL and become the valid name "nul".
  const Case cases[] = {
      {"Halvane - Regular", true},
      {"Halvane - Semi-Strict (Darkmode)", true},
      {"  padded\t", true},
      {repeat("a", 80), true},
      {repeat("a", 81), false},
      {repeat("ş", 80), true},  // characters, not bytes
      {"Çok Sıkı Filtre", true},
      {"フィルター", true},
      {"مرشح ١٢٣", true},  // Arabic letters and Arabic-Indic digits
      {"v1.2_beta", true},
      {"Ⅻ ½", true},  // letter number, other number
      {"", false},
      {"   ", false},
      {".hidden", false},
      {" .hidden", false},  // the trimmed name begins with the dot
      {".", false},
      {"..", false},
      {"a/b", false},
      {"../up", false},
      {"a\\b", false},
      {"a:b", false},
      {"star*", false},
      {"emoji 🙂", false},
      {std::string("nul\0x", 5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_filter_name(c.name), c.valid) << c.name;
}

TEST(FilterName, PathKeepsTheBlanksButNeedsAValidName) {
  // The name is judged trimmed but used as given, so a file whose name really has blanks can still
  // be reached.
  EXPECT_EQ(filter_path("/d", " x ").value(), fs::path("/d/ x .filter"));
  EXPECT_EQ(filter_path("/d", "x", ".filter.bak").value(), fs::path("/d/x.filter.bak"));
  EXPECT_EQ(filter_path("/d", "../x").error(), "bad_name");
}

TEST(UserRules, Markers) {
  const std::string b(kRulesBegin), e(kRulesEnd), fb(kFormerRulesBegin), fe(kFormerRulesEnd);
  struct Case {
    const char* what;
    std::string text;
    std::string rules;
  };
  // The current marker pair is tried first, and the former pair only if the current one is missing
  // or out of order. Dropping the first byte of the end marker makes it share the begin marker's
  // line feed: the end is then found before the begin is over, and the result must be empty, not a
  // slice of negative length.
  const Case cases[] = {
      {"well formed", "# Halvane\n" + b + "Show\n    SetFontSize 45" + e + "\n\nShow", "Show\n    SetFontSize 45"},
      {"former word", fb + "Hide" + fe, "Hide"},
      {"current word first", fb + "old" + fe + b + "new" + e, "new"},
      {"only the end marker", "x" + e, ""},
      {"end before begin", e + "x" + b + "y", ""},
      {"end before begin, well-ordered former pair", e + b + fb + "old" + fe, "old"},
      {"empty block", b + e, ""},
      {"end marker shares the begin marker's line feed", b + e.substr(1), ""},
      {"first of each", b + "one" + e + b + "two" + e, "one"},
      {"no markers", "Show\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(user_rules(c.text), c.rules) << c.what;
}

TEST(OwnMark, OnlyInTheFirst600Bytes) {
  // The mark takes nine bytes, so from offset 595 it would end at 604 and the 600-byte window cuts
  // it.
  const std::string at595 = std::string(595, 'x') + "# Halvane\n";
  EXPECT_FALSE(has_own_mark(at595));
  // The padding is worked out from the mark's length so that its last byte is byte 600, the last
  // one looked at.
  const std::string former_ends_at_600 = std::string(600 - kFormerOwnMark.size(), 'x') + std::string(kFormerOwnMark);
  ASSERT_EQ(former_ends_at_600.size(), 600u);
  EXPECT_TRUE(has_own_mark(former_ends_at_600 + "tail"));
  EXPECT_TRUE(has_own_mark("# Halvane\n# Tarnwick"));
  // A mark without its last letter does not count.
  EXPECT_FALSE(has_own_mark("# Halvan"));
}

class FilterFolder : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& content, std::int64_t mtime) {
    const fs::path p = dir_.path() / name;
    std::ofstream(p, std::ios::binary) << content;
    // Set after the write, which would otherwise stamp the current time. The stream is a
    // temporary, already closed here, so no late flush can change it again.
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{mtime}}));
  }
  TempDir dir_{"lootfilter-list"};
};

TEST_F(FilterFolder, ListsFilterFilesNewestFirstWithTheirMarks) {
  // The ending matches in any case and is cut from the name shown. Names that go on after it are
  // left out, and so is the bare ending, which would give an empty name. What remains is a,
  // STRICT, the two ties and the folder.
  write("STRICT.FILTER", "# Halvane\nShow", 2000);
  write("a.Filter", "# Skorvel Overlay\n", 3000);
  write("tie-one.filter", "x", 1000);
  // The 595 blanks push the mark past the window, so this file must be listed as not ours.
  write("tie-two.filter", std::string(595, ' ') + "# Halvane", 1000);
  write(".filter", "# Halvane", 4000);
  write("notes.txt", "# Halvane", 4000);
  write("Old.filter.bak", "# Halvane", 4000);
  write("x.filter.tmpAbC123", "# Halvane", 4000);
  fs::create_directory(dir_.path() / "folder.filter");
  fs::last_write_time(dir_.path() / "folder.filter",
                      fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{500}}));

  const auto listing = list_filters(dir_.path());
  EXPECT_EQ(listing["dir"], dir_.path().string());
  EXPECT_EQ(listing["exists"], true);
  std::vector<std::string> names;
  for (const auto& f : listing["files"]) names.push_back(f["name"]);
  ASSERT_EQ(names.size(), 5u) << listing.dump();
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], "STRICT");
  // The folder entry counts too: its type is not looked at.
  const auto& files = listing["files"];
  const auto find = [&](const std::string& n) {
    for (const auto& f : files)
      if (f["name"] == n) return f;
    // A name that is not listed gives null, so the comparison below fails with a message.
    return OrderedJson();
  };
  EXPECT_EQ(find("a")["ours"], true);
  EXPECT_EQ(find("STRICT")["ours"], true);
  // Nine bytes for the mark, one line feed and four for Show.
  EXPECT_EQ(find("STRICT")["size"], 14);
  EXPECT_EQ(find("STRICT")["modified"], 2000);
  EXPECT_EQ(find("tie-two")["ours"], false);
  EXPECT_EQ(find("folder")["ours"], false);
  // The order of the keys is part of the answer, hence the ordered JSON type.
  const auto keys = [](const OrderedJson& o) {
    std::vector<std::string> k;
    for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
    return k;
  };
  EXPECT_EQ(keys(listing), (std::vector<std::string>{"dir", "exists", "files"}));
  EXPECT_EQ(keys(files[0]), (std::vector<std::string>{"name", "size", "modified", "ours"}));

  // Ties keep the folder's own order.
  std::vector<std::string> ties, folder_order;
  for (const auto& n : names)
    if (n.starts_with("tie-")) ties.push_back(n);
  // The order in which a folder yields its entries is unspecified, so the test reads it the same
  // way instead of assuming one. The 7 cut off is the length of ".filter".
  DIR* d = ::opendir(dir_.path().c_str());
  while (const dirent* de = ::readdir(d))
    if (std::string_view(de->d_name).starts_with("tie-"))
      folder_order.push_back(std::string(de->d_name).substr(0, std::string_view(de->d_name).size() - 7));
  ::closedir(d);
  EXPECT_EQ(ties, folder_order);
}

TEST_F(FilterFolder, AMissingFolderIsAnEmptyListingNotAnError) {
  // Two levels are missing, and asking for the listing must create neither.
  const auto listing = list_filters(dir_.path() / "My Games" / "Path of Exile 2");
  EXPECT_EQ(listing["exists"], false);
  EXPECT_TRUE(listing["files"].empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "My Games"));
}

TEST_F(FilterFolder, AFileThatCannotBeReadIsListedAsNotOurs) {
  write("locked.filter", "# Halvane", 10);
  ::chmod((dir_.path() / "locked.filter").c_str(), 0);
  // Permissions do not stop root, so the file would be read and listed as ours.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const auto listing = list_filters(dir_.path());
  ASSERT_EQ(listing["files"].size(), 1u);
  EXPECT_EQ(listing["files"][0]["ours"], false);
}

TEST_F(FilterFolder, APipeOrALinkWithAFiltersNameIsListedWithItsReasonAndNeverRead) {
  // Opening a pipe for reading normally waits for a writer, and none comes here. That is why the
  // calls below run on their own thread with a limit of five seconds.
  ASSERT_EQ(::mkfifo((dir_.path() / "pipe.filter").c_str(), 0600), 0);
  // A link out of the folder to a file that even carries our mark.
  write("elsewhere.txt", "# Halvane\n" + std::string(kRulesBegin) + "secret" + std::string(kRulesEnd), 5);
  // The target would pass as ours and yield rules if the link were followed, so false and an error
  // prove that it was not.
  fs::create_symlink(dir_.path() / "elsewhere.txt", dir_.path() / "link.filter");
  auto listed = std::async(std::launch::async, [&] { return list_filters(dir_.path()); });
  ASSERT_EQ(listed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  std::map<std::string, std::pair<bool, std::string>> seen;
  const auto listing = listed.get();
  for (const auto& f : listing["files"])
    seen[f["name"].get<std::string>()] = {f["ours"].get<bool>(),
                                          f.contains("error") ? f["error"].get<std::string>() : ""};
  EXPECT_EQ(seen["pipe"], std::pair(false, std::string("file_not_regular")));
  EXPECT_EQ(seen["link"], std::pair(false, std::string("file_is_link")));
  // Reading the rules refuses both with the same reasons as the listing.
  for (const char* name : {"pipe", "link"}) {
    auto read = std::async(std::launch::async, [&] { return read_user_rules(dir_.path(), name); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto r = read.get();
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error(), name == std::string("pipe") ? "file_not_regular" : "file_is_link");
  }
}

TEST_F(FilterFolder, ReadsTheRulesOfTheFileThatKeepsTheBlanks) {
  const std::string b(kRulesBegin), e(kRulesEnd);
  // Two files whose names differ only in blanks hold different rules, so trimming the name would
  // return the wrong ones.
  write(" mine .filter", "# Halvane\n" + b + "Show" + e + "\n\n", 1);
  write("mine.filter", "# Halvane\n" + b + "other" + e + "\n\n", 1);
  EXPECT_EQ(read_user_rules(dir_.path(), " mine ").value(), "Show");
  EXPECT_EQ(read_user_rules(dir_.path(), "mine").value(), "other");

  EXPECT_EQ(read_user_rules(dir_.path(), ".mine").error(), "bad_name");
  EXPECT_EQ(read_user_rules(dir_.path(), "gone").error(), "No such file or directory (os error 2)");
  // A lone E9 is not UTF-8. Reading the rules fails on it rather than replacing the byte.
  write("latin1.filter", "caf\xe9", 1);
  EXPECT_FALSE(read_user_rules(dir_.path(), "latin1").has_value());
  write("plain.filter", "Show\n", 1);
  // A filter without markers is no error, it just has no rules of the user's.
  EXPECT_EQ(read_user_rules(dir_.path(), "plain").value(), "");
}

}  // namespace
}  // namespace morvi::lootfilter
