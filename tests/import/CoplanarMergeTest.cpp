// The merge of coplanar patches on face-building results made here by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include "import/FaceBuild.h"

namespace {

using mesh::FaceBuildResult;
using P = cgmath::Point3<double>;

FaceBuildResult Result(std::vector<P> points, std::vector<std::vector<std::uint32_t>> loops,
                       std::vector<std::uint8_t> flags = {}) {
  FaceBuildResult result;
  result.points = std::move(points);
  for (auto& loop : loops) result.polygons.push_back(model::MeshPolygon{std::move(loop), std::nullopt});
  result.softenFlags = flags.empty() ? std::vector<std::uint8_t>(result.polygons.size(), 1) : std::move(flags);
  return result;
}

// The loops as sets of corners, each rotated to start at its smallest index.
std::vector<std::vector<std::uint32_t>> Loops(const FaceBuildResult& result) {
  std::vector<std::vector<std::uint32_t>> loops;
  for (const model::MeshPolygon& polygon : result.polygons) {
    std::vector<std::uint32_t> loop = polygon.corners;
    std::ranges::rotate(loop, std::ranges::min_element(loop));
    loops.push_back(std::move(loop));
  }
  return loops;
}

using Loop = std::vector<std::uint32_t>;

TEST(CoplanarMergeTest, PatchesMergeAndSplitAsTheirShapeAllows) {
  struct Case {
    const char* name;
    FaceBuildResult input;
    std::vector<Loop> loops;
  };
  const std::vector<P> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // A triangle halved from corner 0 to the middle (3) of the opposite side.
  const std::vector<P> halved{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 0}};
  // A strip of four squares, each two triangles: bottom points 0..4, top points 5..9.
  std::vector<P> strip;
  for (int i = 0; i <= 4; ++i) strip.push_back({double(i), 0, 0});
  for (int i = 0; i <= 4; ++i) strip.push_back({double(i), 1, 0});
  std::vector<Loop> stripLoops;
  for (std::uint32_t i = 0; i < 4; ++i) {
    stripLoops.push_back({i, i + 1, i + 6});
    stripLoops.push_back({i, i + 6, i + 5});
  }
  // A C-shaped patch whose arm's tip (7) touches the middle of another side; its halves merge,
  // and the first loses point 4 from the middle of its left side.
  const std::vector<P> touching{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {0, 1, 0},
                                {1, 3, 0}, {0, 3, 0}, {2, 1, 0}, {0, 0, 0}, {1, 2, 0}};
  // A ring of four quads around a square hole.
  const std::vector<P> ring{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
  // Two triangles of a square, the second bent out of the plane.
  std::vector<P> bent = square;
  bent[3].z = 1e-9;
  // A third polygon on the shared edge 0-2.
  const std::vector<P> fin{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  // A square of two triangles whose bottom side two more triangles run back along.
  const std::vector<P> twice{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, -1, 0}, {0.3, -0.5, 0}};

  const Case cases[] = {
      {"two triangles become a quadrilateral", Result(square, {{0, 1, 2}, {0, 2, 3}}), {{0, 1, 2, 3}}},
      {"a halved triangle merges back", Result(halved, {{0, 1, 3}, {0, 3, 2}}), {{0, 1, 2}}},
      {"a strip becomes one rectangle", Result(strip, stripLoops), {{0, 4, 9, 5}}},
      {"other softening flags stay apart", Result(square, {{0, 1, 2}, {0, 2, 3}}, {1, 0}), {{0, 1, 2}, {0, 2, 3}}},
      {"a point off the seed's plane stays apart", Result(bent, {{0, 1, 2}, {0, 2, 3}}), {{0, 1, 2}, {0, 2, 3}}},
      {"an edge of three polygons joins none",
       Result(fin, {{0, 1, 2}, {0, 2, 3}, {2, 0, 4}}),
       {{0, 1, 2}, {0, 2, 3}, {0, 4, 2}}},
      {"a side met twice the other way still leaves its patch whole",
       Result(twice, {{0, 1, 2}, {0, 2, 3}, {1, 0, 4}, {1, 0, 5}}),
       {{0, 1, 2, 3}, {0, 4, 1}, {0, 5, 1}}},
      {"a loop touching itself is split",
       Result(touching, {{0, 1, 2, 3, 4}, {4, 3, 9, 5, 6}, {5, 9, 7}}),
       {{0, 1, 2, 3, 9, 5, 6}, {5, 9, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceBuildResult result = c.input;
    mesh::MergeCoplanarFaces(result);
    std::vector<Loop> expected = c.loops;
    for (Loop& loop : expected) std::ranges::rotate(loop, std::ranges::min_element(loop));
    EXPECT_EQ(Loops(result), expected);
    EXPECT_EQ(result.softenFlags.size(), result.polygons.size());
    EXPECT_EQ(result.points.size(), c.input.points.size()) << "points stay, unreferenced or not";
  }

  // After the ring's failed walks, a separate square in the same result still merges, and
  // a strip beside it sheds its straight points: nothing of one patch stays for the next.
  {
    std::vector<P> points = ring;
    for (const P& p : {P{10, 0, 0}, P{11, 0, 0}, P{11, 1, 0}, P{10, 1, 0}}) points.push_back(p);
    std::vector<Loop> loops{{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {8, 9, 10}, {8, 10, 11}};
    const std::uint32_t base = static_cast<std::uint32_t>(points.size());
    for (const P& p : strip) points.push_back({p.x + 20, p.y, p.z});
    for (const Loop& loop : stripLoops) loops.push_back({loop[0] + base, loop[1] + base, loop[2] + base});
    FaceBuildResult several = Result(points, loops);
    mesh::MergeCoplanarFaces(several);
    const std::vector<Loop> merged = Loops(several);
    ASSERT_GE(merged.size(), 4u);
    EXPECT_EQ(merged[merged.size() - 2], (Loop{8, 9, 10, 11}));
    EXPECT_EQ(merged.back(), (Loop{base, base + 4, base + 9, base + 5}));
  }

  // The ring never becomes one polygon with a hole: it ends in pieces that are each simple.
  FaceBuildResult holed =
      Result(ring, {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
  mesh::MergeCoplanarFaces(holed);
  EXPECT_GE(holed.polygons.size(), 2u);
  std::size_t corners = 0;
  for (const model::MeshPolygon& polygon : holed.polygons) corners += polygon.corners.size();
  EXPECT_LT(corners, 16u) << "some pieces merged";
}

TEST(CoplanarMergeTest, StraightPointsGoOnlyBetweenSidesOfOneSoftness) {
  const std::vector<P> halved{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 0}};
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> soft;
    Loop loop;
    bool newSoftSide;
  };
  const Case cases[] = {
      {"both halves hard", {}, {0, 1, 2}, false},
      {"one half soft", {{1, 3}}, {0, 1, 3, 2}, false},
      {"both halves soft", {{1, 3}, {2, 3}}, {0, 1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceBuildResult result = Result(halved, {{0, 1, 3}, {0, 3, 2}});
    result.softEdges = c.soft;
    mesh::MergeCoplanarFaces(result);
    ASSERT_EQ(result.polygons.size(), 1u);
    EXPECT_EQ(result.polygons[0].corners, c.loop);
    const auto joined = std::ranges::count_if(result.softEdges, [](const auto& e) {
      return (e.first == 1 && e.second == 2) || (e.first == 2 && e.second == 1);
    });
    EXPECT_EQ(joined, c.newSoftSide ? 1 : 0);
  }

  // A point on a straight side that is also a corner of a polygon outside the patch stays.
  const std::vector<P> neighbour{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 0}, {2, 2, 1}};
  FaceBuildResult result = Result(neighbour, {{0, 1, 3}, {0, 3, 2}, {1, 4, 3}});
  mesh::MergeCoplanarFaces(result);
  ASSERT_EQ(result.polygons.size(), 2u);
  EXPECT_EQ(result.polygons[0].corners, (Loop{0, 1, 3, 2}));
}

}  // namespace
