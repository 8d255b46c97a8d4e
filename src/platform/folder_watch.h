#pragma once
// Waiting for a folder to change instead of looking at it on a timer: the
// game's log is read when the game writes it, and a quiet log wakes
// nothing. Linux: inotify.
#include <chrono>
#include <filesystem>
#include <memory>

namespace morvi {

class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
  // Returns true once something in the folder has changed since the last
  // call (an entry written, its attributes changed, created, moved in or
  // out, removed), at once when that already happened; false when
  // `at_most` passed without a change. Every change seen is taken, so a
  // burst of writes wakes the caller once.
  virtual bool wait(std::chrono::milliseconds at_most) = 0;
  // The folder was removed or moved away: this watch sees nothing more.
  virtual bool ended() const = 0;
  // From any thread: the wait under way, and every later one, returns at
  // once (the follower is ending).
  virtual void interrupt() = 0;
};

// Nothing when the folder cannot be watched (it does not exist, or the
// system refuses another watch): the caller looks at it on a timer then.
std::unique_ptr<FolderWatch> watch_folder(const std::filesystem::path& dir);

}  // namespace morvi
