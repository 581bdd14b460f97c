// The sweep's reading of the profile's context: attachment, path sheets, hole-filling faces
// and the nonmanifold refusal.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/src/sweep/SweepContext.h"
#include "model/support/EditSupport.h"
#include "model/support/SweepSupport.h"

namespace model::sweep_testing {
namespace {

using detail::AnalyzeSweepContext;
using detail::SweepContext;
using topology_testing::P;
using topology_testing::TopologyModel;

using Ids = std::set<EntityId>;

// For cases where the analysis should succeed. On an error it records the failure and returns a
// default context, so the checks that follow can still run without reading a missing value. A test
// that expects a refusal has to call AnalyzeSweepContext itself.
SweepContext Analyze(TopologyModel& m, EntityId profile, const Loop& path) {
  auto context = AnalyzeSweepContext(FaceOf(m, profile), m.GetModel().State(), path, detail::SweepReach::Whole);
  EXPECT_TRUE(context.has_value()) << (context ? "" : context.error().message);
  return context ? *context : SweepContext{};
}

// Counter-clockwise seen from +z, at height z.
Loop XySquare(double x0, double y0, double x1, double y1, double z = 0.0) {
  return {P(x0, y0, z), P(x1, y0, z), P(x1, y1, z), P(x0, y1, z)};
}

// The baseline: a lone face has no neighbour to be attached to, and it isn't listed as a sheet
// itself.
TEST(SweepContext, FreeFaceIsNotAttachedAndHasNoSheets) {
  TopologyModel m;
  EntityId profile;
  m.Setup([&] { profile = m.Face({XySquare(0, 0, 1, 1)}); });
  const SweepContext context = Analyze(m, profile, {P(0.5, 0.5, 0), P(0.5, 0.5, 1)});
  EXPECT_FALSE(context.attached);
  EXPECT_TRUE(context.sheetFaces.empty());
  EXPECT_TRUE(context.pathSheets.empty());
  EXPECT_TRUE(context.holeFillingFaces.empty());
  EXPECT_EQ(context.ownerContext, 0u);
}

TEST(SweepContext, BoxFaceIsAttachedAndItsNeighboursAreNoSheets) {
  TopologyModel m;
  const std::vector<EntityId> box = edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1));
  // The path runs along the top's edge, but no box face is a sheet.
  const SweepContext context = Analyze(m, box[1], {P(0, 0, 1), P(1, 0, 1), P(1, 0, 2)});
  EXPECT_TRUE(context.attached);
  EXPECT_TRUE(context.sheetFaces.empty());
  EXPECT_TRUE(context.pathSheets.empty());
  // The box has six faces, so the profile is left out of this count, while `edgeFaces` covers all
  // twelve edges, including the profile's own four.
  EXPECT_EQ(context.planarFaces.size(), 5u);
  EXPECT_EQ(context.edgeFaces.size(), 12u);
}

// The edge from (0, 0, 0) to (1, 0, 0) belongs to the profile, to an upright face and to a flat
// face on its other side. Three faces on one edge make the boundary nonmanifold before any sweep
// starts.
TEST(SweepContext, ProfileEdgeOfThreeFacesIsRefused) {
  TopologyModel m;
  EntityId profile;
  m.Setup([&] {
    profile = m.Face({XySquare(0, 0, 1, 1)});
    m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)}});
    m.Face({{P(0, 0, 0), P(0, -1, 0), P(1, -1, 0), P(1, 0, 0)}});
  });
  const auto context = AnalyzeSweepContext(FaceOf(m, profile), m.GetModel().State(), Loop{P(0, 0, 0), P(0, 0, 1)},
                                           detail::SweepReach::Reached);
  ASSERT_FALSE(context.has_value());
  EXPECT_EQ(context.error().message, "The profile already has a nonmanifold boundary.");
  EXPECT_EQ(context.error().code, ModelErrorCode::kGeometry);
}

// The filler shares all of the hole's edges with the profile, so by edges alone it would look like
// a neighbour. While everything around is flat it is listed for removal and doesn't attach the
// profile; one upright face on the outer edge reverses both.
TEST(SweepContext, FaceFillingTheProfilesHoleIsDeletedWithIt) {
  const Loop outer = XySquare(0, 0, 3, 3);
  const Loop hole = XySquare(1, 1, 2, 2);
  const Loop holeReversed(hole.rbegin(), hole.rend());
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "with a wall on the outer edge" : "flat surface");
    TopologyModel m;
    EntityId profile, filler;
    m.Setup([&] {
      profile = m.Face({outer, holeReversed});
      filler = m.Face({hole});
      if (wall) m.Face({{P(0, 0, 0), P(0, 0, 1), P(3, 0, 1), P(3, 0, 0)}});
    });
    const SweepContext context = Analyze(m, profile, {P(0.5, 0.5, 0), P(0.5, 0.5, 1)});
    if (wall) {
      // The surface around the profile is not flat: the filler counts as a neighbour.
      EXPECT_TRUE(context.holeFillingFaces.empty());
      EXPECT_TRUE(context.attached);
    } else {
      EXPECT_EQ(context.holeFillingFaces, Ids{filler});
      EXPECT_FALSE(context.attached);
    }
  }
}

TEST(SweepContext, FloorAlongThePathIsAPathSheetAndDetachesTheProfile) {
  TopologyModel m;
  EntityId floor, profile, nextFloor, aside;
  m.Setup([&] {
    // The extra corner at (0, 0.5, 0) splits the floor's left side, so that the profile's bottom
    // edge is a whole edge of the floor and the two faces share it.
    floor = m.Face({{P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 0), P(0, 0.5, 0)}});
    nextFloor = m.Face({XySquare(2, 0, 3, 2)});
    aside = m.Face({XySquare(5, 5, 6, 6)});
    profile = m.Face({{P(0, 0, 0), P(0, 0.5, 0), P(0, 0.5, 0.5), P(0, 0, 0.5)}});
  });
  const SweepContext context = Analyze(m, profile, {P(0, 0, 0), P(1, 0, 0)});
  // `aside` lies in the same plane but shares no edge with the others. It is a sheet, yet it must
  // not become a path sheet.
  EXPECT_EQ(context.sheetFaces, (Ids{floor, nextFloor, aside}));
  // The path touches only the first floor; the coplanar floor beside it joins through their edge.
  EXPECT_EQ(context.pathSheets, (Ids{floor, nextFloor}));
  // The profile does share an edge with the floor, but that floor is a path sheet and doesn't
  // count as an attachment.
  EXPECT_FALSE(context.attached);
}

TEST(SweepContext, PathsThatDoNotRunAlongAnEdgeMakeNoPathSheet) {
  struct Case {
    const char* name;
    Loop path;
    bool sheet;
  };
  // The floor's edge starts at x = 0, so a path from -1 to 3e-9 overlaps it by 3e-9, which is
  // enough, while 0.5e-9 counts as a mere touch. Sideways, 2e-9 is already too far. The path with
  // a NaN must be passed over without an error.
  const Case kCases[] = {
      {"along the edge", {P(0.2, 0, 0), P(0.8, 0, 0), P(0.8, 0, 1)}, true},
      {"across the interior", {P(0.5, -1, 0), P(0.5, 2, 0)}, false},
      {"overlapping the edge by 0.5e-9", {P(-1, 0, 0), P(0.5e-9, 0, 0), P(0.5e-9, 0, 1)}, false},
      {"overlapping the edge by 3e-9", {P(-1, 0, 0), P(3e-9, 0, 0), P(3e-9, 0, 1)}, true},
      {"beside the edge by 2e-9", {P(0.2, -2e-9, 0), P(0.8, -2e-9, 0), P(0.8, -2e-9, 1)}, false},
      {"not finite", {P(0.2, 0, 0), P(std::nan(""), 0, 0)}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    EntityId floor, profile;
    m.Setup([&] {
      floor = m.Face({XySquare(0, 0, 1, 1)});
      // Placed at height 3 and well to the side, so the profile has no contact with the floor and
      // the path alone decides the outcome.
      profile = m.Face({XySquare(5, 5, 6, 6, 3)});
    });
    const SweepContext context = Analyze(m, profile, c.path);
    EXPECT_EQ(context.pathSheets, c.sheet ? Ids{floor} : Ids{});
    // Being a sheet doesn't depend on the path, so this holds in each row.
    EXPECT_EQ(context.sheetFaces, Ids{floor});
  }
}

// The path follows the floor's edge at y = 1, away from the wall, which would make a lone floor a
// path sheet. The wall on the opposite edge means the floor is no sheet at all, so the path has
// nothing to pick up.
TEST(SweepContext, FlatFaceBesideAnUprightOneIsNoSheet) {
  TopologyModel m;
  EntityId floor, wall, profile;
  m.Setup([&] {
    floor = m.Face({XySquare(0, 0, 1, 1)});
    wall = m.Face({{P(0, 0, 0), P(0, 0, 1), P(1, 0, 1), P(1, 0, 0)}});
    profile = m.Face({XySquare(5, 5, 6, 6, 3)});
  });
  const SweepContext context = Analyze(m, profile, {P(0, 1, 0), P(1, 1, 0), P(1, 1, 1)});
  EXPECT_FALSE(context.sheetFaces.contains(floor));
  EXPECT_FALSE(context.sheetFaces.contains(wall));
  EXPECT_TRUE(context.pathSheets.empty());
}

}  // namespace
}  // namespace model::sweep_testing
