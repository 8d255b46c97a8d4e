/*
 * Checks installing a filter from its release. The first tests take the pure parts: repository
 * paths, the file header, the author check and the release answer. The Install fixture then runs
 * the whole task against a mock server and a temporary folder: arguments are checked, the file is
 * downloaded within size and time limits, its author is checked, and only then is the target
 * written. Failures must leave the folder as it was, and installs running at once must not mix
 * their files. The Release fixture reuses the setup for the latest release request.
 */
#include "lootfilter/install.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>

#include "lootfilter/filter_files.h"
#include "support/files.h"
#include "trade2/mock_server.h"
#include "support/files.h"

namespace morvi::lootfilter {
namespace {

namespace fs = std::filesystem;
using test::MockServer;
using test::SeenRequest;

// Both begin with the prefix given to the mock server in the fixture, so the target seen tells
// which host was asked.
const std::string kReleasePath = "/api/repos/TarnwickDev/Tarnwick-Filter-for-PoE2/releases/latest";
const std::string kRawRoot = "/raw/TarnwickDev/Tarnwick-Filter-for-PoE2/";

using test::file_text;

// A filter text of exactly `size` bytes with the author's name at `at`.
std::string filter_text(std::size_t size, std::size_t at = 0) {
  std::string s(size, '#');
  // Eight bytes replace eight, which keeps the size exact as long as at is no more than size - 8.
  s.replace(at, 8, "Tarnwick");
  return s;
}

TEST(FilterRelease, RepositoryFilePaths) {
  EXPECT_EQ(repository_file("1-REGULAR", std::nullopt), "Tarnwick's filter 2 - 1-REGULAR.filter");
  EXPECT_EQ(encode_url_path(repository_file("1-REGULAR", std::nullopt)),
            "Tarnwick%27s%20filter%202%20-%201-REGULAR.filter");
  // The style appears twice: as given in the folder name, and in lower case in the file name, with
  // a blank before the ending.
  EXPECT_EQ(repository_file("1-REGULAR", "DARKMODE"),
            "(STYLE) DARKMODE/Tarnwick's filter 2 - 1-REGULAR (darkmode) .filter");
  EXPECT_EQ(encode_url_path(repository_file("1-REGULAR", "DARKMODE")),
            "%28STYLE%29%20DARKMODE/Tarnwick%27s%20filter%202%20-%201-REGULAR%20%28darkmode%29%20.filter");
  // Slashes stay, since they separate folders. The é becomes its two UTF-8 bytes, and even the
  // tilde is escaped.
  EXPECT_EQ(encode_url_path("a_b-c.d/é~?#%"), "a_b-c.d/%C3%A9%7E%3F%23%25");
}

TEST(FilterRelease, InstalledFileLayout) {
  const std::string b(kRulesBegin), e(kRulesEnd);
  const std::string head =
      "# Halvane\n# Tarnwick v1.2 · 2-SEMI-STRICT · AURA\n"
      "# Kaynak: https://github.com/TarnwickDev/Tarnwick-Filter-for-PoE2 (MIT, Copyright (c) 2026 Tarnwick)\n\n";
  // Only the ends of the rules are trimmed. The indent of the second line has to stay, as do the
  // line breaks between rules.
  EXPECT_EQ(custom_rules_block("v1.2", "2-SEMI-STRICT", "AURA", "\n  Show\n    SetFontSize 45 \n\n", "BODY"),
            head + b + "Show\n    SetFontSize 45" + e + "\n\nBODY");
  // The no-break space counts as blank too, so nothing is left to put between markers.
  const std::string plain = custom_rules_block("v1.2", "0-SOFT", std::nullopt, " \n\t\u00a0", "BODY");
  EXPECT_EQ(plain.find("kullanıcı"), std::string::npos) << "blank rules write no block";
  EXPECT_TRUE(plain.starts_with("# Halvane\n# Tarnwick v1.2 · 0-SOFT\n# Kaynak: "));
  // What the installer writes, the editor reads back exactly.
  EXPECT_EQ(user_rules(custom_rules_block("t", "0-SOFT", std::nullopt, "  A\n\nB  ", "x")), "A\n\nB");
}

TEST(FilterRelease, AuthorWindow) {
  EXPECT_TRUE(names_author(filter_text(5000, 3992)));  // ends at byte 4000
  // One byte later the name ends at 4001, and a name that is only partly inside the window does
  // not count.
  EXPECT_FALSE(names_author(filter_text(5000, 3993)));
  EXPECT_FALSE(names_author(filter_text(5000, 4000)));  // begins at byte 4001
  // The case must match.
  EXPECT_FALSE(names_author("tarnwick"));
}

TEST(FilterRelease, ReleaseAnswers) {
  struct Case {
    const char* body;
    std::string answer;  // the JSON answer, or the error
  };
  // A missing or null date or link becomes an empty string. A tag that is missing or not a string
  // is no_tag, while one with characters unfit for a path is bad_tag, because the tag becomes part
  // of the download path. An empty tag passes here, although installing with it is refused.
  const Case cases[] = {
      {R"({"tag_name":"v0.9.3","published_at":"2026-01-02T03:04:05Z","html_url":"https://h/r"})",
       R"({"tag":"v0.9.3","published":"2026-01-02T03:04:05Z","url":"https://h/r"})"},
      {R"({"tag_name":"v1","published_at":null})", R"({"tag":"v1","published":"","url":""})"},
      {R"({"tag_name":""})", R"({"tag":"","published":"","url":""})"},
      {R"({"tag_name":"v 1"})", "bad_tag"},
      {R"({"tag_name":"v1/../x"})", "bad_tag"},
      {R"({"tag_name":".."})", "bad_tag"},
      {R"({"tag_name":"sürüm"})", "bad_tag"},
      {R"({"tag_name":7})", "no_tag"},
      {R"({"name":"v1"})", "no_tag"},
      {R"([])", "no_tag"},
  };
  for (const auto& c : cases) {
    auto r = parse_release(c.body);
    // Success and failure are compared as text, so one column holds either.
    EXPECT_EQ(r ? r->dump() : r.error(), c.answer) << c.body;
  }
  EXPECT_FALSE(parse_release("<html>").has_value());
  // A million open brackets could exhaust the stack of a recursive parser. The depth limit has to
  // turn them into an ordinary error.
  const std::string deep = R"({"tag_name":"v1","x":)" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
  EXPECT_EQ(parse_release(deep).error(), "nested deeper than 128 levels");
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    docs_ = folder_.path() / "My Games" / "Path of Exile 2";
    fs::create_directories(docs_);
    // Ten seconds is ample for a local server. The tests about time shorten it.
    hosts_ = {server_.base("/api"), server_.base("/raw"), std::chrono::milliseconds(10000)};
  }

  InstallRequest request(std::string name = "Halvane - Regular") {
    return {"v1.0", "1-REGULAR", std::nullopt, std::move(name), "", false};
  }
  CommandResult install(const InstallRequest& r) { return filter_install_task(hosts_, docs_, r); }

  // The files of the folder, by name.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(docs_)) out.push_back(e.path().filename().string());
    // Folder order is unspecified, so sorting makes the lists comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Declared before the server, so it is destroyed after it: the server's handler calls it through
  // this. Replacing it between requests changes the next answer.
  std::function<void(const SeenRequest&, httplib::Response&)> answer_ = [](const SeenRequest&, httplib::Response& res) {
    res.set_content("# Tarnwick's filter\nShow\n", "text/plain");
  };
  MockServer server_{[this](const SeenRequest& r, httplib::Response& res) { answer_(r, res); }};
  test::TempDir folder_{"lootfilter-install"};
  fs::path docs_;
  Hosts hosts_;
};

TEST_F(Install, WritesHeaderRulesAndTheDownloadedFilter) {
  // The blanks around the name are dropped for the file installed, unlike in filter_path, which
  // keeps them.
  auto r = request(" Halvane - Regular ");
  r.custom = "Show\n    BaseType == \"Divine Orb\"\n";
  // An empty style means the default look, just as no style does.
  r.style = "";
  const auto installed = install(r);
  ASSERT_TRUE(installed) << installed.error();
  const fs::path target = docs_ / "Halvane - Regular.filter";
  EXPECT_EQ(installed->get<std::string>(), target.string());
  EXPECT_EQ(file_text(target),
            custom_rules_block("v1.0", "1-REGULAR", std::nullopt, r.custom, "# Tarnwick's filter\nShow\n"));
  EXPECT_EQ(names(), std::vector<std::string>{"Halvane - Regular.filter"}) << "no temporary or backup file";
  // Checked exactly: the owner may write, everyone may read.
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));

  const auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, kRawRoot + "v1.0/Tarnwick%27s%20filter%202%20-%201-REGULAR.filter");
  EXPECT_TRUE(seen[0].user_agent.starts_with("MorviOverlay/")) << seen[0].user_agent;

  // The listing and the rules reader must recognise what was just written. The rules come back
  // without their last line feed, which was trimmed.
  const auto listing = list_filters(docs_);
  EXPECT_EQ(listing["files"][0]["ours"], true);
  EXPECT_EQ(read_user_rules(docs_, "Halvane - Regular").value(), "Show\n    BaseType == \"Divine Orb\"");
}

TEST_F(Install, ArgumentErrorsInTheirOrderBeforeAnythingIsAsked) {
  struct Case {
    InstallRequest req;
    std::string error;
  };
  // Blank throughout, yet too large: the size is taken before trimming.
  const std::string big(kMaxCustomRules + 1, ' ');
  // Most cases break several rules at once, so the error shows which check comes first: name, size
  // of the rules, tag, then level and style. A wrong style is reported as bad_level too, and
  // levels and styles must match in case.
  const Case cases[] = {
      {{"", "bogus", "bogus", "   ", big, false}, "bad_name"},
      {{"", "bogus", "bogus", ".hidden", big, false}, "bad_name"},
      {{"", "bogus", "bogus", "ok", big, false}, "custom_too_large"},
      {{"", "bogus", "bogus", "ok", "", false}, "bad_tag"},
      {{"v 1", "bogus", "bogus", "ok", "", false}, "bad_tag"},
      {{"v1", "bogus", std::nullopt, "ok", "", false}, "bad_level"},
      {{"v1", "1-regular", std::nullopt, "ok", "", false}, "bad_level"},
      {{"v1", "1-REGULAR", "darkmode", "ok", "", false}, "bad_level"},
  };
  for (const auto& c : cases) {
    auto r = install(c.req);
    EXPECT_EQ(r ? "ok" : r.error(), c.error) << c.req.name << " " << c.req.tag << " " << c.req.level;
  }
  // A failed folder lookup is passed on as its own error, while a folder that does not exist is
  // no_dir and is not created.
  EXPECT_EQ(filter_install_task(hosts_, std::unexpected("unknown path"), request()).error(), "unknown path");
  EXPECT_EQ(filter_install_task(hosts_, docs_ / "missing", request()).error(), "no_dir");
  // None of the refusals above cost a request.
  EXPECT_EQ(server_.count(), 0u);
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(fs::exists(docs_ / "missing"));
}

TEST_F(Install, RulesOfExactly200000BytesPassEvenWhenBlank) {
  auto r = request();
  // The limit itself is allowed. These blanks pass the size check and are then trimmed to nothing,
  // so the file has no rules block.
  r.custom = std::string(kMaxCustomRules, ' ');
  ASSERT_TRUE(install(r));
  EXPECT_EQ(file_text(docs_ / "Halvane - Regular.filter").find("kullanıcı"), std::string::npos);
}

TEST_F(Install, StyleGoesIntoThePathAndTheHeader) {
  auto r = request();
  r.style = "DARKMODE";
  ASSERT_TRUE(install(r));
  EXPECT_EQ(
      server_.seen()[0].target,
      kRawRoot + "v1.0/%28STYLE%29%20DARKMODE/Tarnwick%27s%20filter%202%20-%201-REGULAR%20%28darkmode%29%20.filter");
  // The header keeps the style as given, while the file name in the path has it in lower case.
  EXPECT_NE(file_text(docs_ / "Halvane - Regular.filter").find("# Tarnwick v1.0 · 1-REGULAR · DARKMODE\n"),
            std::string::npos);
}

TEST_F(Install, DownloadBoundsAndChecks) {
  struct Case {
    const char* what;
    std::function<void(httplib::Response&)> answer;
    std::string result;  // "ok" or the error
  };
  // Each limit is tried on both sides. A text of exactly 8 MiB passes and one more byte fails; the
  // author's name may end at byte 4000 but not begin after it. Any status that is not a success
  // becomes part of the error.
  const Case cases[] = {
      {"exactly 8 MiB", [](httplib::Response& res) { res.set_content(filter_text(kMaxDownload), "text/plain"); }, "ok"},
      {"one byte more", [](httplib::Response& res) { res.set_content(filter_text(kMaxDownload + 1), "text/plain"); },
       "too_large"},
      {"author ends at byte 4000",
       [](httplib::Response& res) { res.set_content(filter_text(6000, 3992), "text/plain"); }, "ok"},
      {"author at byte 4001", [](httplib::Response& res) { res.set_content(filter_text(6000, 4000), "text/plain"); },
       "not_tarnwick"},
      {"not found",
       [](httplib::Response& res) {
         res.status = 404;
         res.set_content("404: Not Found", "text/plain");
       },
       "download_404"},
      {"a redirect's status stays outside", [](httplib::Response& res) { res.status = 304; }, "download_304"},
  };
  for (const auto& c : cases) {
    answer_ = [&](const SeenRequest&, httplib::Response& res) { c.answer(res); };
    auto r = request();
    // The first case leaves a file behind, so without this the later ones would stop at "exists"
    // before downloading.
    r.overwrite = true;
    auto got = install(r);
    EXPECT_EQ(got ? "ok" : got.error(), c.result) << c.what;
  }
}

TEST_F(Install, AnEndlessDownloadIsCutAtTheBoundWhileItArrives) {
  // The server's thread may still be writing after the client gave up: the
  // count is shared with it rather than kept on this test's stack.
  auto sent = std::make_shared<std::atomic<std::size_t>>(0);
  answer_ = [sent](const SeenRequest&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [sent](std::size_t, httplib::DataSink& sink) {
      // Up to 64 MiB in pieces of 64 KiB, eight times the limit. The loop ends early when a write
      // fails because the client has gone.
      const std::string chunk = filter_text(64 * 1024);
      while (*sent < std::size_t{64} << 20 && sink.write(chunk.data(), chunk.size())) *sent += chunk.size();
      sink.done();
      return true;
    });
  };
  const auto started = std::chrono::steady_clock::now();
  // No length is announced for a chunked answer, so the limit has to be applied to the bytes as
  // they come in.
  EXPECT_EQ(install(request()).error(), "too_large");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_LT(sent->load(), std::size_t{64} << 20) << "the client stopped reading";
  EXPECT_TRUE(names().empty());
}

TEST_F(Install, ASlowAnswerArrivesWholeAndATimeOutLeavesTheOldFilter) {
  answer_ = [](const SeenRequest&, httplib::Response& res) {
    // Each call waits 100 ms and sends one piece: 8 bytes, then four times 10. The offset then
    // stands at 48, which ends the answer after about half a second with 40 dots.
    res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= 40) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::string part = offset == 0 ? "Tarnwick" : "..........";
      sink.write(part.data(), part.size());
      return true;
    });
  };
  ASSERT_TRUE(install(request()));
  const std::string first = file_text(docs_ / "Halvane - Regular.filter");
  EXPECT_TRUE(first.ends_with("Tarnwick" + std::string(40, '.'))) << first;

  // Longer than each pause of 100 ms but shorter than the whole transfer, so the limit must cover
  // the entire download and not just the wait for the next piece.
  hosts_.timeout = std::chrono::milliseconds(250);
  auto r = request();
  r.overwrite = true;
  r.custom = "Hide";
  const auto timed_out = install(r);
  ASSERT_FALSE(timed_out);
  EXPECT_NE(timed_out.error().find("timed out"), std::string::npos) << timed_out.error();
  // The new rules never reached the disk, and no backup or temporary file is left either.
  EXPECT_EQ(file_text(docs_ / "Halvane - Regular.filter"), first);
  EXPECT_EQ(names(), std::vector<std::string>{"Halvane - Regular.filter"});
}

TEST_F(Install, ReplacingKeepsABackupAndANewNameMakesNone) {
  ASSERT_TRUE(install(request()));
  const std::string first = file_text(docs_ / "Halvane - Regular.filter");
  EXPECT_EQ(install(request()).error(), "exists");
  // The name is checked before the download, so the count still stands at the first install.
  EXPECT_EQ(server_.count(), 1u) << "nothing downloaded for a refused name";

  answer_ = [](const SeenRequest&, httplib::Response& res) { res.set_content("Tarnwick v2", "text/plain"); };
  auto r = request();
  r.overwrite = true;
  ASSERT_TRUE(install(r));
  // The backup holds the text from before this install.
  EXPECT_EQ(file_text(docs_ / "Halvane - Regular.filter.bak"), first);
  EXPECT_TRUE(file_text(docs_ / "Halvane - Regular.filter").ends_with("Tarnwick v2"));

  // There was nothing to replace under this name, so no third .filter.bak or similar appears.
  ASSERT_TRUE(install(request("Other")));
  EXPECT_EQ(names(),
            (std::vector<std::string>{"Halvane - Regular.filter", "Halvane - Regular.filter.bak", "Other.filter"}));
}

TEST_F(Install, AFailedDownloadLeavesTheOldFilterAsItWas) {
  std::ofstream(docs_ / "Halvane - Regular.filter") << "mine";
  // The download itself succeeds, but the text lacks the author's name. That check must come
  // before the backup is made or the target touched.
  answer_ = [](const SeenRequest&, httplib::Response& res) { res.set_content("someone else's", "text/plain"); };
  auto r = request();
  r.overwrite = true;
  EXPECT_EQ(install(r).error(), "not_tarnwick");
  EXPECT_EQ(file_text(docs_ / "Halvane - Regular.filter"), "mine");
  EXPECT_EQ(names(), std::vector<std::string>{"Halvane - Regular.filter"});

  // The target cannot be replaced by a folder's rename: nothing else moves.
  fs::create_directory(docs_ / "Dir.filter");
  answer_ = [](const SeenRequest&, httplib::Response& res) { res.set_content("Tarnwick", "text/plain"); };
  auto d = request("Dir");
  d.overwrite = true;
  EXPECT_FALSE(install(d));
  EXPECT_TRUE(fs::is_directory(docs_ / "Dir.filter"));
}

TEST_F(Install, InstallsRunningAtOnceNeverShareATemporaryFile) {
  answer_ = [](const SeenRequest&, httplib::Response& res) {
    // The pause makes the six downloads overlap, so their writes fall close together.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    res.set_content(filter_text(512 * 1024), "text/plain");
  };
  std::ofstream(docs_ / "Halvane - Regular.filter") << "old";
  std::vector<std::future<CommandResult>> runs;
  for (int i = 0; i < 6; ++i) {
    auto r = request();
    r.overwrite = true;
    r.custom = "Rule " + std::to_string(i);
    runs.push_back(std::async(std::launch::async, [this, r] { return install(r); }));
  }
  for (auto& f : runs) EXPECT_TRUE(f.get());
  // Which writer ends last is open. The rules found tell which one it was, and the expected file
  // is rebuilt from them, so a mix of two writers would not match.
  const std::string rules = read_user_rules(docs_, "Halvane - Regular").value();
  EXPECT_TRUE(rules.starts_with("Rule ")) << "one whole file of one writer";
  const auto content = file_text(docs_ / "Halvane - Regular.filter");
  EXPECT_EQ(content, custom_rules_block("v1.0", "1-REGULAR", std::nullopt, rules, filter_text(512 * 1024)));
  // Six writers leave one filter and one backup, and no temporary files.
  EXPECT_EQ(names(), (std::vector<std::string>{"Halvane - Regular.filter", "Halvane - Regular.filter.bak"}));

  // Without overwrite, only one of several at once gets the name.
  std::vector<std::future<CommandResult>> fresh;
  // All four can find the name free and download before any of them writes. The final step must
  // therefore refuse a name that has been taken meanwhile, instead of replacing it.
  for (int i = 0; i < 4; ++i)
    fresh.push_back(std::async(std::launch::async, [this] { return install(request("New")); }));
  int made = 0;
  for (auto& f : fresh) {
    auto r = f.get();
    if (r)
      ++made;
    else
      EXPECT_EQ(r.error(), "exists");
  }
  EXPECT_EQ(made, 1);
}

// Adds nothing to the fixture; it only groups the release tests under their own name.
class Release : public Install {};

TEST_F(Release, AsksTheLatestReleaseAsTheApiWants) {
  answer_ = [](const SeenRequest&, httplib::Response& res) {
    res.set_content(R"({"tag_name":"v2.1","html_url":"https://github.com/x/releases/v2.1"})", "application/json");
  };
  const auto r = filter_release_task(hosts_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"tag":"v2.1","published":"","url":"https://github.com/x/releases/v2.1"})");
  const auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, kReleasePath);
  // The media type GitHub recommends for its REST API.
  EXPECT_EQ(seen[0].accept, "application/vnd.github+json");
}

TEST_F(Release, Failures) {
  answer_ = [](const SeenRequest&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"message":"Not Found"})", "application/json");
  };
  auto r = filter_release_task(hosts_);
  ASSERT_FALSE(r);
  // The status must appear in the message, whatever else it says.
  EXPECT_NE(r.error().find("404"), std::string::npos) << r.error();

  // JSON that breaks off after a key must be an error, not a release without a tag.
  answer_ = [](const SeenRequest&, httplib::Response& res) { res.set_content("{\"tag_name\":", "application/json"); };
  EXPECT_FALSE(filter_release_task(hosts_));

  answer_ = [](const SeenRequest&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    res.set_content(R"({"tag_name":"v1"})", "application/json");
  };
  // A third of the server's delay, so the client gives up before the answer is sent.
  hosts_.timeout = std::chrono::milliseconds(200);
  r = filter_release_task(hosts_);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();

  // Nothing is expected to listen on this port, so the connection itself fails. That too must come
  // back as an error.
  hosts_.api_base = "http://127.0.0.1:9";
  EXPECT_FALSE(filter_release_task(hosts_));
}

}  // namespace
}  // namespace morvi::lootfilter
