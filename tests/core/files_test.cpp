/*
 * Fills a temporary folder with files, links, pipes and subfolders, then checks how the file
 * helpers treat each kind. The read tests run tables of names through the readers and compare
 * either the text or the exact error. They do so on a second thread with a time limit, because
 * opening a pipe can block. The other tests cover a file without read permission, the removal of
 * leftover temporary files and the permissions of private folders.
 */
#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>

#include "support/files.h"

namespace morvi {
namespace {

namespace fs = std::filesystem;

// The test framework builds a new fixture for each test, so no files carry over. tmp must stay
// declared before dir, which is initialised from it.
struct PlayerFolder : ::testing::Test {
  test::TempDir tmp{"morvi-files"};
  fs::path dir = tmp.path();
  // The stream is a temporary, so it is flushed and closed before put returns and the file is
  // complete for the next step.
  void put(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
};

TEST_F(PlayerFolder, ReadsOnlyRegularFilesWithinTheBoundAndNeverWaits) {
  // Exactly 12 bytes, the bound used below, so this also shows that the bound itself is allowed.
  put("ok", "twelve bytes");
  put("secret", "KEY");
  // The target is a small readable file, so only the rule against links can refuse this name.
  fs::create_symlink(dir / "secret", dir / "link");
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(dir / "missing", dir / "dangling");
  // A plain blocking open of a pipe for reading waits until a writer comes, and here none does.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  put("big", std::string(13, 'x'));
  struct Case {
    const char* name;
    std::string expected;  // the text, or the error
    bool ok;
  };
  // "dangling" expects file_is_link while "missing" expects ENOENT: a link is refused for being
  // one, whether or not its target exists.
  const Case cases[] = {
      {"ok", "twelve bytes", true},        {"link", "file_is_link", false},
      {"zero", "file_is_link", false},     {"dangling", "file_is_link", false},
      {"fifo", "file_not_regular", false}, {"folder", os_error_text(EISDIR), false},
      {"big", "file_too_large", false},    {"missing", os_error_text(ENOENT), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = std::async(std::launch::async, [&] { return read_user_file(dir / c.name, 12); });
    // A read stuck on the pipe would not be ready within five seconds and would fail here.
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto r = read.get();
    EXPECT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(r ? *r : r.error(), c.expected);
    // The size query has to refuse the same names with the same errors as the read.
    auto size = user_file_size(dir / c.name, 12);
    EXPECT_EQ(size.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(size.error(), c.expected);
    }
  }
  // /dev/zero itself, named directly, is no regular file either.
  EXPECT_EQ(read_user_file("/dev/zero", 1 << 20).error(), "file_not_regular");
}

// The same rules for the head of a file and for a name whose link is
// followed: only a regular file, never a wait.
TEST_F(PlayerFolder, HeadsAndFollowedLinksKeepTheRules) {
  put("ok", "twelve bytes");
  fs::create_symlink(dir / "ok", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", dir / "to-fifo");
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(dir / "missing", dir / "dangling");
  using Read = std::function<Result<std::string>(const fs::path&)>;
  // For a head the bound is a cut and not a limit on the file: 6 bytes of "twelve bytes" give
  // "twelve", with no file_too_large.
  const Read head = [](const fs::path& p) { return read_user_file_head(p, 6); };
  const Read head_followed = [](const fs::path& p) { return read_user_file_head(p, 6, Links::follow); };
  const Read whole_followed = [](const fs::path& p) { return read_user_file(p, 12, Links::follow); };
  struct Case {
    const char* name;
    // Points at one of the three readers above, which outlive the table.
    const Read* read;
    std::string expected;  // the text, or the error
    bool ok;
  };
  // Following a link changes which file is judged, not the rules: "to-fifo" and "zero" now fail
  // for what they lead to, and "dangling" gives ENOENT where the unfollowed read gave
  // file_is_link.
  const Case cases[] = {
      {"ok", &head, "twelve", true},
      {"link", &head, "file_is_link", false},
      {"fifo", &head, "file_not_regular", false},
      {"missing", &head, os_error_text(ENOENT), false},
      {"link", &head_followed, "twelve", true},
      {"link", &whole_followed, "twelve bytes", true},
      {"to-fifo", &whole_followed, "file_not_regular", false},
      {"to-fifo", &head_followed, "file_not_regular", false},
      {"zero", &whole_followed, "file_not_regular", false},
      {"dangling", &whole_followed, os_error_text(ENOENT), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = std::async(std::launch::async, [&] { return (*c.read)(dir / c.name); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto r = read.get();
    EXPECT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(r ? *r : r.error(), c.expected);
  }
  // A whole file of exactly the bound is taken, one byte more is not.
  EXPECT_EQ(*read_user_file(dir / "link", 12, Links::follow), "twelve bytes");
  EXPECT_EQ(read_user_file(dir / "link", 11, Links::follow).error(), "file_too_large");
}

// A file the player's account may not read gives the system's text. The
// tests may run as root, which reads anything, so the read is made by a
// child that has given root up.
TEST_F(PlayerFolder, AnUnreadableFileGivesTheSystemsText) {
  put("closed", "secret");
  // Others need the execute bit to look up a name in the folder. Without it the child would get
  // EACCES from the folder, and the test would pass without reaching the file's own mode.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(dir / "closed", fs::perms::none);
  // The child has its own copy of memory after the fork, so its answer has to come back through a
  // pipe.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on each path, which skips destructors and exit handlers and
  // keeps it from returning into the test runner.
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Real, effective and saved ids all change, so root cannot be taken back. Exit status 2 marks
    // a failed change and trips the status check in the parent.
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    auto r = read_user_file(dir / "closed", 1 << 20);
    // The prefix keeps the text of a read that succeeded from being mistaken for an error text.
    const std::string answer = r ? "read: " + *r : r.error();
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buf[256];
  // Reads until end of file, which comes only when every write end is closed; that is why the
  // parent closes its own copy first.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(answer, os_error_text(EACCES));
}

// Six characters must follow the prefix: "short" has five and "a1B2c3d" seven, so both stay.
// "folder" and "link00" have six, but one is a directory and the other a symbolic link, so they
// stay too.
TEST_F(PlayerFolder, LeftoverTempsAreRemovedByTheirPatternOnly) {
  for (const char* name :
       {".morvi-a1B2c3", ".morvi-zzzzzz", ".morvi-short", ".morvi-a1B2c3d", "keep.png", "Mine.filter"})
    put(name, "x");
  fs::create_directory(dir / ".morvi-folder");
  fs::create_symlink(dir / "keep.png", dir / ".morvi-link00");
  const auto ours = [](std::string_view n) { return is_random_temp_name(n, ".morvi-"); };
  // Files written since the start are a write under way: left alone.
  EXPECT_EQ(remove_leftover_temps(dir, ours, std::time(nullptr) - 60), 0u);
  // The last argument is a cutoff on file age. A minute ago spares the files just written; a
  // minute ahead makes them all old enough, and the two that match are removed.
  EXPECT_EQ(remove_leftover_temps(dir, ours, std::time(nullptr) + 60), 2u);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".morvi-a1B2c3d", ".morvi-folder", ".morvi-link00", ".morvi-short",
                                            "Mine.filter", "keep.png"}));
}

TEST_F(PlayerFolder, PrivateFolderIsMadeOrTightenedAndALinkOrFileRefused) {
  EXPECT_TRUE(make_private_folder(dir / "new"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::create_directory(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  EXPECT_TRUE(make_private_folder(dir / "open"));
  ASSERT_EQ(::stat((dir / "open").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The target is a folder that was just accepted, so the refusal can only come from the link.
  fs::create_directory_symlink(dir / "open", dir / "link");
  EXPECT_NE(make_private_folder(dir / "link").error().find("symbolic link"), std::string::npos);
  put("file", "");
  EXPECT_NE(make_private_folder(dir / "file").error().find("not a folder"), std::string::npos);
}

}  // namespace
}  // namespace morvi
