// The fill pass: joining segment ends on the 1e-7 grid (points off the grid join nothing),
// nesting outlines into outers and holes, clipping by other planes, and face cutting.
#include <gtest/gtest.h>

#include <limits>

#include "model/src/sections/FaceSection.h"
#include "model/src/sections/SectionFills.h"
#include "model/support/SectionSupport.h"

namespace model::section_testing {
namespace {

using detail::ChainSectionOutlines;
using detail::FillSectionOutlines;
using detail::SectionKeyOf;

/// The segments of a closed polygon in z = 0, each side once, in order.
std::vector<Point> Sides(const Ring& ring) {
  std::vector<Point> segments;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    segments.push_back(ring[i]);
    // The modulo closes the ring: with four corners the last side runs from corner 3 back to
    // corner 0. Side i takes entries 2i and 2i + 1, and the chaining test relies on that when it
    // edits single ends.
    segments.push_back(ring[(i + 1) % ring.size()]);
  }
  return segments;
}

// Corners run counter-clockwise seen from +z. Holes in the nesting test are wound the same way as
// outers, so the expected areas can only come from containment, not from winding.
Ring Square(double x0, double y0, double side) {
  return {{x0, y0, 0}, {x0 + side, y0, 0}, {x0 + side, y0 + side, 0}, {x0, y0 + side, 0}};
}

TEST(SectionFills, KeysRoundToTheGridAndRefuseWhatDoesNotFit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(SectionKeyOf({1.0, -2.5, 0.0}), (detail::SectionPointKey{10'000'000, -25'000'000, 0}));
  // Rounding goes to the nearest cell: 1.8 gives 2 where truncation would give 1, and -1.2 gives
  // -1 where flooring would give -2.
  EXPECT_EQ(SectionKeyOf({1.2e-7, -1.2e-7, 1.8e-7}), (detail::SectionPointKey{1, -1, 2}));
  // NaN and infinity have no cell. The coordinate -9.3e11 scales to -9.3e18, past the range of a
  // signed 64-bit integer (about 9.22e18), and 9.2e11 is refused just short of that limit.
  for (const Point& p : {Point{nan, 0, 0}, Point{0, inf, 0}, Point{0, 0, -9.3e11}, Point{9.2e11, 0, 0}}) {
    EXPECT_FALSE(SectionKeyOf(p).has_value());
  }
  EXPECT_TRUE(SectionKeyOf({9.1e11, -9.1e11, 0}).has_value());
}

TEST(SectionFills, ChainsCloseOnlyThroughSharedCells) {
  struct Case {
    const char* name;
    std::vector<Point> segments;
    std::size_t outlines;
  };
  std::vector<Point> shuffled = Sides(Square(0, 0, 1));
  std::swap(shuffled[0], shuffled[1]);  // a side given backwards
  // Entries 2 and 3 are side 1, entries 6 and 7 are side 3, so these two swaps exchange whole
  // sides and keep their directions.
  std::swap(shuffled[2], shuffled[6]);
  std::swap(shuffled[3], shuffled[7]);  // and out of order
  std::vector<Point> nearMiss = Sides(Square(0, 0, 1));
  // Entry 1 is the end of the first side. It scales to 10,000,000.4 and rounds to 10,000,000, the
  // key of the next side's start.
  nearMiss[1] = {1.0 + 0.4e-7, 0, 0};  // the same cell as (1, 0, 0)
  std::vector<Point> split = Sides(Square(0, 0, 1));
  // Joining compares cells, not distances: these ends are about 2e-11 apart, but 1.4999 rounds to
  // 1 and 1.5001 to 2.
  split[0] = {1.4999e-7, 0, 0};  // start cell 1, ...
  split[7] = {1.5001e-7, 0, 0};  // ... closing end cell 2: less than 1e-7 apart, still open
  std::vector<Point> offGrid = Sides(Square(0, 0, 1));
  offGrid[2] = offGrid[1] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
  std::vector<Point> threeSides = Sides(Square(0, 0, 1));
  // Six points are three sides. The open chain is dropped, not closed with an invented side.
  threeSides.resize(6);
  std::vector<Point> twoApart = Sides(Square(0, 0, 1));
  const std::vector<Point> other = Sides(Square(3, 0, 1));
  twoApart.insert(twoApart.end(), other.begin(), other.end());
  const Case cases[] = {{"square in order", Sides(Square(0, 0, 1)), 1},
                        {"square shuffled", shuffled, 1},
                        {"ends within one cell", nearMiss, 1},
                        {"ends in neighbouring cells", split, 0},
                        {"a corner off the grid", offGrid, 0},
                        {"three sides", threeSides, 0},
                        {"two squares side by side", twoApart, 2},
                        {"a two-point loop", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outlines = ChainSectionOutlines(c.segments);
    EXPECT_EQ(outlines.size(), c.outlines);
    // An outline lists each corner once, without repeating the first at the end, so four sides
    // give four points.
    for (const auto& outline : outlines) EXPECT_EQ(outline.size(), 4u);
  }
}

TEST(SectionFills, OutlinesNestIntoOutersAndHoles) {
  struct Case {
    const char* name;
    std::vector<Ring> outlines;
    double area;
  };
  // Fill alternates with nesting depth: in "three nested" the 6-wide square is filled, the 4-wide
  // one is a hole and the 2-wide one is filled again, giving 36 - 16 + 4 = 24. The order of the
  // outlines must not matter.
  const Case cases[] = {
      {"one square", {Square(0, 0, 2)}, 4},
      {"ring", {Square(0, 0, 3), Square(1, 1, 1)}, 8},
      {"hole given first", {Square(1, 1, 1), Square(0, 0, 3)}, 8},
      {"three nested", {Square(0, 0, 6), Square(1, 1, 4), Square(2, 2, 2)}, 36 - 16 + 4},
      {"two holes in one", {Square(0, 0, 5), Square(1, 1, 1), Square(3, 3, 1)}, 25 - 2},
      {"two apart", {Square(0, 0, 1), Square(3, 0, 2)}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto triangles = FillSectionOutlines(c.outlines, {0, 0, 0}, {0, 0, 1}, {});
    EXPECT_NEAR(TriangleArea(triangles), c.area, 1e-12);
  }
}

TEST(SectionFills, TrianglesAreClippedToTheOtherPlanes) {
  // A clip plane keeps the side its normal points to: here x ≥ 1, and y ≤ 1.5 for the next one. Of
  // the 2 × 2 square, a piece 1 wide and 1.5 high remains.
  const detail::SectionClipPlane keepRight{{1, 0, 0}, {1, 0, 0}};
  const detail::SectionClipPlane keepLow{{0, 1.5, 0}, {0, -1, 0}};
  const std::vector<detail::SectionClipPlane> planes{keepRight, keepLow};
  const auto triangles = FillSectionOutlines({Square(0, 0, 2)}, {0, 0, 0}, {0, 0, 1}, planes);
  EXPECT_NEAR(TriangleArea(triangles), 1.0 * 1.5, 1e-12);
  for (const Point& p : triangles) {
    // No tolerance here: the clipped corners must not fall short of the plane even by rounding.
    EXPECT_GE(p.x, 1.0);
    EXPECT_LE(p.y, 1.5);
  }
  const detail::SectionClipPlane keepNothing{{5, 0, 0}, {1, 0, 0}};
  EXPECT_TRUE(FillSectionOutlines({Square(0, 0, 2)}, {0, 0, 0}, {0, 0, 1}, {&keepNothing, 1}).empty());
}

TEST(FaceSection, CrossingsPairAlongTheCutLine) {
  const Point q{0, 0, 0};
  const Vector n{0, 0, 1};
  struct Case {
    const char* name;
    std::vector<Ring> loops;
    std::vector<Point> pairs;
  };
  // The walls lie in y = 0 wound so that the cut line runs along +x.
  const Case cases[] = {
      {"wall across", {{{0, 0, -1}, {2, 0, -1}, {2, 0, 1}, {0, 0, 1}}}, {{0, 0, 0}, {2, 0, 0}}},
      {"face in the plane", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, {}},
      {"vertex touching from the cut-away side", {{{0, 0, -1}, {1, 0, 0}, {2, 0, -1}}}, {}},
      {"edge in the plane, face cut away", {{{0, 0, 0}, {0, 0, -1}, {1, 0, -1}, {1, 0, 0}}}, {{0, 0, 0}, {1, 0, 0}}},
      {"edge in the plane, face kept", {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}}, {}},
      {"wall with a window", {{{0, 0, -1}, {4, 0, -1}, {4, 0, 1}, {0, 0, 1}}, {{1, 0, -0.5}, {1, 0, 0.5}, {3, 0, 0.5}, {3, 0, -0.5}}},
       {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}}},
      {"fewer than three points", {{{0, 0, -1}, {0, 0, 1}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared exactly and in order along the line. The window's crossings at x = 0, 1, 3, 4 pair
    // up as 0–1 and 3–4, leaving the opening free. An edge lying in the plane counts only for the
    // face on the cut-away side, so a wall below and a wall above it yield one segment, not two.
    EXPECT_EQ(detail::CutFaceLoops(c.loops, q, n), c.pairs);
  }
}

TEST(FaceSection, FacesSharingAnEdgeCrossItAtTheSamePoint) {
  const Point q{0.1, 0.2, 0.3};
  const Vector n = *cgmath::Normalized(Vector{0.3, 0.7, 1.1});
  const Point a{-1.3, 0.7, -2.1}, b{2.9, 0.1, 3.7};
  const Point c{0.4, 3.3, 0.2}, d{0.5, -2.8, 0.9};
  const auto left = detail::CutFaceLoops({{a, b, c}}, q, n);
  // The shared edge is passed as b to a here and as a to b above. The crossing must come out bit
  // for bit equal whichever end comes first, since the points are compared with ==.
  const auto right = detail::CutFaceLoops({{b, a, d}}, q, n);
  ASSERT_EQ(left.size(), 2u);
  ASSERT_EQ(right.size(), 2u);
  // Both faces cross edge a–b; the shared crossing is one of each face's two points.
  const bool shared = left[0] == right[0] || left[0] == right[1] || left[1] == right[0] || left[1] == right[1];
  EXPECT_TRUE(shared);
}

}  // namespace
}  // namespace model::section_testing
