/*
 * Checks how WorkerPool shuts down: stop refuses new jobs, lets the queued ones run, and returns
 * how many were unfinished at its deadline. Both tests hold the workers on a shared future, so the
 * moment the jobs may go on is chosen by the test and not by timing.
 */
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace morvi {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, StopRunsWhatIsQueuedThenTakesNoMore) {
  // With a single worker, the first job blocks the whole pool and the five after it must wait in
  // the queue.
  WorkerPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  ASSERT_TRUE(pool.submit([released] { released.wait(); }));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit([&] { ran.fetch_add(1); }));
  // stop blocks until the jobs are done, so it runs on another thread while this one keeps the
  // first job held.
  auto stopped = std::async(std::launch::async, [&] { return pool.stop(Deadline::max()); });
  // The wait shows that stop is still blocked, and also gives it time to begin before the refused
  // submit below.
  EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
  EXPECT_FALSE(pool.submit([] { ADD_FAILURE() << "ran after stop"; }));
  release.set_value();
  EXPECT_EQ(stopped.get(), 0u);
  EXPECT_EQ(ran.load(), 5);
}

// A request sleeping out a rate limit holds quit only until the deadline;
// the pool still joins it when it goes.
TEST(WorkerPool, AStuckJobHoldsTheStopOnlyUntilTheDeadline) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> ended{false};
  {
    // Two workers and two waiting jobs leave no thread for the third, which stays queued.
    WorkerPool pool(2);
    pool.submit([&, released] {
      released.wait();
      ended = true;
    });
    pool.submit([released] { released.wait(); });
    pool.submit([] {});
    const auto start = std::chrono::steady_clock::now();
    // At least two, because the queued third job may be counted beside the two that are running.
    EXPECT_GE(pool.stop(start + 100ms), 2u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(ended.load());
    // Must come before the closing brace: the pool's destructor joins its workers, and these would
    // otherwise wait forever.
    release.set_value();
  }
  EXPECT_TRUE(ended.load());
}

}  // namespace
}  // namespace morvi
