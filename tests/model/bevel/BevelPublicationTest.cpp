// Bevel publication of plans made by hand: the junction check after the new faces are written.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "model/src/bevel/BevelPublication.h"
#include "model/src/bevel/BevelRecords.h"
#include "model/src/state/ModelState.h"
#include "model/support/BevelSupport.h"

namespace model::bevel_testing {
namespace {

using edit_testing::ExactDump;

// A triangle on the cube's bottom front edge, folded down from it: the edge keeps its two
// faces and gains a third, where no two flat surfaces cross.
detail::BevelPlanData FinOnEdge(const detail::ModelState& state, EntityId edge) {
  const detail::EdgeData& data = state.RecordAt(edge).As<detail::EdgeData>();
  const auto positionOf = [&](EntityId vertex) {
    return state.RecordAt(vertex).As<detail::VertexData>().position;
  };
  detail::BevelPlanData plan;
  plan.vertices = {detail::BevelPlanVertex{data.start, positionOf(data.start)},
                   detail::BevelPlanVertex{data.end, positionOf(data.end)},
                   detail::BevelPlanVertex{EntityId::Invalid(), P(0.5, -1, -1)}};
  detail::BevelPlanEdge existing;
  existing.first = 0;
  existing.second = 1;
  existing.existing = edge;
  detail::BevelPlanEdge second;
  second.first = 1;
  second.second = 2;
  detail::BevelPlanEdge third;
  third.first = 0;
  third.second = 2;
  plan.edges = {existing, second, third};
  plan.sides = {detail::BevelPlanSide{0, 1, 0}, detail::BevelPlanSide{1, 2, 1}, detail::BevelPlanSide{2, 0, 2}};
  plan.loopEnds = {3};
  detail::BevelPlannedFace face;
  face.firstLoop = 0;
  face.endLoop = 1;
  plan.faces = {face};
  return plan;
}

TEST(BevelPublication, AFaceGivingAnEdgeAThirdUseIsRefusedAndTheModelStaysAsItWas) {
  Cube cube;
  detail::ModelState& state = cube.m.State();
  const EntityId edge = cube.m.EdgeAt(P(0, 0, 0), P(1, 0, 0));
  const detail::BevelPlanData plan = FinOnEdge(state, edge);
  const std::string before = ExactDump(state);
  auto operation = cube.m.GetModel().BeginOperation("Fillet");
  ASSERT_TRUE(operation.has_value());
  const auto published = detail::PublishBevelPlan(state, 0, plan, operation->Serial());
  ASSERT_FALSE(published.has_value());
  EXPECT_EQ(published.error().message, "Bevel would create an invalid face; try a smaller distance.");
  EXPECT_EQ(ExactDump(state), before);
  EXPECT_EQ(state.EdgeUsesOfEdge(0, edge).size(), 2u);
}

}  // namespace
}  // namespace model::bevel_testing
