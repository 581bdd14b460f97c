// Background tasks: the outcome is handed over once, and a dropped task finishes alone.
#include "gui/BackgroundTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <future>
#include <string>

#include "http/support/Wait.h"

namespace gui {
namespace {

using Outcome = std::expected<std::string, std::string>;

TEST(BackgroundTaskTest, TheOutcomeOnceThenNothing) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::function<Outcome()> work = [gate] {
    gate.wait();
    return Outcome{"done"};
  };
  std::optional<BackgroundTask<Outcome>> task;
  task.emplace(std::move(work));
  EXPECT_FALSE(static_cast<bool>(work));  // moved away
  EXPECT_FALSE(task->TakeResult().has_value());
  EXPECT_FALSE(task->TakeResult().has_value());
  release.set_value();
  std::optional<Outcome> taken;
  EXPECT_TRUE(http_testing::WaitUntil([&] { return (taken = task->TakeResult()).has_value(); }));
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, Outcome{"done"});
  EXPECT_FALSE(task->TakeResult().has_value());
  task.reset();
}

TEST(BackgroundTaskTest, ADroppedTaskFinishesAlone) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // The outcome holds a token: once the worker has freed the state, only the test holds it.
  auto token = std::make_shared<int>(7);
  std::weak_ptr<int> watch = token;
  std::weak_ptr<BackgroundTask<std::expected<std::shared_ptr<int>, std::string>>::State> state;
  {
    BackgroundTask<std::expected<std::shared_ptr<int>, std::string>> task(
        [gate, finished, token = std::move(token)]() mutable {
          gate.wait();
          finished->store(true);
          return std::expected<std::shared_ptr<int>, std::string>{std::move(token)};
        });
    state = task.state;
    EXPECT_FALSE(task.TakeResult().has_value());
  }  // dropped while running: the destructor does not wait
  EXPECT_FALSE(finished->load());
  release.set_value();
  EXPECT_TRUE(http_testing::WaitUntil([&] { return finished->load() && watch.expired() && state.expired(); }));
}

}  // namespace
}  // namespace gui
