#include "core/data_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/files.h"
#include "hotkeys/bindings.h"
#include "replay/settings.h"
#include "store/document_store.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

struct DataFolder : ::testing::Test {
  test::TempDir tmp{"morvi-data-file"};
  fs::path root = tmp.path();
  fs::path dir = root / "share" / "com.morvi.overlay";
  void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(DataFolder, AMissingFolderReadsAsNeverWrittenAndIsMadeByTheFirstWrite) {
  const DataFile file(dir, "replay.json", 1 << 20);
  auto read = file.read();
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(*read);
  ASSERT_TRUE(file.write("{}"));
  EXPECT_EQ(test::file_text(dir / "replay.json"), "{}");
  EXPECT_EQ(names(), std::vector<std::string>{"replay.json"});

  // No data folder at all: one text from every step.
  const DataFile nowhere(std::nullopt, "replay.json", 1 << 20);
  EXPECT_EQ(nowhere.path().error(), kNoDataFolder);
  EXPECT_EQ(nowhere.read().error(), kNoDataFolder);
  EXPECT_EQ(nowhere.write("{}").error(), kNoDataFolder);
  EXPECT_EQ(nowhere.keep_aside().error(), kNoDataFolder);
  // A data folder that cannot be made: the system's text, nothing written.
  put(root / "file", "");
  EXPECT_EQ(DataFile(root / "file" / "sub", "replay.json", 1 << 20).write("{}").error(), os_error_text(ENOTDIR));
}

// Readers see the old text or the new one whole, never a mix; a write that
// fails leaves the old file.
TEST_F(DataFolder, AWriteReplacesTheFileWholeOrNotAtAll) {
  const DataFile file(dir, "notes.json", 16 << 20);
  const std::string a(1 << 20, 'a'), b(1 << 19, 'b');
  ASSERT_TRUE(file.write(a));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      auto r = file.read();
      if (!r || !*r || (**r != a && **r != b)) ++torn;
    }
  });
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(file.write(i % 2 ? a : b));
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(test::file_text(dir / "notes.json"), a);

  fs::create_directory(dir / "notes.json.tmp");  // the temporary file cannot be made
  EXPECT_FALSE(file.write(b));
  EXPECT_EQ(test::file_text(dir / "notes.json"), a);
}

// A file the program cannot use is copied aside once per text, never over
// an earlier copy, so that the next write loses nothing of the player's.
TEST_F(DataFolder, ABrokenFileIsKeptAsideBeforeItIsReplaced) {
  test::FakeApp app;
  app.set_data_dir(dir);
  struct Case {
    const char* name;
    std::function<void()> load;
    std::function<bool()> save;
  };
  const Case cases[] = {
      {"hotkeys", [&] { load_hotkey_bindings(app); }, [&] { return bool(save_hotkeys(app, default_hotkeys())); }},
      {"replay", [&] { load_replay_settings(app); },
       [&] { return bool(store_replay_settings(app, ReplaySettings{})); }},
      {"notes", [&] { ASSERT_TRUE(store_read(app, "notes")); },
       [&] { return bool(store_write(app, "notes", R"({"version":1,"notes":[]})")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".json";
    const fs::path first = dir / (std::string(c.name) + ".broken.json");
    const fs::path second = dir / (std::string(c.name) + ".broken-2.json");
    put(dir / file, "{\"half\": ");
    c.load();
    c.load();  // read again, as every user of replay.json does: still one copy
    EXPECT_EQ(test::file_text(first), "{\"half\": ");
    ASSERT_TRUE(c.save());
    EXPECT_NE(test::file_text(dir / file), "{\"half\": ");
    EXPECT_EQ(test::file_text(first), "{\"half\": ");
    // Another broken text later takes the next name.
    put(dir / file, "[oops");
    c.load();
    EXPECT_EQ(test::file_text(first), "{\"half\": ");
    EXPECT_EQ(test::file_text(second), "[oops");
    // A good file is left as it is.
    ASSERT_TRUE(c.save());
    c.load();
    EXPECT_FALSE(fs::exists(dir / (std::string(c.name) + ".broken-3.json")));
  }
  // Only copies and the files themselves: no temporary file stays.
  EXPECT_EQ(names(), (std::vector<std::string>{"hotkeys.broken-2.json", "hotkeys.broken.json", "hotkeys.json",
                                               "notes.broken-2.json", "notes.broken.json", "notes.json",
                                               "replay.broken-2.json", "replay.broken.json", "replay.json"}));
}

}  // namespace
}  // namespace morvi
