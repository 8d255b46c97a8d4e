#pragma once
// Threads with an owner. A feature starts the threads of its jobs here (a
// price check's watcher, a toast's hide, a save) instead of letting them
// run loose; at quit the owner asks them to stop, which wakes their sleeps,
// and joins them, so none runs on after what it uses is gone.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace morvi {

using Deadline = std::chrono::steady_clock::time_point;

class Jobs {
 public:
  Jobs() = default;
  // Stops every job and waits for all of them, however long they take.
  ~Jobs();
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  // Runs `body` on a thread of its own; once stopping, runs nothing and
  // answers false. The token tells the body that quit has asked it to end.
  bool start(std::function<void(std::stop_token)> body);
  // The same, but runs nothing and answers false while `limit` jobs are
  // still running (a burst of chimes is not a crowd of threads).
  bool start_if_fewer(std::size_t limit, std::function<void(std::stop_token)> body);

  // Asks every job to stop and refuses later starts, without waiting; lets
  // the owner wake what its jobs wait on before it joins them.
  void request_stop();

  // Asks every job to stop and joins those that end before `deadline` (a
  // request stuck in the network is not waited for past it); answers how
  // many still run. Later starts are refused.
  std::size_t stop(Deadline deadline);

  // The jobs whose bodies have not returned.
  std::size_t running() const;
  bool stopping() const;

 private:
  struct Job {
    std::thread thread;
    bool done = false;
  };
  void reap_locked();
  void start_locked(std::function<void(std::stop_token)> body);
  std::size_t running_locked() const;

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::list<Job> jobs_;
  std::stop_source stop_;
  bool stopping_ = false;
};

// Sleeps `d`, or less when stop is asked; true when the whole time passed.
bool sleep_unless_stopped(const std::stop_token& stop, std::chrono::nanoseconds d);

// Runs at quit, the latest made first: each feature that owns threads ends
// them by the deadline.
class OwnsThreads {
 public:
  virtual ~OwnsThreads() = default;
  virtual void stop(Deadline deadline) = 0;
};

}  // namespace morvi
