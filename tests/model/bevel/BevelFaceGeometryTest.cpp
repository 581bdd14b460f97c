// The bevel's face records and corner geometry, on the unit cube's edges planned for real.
#include <gtest/gtest.h>

#include <cmath>

#include "model/src/bevel/BevelFaceGeometry.h"
#include "model/support/BevelSupport.h"

namespace model::bevel_testing {
namespace {

using detail::BevelPlanningState;

// A planning state over `m` with nothing planned yet.
BevelPlanningState FreshState(TopologyModel& m, const BevelOptions& options,
                              const Transform& measurement = Transform::Identity()) {
  BevelPlanningState state;
  state.model = m.GetModel().State();
  state.measurement = measurement;
  state.options = options;
  return state;
}

TEST(BevelFaceGeometry, FaceRecordsHoldCornersInUseOrderAndTheMappedNormalOnce) {
  Cube cube;
  BevelPlanningState state = FreshState(cube.m, Chamfer(0.1), Transform::Scaling(-1, 1, 1));
  const auto record = detail::GetBevelFaceRecord(state, cube.faces[0]);
  ASSERT_TRUE(record.has_value()) << record.error().message;
  // The bottom faces down; mirrored in x its loop turns and it faces up.
  ExpectNear(cgmath::AsPoint((*record)->normal), P(0, 0, 1));
  ASSERT_EQ((*record)->corners.size(), 1u);
  const auto& corners = (*record)->corners.front();
  ASSERT_EQ(corners.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(corners[i].incoming, corners[(i + 3) % 4].outgoing);
  EXPECT_EQ(corners[0].vertex, VertexAt(cube.m, P(0, 0, 0)));
  EXPECT_EQ(corners[0].outgoing, cube.m.EdgeAt(P(0, 0, 0), P(0, 1, 0)));
  const auto again = detail::GetBevelFaceRecord(state, cube.faces[0]);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *record);
}

TEST(BevelFaceGeometry, FacesAndRecordsTheBevelCannotUse) {
  Cube cube;
  // Flattened in y, the face y = 0 keeps its area but x = 0 collapses onto a line.
  BevelPlanningState flat = FreshState(cube.m, Chamfer(0.1), Transform::Scaling(1, 0, 1));
  EXPECT_TRUE(detail::GetBevelFaceRecord(flat, cube.faces[2]).has_value());
  const auto degenerate = detail::GetBevelFaceRecord(flat, cube.faces[4]);
  ASSERT_FALSE(degenerate.has_value());
  EXPECT_EQ(degenerate.error().message, "Bevel cannot use a degenerate face.");
  EXPECT_FALSE(flat.faceRecords.contains(cube.faces[4]));

  BevelPlanningState state = FreshState(cube.m, Chamfer(0.1));
  const auto elsewhere = detail::FindFaceCorner(state, cube.faces[1], VertexAt(cube.m, P(0, 0, 0)));
  ASSERT_FALSE(elsewhere.has_value());
  EXPECT_EQ(elsewhere.error().message, "Bevel found an inconsistent face corner.");

  // A record of another kind is an error value, not an exception.
  const EntityId edge = cube.m.EdgeAt(P(0, 0, 0), P(1, 0, 0));
  const auto wrongKind = detail::GetBevelFaceRecord(state, edge);
  ASSERT_FALSE(wrongKind.has_value());
  EXPECT_EQ(wrongKind.error().message, "Bevel met an inconsistent model.");
  EXPECT_EQ(wrongKind.error().entities, std::vector<EntityId>{edge});
}

TEST(BevelFaceGeometry, AHoleTouchingTheOuterLoopMakesACornerTouchedTwice) {
  TopologyModel m;
  EntityId face;
  m.Setup([&] {
    face = m.Face({{P(0, 0, 0), P(4, 0, 0), P(4, 4, 0), P(0, 4, 0)}, {P(0, 0, 0), P(1, 2, 0), P(2, 1, 0)}});
  });
  BevelPlanningState state = FreshState(m, Chamfer(0.1));
  const auto corner = detail::FindFaceCorner(state, face, VertexAt(m, P(0, 0, 0)));
  ASSERT_FALSE(corner.has_value());
  EXPECT_EQ(corner.error().message, "Bevel cannot round a corner that a face touches twice.");
}

TEST(BevelFaceGeometry, InwardDirectionsEndSectionsAndJoinPoints) {
  Cube cube;
  const EntityId x = cube.m.EdgeAt(P(0, 0, 0), P(1, 0, 0));
  const EntityId y = cube.m.EdgeAt(P(0, 0, 0), P(0, 1, 0));
  const EntityId top = cube.m.EdgeAt(P(0, 0, 1), P(1, 0, 1));
  PlanningRun run(cube.m, Chamfer(0.1), {x, y, top});
  ASSERT_TRUE(run.plan.has_value()) << run.plan.error().message;
  detail::BevelPlanningState& state = run.state;
  const detail::BevelEdgePlan& px = run.EdgePlan(x);

  // The x edge was made by the bottom's loop, from (1, 0, 0) to the origin: the bottom is
  // face A. Into it is +y; into the face y = 0, whose loop runs against the edge, +z.
  EXPECT_EQ(px.start, VertexAt(cube.m, P(1, 0, 0)));
  EXPECT_EQ(px.faceA.face, cube.faces[0]);
  EXPECT_TRUE(px.faceB.reversed);
  const auto intoA = detail::InwardFaceDirection(state, px, px.faceA);
  const auto intoB = detail::InwardFaceDirection(state, px, px.faceB);
  ASSERT_TRUE(intoA.has_value() && intoB.has_value());
  ExpectNear(cgmath::AsPoint(*intoA), P(0, 1, 0));
  ExpectNear(cgmath::AsPoint(*intoB), P(0, 0, 1));

  // An edge plan running along its face's normal has no inward direction.
  detail::BevelEdgePlan along = px;
  along.direction = {0, 0, 1};
  const auto none = detail::InwardFaceDirection(state, along, px.faceA);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "Bevel cannot use a degenerate face.");

  // Square to the edge through its start: the profile itself; through its end: moved along.
  const auto square = detail::EndSection(state, px, P(1, 0, 0), {1, 0, 0});
  ASSERT_TRUE(square.has_value());
  ASSERT_EQ(square->size(), 2u);
  EXPECT_EQ((*square)[0].point, P(1, 0, 0) + px.profile[0]);
  EXPECT_EQ((*square)[1].point, P(1, 0, 0) + px.profile[1]);
  ExpectNear((*square)[0].point, P(1, 0.1, 0));
  const auto atEnd = detail::EndSection(state, px, P(0, 0, 0), {-1, 0, 0});
  ASSERT_TRUE(atEnd.has_value());
  ExpectNear((*atEnd)[0].point, P(0, 0.1, 0));
  ExpectNear((*atEnd)[1].point, P(0, 0, 0.1));
  EXPECT_FALSE((*square)[0].vertex.has_value());
  const auto inPlane = detail::EndSection(state, px, P(0, 0, 0), {0, 0, 1});
  ASSERT_FALSE(inPlane.has_value());
  EXPECT_EQ(inPlane.error().message, "Bevel cannot end an edge that lies in its end corner's plane.");

  // Two perpendicular edges of the bottom: 0.1 inside both; two parallel ones do not join.
  const auto join = detail::JoinPoint(state, cube.faces[0], px, run.EdgePlan(y));
  ASSERT_TRUE(join.has_value());
  ExpectNear(*join, P(0.1, 0.1, 0));
  const auto parallel = detail::JoinPoint(state, cube.faces[2], px, run.EdgePlan(top));
  ASSERT_FALSE(parallel.has_value());
  EXPECT_EQ(parallel.error().message, "Bevel does not yet join collinear beveled edges.");
}

}  // namespace
}  // namespace model::bevel_testing
