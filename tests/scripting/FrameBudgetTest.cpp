// The frame budget: which activities get a turn, how refused ones wait and take priority, and
// the rotating order in which a frame visits plugins.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scripting/FrameBudget.h"

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kBudgetSpent = 40'000'000;  // 40 ms in nanoseconds

scripting::FrameBudget FortyMilliseconds() {
  scripting::FrameBudget budget;
  budget.budget = 40ms;
  return budget;
}

/// Starts frames until the budget's frame counter reads `frame`.
void AdvanceTo(scripting::FrameBudget& budget, std::uint64_t frame) {
  while (budget.frame < frame) budget.BeginFrame();
}

TEST(FrameBudgetTest, StartsAtFrameZeroAndEachFrameSpendsAnew) {
  scripting::FrameBudget budget = FortyMilliseconds();
  EXPECT_EQ(budget.frame, 0u);
  budget.spent = 3 * kBudgetSpent;
  budget.BeginFrame();
  EXPECT_EQ(budget.frame, 1u);
  EXPECT_EQ(budget.spent, 0);  // an overrun is not carried into the next frame
  EXPECT_TRUE(budget.TakeTurn("tidy\ntimers"));
}

TEST(FrameBudgetTest, WithoutABudgetEveryTurnIsGranted) {
  scripting::FrameBudget budget;
  for (int frame = 0; frame < 3; ++frame) {
    budget.BeginFrame();
    budget.spent = std::numeric_limits<std::int64_t>::max();
    for (const char* key : {"tidy\ntimers", "tidy\nsurface/main", "grid\nviewport"}) {
      EXPECT_TRUE(budget.TakeTurn(key)) << key;
    }
    EXPECT_TRUE(budget.waiting.empty());
    EXPECT_EQ(budget.asked, (std::set<std::string>{"grid\nviewport", "tidy\nsurface/main", "tidy\ntimers"}));
  }
  budget.BeginFrame();
  EXPECT_TRUE(budget.asked.empty());
}

TEST(FrameBudgetTest, RefusesOnceSpentReachesTheBudget) {
  struct Row {
    std::chrono::milliseconds budget;
    std::int64_t spent;
    bool granted;
  };
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  const Row rows[] = {
      {40ms, 0, true},
      {40ms, kBudgetSpent - 1, true},
      {40ms, kBudgetSpent, false},  // exactly the budget is used up
      {40ms, kBudgetSpent + 1, false},
      {0ms, 0, false},
      // Budgets whose nanoseconds lie beyond 64 bits compare without overflowing.
      {std::chrono::milliseconds::max(), kMost, true},
      {std::chrono::milliseconds::min(), kLeast, false},
      {std::chrono::milliseconds(kMost / 1'000'000 + 1), kMost, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.budget.count() << " ms, " << row.spent << " ns");
    scripting::FrameBudget budget;
    budget.budget = row.budget;
    AdvanceTo(budget, 3);
    budget.spent = row.spent;
    EXPECT_EQ(budget.TakeTurn("tidy\nevents"), row.granted);
    const std::map<std::string, std::uint64_t> waiting =
        row.granted ? std::map<std::string, std::uint64_t>{}
                    : std::map<std::string, std::uint64_t>{{"tidy\nevents", 3}};
    EXPECT_EQ(budget.waiting, waiting);
  }
}

TEST(FrameBudgetTest, TheLongestWaitingKeyRunsInTheNextFrameWhateverWasSpent) {
  const std::string key = "tidy\ntimers";
  scripting::FrameBudget budget = FortyMilliseconds();
  AdvanceTo(budget, 5);
  budget.spent = kBudgetSpent;
  EXPECT_FALSE(budget.TakeTurn(key));
  EXPECT_FALSE(budget.TakeTurn(key));  // asking again in the same frame keeps it waiting once
  EXPECT_EQ(budget.waiting, (std::map<std::string, std::uint64_t>{{key, 5}}));

  budget.BeginFrame();
  EXPECT_EQ(budget.frame, 6u);
  EXPECT_EQ(budget.priority, key);
  budget.spent = kBudgetSpent;  // used up before the key asks
  EXPECT_FALSE(budget.TakeTurn("grid\nviewport"));
  EXPECT_TRUE(budget.TakeTurn(key));
  EXPECT_EQ(budget.priority, std::nullopt);
  EXPECT_FALSE(budget.waiting.contains(key));

  // Priority is one turn a frame: asking again starts a new wait from this frame.
  EXPECT_FALSE(budget.TakeTurn(key));
  EXPECT_EQ(budget.waiting, (std::map<std::string, std::uint64_t>{{"grid\nviewport", 6}, {key, 6}}));
}

TEST(FrameBudgetTest, AWaitingKeyKeepsItsFirstFrameWhileAnOlderOneGoesFirst) {
  const std::string older = "zoom\nevents";  // sorts last, waited longest
  const std::string newer = "alpha\nfetch";
  scripting::FrameBudget budget = FortyMilliseconds();
  AdvanceTo(budget, 4);
  budget.spent = kBudgetSpent;
  EXPECT_FALSE(budget.TakeTurn(older));

  budget.BeginFrame();  // frame 5
  EXPECT_EQ(budget.priority, older);
  budget.spent = kBudgetSpent;
  EXPECT_FALSE(budget.TakeTurn(newer));
  EXPECT_TRUE(budget.TakeTurn(older));
  EXPECT_FALSE(budget.TakeTurn(older));  // waits again, from frame 5

  budget.BeginFrame();  // frame 6: both waited since 5; the first by bytes goes first
  EXPECT_EQ(budget.priority, newer);
  budget.spent = kBudgetSpent;
  EXPECT_TRUE(budget.TakeTurn(newer));
  EXPECT_FALSE(budget.TakeTurn(older));
  EXPECT_EQ(budget.waiting.at(older), 5u);

  budget.BeginFrame();  // frame 7
  EXPECT_EQ(budget.priority, older);
  budget.spent = kBudgetSpent;
  EXPECT_TRUE(budget.TakeTurn(older));
}

TEST(FrameBudgetTest, KeysRefusedInTheSameFrameTakePriorityInByteOrder) {
  // A line feed (0x0A) sorts before "." (0x2E): "tidy\n…" comes first though it asked second.
  const std::string second = "tidy.extra\ntimers";
  const std::string first = "tidy\ntimers";
  scripting::FrameBudget budget = FortyMilliseconds();
  AdvanceTo(budget, 2);
  budget.spent = kBudgetSpent;
  EXPECT_FALSE(budget.TakeTurn(second));
  EXPECT_FALSE(budget.TakeTurn(first));

  budget.BeginFrame();
  EXPECT_EQ(budget.priority, first);
  budget.spent = kBudgetSpent;
  EXPECT_FALSE(budget.TakeTurn(second));
  EXPECT_TRUE(budget.TakeTurn(first));

  budget.BeginFrame();  // a frame later, the other one still waits
  EXPECT_EQ(budget.priority, second);
  budget.spent = kBudgetSpent;
  EXPECT_TRUE(budget.TakeTurn(second));
  EXPECT_TRUE(budget.waiting.empty());
}

TEST(FrameBudgetTest, AKeyThatStopsAskingIsForgotten) {
  const std::string key = "tidy\nsurface/main";
  scripting::FrameBudget budget = FortyMilliseconds();
  AdvanceTo(budget, 1);
  budget.spent = kBudgetSpent;
  EXPECT_FALSE(budget.TakeTurn(key));

  budget.BeginFrame();  // frame 2: it still waits, but does not ask
  EXPECT_EQ(budget.priority, key);
  EXPECT_TRUE(budget.TakeTurn("grid\nviewport"));

  budget.BeginFrame();  // frame 3: forgotten, and no priority is left over
  EXPECT_TRUE(budget.waiting.empty());
  EXPECT_EQ(budget.priority, std::nullopt);
  budget.spent = kBudgetSpent;
  EXPECT_FALSE(budget.TakeTurn(key));
  EXPECT_EQ(budget.waiting, (std::map<std::string, std::uint64_t>{{key, 3}}));  // waits anew
}

TEST(FrameBudgetTest, EachFrameStartsTheVisitAtAnotherPlugin) {
  struct Row {
    std::uint64_t frame;
    std::uint64_t plugins;
    std::vector<std::uint64_t> order;
  };
  const Row rows[] = {
      {7, 3, {1, 2, 0}}, {0, 3, {0, 1, 2}}, {8, 3, {2, 0, 1}}, {5, 1, {0}}, {6, 4, {2, 3, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "frame " << row.frame << ", " << row.plugins << " plugins");
    scripting::FrameBudget budget;
    AdvanceTo(budget, row.frame);
    std::vector<std::uint64_t> order;
    for (std::uint64_t step = 0; step < row.plugins; ++step) order.push_back(budget.RotatedIndex(step, row.plugins));
    EXPECT_EQ(order, row.order);
  }
}

}  // namespace
