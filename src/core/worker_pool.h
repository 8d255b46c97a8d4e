#pragma once
// A fixed set of threads that run queued jobs; sized for requests that may
// sleep several seconds while they wait for a rate limit.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/jobs.h"

namespace morvi {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  // Runs what is still queued, then joins every thread.
  ~WorkerPool();
  // Queues `job`; once stopping, drops it and answers false.
  bool submit(std::function<void()> job);
  // At quit: takes no more jobs, and waits until those queued or running
  // have run, but not past `deadline` (a request sleeping out a rate
  // limit); answers how many have not.
  std::size_t stop(Deadline deadline);

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::size_t busy_ = 0;  // jobs running; guarded by mutex_
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace morvi
