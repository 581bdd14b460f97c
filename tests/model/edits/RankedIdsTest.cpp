// The numbered id set: every id's number, and the ids from any number to any other, over sets
// with empty words, ids at both ends of a word and ranges that do not start on a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/src/edits/RankedIds.h"

namespace model::testing {
namespace {

/// The ids from `from` to before `to`, `step` apart, then `more`.
std::vector<std::uint64_t> Ids(std::uint64_t from, std::uint64_t to, std::uint64_t step,
                               std::vector<std::uint64_t> more = {}) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id = from; id < to; id += step) ids.push_back(id);
  ids.insert(ids.end(), more.begin(), more.end());
  return ids;
}

TEST(RankedIds, NumbersAndRangesMatchTheSortedList) {
  struct Case {
    const char* name;
    std::uint64_t begin;
    std::uint64_t end;
    std::vector<std::uint64_t> ids;  // ascending
  };
  const Case cases[] = {
      {"empty", 100, 300, {}},
      {"one id", 0, 64, {17}},
      {"both ends of each word", 0, 256, {0, 63, 64, 127, 128, 191, 192, 255}},
      {"empty words between", 5, 1000, {5, 6, 7, 400, 401, 999}},
      {"a full word and a lone id", 64, 200, Ids(64, 128, 1, {190})},
      {"every third id from an odd start", 33, 333, Ids(33, 333, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::RankedIds set(c.begin, c.end);
    // Inserted out of order and twice: the set holds each once.
    for (auto it = c.ids.rbegin(); it != c.ids.rend(); ++it) set.Insert(EntityId(*it));
    for (std::uint64_t id : c.ids) set.Insert(EntityId(id));
    set.Count();
    ASSERT_EQ(set.size(), c.ids.size());
    // Each id of the range (and one on either side) has its place in the list or none.
    for (std::uint64_t id = c.begin > 0 ? c.begin - 1 : 0; id <= c.end; ++id) {
      const auto at = std::ranges::find(c.ids, id);
      const std::uint32_t expected = at == c.ids.end() ? detail::RankedIds::kNone
                                                       : static_cast<std::uint32_t>(at - c.ids.begin());
      ASSERT_EQ(set.Number(EntityId(id)), expected) << "id " << id;
    }
    // Every range of numbers gives that slice of the list, in order.
    for (std::uint64_t first = 0; first <= c.ids.size(); ++first) {
      for (std::uint64_t last = first; last <= c.ids.size(); ++last) {
        std::vector<std::uint64_t> seen;
        set.ForEach(first, last, [&](EntityId id) {
          seen.push_back(id.GetValue());
          return true;
        });
        ASSERT_EQ(seen, std::vector<std::uint64_t>(c.ids.begin() + first, c.ids.begin() + last))
            << "from " << first << " to " << last;
      }
    }
    // A visit that answers false ends the walk there.
    if (c.ids.size() >= 3) {
      std::vector<std::uint64_t> seen;
      set.ForEach(1, c.ids.size(), [&](EntityId id) {
        seen.push_back(id.GetValue());
        return seen.size() < 2;
      });
      EXPECT_EQ(seen, (std::vector<std::uint64_t>{c.ids[1], c.ids[2]}));
    }
  }
}

}  // namespace
}  // namespace model::testing
