// The bevel records' key order and the moved plan.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "model/src/bevel/BevelRecords.h"
#include "model/support/BevelSupport.h"

namespace model::bevel_testing {
namespace {

using detail::CanonicalSegment;
using detail::CompareSegments;
using detail::PointPair;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Points are compared lexicographically, x before y before z, and the second points count when the
// first are equal. With x of 0 against 1 the result is less although y and z are larger on the
// left. A NaN that is reached gives unordered, not equivalent.
TEST(BevelRecords, SegmentsCompareByFirstThenSecondPointAndNanIsUnordered) {
  struct Case {
    const char* name;
    PointPair a;
    PointPair b;
    std::partial_ordering expected;
  };
  const Case cases[] = {
      {"equal", {P(0, 0, 0), P(1, 2, 3)}, {P(0, 0, 0), P(1, 2, 3)}, std::partial_ordering::equivalent},
      {"first point's x", {P(0, 9, 9), P(1, 1, 1)}, {P(1, 0, 0), P(0, 0, 0)}, std::partial_ordering::less},
      {"first point's z", {P(0, 0, 2), P(0, 0, 0)}, {P(0, 0, 1), P(5, 5, 5)}, std::partial_ordering::greater},
      {"second point's y", {P(0, 0, 0), P(1, 1, 0)}, {P(0, 0, 0), P(1, 2, 0)}, std::partial_ordering::less},
      {"the last bit", {P(0, 0, 0), P(1, 0, 0)}, {P(0, 0, 0), P(std::nextafter(1.0, 2.0), 0, 0)},
       std::partial_ordering::less},
      {"NaN in the first point", {P(kNan, 0, 0), P(1, 0, 0)}, {P(0, 0, 0), P(1, 0, 0)},
       std::partial_ordering::unordered},
      {"NaN in the second point", {P(0, 0, 0), P(1, kNan, 0)}, {P(0, 0, 0), P(1, 0, 0)},
       std::partial_ordering::unordered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompareSegments(c.a, c.b), c.expected);
    // The predicate must be true for less alone; unordered gives false just as equivalent and
    // greater do.
    EXPECT_EQ(detail::SegmentLess{}(c.a, c.b), c.expected == std::partial_ordering::less);
  }
}

TEST(BevelRecords, ASegmentEnteredEitherWayOccupiesOneEntry) {
  detail::SegmentSet segments;
  // CanonicalSegment puts the lesser point first, here (0, 5, 0) before (1, 0, 0), so the first
  // two inserts make the same key.
  segments.insert(CanonicalSegment(P(1, 0, 0), P(0, 5, 0)));
  segments.insert(CanonicalSegment(P(0, 5, 0), P(1, 0, 0)));
  segments.insert(CanonicalSegment(P(0, 5, 0), P(0, 5, 1)));
  ASSERT_EQ(segments.size(), 2u);
  // Both remaining entries start at (0, 5, 0), so the second point decides: x = 0 sorts before x =
  // 1.
  EXPECT_EQ(segments.begin()->first, P(0, 5, 0));
  EXPECT_EQ(segments.begin()->second, P(0, 5, 1));
  EXPECT_TRUE(segments.contains({P(0, 5, 0), P(1, 0, 0)}));
}

TEST(BevelRecords, ASegmentTableKeepsEqualSegmentsOnceAndFindsThemBeforeAndAfterSealing) {
  detail::SegmentTable table;
  // Enough segments to grow the slots several times; every one added twice, the second time
  // with its zero coordinates negated.
  std::vector<PointPair> added;
  for (int i = 0; i < 300; ++i) {
    // Multiples of 0.25 are exact doubles, so the lookups below can build the same coordinates
    // again without rounding.
    const double x = 0.25 * i;
    added.push_back({P(x, 0, 0), P(x, 1, 0)});
  }
  for (const PointPair& s : added) table.Add(s);
  EXPECT_TRUE(table.contains({P(0.25, -0.0, 0), P(0.25, 1, -0.0)})) << "found among the segments not sealed yet";
  for (const PointPair& s : added) {
    // Negative zero equals zero but has other bits, so a lookup that worked on the raw bits would
    // take these for new segments. Just the row with i = 0 has a zero x to negate.
    table.Add({P(s.first.x == 0 ? -0.0 : s.first.x, -0.0, -0.0), P(s.second.x == 0 ? -0.0 : s.second.x, 1, -0.0)});
  }
  table.Seal();
  EXPECT_EQ(table.size(), added.size());
  EXPECT_EQ(*table.begin(), added.front()) << "kept in the order first added";
  for (const PointPair& s : added) EXPECT_TRUE(table.contains(s));
  EXPECT_TRUE(table.contains({P(-0.0, -0.0, 0), P(-0.0, 1, -0.0)}));
  // The table does not put the points in order itself; a caller wanting either direction to match
  // has to canonicalise first.
  EXPECT_FALSE(table.contains({P(0, 1, 0), P(0, 0, 0)})) << "the order of the points counts";
  // Matching is exact: one step in the last bit of x makes another segment.
  EXPECT_FALSE(table.contains({P(0.25, 0, 0), P(std::nextafter(0.25, 1.0), 1, 0)}));
  // Adding stays possible after sealing, and the new segment is found before the next seal.
  table.Add({P(9, 9, 9), P(9, 9, 10)});
  EXPECT_TRUE(table.contains({P(9, 9, 9), P(9, 9, 10)}));
  table.Seal();
  EXPECT_EQ(table.size(), added.size() + 1);
}

TEST(BevelRecords, ASegmentTableKeepsTheFirstOfRepeatsAddedBetweenNewSegmentsInOrder) {
  detail::SegmentTable table;
  // Many segments, so that the slots grow; every third one repeats an earlier one.
  std::vector<PointPair> expected;
  for (int i = 0; i < 200; ++i) {
    const PointPair segment{P(i, 0, 0), P(i, 0.5 * i, 1)};
    table.Add(segment);
    expected.push_back(segment);
    // When this runs, expected holds i + 1 segments, so index i / 2 is in range: i = 2 repeats
    // segment 1 and i = 197 repeats segment 98.
    if (i % 3 == 2) table.Add(expected[static_cast<std::size_t>(i / 2)]);
  }
  table.Seal();
  EXPECT_EQ(std::vector<PointPair>(table.begin(), table.end()), expected);
  for (const PointPair& s : expected) EXPECT_TRUE(table.contains(s));
  // A second batch after sealing: repeats of sealed and of pending segments between new ones.
  const PointPair fresh{P(-1, 0, 0), P(-1, 2, 0)};
  const PointPair later{P(-2, 0, 0), P(-2, 2, 0)};
  // Two of these five are new. expected[7] and expected.back() are sealed already, and the second
  // fresh repeats one still pending.
  for (const PointPair& s : {fresh, expected[7], fresh, later, expected.back()}) table.Add(s);
  table.Seal();
  expected.push_back(fresh);
  expected.push_back(later);
  EXPECT_EQ(std::vector<PointPair>(table.begin(), table.end()), expected);
  for (const PointPair& s : expected) EXPECT_TRUE(table.contains(s));
  EXPECT_FALSE(table.contains({P(-1, 2, 0), P(-1, 0, 0)}));
}

TEST(BevelRecords, AMovedPlanLeavesItsSourceEmptyAndKeepsTheStamp) {
  Cube cube;
  const std::vector<Edge> edges{cube.EdgeOf(P(0, 0, 0), P(1, 0, 0))};
  const auto prepared = PrepareBevel(cube.m.Root(), edges, Fillet(0.1), Transform::Identity(), {});
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
  // The prepared plan is const and shared, so this makes a copy, and the original stays available
  // for comparison after the move.
  detail::BevelPlanData source = **prepared;
  // Without content in the source, the emptiness checks after the move would prove nothing.
  ASSERT_FALSE(source.faces.empty());
  ASSERT_FALSE(source.softSegments.empty());
  ASSERT_FALSE(source.cutPoints.empty());
  const std::uint64_t revision = source.stamp.revision;
  const detail::BevelPlanData moved = std::move(source);
  EXPECT_EQ(moved.faces.size(), (*prepared)->faces.size());
  EXPECT_EQ(moved.stamp.model.lock(), cube.m.GetModel().State());
  EXPECT_TRUE(source.faces.empty());
  EXPECT_TRUE(source.softSegments.empty());
  EXPECT_TRUE(source.cutPoints.empty());
  EXPECT_TRUE(source.replacedFaces.empty());
  EXPECT_TRUE(source.previewLoops.empty());
  // A moved-from plan no longer points at a model, while its revision number stays. The expired
  // pointer is therefore what tells it from a usable plan.
  EXPECT_TRUE(source.stamp.model.expired());
  EXPECT_EQ(source.stamp.revision, revision);
}

}  // namespace
}  // namespace model::bevel_testing
