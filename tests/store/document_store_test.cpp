/*
 * Checks the store that keeps the "notes" and "zones" documents as JSON files in the app's data
 * folder. The fixture points a FakeApp at a folder that does not exist yet; tests then go through
 * store_read and store_write and look at the files directly to see what was really left on disk.
 * Refused and failed writes are checked for two things, the error and the unchanged old document.
 * The last test covers is_valid_utf8 by itself.
 */
#include "store/document_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/fake_app.h"
#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

struct DocumentStore : ::testing::Test {
  fs::path root;
  fs::path dir;  // the data folder, absent until a write creates it
  test::FakeApp app;

  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string, and root takes the name
    // only after the call.
    std::string tmpl = (fs::temp_directory_path() / "docstore-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    dir = root / "data" / "com.morvi.overlay";
    app.set_data_dir(dir);
  }
  void TearDown() override { fs::remove_all(root); }

  static void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
};

TEST_F(DocumentStore, NeverWrittenReadsNullAndCreatesNoFolder) {
  for (const char* name : {"notes", "zones"}) {
    auto r = store_read(app, name);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
  }
  // Looks at the parent as well: a read must not create even the first folder of the path.
  EXPECT_FALSE(fs::exists(root / "data"));
}

// A name must match in full. The last entry is six bytes long with a NUL at the end, which a
// comparison as C strings would take for "notes".
TEST_F(DocumentStore, OnlyTheTwoNamesAndNothingIsTouched) {
  put(dir / "settings.json", "{}");
  const std::string bad[] = {"Notes",     "ZONES",      "notes.json", "settings", "../notes",
                             "sub/notes", "/tmp/notes", "",           "notes ",   std::string("notes\0", 6)};
  for (const auto& name : bad) {
    SCOPED_TRACE("name: " + name);
    EXPECT_EQ(store_read(app, name).error(), "bad_name");
    // The data is valid on purpose, since size and JSON are checked before the name and would
    // otherwise hide the error expected here.
    EXPECT_EQ(store_write(app, name, "{}").error(), "bad_name");
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) files.push_back(e.path());
  // Each level holds one entry and a folder is visited before its contents, so the order of this
  // list is fixed.
  EXPECT_EQ(files, (std::vector<fs::path>{root / "data", root / "data" / "com.morvi.overlay", dir / "settings.json"}));
  EXPECT_EQ(test::file_text(dir / "settings.json"), "{}");
}

TEST_F(DocumentStore, AcceptsExactlyOneJsonValueAndKeepsItsBytes) {
  struct Case {
    std::string data;
    bool ok;
  };
  const Case cases[] = {
      {"", false},
      {"   ", false},
      {"{\"a\":1", false},
      {"{\"a\":1} x", false},
      {"{}{}", false},
      {"[1],", false},
      {"nul", false},
      {"tru", false},
      {"{'a':1}", false},
      {"{\"a\":1} // note", false},
      {"\f0", false},  // form feed is not JSON white space
      {"\xC2\xA0"
       "0",
       false},  // nor is a no-break space
      {" [1] ", true},
      {"null", true},
      {"0", true},
      {"\"text\"", true},
      {"\t{\"z\": 1,\r\n  \"a\": [true, false]}\n", true},
      {"{\"t\":\"\xC3\xA7\xC4\xB1k\xC4\xB1\xC5\x9F \xF0\x9F\x98\x80\"}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("data: " + c.data);
    // Put back for every case, so that a refused write can be told from one that emptied or
    // replaced the file.
    put(dir / "notes.json", "OLD");
    auto w = store_write(app, "notes", c.data);
    if (!c.ok) {
      ASSERT_FALSE(w);
      EXPECT_EQ(w.error(), "bad_json");
      EXPECT_EQ(test::file_text(dir / "notes.json"), "OLD");
      continue;
    }
    ASSERT_TRUE(w) << w.error();
    EXPECT_TRUE(w->is_null());
    EXPECT_EQ(test::file_text(dir / "notes.json"), c.data);
    auto r = store_read(app, "notes");
    ASSERT_TRUE(r) << r.error();
    // The answer is a JSON string holding the document's text, not the parsed document, so spacing
    // and key order survive the trip.
    EXPECT_EQ(*r, OrderedJson(c.data));
  }
}

// Half of a pasted emoji in a note is saved as U+FFFD, so this save and
// every later one go through.
TEST_F(DocumentStore, LoneSurrogatesAreStoredReplaced) {
  const struct {
    std::string data, stored;
  } cases[] = {
      {R"({"t":"a\ud83db"})", R"({"t":"a\ufffdb"})"},
      {R"({"t":"\ude00"})", R"({"t":"\ufffd"})"},
      {R"({"t":"\ud83d\ude00 \\ud800"})", R"({"t":"\ud83d\ude00 \\ud800"})"},  // a pair, and an escaped backslash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    auto w = store_write(app, "notes", c.data);
    ASSERT_TRUE(w) << w.error();
    EXPECT_EQ(test::file_text(dir / "notes.json"), c.stored);
  }
  ASSERT_TRUE(store_write(app, "notes", R"({"t":"later"})"));
  EXPECT_EQ(test::file_text(dir / "notes.json"), R"({"t":"later"})");
}

TEST_F(DocumentStore, SizeLimitIsEightMebibytes) {
  // The two quotes count towards the limit: 8,388,606 letters plus 2 make exactly 8,388,608 bytes,
  // which is still accepted.
  const std::string at_limit = "\"" + std::string(kMaxDocumentBytes - 2, 'a') + "\"";
  ASSERT_EQ(at_limit.size(), 8'388'608u);
  ASSERT_TRUE(store_write(app, "zones", at_limit));
  EXPECT_EQ(store_read(app, "zones")->get<std::string>(), at_limit);

  // The leading space is valid JSON, so the one byte too many is the sole reason for the refusal.
  const std::string over = " " + at_limit;
  EXPECT_EQ(store_write(app, "zones", over).error(), "too_large");
  EXPECT_EQ(test::file_text(dir / "zones.json"), at_limit);
}

TEST_F(DocumentStore, ChecksRunInOrderSizeJsonNameFolder) {
  const std::string huge = "\"" + std::string(kMaxDocumentBytes, 'a') + "\"";
  struct Case {
    std::string name;
    // A reference, so the huge text is not copied into the cases; the strings must be declared
    // before the table and outlive it.
    const std::string& data;
    std::string error;
  };
  const std::string bad_json = "{", good = "{}";
  // Each row passes one more check than the row before and fails at the next. The first would also
  // fail on its name and on the missing folder, yet reports its size.
  const Case cases[] = {
      {"nope", huge, "too_large"},
      {"nope", bad_json, "bad_json"},
      {"nope", good, "bad_name"},
      {"notes", good, "unknown path"},
  };
  // Without a data folder, so that each check is seen to come before it.
  app.set_data_dir(std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(store_write(app, c.name, c.data).error(), c.error);
  }
  // Reading keeps the same order: a bad name is reported even when there is no folder.
  EXPECT_EQ(store_read(app, "zones").error(), "unknown path");
  EXPECT_EQ(store_read(app, "nope").error(), "bad_name");
  EXPECT_FALSE(fs::exists(root / "data"));
}

TEST_F(DocumentStore, CreatesMissingParentsThenWrites) {
  ASSERT_FALSE(fs::exists(root / "data"));
  ASSERT_TRUE(store_write(app, "zones", "{\"version\":1,\"entries\":[]}"));
  EXPECT_EQ(test::file_text(dir / "zones.json"), "{\"version\":1,\"entries\":[]}");
  EXPECT_FALSE(fs::exists(dir / "zones.json.tmp"));
  EXPECT_FALSE(fs::exists(dir / "notes.json"));
}

TEST_F(DocumentStore, LeftoverTemporaryFileIsIgnoredThenReplaced) {
  put(dir / "notes.json", "[1]");
  // Stands for a write cut off halfway: reading must not pick it up, and the next write must not
  // trip over it.
  put(dir / "notes.json.tmp", "[2, half");
  EXPECT_EQ(*store_read(app, "notes"), "[1]");
  ASSERT_TRUE(store_write(app, "notes", "[3]"));
  EXPECT_EQ(*store_read(app, "notes"), "[3]");
  EXPECT_FALSE(fs::exists(dir / "notes.json.tmp"));
}

TEST_F(DocumentStore, FailedWriteReportsTheSystemErrorAndKeepsTheOldDocument) {
  ASSERT_TRUE(store_write(app, "notes", "{\"version\":1,\"notes\":[\"keep\"]}"));
  // A folder in the temporary file's place cannot be opened for writing,
  // not even by root.
  fs::create_directory(dir / "notes.json.tmp");
  // The file inside keeps the folder from being empty, so neither a plain remove nor a rename over
  // it can clear the way.
  put(dir / "notes.json.tmp" / "x", "");
  auto w = store_write(app, "notes", "{\"version\":1,\"notes\":[]}");
  ASSERT_FALSE(w);
  // 21 is EISDIR on Linux, the error for opening a folder as a file to write.
  EXPECT_NE(w.error().find("(os error 21)"), std::string::npos) << w.error();
  EXPECT_EQ(*store_read(app, "notes"), "{\"version\":1,\"notes\":[\"keep\"]}");
}

TEST_F(DocumentStore, FolderThatCannotBeCreatedIsReported) {
  // A regular file now holds the name of a parent folder, so creating the path fails before any
  // document can be written.
  put(root / "data", "a file where the folder should be");
  auto w = store_write(app, "notes", "{}");
  ASSERT_FALSE(w);
  EXPECT_NE(w.error().find("(os error "), std::string::npos) << w.error();
}

TEST_F(DocumentStore, UnreadableDocumentIsAnErrorNotNull) {
  // A folder under the document's name exists but cannot be read as a file. Answering null would
  // make it look as if nothing had been saved.
  fs::create_directories(dir / "zones.json");
  auto r = store_read(app, "zones");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error 21)"), std::string::npos) << r.error();

  // Written past store_write: C3 opens a two-byte sequence, but 28 is an ordinary "(" and not a
  // continuation byte.
  put(dir / "notes.json", "{\"a\":\"\xC3\x28\"}");
  r = store_read(app, "notes");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("valid UTF-8"), std::string::npos) << r.error();
}

// The pairs sit on the edges of the allowed ranges: after ED the second byte may reach 9F but not
// A0, which would begin the surrogates, and after F4 it may reach 8F but not 90, which would pass
// U+10FFFF.
TEST(Utf8, RejectsEveryIllFormedSequence) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"plain ascii", true},
      {"\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // ç € 😀
      {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
      {"\xED\x9F\xBF", true},                          // U+D7FF
      {"\xC0\x80", false},                             // overlong NUL
      {"\xC1\xBF", false},
      {"\xE0\x80\xAF", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},      // stray continuation
      {"\xE2\x82", false},  // cut short
      {"a\xC3", false},
      {"\xC3\x28", false},
      {"\xFF", false},
  };
  for (const auto& c : cases) {
    // PrintToString escapes the bytes, so that a failing case stays readable although its text is
    // not valid UTF-8.
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

}  // namespace
}  // namespace morvi
