// The context list type against a plain ordered set: reading in order, membership, bounds and
// slot cursors after random insertions and removals, one by one and in batches, also once
// removals have been compacted.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/src/state/IdList.h"

namespace model {
namespace {

using detail::IdList;

/// The first id that takes more than 32 bits.
constexpr std::uint64_t kPastNarrow = std::uint64_t{1} << 32;

std::vector<EntityId> Ids(std::initializer_list<std::uint64_t> values) {
  std::vector<EntityId> ids;
  for (std::uint64_t v : values) ids.emplace_back(v);
  return ids;
}

std::vector<EntityId> SlotWalk(const IdList& list) {
  std::vector<EntityId> ids;
  for (std::size_t slot = list.LiveSlotFrom(0); slot < list.SlotCount(); slot = list.LiveSlotFrom(slot + 1)) {
    EXPECT_FALSE(list.IsRemovedSlot(slot));
    ids.push_back(list.AtSlot(slot));
  }
  return ids;
}

void ExpectMatches(const IdList& list, const std::set<EntityId>& reference) {
  const std::vector<EntityId> expected(reference.begin(), reference.end());
  ASSERT_EQ(list.ToVector(), expected);
  EXPECT_EQ(list.size(), expected.size());
  EXPECT_EQ(list.empty(), expected.empty());
  EXPECT_EQ(SlotWalk(list), expected);
  const detail::IdSlots slots = list.Slots();
  ASSERT_EQ(slots.size(), list.SlotCount());
  std::vector<EntityId> viewed;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    if (!list.IsRemovedSlot(slot)) viewed.push_back(slots[slot]);
  }
  EXPECT_EQ(viewed, expected);
  std::vector<EntityId> backward;
  for (auto it = list.end(); it != list.begin();) backward.push_back(*--it);
  EXPECT_EQ(std::vector<EntityId>(backward.rbegin(), backward.rend()), expected);
  if (!expected.empty()) {
    EXPECT_EQ(list.front(), expected.front());
    EXPECT_EQ(list.back(), expected.back());
  }
}

TEST(IdListTest, RemovedIdsLeaveTheReadingAndComeBackInPlace) {
  IdList list(Ids({1, 3, 5, 7, 9}));
  EXPECT_TRUE(list.Erase(EntityId(3)));
  EXPECT_FALSE(list.Erase(EntityId(3)));
  EXPECT_FALSE(list.Erase(EntityId(4)));
  EXPECT_TRUE(list.Erase(EntityId(9)));  // the last one goes at once
  EXPECT_EQ(list.ToVector(), Ids({1, 5, 7}));
  EXPECT_FALSE(list.Contains(EntityId(3)));
  EXPECT_EQ(*list.LowerBound(EntityId(2)), EntityId(5));
  EXPECT_EQ(list.back(), EntityId(7));

  EXPECT_TRUE(list.Insert(EntityId(3)));
  EXPECT_FALSE(list.Insert(EntityId(3)));
  EXPECT_TRUE(list.Insert(EntityId(4)));
  EXPECT_TRUE(list.Insert(EntityId(11)));
  EXPECT_EQ(list.ToVector(), Ids({1, 3, 4, 5, 7, 11}));
  EXPECT_TRUE(list.Contains(EntityId(3)));
}

TEST(IdListTest, EqualListsCompareEqualWhateverTheirRemovals) {
  IdList a(Ids({1, 2, 3, 4}));
  EXPECT_TRUE(a.Erase(EntityId(2)));
  const IdList b(Ids({1, 3, 4}));
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.Erase(EntityId(3)));
  EXPECT_NE(a, b);
}

// From id 0, and from just below the ids that take more than 32 bits, so that the list widens
// partway.
TEST(IdListTest, AnyMixOfChangesReadsAsTheOrderedSet) {
  for (const std::uint64_t base : {std::uint64_t{0}, kPastNarrow - 700}) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " from " << base);
      std::mt19937 rng(seed);
      IdList list;
      std::set<EntityId> reference;
      std::uint64_t next = base;
      for (int i = 0; i < 600; ++i) {
        list.push_back(EntityId(next));
        reference.insert(EntityId(next++));
      }
      for (int step = 0; step < 3000; ++step) {
        const std::uint64_t value = std::uniform_int_distribution<std::uint64_t>(base, next + 5)(rng);
        switch (rng() % 5) {
          case 0:
          case 1:
            EXPECT_EQ(list.Erase(EntityId(value)), reference.erase(EntityId(value)) == 1);
            break;
          case 2:
            EXPECT_EQ(list.Insert(EntityId(value)), reference.insert(EntityId(value)).second);
            break;
          case 3: {
            std::set<EntityId> batch;
            for (int k = 0; k < 6; ++k) {
              batch.insert(EntityId(std::uniform_int_distribution<std::uint64_t>(base, next + 5)(rng)));
            }
            batch.insert(EntityId(next++));  // a new id above all
            const std::vector<EntityId> ascending(batch.begin(), batch.end());
            list.InsertAscending(ascending);
            reference.insert(batch.begin(), batch.end());
            break;
          }
          default: {
            EXPECT_EQ(list.Contains(EntityId(value)), reference.contains(EntityId(value)));
            const auto bound = reference.lower_bound(EntityId(value));
            const auto found = list.LowerBound(EntityId(value));
            if (bound == reference.end()) {
              EXPECT_TRUE(found == list.end());
            } else {
              ASSERT_FALSE(found == list.end());
              EXPECT_EQ(*found, *bound);
              EXPECT_EQ(std::distance(found, list.end()), std::distance(bound, reference.end()));
            }
          }
        }
        if (step % 97 == 0) ExpectMatches(list, reference);
      }
      ExpectMatches(list, reference);
      if (base != 0) EXPECT_GE(reference.rbegin()->GetValue(), kPastNarrow);  // the list did widen
    }
  }
}

// A list of ids that fit in 32 bits given one that does not, by each way of writing: every id
// stays, in order, and reading, bounds and removals treat the large id as any other.
TEST(IdListTest, AnIdPastThirtyTwoBitsKeepsEveryIdInOrder) {
  const EntityId big(kPastNarrow + 5);
  const EntityId largestNarrow(kPastNarrow - 1);
  struct Case {
    const char* name;
    void (*write)(IdList&, EntityId);
  };
  const Case cases[] = {
      {"push_back", [](IdList& list, EntityId id) { list.push_back(id); }},
      {"Insert", [](IdList& list, EntityId id) { EXPECT_TRUE(list.Insert(id)); }},
      {"InsertAscending",
       [](IdList& list, EntityId id) {
         const std::vector<EntityId> ids{EntityId(4), id};
         EXPECT_EQ(list.InsertAscending(ids), std::vector<EntityId>{id});
       }},
      {"AppendRun", [](IdList& list, EntityId id) { list.AppendRun(id, 1); }},
      {"assignment",
       [](IdList& list, EntityId id) {
         std::vector<EntityId> ids = list.ToVector();
         ids.push_back(id);
         list = ids;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdList list(Ids({2, 4, 6, 8}));
    list.push_back(largestNarrow);
    EXPECT_TRUE(list.Erase(EntityId(6)));  // a removed slot carried across the widening
    // Before the large id: it lies past every id held.
    EXPECT_FALSE(list.Contains(big));
    EXPECT_TRUE(list.LowerBound(big) == list.end());
    EXPECT_FALSE(list.Erase(big));
    EXPECT_EQ(list.HeldAscending(std::vector<EntityId>{EntityId(4), big}), std::vector<EntityId>{EntityId(4)});
    c.write(list, big);
    std::set<EntityId> reference{EntityId(2), EntityId(4), EntityId(8), largestNarrow, big};
    ExpectMatches(list, reference);
    EXPECT_TRUE(list.Contains(big));
    EXPECT_TRUE(list.Contains(largestNarrow));
    EXPECT_EQ(*list.LowerBound(EntityId(kPastNarrow)), big);
    // An id between the two largest goes in its place, then the large one goes out.
    EXPECT_TRUE(list.Insert(EntityId(kPastNarrow)));
    reference.insert(EntityId(kPastNarrow));
    ExpectMatches(list, reference);
    EXPECT_TRUE(list.Erase(big));
    reference.erase(big);
    ExpectMatches(list, reference);
  }
  // The invalid id, as a loader may store it for the validator to refuse, reads back as it is.
  IdList list(Ids({1, 2}));
  list.push_back(EntityId::Invalid());
  EXPECT_EQ(list.ToVector(), (std::vector<EntityId>{EntityId(1), EntityId(2), EntityId::Invalid()}));
  EXPECT_EQ(list.back(), EntityId::Invalid());
}

// A run reads back as push_back of each of its ids would give, whichever width the list holds
// and where the run ends: below 32 bits, across the last 32-bit id, or wholly past it.
TEST(IdListTest, AppendedRunsReadAsTheirIdsPushedOneByOne) {
  struct Case {
    const char* name;
    std::vector<EntityId> before;
    std::uint64_t first;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"an empty run", Ids({2, 4}), 7, 0},
      {"narrow", Ids({2, 4}), 7, 5},
      {"onto an empty list", {}, 0, 3},
      {"ending on the largest narrow id", Ids({2}), kPastNarrow - 3, 3},
      {"across the last narrow id", Ids({2, 4}), kPastNarrow - 2, 4},
      {"onto a wide list", {EntityId(1), EntityId(kPastNarrow + 1)}, kPastNarrow + 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdList list(c.before);
    IdList pushed(c.before);
    list.AppendRun(EntityId(c.first), c.count);
    for (std::size_t k = 0; k < c.count; ++k) pushed.push_back(EntityId(c.first + k));
    EXPECT_EQ(list.ToVector(), pushed.ToVector());
    EXPECT_EQ(list.size(), c.before.size() + c.count);
    if (c.count > 0) {
      EXPECT_EQ(list.back(), EntityId(c.first + c.count - 1));
      EXPECT_TRUE(list.Contains(EntityId(c.first)));
    }
  }
}

// Ids appended through a fill read back as push_back of each would give them, slot by slot
// and to a search, and the list takes more ids after them: whatever the list held before
// (groups cut anywhere, or wide), however the ids lie (runs, runs with gaps, wide gaps that
// take four-byte residuals, descending, across the last 32-bit id) and in whatever order
// the ranges of groups are worked.
TEST(IdListTest, IdsAppendedThroughAFillReadAsTheirIdsPushedOneByOne) {
  const auto ascending = [](std::uint64_t first, std::size_t count, auto step) {
    std::vector<EntityId> ids;
    std::uint64_t value = first;
    for (std::size_t k = 0; k < count; ++k) {
      ids.emplace_back(value);
      value += step(k);
    }
    return ids;
  };
  const auto run = [&](std::uint64_t first, std::size_t count) {
    return ascending(first, count, [](std::size_t) { return 1; });
  };
  std::mt19937 rng(4);
  const auto wideGaps = ascending(9, 700, [&](std::size_t) { return 1 + rng() % 200000; });
  // Four uses, then the id of their loop, over and over.
  const auto uses = ascending(100, 1000, [](std::size_t k) { return k % 4 == 3 ? 2 : 1; });
  std::vector<EntityId> descending = run(1000, 300);
  std::reverse(descending.begin(), descending.end());
  struct Case {
    const char* name;
    std::vector<EntityId> before;
    std::vector<EntityId> appended;
  };
  const std::vector<Case> cases = {
      {"nothing", run(1, 10), {}},
      {"fewer than the group the list has begun", run(1, 10), run(20, 30)},
      {"onto an empty list", {}, uses},
      {"onto a list of whole groups", run(1, 128), uses},
      {"onto a list one short of a group", run(1, 63), wideGaps},
      {"onto a list one past a group", run(1, 65), run(70, 64 * 9 + 5)},
      {"descending", run(1, 3), descending},
      {"across the last narrow id", run(1, 70), run(kPastNarrow - 200, 400)},
      {"onto a wide list", {EntityId(1), EntityId(kPastNarrow + 1)}, run(kPastNarrow + 5, 200)},
  };
  // Runs the ranges of `n` from the last to the first, three at a time, so that no range can
  // count on one before it having run.
  const auto backwards = [](std::uint64_t n, const auto& body) {
    for (std::uint64_t end = n; end > 0;) {
      const std::uint64_t begin = end >= 3 ? end - 3 : 0;
      body(begin, end);
      end = begin;
    }
  };
  const auto atOnce = [](std::uint64_t n, const auto& body) { body(0, n); };
  for (const Case& c : cases) {
    for (const bool inReverse : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inReverse ? ", ranges in reverse" : ", at once"));
      IdList list(c.before);
      IdList pushed(c.before);
      const auto fill = [&](std::size_t from, std::size_t to, EntityId* out) {
        ASSERT_LE(to - from, detail::kIdGroupSlots);
        ASSERT_LE(to, c.appended.size());
        std::copy(c.appended.begin() + static_cast<std::ptrdiff_t>(from),
                  c.appended.begin() + static_cast<std::ptrdiff_t>(to), out);
      };
      if (inReverse) {
        list.AppendFilled(c.appended.size(), fill, backwards);
      } else {
        list.AppendFilled(c.appended.size(), fill, atOnce);
      }
      for (const EntityId id : c.appended) pushed.push_back(id);
      ASSERT_EQ(list.SlotCount(), pushed.SlotCount());
      const detail::IdSlots slots = list.Slots();
      for (std::size_t slot = 0; slot < pushed.SlotCount(); ++slot) {
        ASSERT_EQ(list.AtSlot(slot), pushed.AtSlot(slot)) << slot;
        ASSERT_EQ(slots[slot], pushed.AtSlot(slot)) << slot;
      }
      const std::vector<EntityId> all = pushed.ToVector();
      EXPECT_EQ(list.ToVector(), all);
      if (std::is_sorted(all.begin(), all.end())) {
        for (const EntityId id : all) EXPECT_TRUE(list.Contains(id)) << id.GetValue();
        EXPECT_FALSE(list.Contains(EntityId(all.back().GetValue() + 1)));
      }
      // What follows lands after them, in the list's groups as in the pushed one's.
      const std::uint64_t next = all.empty() ? 0 : all.back().GetValue() + 1;
      for (std::uint64_t k = 0; k < 70; ++k) {
        list.push_back(EntityId(next + 3 * k));
        pushed.push_back(EntityId(next + 3 * k));
      }
      EXPECT_EQ(list.ToVector(), pushed.ToVector());
      EXPECT_EQ(list.back(), pushed.back());
    }
  }
}

// Batches of every size, ascending or not, with repeats: what each batch reports taken in or
// out is what the set gained or lost, in the order the batch gives; an ascending query finds
// what the set holds.
TEST(IdListTest, BatchInsertionsAndRemovalsReadAsTheOrderedSet) {
  for (unsigned seed : {5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    IdList list;
    std::set<EntityId> reference;
    std::uint64_t top = 2000;
    for (int step = 0; step < 400; ++step) {
      const std::size_t size = std::vector<std::size_t>{1, 3, 40, 700, 1500}[rng() % 5];
      std::vector<EntityId> batch;
      for (std::size_t k = 0; k < size; ++k) {
        batch.emplace_back(std::uniform_int_distribution<std::uint64_t>(0, top)(rng));
      }
      const unsigned order = rng() % 4;
      if (order != 0) std::sort(batch.begin(), batch.end());  // repeats kept
      if (order == 3) batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
      if (rng() % 2 == 0) {
        std::set<EntityId> gained;
        for (EntityId id : batch) {
          if (!reference.contains(id)) gained.insert(id);
        }
        const std::vector<EntityId> added = list.InsertAscending(batch);
        EXPECT_EQ(added, std::vector<EntityId>(gained.begin(), gained.end()));
        reference.insert(batch.begin(), batch.end());
        top += 50;
      } else {
        std::vector<EntityId> lost;
        for (EntityId id : batch) {
          if (reference.erase(id) == 1) lost.push_back(id);
        }
        EXPECT_EQ(list.EraseAscending(batch), lost);
      }
      if (step % 13 == 0) ExpectMatches(list, reference);
      // Which ids of an ascending query, repeats kept, the list holds.
      std::vector<EntityId> query;
      for (std::size_t k = 0; k < size; ++k) {
        query.emplace_back(std::uniform_int_distribution<std::uint64_t>(0, top + 10)(rng));
      }
      std::sort(query.begin(), query.end());
      std::vector<EntityId> held;
      std::copy_if(query.begin(), query.end(), std::back_inserter(held),
                   [&](EntityId id) { return reference.contains(id); });
      EXPECT_EQ(list.HeldAscending(query), held);
    }
    ExpectMatches(list, reference);
    // The whole list at once leaves it empty.
    const std::vector<EntityId> all(reference.begin(), reference.end());
    EXPECT_EQ(list.EraseAscending(all), all);
    ExpectMatches(list, {});
  }
}

/// Stretches of slots read at once, and the slots' own lower bounds against std::lower_bound
/// over their ids read one by one, removed slots included: bounds over every slot and over
/// ranges of slots (within one group, across groups, ending before or starting after the
/// bound), for each id held, the ids next to it, the ends of the 32-bit ids and one past them.
void ExpectSlotReadsAsReadOneByOne(const detail::IdSlots& slots) {
  std::vector<EntityId> ids;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) ids.push_back(slots[slot]);
  std::vector<std::uint64_t> values = {0, kPastNarrow - 1, kPastNarrow};
  for (const EntityId id : ids) {
    values.push_back(id.GetValue());
    values.push_back(id.GetValue() + 1);
    if (id.GetValue() > 0) values.push_back(id.GetValue() - 1);
  }
  const std::size_t n = ids.size();
  // Reading stretches of slots at once gives the same ids: every slot, a stretch starting
  // and ending inside groups, one within a group, an empty one.
  const std::pair<std::size_t, std::size_t> stretches[] = {{0, n}, {n / 3, n - n / 5}, {n / 2, std::min(n, n / 2 + 5)}, {n, n}};
  for (const auto& [from, to] : stretches) {
    std::vector<EntityId> read(to - from);
    slots.Read(from, to, read.data());
    ASSERT_TRUE(std::equal(read.begin(), read.end(), ids.begin() + std::ptrdiff_t(from))) << from << " to " << to;
  }
  for (std::size_t q = 0; q < values.size(); ++q) {
    const EntityId id(values[q]);
    ASSERT_EQ(slots.LowerBound(id), std::size_t(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin()))
        << values[q];
    const std::size_t low = (q * 37) % (n + 1);
    const std::size_t high = low + (q * 53) % (n + 1 - low);
    const auto expected = std::lower_bound(ids.begin() + std::ptrdiff_t(low), ids.begin() + std::ptrdiff_t(high), id);
    ASSERT_EQ(slots.LowerBound(low, high, id), std::size_t(expected - ids.begin()))
        << values[q] << " in slots " << low << " to " << high;
  }
}

/// Every read of `list` against the ascending `reference`: the walks, then membership and the
/// lower bound of each id held, of the one just above it and of the one just below it.
void ExpectReadsAs(const IdList& list, const std::vector<EntityId>& reference) {
  ExpectMatches(list, std::set<EntityId>(reference.begin(), reference.end()));
  ExpectSlotReadsAsReadOneByOne(list.Slots());
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const std::uint64_t value = reference[i].GetValue();
    ASSERT_TRUE(list.Contains(reference[i])) << value;
    ASSERT_EQ(*list.LowerBound(reference[i]), reference[i]);
    const bool nextHeld = i + 1 < reference.size() && reference[i + 1].GetValue() == value + 1;
    if (!nextHeld && value + 1 < kPastNarrow) {
      ASSERT_FALSE(list.Contains(EntityId(value + 1))) << value + 1;
      const auto found = list.LowerBound(EntityId(value + 1));
      ASSERT_EQ(found == list.end(), i + 1 == reference.size()) << value + 1;
      if (i + 1 < reference.size()) ASSERT_EQ(*found, reference[i + 1]);
    }
    const bool previousHeld = i > 0 && reference[i - 1].GetValue() + 1 == value;
    if (!previousHeld && value > 0) ASSERT_FALSE(list.Contains(EntityId(value - 1))) << value - 1;
  }
}

// Lists shaped as models make them, and as edits leave them: one run, a steady stride, the
// interleaved kinds of boxes built one by one, gaps of every width, and ids up to the largest
// 32-bit one, each under appends one by one and by runs, removals (the last id too, so that
// full groups are taken apart), insertions in the middle and batches, against a plain sorted
// vector.
TEST(IdListTest, ListsOfEveryShapeReadAsAPlainSortedVector) {
  struct Shape {
    const char* name;
    std::uint64_t first;
    /// The gap to the next id, from the count of ids made so far.
    std::uint64_t (*gap)(std::uint64_t made, std::mt19937& rng);
  };
  const Shape shapes[] = {
      {"one run", 0, [](std::uint64_t, std::mt19937&) { return std::uint64_t{1}; }},
      {"a stride of six", 5, [](std::uint64_t, std::mt19937&) { return std::uint64_t{6}; }},
      {"runs of eight 48 apart", 0,
       [](std::uint64_t made, std::mt19937&) { return made % 8 == 7 ? std::uint64_t{49} : 1; }},
      {"runs of four 2 apart, 32 between boxes", 8,
       [](std::uint64_t made, std::mt19937&) { return made % 24 == 23 ? std::uint64_t{33} : made % 4 == 3 ? 3 : 1; }},
      {"gaps of 1 to 8", 3,
       [](std::uint64_t, std::mt19937& rng) { return std::uniform_int_distribution<std::uint64_t>(1, 8)(rng); }},
      {"gaps of 1 to 2000", 0,
       [](std::uint64_t, std::mt19937& rng) { return std::uniform_int_distribution<std::uint64_t>(1, 2000)(rng); }},
      {"gaps of 1 to 2^22", 0,
       [](std::uint64_t, std::mt19937& rng) { return std::uniform_int_distribution<std::uint64_t>(1, 1 << 22)(rng); }},
      {"mostly runs, now and then a jump", 100,
       [](std::uint64_t, std::mt19937& rng) { return rng() % 50 == 0 ? std::uint64_t{100'000} : 1; }},
      {"up to the largest 32-bit id", kPastNarrow - 9000,
       [](std::uint64_t, std::mt19937& rng) { return std::uniform_int_distribution<std::uint64_t>(1, 3)(rng); }},
  };
  for (const Shape& shape : shapes) {
    for (unsigned seed : {11u, 12u}) {
      SCOPED_TRACE(testing::Message() << shape.name << ", seed " << seed);
      std::mt19937 rng(seed);
      IdList list;
      std::vector<EntityId> reference;
      std::vector<EntityId> taken;  // ids once held, for putting back
      std::uint64_t made = 0;
      std::uint64_t next = shape.first;
      const auto make = [&] {
        const EntityId id(next);
        next += shape.gap(made++, rng);
        return id;
      };
      const auto take = [&](std::size_t at) {
        taken.push_back(reference[at]);
        reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(at));
      };
      for (int step = 0; step < 500 && next < kPastNarrow; ++step) {
        switch (rng() % 10) {
          case 0:
          case 1:
          case 2: {  // appended one by one
            const std::size_t count = rng() % 70;
            for (std::size_t k = 0; k < count && next < kPastNarrow; ++k) {
              const EntityId id = make();
              list.push_back(id);
              reference.push_back(id);
            }
            break;
          }
          case 3: {  // a run
            const std::uint64_t count = std::min<std::uint64_t>(rng() % 200, kPastNarrow - next);
            list.AppendRun(EntityId(next), count);
            for (std::uint64_t k = 0; k < count; ++k) reference.emplace_back(next + k);
            next += count + 1;
            break;
          }
          case 4:  // the last ids
            for (std::size_t k = rng() % 80; k > 0 && !reference.empty(); --k) {
              ASSERT_TRUE(list.Erase(reference.back()));
              take(reference.size() - 1);
            }
            break;
          case 5:  // ids in the middle
            for (std::size_t k = rng() % 20; k > 0 && !reference.empty(); --k) {
              const std::size_t at = rng() % reference.size();
              ASSERT_TRUE(list.Erase(reference[at]));
              take(at);
            }
            break;
          case 6: {  // a batch out
            std::vector<EntityId> batch;
            for (std::size_t at = rng() % 7; at < reference.size(); at += 1 + rng() % 9) batch.push_back(reference[at]);
            ASSERT_EQ(list.EraseAscending(batch), batch);
            for (const EntityId id : batch) take(static_cast<std::size_t>(
                std::lower_bound(reference.begin(), reference.end(), id) - reference.begin()));
            break;
          }
          case 7:  // ids put back one by one
            for (std::size_t k = rng() % 10; k > 0 && !taken.empty(); --k) {
              const std::size_t at = rng() % taken.size();
              const EntityId id = taken[at];
              taken.erase(taken.begin() + static_cast<std::ptrdiff_t>(at));
              if (std::binary_search(reference.begin(), reference.end(), id)) continue;
              ASSERT_TRUE(list.Insert(id));
              reference.insert(std::lower_bound(reference.begin(), reference.end(), id), id);
            }
            break;
          case 8: {  // ids put back as a batch
            std::sort(taken.begin(), taken.end());
            taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
            std::vector<EntityId> batch;
            for (const EntityId id : taken) {
              if (rng() % 2 == 0 && !std::binary_search(reference.begin(), reference.end(), id)) batch.push_back(id);
            }
            ASSERT_EQ(list.InsertAscending(batch), batch);
            std::vector<EntityId> merged;
            std::merge(reference.begin(), reference.end(), batch.begin(), batch.end(), std::back_inserter(merged));
            reference = std::move(merged);
            break;
          }
          default:
            if (!reference.empty()) ASSERT_EQ(list.back(), reference.back());
            ASSERT_EQ(list.size(), reference.size());
        }
        if (step % 60 == 0) {
          ExpectReadsAs(list, reference);
          if (HasFatalFailure()) return;
        }
      }
      ExpectReadsAs(list, reference);
      // A copy, and the list assigned its own ids, read the same.
      const IdList copy = list;
      ExpectReadsAs(copy, reference);
      list = list.ToVector();
      ExpectReadsAs(list, reference);
    }
  }
}

// Ids pushed as they stand, out of order, repeated, from 0 to the largest 32-bit id, read
// back slot by slot as pushed at every length, and so as assigned.
TEST(IdListTest, IdsPushedAsTheyStandReadBackSlotBySlot) {
  std::mt19937 rng(21);
  std::vector<EntityId> pushed;
  for (int block = 0; block < 30; ++block) {
    const std::uint64_t start = std::uniform_int_distribution<std::uint64_t>(0, kPastNarrow - 1)(rng);
    const int kind = block % 5;
    for (int k = 0; k < 64; ++k) {
      std::uint64_t value = 0;
      if (kind == 0) value = std::uniform_int_distribution<std::uint64_t>(0, kPastNarrow - 1)(rng);  // anywhere
      if (kind == 1) value = start > std::uint64_t(k) ? start - std::uint64_t(k) : 0;                  // descending
      if (kind == 2) value = (k % 2 == 0) ? 0 : kPastNarrow - 1;                                     // both ends
      if (kind == 3) value = start;                                                                  // repeats
      if (kind == 4) value = (start + std::uint64_t(k) * 97) % kPastNarrow;                          // wrapping
      pushed.emplace_back(value);
    }
    pushed.resize(pushed.size() - rng() % 3);  // groups that do not start on a multiple of 64
  }
  IdList list;
  for (std::size_t count = 0; count < pushed.size(); ++count) {
    list.push_back(pushed[count]);
    ASSERT_EQ(list.SlotCount(), count + 1);
    ASSERT_EQ(list.back(), pushed[count]);
    if (count % 61 != 0 && count + 1 != pushed.size()) continue;
    const detail::IdSlots slots = list.Slots();
    for (std::size_t slot = 0; slot <= count; ++slot) {
      ASSERT_EQ(list.AtSlot(slot), pushed[slot]) << slot << " of " << count + 1;
      ASSERT_EQ(slots[slot], pushed[slot]) << slot << " of " << count + 1;
      // Out of order the bound means nothing, but it stays within the slots searched.
      ASSERT_LE(slots.LowerBound(pushed[slot]), count + 1);
      const std::size_t high = std::min(count + 1, slot + 1 + slot % 130);
      const std::size_t bound = slots.LowerBound(slot, high, pushed[count - slot]);
      ASSERT_TRUE(bound >= slot && bound <= high) << bound << " outside " << slot << " to " << high;
    }
  }
  EXPECT_EQ(list.ToVector(), pushed);
  const IdList assigned(pushed);
  EXPECT_EQ(assigned.ToVector(), pushed);
}

}  // namespace
}  // namespace model
