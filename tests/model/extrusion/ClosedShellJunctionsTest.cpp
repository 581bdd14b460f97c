// The shell collector, coplanar regions and the closed-shell check's refusals.
#include <gtest/gtest.h>

#include "model/src/extrusion/ClosedShellJunctions.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/state/FaceCache.h"
#include "model/support/TopologySupport.h"

namespace model::topology_testing {
namespace {

using detail::CollectClosedShell;
using detail::ShellWalk;

// The six outward faces of the cube [0,1]³, bottom first; `withTop` false leaves it open.
std::vector<EntityId> AddCube(TopologyModel& m, bool withTop = true) {
  std::vector<EntityId> faces;
  faces.push_back(m.Face({{P(0, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1, 0, 0)}}));
  if (withTop) faces.push_back(m.Face({{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}}));
  faces.push_back(m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)}}));
  faces.push_back(m.Face({{P(0, 1, 0), P(0, 1, 1), P(1, 1, 1), P(1, 1, 0)}}));
  faces.push_back(m.Face({{P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)}}));
  faces.push_back(m.Face({{P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1)}}));
  return faces;
}

// A planner state over context 0 seen without a transform, its plane that of `face`.
detail::ExtrudePlannerState StateFor(TopologyModel& m, EntityId face) {
  detail::ExtrudePlannerState s;
  s.state = &m.State();
  s.face = Face(m.GetModel().State(), face);
  s.faceCache = &detail::GetFaceCache(m.State(), 0);
  s.cacheHandle = detail::FaceCacheHandle{&m.State(), 0, true};
  s.plane = detail::PlaneOfPolygon(detail::WorldPolygon(s, face).loops);
  return s;
}

TEST(ClosedShellCollection, StrictAndConnectedWalks) {
  TopologyModel closed;
  std::vector<EntityId> cube;
  closed.Setup([&] { cube = AddCube(closed); });
  const detail::FaceCacheHandle handle{&closed.State(), 0, true};
  const auto shell = CollectClosedShell(handle, {cube[2]}, {}, ShellWalk::Strict);
  ASSERT_TRUE(shell.has_value());
  ASSERT_EQ(shell->size(), 6u);
  EXPECT_EQ(shell->front(), cube[2]) << "the seed comes first";
  EXPECT_EQ(std::set<EntityId>(shell->begin(), shell->end()), std::set<EntityId>(cube.begin(), cube.end()));
  // Setting the bottom aside opens the shell.
  const auto without = CollectClosedShell(handle, {cube[2]}, {cube[0]}, ShellWalk::Strict);
  ASSERT_FALSE(without.has_value());
  EXPECT_EQ(without.error().message, "extrusion requires a closed shell");

  TopologyModel open;
  std::vector<EntityId> box;
  open.Setup([&] { box = AddCube(open, false); });
  const detail::FaceCacheHandle openHandle{&open.State(), 0, true};
  EXPECT_FALSE(CollectClosedShell(openHandle, {box[0]}, {}, ShellWalk::Strict).has_value());
  const auto connected = CollectClosedShell(openHandle, {box[0]}, {}, ShellWalk::Connected);
  ASSERT_TRUE(connected.has_value());
  EXPECT_EQ(connected->size(), 5u);
}

TEST(ClosedShellCollection, CoplanarRegionStopsAtJunctionsAndParallelFaces) {
  TopologyModel m;
  EntityId a, b, c, raised, wall;
  m.Setup([&] {
    a = m.Face({{P(0, 0), P(1, 0), P(1, 1), P(0, 1)}});
    b = m.Face({{P(1, 0), P(2, 0), P(2, 1), P(1, 1)}});
    // c continues b's plane across a junction edge that a wall also uses.
    c = m.Face({{P(2, 0), P(3, 0), P(3, 1), P(2, 1)}});
    wall = m.Face({{P(2, 0, 0), P(2, 1, 0), P(2, 1, 1), P(2, 0, 1)}});
    // Parallel to a, one unit up, joined to a through a step face: not in the plane.
    raised = m.Face({{P(0, -1, 1), P(1, -1, 1), P(1, 0, 1), P(0, 0, 1)}});
    m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)}});
  });
  detail::ExtrudePlannerState s = StateFor(m, a);
  const std::set<EntityId> region = detail::CoplanarRegion(s, {a});
  EXPECT_EQ(region, (std::set<EntityId>{a, b}));
  EXPECT_FALSE(region.contains(c));
  EXPECT_FALSE(region.contains(wall));
  EXPECT_FALSE(region.contains(raised));
}

TEST(ClosedShellCheck, FinStandingOutOfTheBoxIsRefused) {
  // A closed box whose top is split at x = 1, where a fin rises out of the box.
  TopologyModel m;
  EntityId f1;
  m.Setup([&] {
    m.Face({{P(0, 0, 0), P(0, 1, 0), P(2, 1, 0), P(2, 0, 0)}});
    for (double x0 : {0.0, 1.0}) {
      const double x1 = x0 + 1.0;
      const EntityId top = m.Face({{P(x0, 0, 1), P(x1, 0, 1), P(x1, 1, 1), P(x0, 1, 1)}});
      if (x0 == 0.0) f1 = top;
      m.Face({{P(x0, 0, 0), P(x1, 0, 0), P(x1, 0, 1), P(x0, 0, 1)}});
      m.Face({{P(x0, 1, 0), P(x0, 1, 1), P(x1, 1, 1), P(x1, 1, 0)}});
    }
    m.Face({{P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)}});
    m.Face({{P(2, 0, 0), P(2, 1, 0), P(2, 1, 1), P(2, 0, 1)}});
    m.Face({{P(1, 0, 1), P(1, 1, 1), P(1, 1, 2), P(1, 0, 2)}});
  });
  const auto prepared = PrepareExtrusion(Face(m.GetModel().State(), f1), cgmath::Affine3<double>::Identity());
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().message, "extrusion does not support nonmanifold face boundaries outside a closed shell");
}

}  // namespace
}  // namespace model::topology_testing
