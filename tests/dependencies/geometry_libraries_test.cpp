// Triangulation and polygon offsetting libraries give the expected results.
#include <gtest/gtest.h>

#include <mapbox/earcut.hpp>
#include <polyclipping/clipper.hpp>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Point = std::array<double, 2>;

// Eight vertices and one hole give 8 + 2 * 1 - 2 = 8 triangles, hence 24 indices. The count alone
// would not show that the hole stays open, so the triangle areas are summed as well.
TEST(Triangulation, SquareWithSquareHoleGivesEightTriangles) {
  std::vector<std::vector<Point>> polygon = {
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
      {{3, 3}, {3, 7}, {7, 7}, {7, 3}},
  };
  // The indices number the vertices across the rings in order, outer ring first, so the hole's
  // corners are 4 to 7. The flat list below must keep that order.
  std::vector<uint32_t> indices = mapbox::earcut<uint32_t>(polygon);
  ASSERT_EQ(indices.size(), 24u);
  std::vector<Point> flat;
  for (const auto& ring : polygon) flat.insert(flat.end(), ring.begin(), ring.end());
  double area = 0;
  for (size_t i = 0; i < indices.size(); i += 3) {
    const Point& a = flat[indices[i]];
    const Point& b = flat[indices[i + 1]];
    const Point& c = flat[indices[i + 2]];
    // Half the cross product of two edges is the triangle's area. The absolute value keeps the sum
    // independent of winding.
    area += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
  }
  EXPECT_DOUBLE_EQ(area, 100.0 - 16.0);
}

TEST(PolygonOffset, SquareGrowsOutwardByMitredArea) {
  // Clipper works on integer coordinates, so lengths are scaled up first: a side of 10 becomes
  // 10,000,000.
  const double scale = 1e6;
  ClipperLib::Path square = {{0, 0}, {ClipperLib::cInt(10 * scale), 0},
                             {ClipperLib::cInt(10 * scale), ClipperLib::cInt(10 * scale)},
                             {0, ClipperLib::cInt(10 * scale)}};
  ClipperLib::ClipperOffset offset;
  offset.AddPath(square, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
  ClipperLib::Paths result;
  offset.Execute(result, 1 * scale);
  ASSERT_EQ(result.size(), 1u);
  // Growing by 1 on each side gives a 12 by 12 square with sharp corners, so 144. Area is in
  // scaled units squared, hence the division by scale twice, and its sign depends on orientation.
  EXPECT_NEAR(std::abs(ClipperLib::Area(result[0])) / (scale * scale), 144.0, 1e-6);
}

TEST(PolygonOffset, UnionOfOverlappingSquares) {
  ClipperLib::Clipper clipper;
  clipper.AddPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, ClipperLib::ptSubject, true);
  clipper.AddPath({{5, 5}, {15, 5}, {15, 15}, {5, 15}}, ClipperLib::ptClip, true);
  ClipperLib::Paths result;
  ASSERT_TRUE(clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero));
  ASSERT_EQ(result.size(), 1u);
  // The squares share the 5 by 5 corner from (5, 5) to (10, 10), which counts once: 100 + 100 - 25
  // = 175.
  EXPECT_DOUBLE_EQ(std::abs(ClipperLib::Area(result[0])), 175.0);
}

}  // namespace
