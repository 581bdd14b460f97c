// The read crew: each job given runs once, a waiter sees what its job wrote, and a place of
// the ring is not given again before its last job has run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <latch>
#include <vector>

#include "document/src/project/ReadCrew.h"

namespace {

using document::ReadCrew;

struct Counts {
  std::vector<int> runs;
  std::vector<std::size_t> order;
};

void Count(void* context, std::size_t argument) {
  auto* counts = static_cast<Counts*>(context);
  ++counts->runs[argument];
  counts->order.push_back(argument);
}

struct Gate {
  std::latch open{1};
  std::atomic<int> passed{0};
};

void WaitAtGate(void* context, std::size_t) {
  auto* gate = static_cast<Gate*>(context);
  gate->open.wait();
  ++gate->passed;
}

TEST(ReadCrew, WithoutThreadsRefusesEveryJob) {
  ReadCrew crew;
  Counts counts{std::vector<int>(1, 0), {}};
  ReadCrew::Ticket ticket = 0;
  EXPECT_FALSE(crew.Give(&Count, &counts, 0, ticket));
  EXPECT_EQ(counts.runs[0], 0);
}

// One thread, held by a first job: the ring fills, the place of the held job is refused,
// and once it runs every job has run once, in the order given, and the place is free again.
TEST(ReadCrew, APlaceIsGivenAgainOnlyOnceItsJobHasRun) {
  ReadCrew crew;
  crew.Start(1);
  Gate gate;
  Counts counts{std::vector<int>(ReadCrew::kRoom + 1, 0), {}};
  std::vector<ReadCrew::Ticket> tickets(ReadCrew::kRoom + 1);
  ASSERT_TRUE(crew.Give(&WaitAtGate, &gate, 0, tickets[0]));
  for (std::size_t i = 1; i < ReadCrew::kRoom; ++i) ASSERT_TRUE(crew.Give(&Count, &counts, i, tickets[i]));
  EXPECT_FALSE(crew.Give(&Count, &counts, ReadCrew::kRoom, tickets[ReadCrew::kRoom]));
  gate.open.count_down();
  crew.Wait(tickets[0]);
  EXPECT_EQ(gate.passed.load(), 1);
  for (std::size_t i = 1; i < ReadCrew::kRoom; ++i) crew.Wait(tickets[i]);
  ASSERT_TRUE(crew.Give(&Count, &counts, ReadCrew::kRoom, tickets[ReadCrew::kRoom]));
  crew.Wait(tickets[ReadCrew::kRoom]);
  std::vector<std::size_t> expected;
  for (std::size_t i = 1; i <= ReadCrew::kRoom; ++i) expected.push_back(i);
  EXPECT_EQ(counts.order, expected);
  for (std::size_t i = 1; i <= ReadCrew::kRoom; ++i) EXPECT_EQ(counts.runs[i], 1) << i;
}

struct Slots {
  std::vector<std::atomic<int>> runs;
  std::vector<std::size_t> values;
};

void Fill(void* context, std::size_t argument) {
  auto* slots = static_cast<Slots*>(context);
  slots->runs[argument].fetch_add(1, std::memory_order_relaxed);
  slots->values[argument] = argument * 3 + 1;
}

// Several threads, jobs given and waited for a few at a time as a pass does, around the ring
// many times: each runs once, and its waiter reads what it wrote.
TEST(ReadCrew, ManyJobsOnSeveralThreadsRunOnceEach) {
  constexpr std::size_t kJobs = 2000;
  constexpr std::size_t kAhead = 5;
  ReadCrew crew;
  crew.Start(4);
  Slots slots{std::vector<std::atomic<int>>(kJobs), std::vector<std::size_t>(kJobs, 0)};
  std::vector<ReadCrew::Ticket> tickets(kJobs);
  std::size_t given = 0;
  for (std::size_t i = 0; i < kJobs; ++i) {
    for (; given < kJobs && given <= i + kAhead; ++given) {
      ASSERT_TRUE(crew.Give(&Fill, &slots, given, tickets[given]));
    }
    crew.Wait(tickets[i]);
    ASSERT_EQ(slots.values[i], i * 3 + 1) << i;
  }
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(slots.runs[i].load(), 1) << i;
}

}  // namespace
