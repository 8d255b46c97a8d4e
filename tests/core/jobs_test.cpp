#include "core/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace morvi {
namespace {

using namespace std::chrono_literals;

TEST(Jobs, StopWakesSleepingJobsJoinsThemAndRefusesNewOnes) {
  Jobs jobs;
  std::atomic<int> woken{0};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(jobs.start([&](std::stop_token stop) {
      if (!sleep_unless_stopped(stop, 1h)) woken.fetch_add(1);
    }));
  EXPECT_EQ(jobs.running(), 3u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(jobs.stop(start + 10s), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(jobs.running(), 0u);
  EXPECT_FALSE(jobs.start([](std::stop_token) { ADD_FAILURE() << "ran after stop"; }));
}

// A job that does not listen (a request held in the network) holds the
// stop no longer than its bound; the owner still joins it when it goes.
TEST(Jobs, AStuckJobHoldsTheStopOnlyUntilTheDeadline) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> ended{false};
  {
    Jobs jobs;
    jobs.start([&, released](std::stop_token) {
      released.wait();
      ended = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(jobs.stop(start + 100ms), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(ended.load());
    release.set_value();
  }
  EXPECT_TRUE(ended.load());
}

TEST(Jobs, AStartOverTheLimitRunsNothingUntilOneEnds) {
  Jobs jobs;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(jobs.start_if_fewer(2, [released](std::stop_token) { released.wait(); }));
  EXPECT_FALSE(jobs.start_if_fewer(2, [](std::stop_token) { ADD_FAILURE() << "ran over the limit"; }));
  release.set_value();
  for (int i = 0; i < 200 && jobs.running() != 0; ++i) std::this_thread::sleep_for(5ms);
  std::atomic<bool> ran{false};
  EXPECT_TRUE(jobs.start_if_fewer(2, [&](std::stop_token) { ran = true; }));
  jobs.stop(Deadline::max());
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(jobs.start_if_fewer(2, [](std::stop_token) { ADD_FAILURE() << "ran after stop"; }));
}

// A job's captures may ask the jobs about themselves as they go (a state
// shared with the feature); they go before the job counts as done, so a
// stop joining it never waits on them.
TEST(Jobs, AJobsCapturesAreGoneBeforeTheStopJoinsIt) {
  struct AsksWhenGone {
    Jobs& jobs;
    std::atomic<bool>& gone;
    ~AsksWhenGone() {
      std::this_thread::sleep_for(50ms);  // the stop is ready to join by now
      (void)jobs.running();
      gone = true;
    }
  };
  std::atomic<bool> gone{false};
  Jobs jobs;
  auto held = std::make_shared<AsksWhenGone>(jobs, gone);
  jobs.start([held = std::move(held)](std::stop_token stop) { sleep_unless_stopped(stop, 1h); });
  EXPECT_EQ(jobs.stop(Deadline::max()), 0u);
  EXPECT_TRUE(gone.load());
}

TEST(Jobs, FinishedJobsAreJoinedAsNewOnesStart) {
  Jobs jobs;
  for (int i = 0; i < 50; ++i) jobs.start([](std::stop_token) {});
  for (int i = 0; i < 200 && jobs.running() != 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(jobs.running(), 0u);
  EXPECT_TRUE(sleep_unless_stopped(std::stop_token{}, 1ms));
}

}  // namespace
}  // namespace morvi
