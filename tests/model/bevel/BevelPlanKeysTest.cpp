// Plan vertices welded from planned points: points within the weld tolerance become one
// vertex wherever they lie, on either side of the origin included.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/src/bevel/BevelPlanKeys.h"
#include "model/src/bevel/BevelRecords.h"
#include "model/support/BevelSupport.h"

namespace model::bevel_testing {
namespace {

// Two triangles meeting at `a` and `b` (the first written as given, the second with its
// copies), sharing the corner (1, 1, 1) exactly; returns the plan vertex of each loop point.
std::vector<std::uint32_t> WeldTwoTriangles(const Point& a, const Point& aCopy, const Point& b, const Point& bCopy,
                                            detail::BevelPlanData& plan) {
  TopologyModel m;
  detail::BevelFacePoints faces;
  faces.points = {a, b, P(1, 1, 1), aCopy, P(1, 1, 1), bCopy};
  faces.vertices.assign(faces.points.size(), EntityId::Invalid());
  faces.loopEnds = {3, 6};
  plan.faces.resize(2);
  plan.faces[0].firstLoop = 0;
  plan.faces[0].endLoop = 1;
  plan.faces[1].firstLoop = 1;
  plan.faces[1].endLoop = 2;
  detail::AssignBevelPlanKeys(m.State(), 0, faces, plan);
  // Each side ends where the next starts, so the starts name every loop point's vertex.
  std::vector<std::uint32_t> keys;
  for (const detail::BevelPlanSide& side : plan.sides) keys.push_back(side.start);
  return keys;
}

TEST(BevelPlanKeys, PointsWithinTheToleranceWeldAcrossCellBordersOnBothSidesOfTheOrigin) {
  struct Case {
    const char* name;
    Point a;
    Point aCopy;
    Point b;
    Point bCopy;
  };
  // Each pair differs by far less than the weld tolerance of 1e-9 and straddles a whole
  // number of the spatial cells' size, so that the two lie in different cells.
  constexpr double kCell = 1.0471975511965976e-6;
  const Case cases[] = {
      {"either side of zero", P(-1e-12, 0, 0), P(1e-12, 0, 0), P(0, -1e-12, 2), P(0, 1e-12, 2)},
      {"either side of a cell border below zero", P(-0.5, -3 * kCell - 1e-12, 0), P(-0.5, -3 * kCell + 1e-12, 0),
       P(-3, 0, -kCell + 1e-12), P(-3, 0, -kCell - 1e-12)},
      {"exactly at zero and just below", P(0, 0, 0), P(0, 0, -1e-13), P(0, 2, 0), P(-1e-13, 2, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::BevelPlanData plan;
    const std::vector<std::uint32_t> keys = WeldTwoTriangles(c.a, c.aCopy, c.b, c.bCopy, plan);
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(plan.vertices.size(), 3u);
    EXPECT_EQ(keys[0], keys[3]) << "a and its copy";
    EXPECT_EQ(keys[1], keys[5]) << "b and its copy";
    EXPECT_EQ(keys[2], keys[4]) << "the shared corner";
  }
}

}  // namespace
}  // namespace model::bevel_testing
