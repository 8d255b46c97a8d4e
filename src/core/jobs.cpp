#include "core/jobs.h"

namespace morvi {

Jobs::~Jobs() {
  std::list<Job> all;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stop_.request_stop();
    all.splice(all.end(), jobs_);
  }
  for (Job& j : all)
    if (j.thread.joinable()) j.thread.join();
}

void Jobs::reap_locked() {
  // A job marked done has nothing left to run but its return, so joining
  // it here is short.
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->done) {
      if (it->thread.joinable()) it->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

bool Jobs::start(std::function<void(std::stop_token)> body) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  start_locked(std::move(body));
  return true;
}

bool Jobs::start_if_fewer(std::size_t limit, std::function<void(std::stop_token)> body) {
  std::lock_guard lock(mutex_);
  if (stopping_ || running_locked() >= limit) return false;
  start_locked(std::move(body));
  return true;
}

void Jobs::start_locked(std::function<void(std::stop_token)> body) {
  reap_locked();
  auto it = jobs_.emplace(jobs_.end());
  // The thread marks its own entry under the lock, which is held until the
  // entry has its thread.
  it->thread = std::thread([this, it, body = std::move(body), token = stop_.get_token()]() mutable {
    body(token);
    // What the job holds goes before it counts as done: a stop that has
    // joined it leaves nothing of it behind.
    body = nullptr;
    std::lock_guard done_lock(mutex_);
    it->done = true;
    ended_.notify_all();
  });
}

void Jobs::request_stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  stop_.request_stop();
}

std::size_t Jobs::stop(Deadline deadline) {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  stop_.request_stop();
  const auto all_ended = [&] { return running_locked() == 0; };
  if (deadline == Deadline::max())
    ended_.wait(lock, all_ended);
  else
    ended_.wait_until(lock, deadline, all_ended);
  reap_locked();
  return jobs_.size();
}

std::size_t Jobs::running() const {
  std::lock_guard lock(mutex_);
  return running_locked();
}

std::size_t Jobs::running_locked() const {
  std::size_t n = 0;
  for (const Job& j : jobs_) n += j.done ? 0 : 1;
  return n;
}

bool Jobs::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool sleep_unless_stopped(const std::stop_token& stop, std::chrono::nanoseconds d) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace morvi
