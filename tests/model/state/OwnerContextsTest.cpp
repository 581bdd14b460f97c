// The owner table by pages: every write reads back as a plain vector of owners gives it,
// across pages that share one owner and pages with an owner per id, and a rebuild from lists
// whose ids have one owner keeps no page with an owner per id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/state/OwnerContexts.h"

namespace model::detail {
namespace {

constexpr std::size_t kPage = OwnerContexts::kPageIds;

void ExpectSame(const OwnerContexts& owners, const std::vector<std::uint64_t>& expected) {
  ASSERT_EQ(owners.size(), expected.size());
  std::size_t wrong = 0;
  std::size_t firstWrong = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (owners.Get(i) != expected[i] && wrong++ == 0) firstWrong = i;
  }
  EXPECT_EQ(wrong, 0u) << "first at id " << firstWrong;
}

enum class Write { Grow, Cut, CutAndGrow, Set, SetRun, Assign, Expand, Compact, Run };

// Sizes cross page ends often: cuts and growths land inside pages, then new ids take an owner
// other than the stale one left in the page's slots.
TEST(OwnerContexts, EveryWriteReadsBackAsAVectorOfOwners) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t bound) { return bound == 0 ? 0 : std::size_t(random() % bound); };
    const auto owner = [&]() -> std::uint64_t { return pick(5) == 0 ? kNoContext : pick(3); };
    OwnerContexts owners;
    std::vector<std::uint64_t> expected;
    for (int step = 0; step < 300; ++step) {
      const auto write = static_cast<Write>(pick(9));
      SCOPED_TRACE(::testing::Message() << "step " << step << " write " << int(write));
      switch (write) {
        case Write::Grow: {
          const std::size_t count = expected.size() + pick(2 * kPage);
          const std::uint64_t context = owner();
          owners.resize(count, context);
          expected.resize(count, context);
          break;
        }
        case Write::Cut: {
          const std::size_t count = pick(expected.size() + 1);
          owners.resize(count, owner());
          expected.resize(count);
          break;
        }
        case Write::CutAndGrow: {
          const std::size_t first = pick(expected.size() + 1);
          const std::size_t count = first + pick(kPage + 7);
          const std::uint64_t context = owner();
          owners.resize(first, kNoContext);
          owners.resize(count, context);
          expected.resize(first);
          expected.resize(count, context);
          break;
        }
        case Write::Set:
          for (int k = 0; k < 20 && !expected.empty(); ++k) {
            const std::size_t id = pick(expected.size());
            const std::uint64_t context = owner();
            owners.Set(id, context);
            expected[id] = context;
          }
          break;
        case Write::SetRun: {
          // A run that covers a page whole and gives it back one owner.
          const std::size_t from = pick(expected.size() + 1);
          const std::size_t to = std::min(expected.size(), from + pick(3 * kPage));
          const std::uint64_t context = owner();
          for (std::size_t id = from; id < to; ++id) {
            owners.Set(id, context);
            expected[id] = context;
          }
          break;
        }
        case Write::Assign: {
          if (pick(4) != 0) break;
          const std::size_t count = pick(3 * kPage);
          const std::uint64_t context = owner();
          owners.assign(count, context);
          expected.assign(count, context);
          break;
        }
        case Write::Expand: owners.Expand(); break;
        case Write::Compact: owners.Compact(); break;
        case Write::Run: {
          // The same through SetRun, which may end past the size; pages it covers whole drop
          // what they held.
          const std::size_t from = pick(expected.size() + 1);
          const std::size_t to = from + pick(3 * kPage);
          const std::uint64_t context = owner();
          owners.SetRun(from, to, context);
          for (std::size_t id = from; id < std::min(to, expected.size()); ++id) expected[id] = context;
          break;
        }
      }
      ExpectSame(owners, expected);
      if (::testing::Test::HasFailure()) return;
      if (expected.size() > 6 * kPage) {
        owners.resize(kPage + 3, kNoContext);
        expected.resize(kPage + 3);
      }
    }
  }
}

// Compact drops a page's owners only where its covered ids agree: a last page whose ids past
// the size held another owner is shared, a page with one differing id is not.
TEST(OwnerContexts, CompactSharesOnlyPagesWhoseIdsAgree) {
  OwnerContexts owners;
  owners.assign(3 * kPage, 1);
  owners.Set(kPage + 5, 2);                // page 1 spread
  owners.Set(2 * kPage + kPage - 1, 2);    // page 2 spread, its last id differs
  EXPECT_EQ(owners.SpreadPages(), 2u);
  owners.resize(3 * kPage - 1, kNoContext);  // the differing id is cut off
  owners.Compact();
  EXPECT_EQ(owners.SpreadPages(), 1u);
  EXPECT_EQ(owners.Get(kPage + 5), 2u);
  EXPECT_EQ(owners.Get(kPage + 4), 1u);
  EXPECT_EQ(owners.Get(2 * kPage + 3), 1u);
  // Grown again, the cut id takes the new owner, not the one its slot held.
  owners.resize(3 * kPage, 7);
  EXPECT_EQ(owners.Get(3 * kPage - 1), 7u);
  EXPECT_EQ(owners.Get(3 * kPage - 2), 1u);
}

// CompactRange looks at the pages that hold ids of the range and no others, up to the size.
TEST(OwnerContexts, CompactRangeSharesOnlyThePagesOfTheRange) {
  struct Case {
    const char* name;
    std::size_t first;
    std::size_t end;
    std::size_t spreadAfter;
  };
  const std::vector<Case> cases = {
      {"inside one page", kPage + 1, kPage + 2, 4},
      {"across a page end", 2 * kPage - 1, 2 * kPage + 1, 3},
      {"ends on a page end", kPage, 2 * kPage, 4},
      {"past the size", 3 * kPage + 5, 9 * kPage, 3},
      {"empty", 2 * kPage, 2 * kPage, 5},
      {"everything", 0, 5 * kPage, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnerContexts owners;
    owners.assign(5 * kPage - 3, 1);
    owners.Expand();
    owners.CompactRange(c.first, c.end);
    EXPECT_EQ(owners.SpreadPages(), c.spreadAfter);
    std::vector<std::uint64_t> expected(5 * kPage - 3, 1);
    ExpectSame(owners, expected);
  }
}

// A writer's created ids join their lists one by one, as a mesh's do: the pages behind the
// newest keep one owner while it writes, and none keeps an owner per id after the commit.
// Pages whose ids end with different owners, or some with none, keep an owner per id.
TEST(OwnerContexts, CreatedIdsOfOneContextKeepOneOwnerAPage) {
  struct Case {
    const char* name;
    std::uint64_t (*owner)(std::uint64_t i);  // kNoContext: left out of every list
    std::size_t spreadAfter;
  };
  constexpr std::uint64_t kCount = 20 * kPage + 100;
  const std::vector<Case> cases = {
      {"one context", [](std::uint64_t) { return std::uint64_t{0}; }, 0},
      {"two contexts by halves", [](std::uint64_t i) { return i < kCount / 2 ? std::uint64_t{0} : 1; }, 1},
      {"every thousandth id unlisted", [](std::uint64_t i) { return i % 1000 == 999 ? kNoContext : 0; }, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelState state;
    std::vector<EntityId> vertices;
    std::size_t mostSpread = 0;
    {
      MutationWriter w(state);
      const std::uint64_t other = w.CreateContext();
      ASSERT_EQ(other, 1u);
      for (std::uint64_t i = 0; i < kCount; ++i) {
        vertices.push_back(w.CreateEntity(EntityKind::Vertex, VertexData{}));
        if (c.owner(i) != kNoContext) w.AddToContext(c.owner(i), vertices.back());
        mostSpread = std::max(mostSpread, state.owner_contexts.SpreadPages());
      }
      w.Commit();
    }
    EXPECT_LE(mostSpread, c.spreadAfter + 3);
    EXPECT_EQ(state.owner_contexts.SpreadPages(), c.spreadAfter);
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < kCount; ++i) {
      const std::optional<std::uint64_t> owner = state.FindOwnerContext(vertices[i]);
      if (owner.value_or(kNoContext) != c.owner(i)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// A long list set on worker threads, then compacted: the pages of one context keep one owner
// each, and the owners read as the lists give them.
TEST(OwnerContexts, RebuildFromOneContextKeepsNoOwnerPerId) {
  ModelState state;
  constexpr std::uint64_t kCount = 70'000;  // above the count from which workers start
  std::vector<EntityId> vertices;
  {
    MutationWriter w(state);
    for (std::uint64_t i = 0; i < kCount; ++i) {
      vertices.push_back(w.CreateEntity(EntityKind::Vertex, VertexData{}));
      w.AddToContext(0, vertices.back());
    }
    w.Commit();
  }
  state.owner_contexts.assign(state.EntityCount(), 42);
  state.RebuildOwnerContexts();
  EXPECT_EQ(state.owner_contexts.SpreadPages(), 0u);
  std::uint64_t wrong = 0;
  for (EntityId v : vertices) {
    if (state.FindOwnerContext(v) != 0u) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace model::detail
