// Component definition edits: renaming and the camera flag without needless writes, and
// changing the axes with every instance shown where it was.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

/// A box made into a component placed by a rotation and a shift.
ComponentInstance BoxComponent(TopologyModel& m) {
  const std::vector<EntityId> faces = AddBox(m, {0, 0, 0}, {1, 2, 3});
  const auto instance = Step(m, [&](ModelOperation& op) {
    return m.Root().AddComponent(op, Elements(m, faces), "Box");
  });
  // EXPECT is used because the gtest ASSERT macros return without a value, which does not compile
  // in a function that returns an instance.
  EXPECT_TRUE(instance.has_value());
  const auto placed = Step(m, [&](ModelOperation& op) {
    // Both a shift and a rotation are needed: with them, composing the new axes and the placement
    // in the wrong order moves the vertices and is noticed.
    return instance->SetTransformation(op, cgmath::Affine3<double>::Translation({5, 0, 0}) *
                                               cgmath::Affine3<double>::Rotation({0, 0, 1}, 0.5));
  });
  EXPECT_TRUE(placed.has_value());
  return *instance;
}

// Maps the definition's vertices through the instance placement, in the order the definition lists
// them, so that two calls can be compared index by index.
std::vector<Point> WorldPositions(const ComponentInstance& instance) {
  std::vector<Point> points;
  for (const Vertex& v : instance.Definition().Entities().Vertices()) {
    points.push_back(instance.Transformation().ApplyPoint(v.Position()));
  }
  return points;
}

// Local points are multiplied by the inverse of the axes, so the instance has to take up the axes
// itself: (T * A) applied to A^-1 p is again T p. With axes shifted by (1, 2, 3), a local point
// (0, 0, 0) becomes (-1, -2, -3) and still appears at the same place.
TEST(DefinitionEditsTest, ChangingAxesKeepsEveryWorldPosition) {
  struct Case {
    const char* name;
    cgmath::Affine3<double> axes;
  };
  const Case cases[] = {{"translation", cgmath::Affine3<double>::Translation({1, 2, 3})},
                        {"rotation", cgmath::Affine3<double>::Rotation({0, 0, 1}, std::numbers::pi / 2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const ComponentInstance instance = BoxComponent(m);
    const std::vector<Point> before = WorldPositions(instance);
    // Kept by value before the change, since the step rewrites the local positions.
    const Point firstLocal = instance.Definition().Entities().Vertices().front().Position();
    const auto result = Step(m, [&](ModelOperation& op) { return instance.Definition().ChangeAxes(op, c.axes); });
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::vector<Point> after = WorldPositions(instance);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_NEAR(cgmath::Distance(after[i], before[i]), 0.0, 1e-12) << i;
    }
    const Point moved = instance.Definition().Entities().Vertices().front().Position();
    // World positions alone would also hold if nothing had been done. This check proves that the
    // definition's own geometry moved.
    EXPECT_NEAR(cgmath::Distance(moved, c.axes.Inverse().ApplyPoint(firstLocal)), 0.0, 1e-12);
  }
}

// Each frame breaks one condition. The mirror is left-handed, the scaled one has axes of length 2,
// the tilted one has unit length to rounding but is off square by a dot product of 1e-9, and the
// last has good axes with a NaN shift, so the finite check must cover the translation too.
TEST(DefinitionEditsTest, AxesThatAreNotARightHandedRigidFrameAreRefused) {
  cgmath::Affine3<double> mirror = cgmath::Affine3<double>::Identity();
  mirror.x_axis = {-1, 0, 0};
  cgmath::Affine3<double> scaled = cgmath::Affine3<double>::Identity();
  scaled.x_axis = {2, 0, 0};
  scaled.y_axis = {0, 2, 0};
  scaled.z_axis = {0, 0, 2};
  cgmath::Affine3<double> tilted = cgmath::Affine3<double>::Identity();
  tilted.y_axis = {1e-9, 1, 0};
  cgmath::Affine3<double> nan = cgmath::Affine3<double>::Translation({std::nan(""), 0, 0});
  TopologyModel m;
  const ComponentInstance instance = BoxComponent(m);
  for (const auto& axes : {mirror, scaled, tilted, nan}) {
    const auto result = Step(m, [&](ModelOperation& op) { return instance.Definition().ChangeAxes(op, axes); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ModelError(ModelError::kTransform, "axes must be a finite right-handed rigid frame"));
  }
  // Read after the refusals, so that it is the baseline for the identity alone. Identity axes are
  // accepted but must not add an undo step.
  const std::uint64_t undo = m.GetModel().GetUndoCount();
  const auto identity = Step(m, [&](ModelOperation& op) {
    return instance.Definition().ChangeAxes(op, cgmath::Affine3<double>::Identity());
  });
  EXPECT_TRUE(identity.has_value());
  EXPECT_EQ(m.GetModel().GetUndoCount(), undo);
}

TEST(DefinitionEditsTest, NamesAndCameraFacing) {
  TopologyModel m;
  const ComponentInstance instance = BoxComponent(m);
  const ComponentDefinition definition = instance.Definition();
  const std::uint64_t undo = m.GetModel().GetUndoCount();
  // BoxComponent already gave this name, so setting it again succeeds without an undo step.
  EXPECT_TRUE(Step(m, [&](ModelOperation& op) { return definition.SetName(op, "Box"); }).has_value());
  EXPECT_EQ(m.GetModel().GetUndoCount(), undo);
  // An empty name is a valid name and is stored as such.
  EXPECT_TRUE(Step(m, [&](ModelOperation& op) { return definition.SetName(op, ""); }).has_value());
  EXPECT_EQ(definition.Name(), "");
  EXPECT_TRUE(Step(m, [&](ModelOperation& op) { return definition.SetFacingCamera(op, true); }).has_value());
  EXPECT_TRUE(definition.FacingCamera());
  // Nothing has stored data under this key, and asking for it gives no value instead of an error.
  EXPECT_FALSE(definition.PluginData("Some.Plugin").has_value());

  // The handle is built from an instance id, not a definition id. Building it does not fail; the
  // write is what refuses it.
  const ComponentDefinition wrong(m.GetModel().State(), instance.Id());
  auto refused = Step(m, [&](ModelOperation& op) { return wrong.SetName(op, "x"); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), ModelError(ModelError::kInvalidEntity, "invalid component"));
  // With an active operation identity axes would succeed without writing. The error shows that the
  // operation is checked before that shortcut is taken.
  auto op = m.GetModel().BeginOperation("done");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(op->Commit().has_value());
  refused = definition.ChangeAxes(*op, cgmath::Affine3<double>::Identity());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), detail::OperationError("invalid change axes operation"));
}

}  // namespace
}  // namespace model::edit_testing
