// Questions scripts ask of the model: bounds, entities by id, solids and volumes, rays, the
// editing path and visibility.
#include <gtest/gtest.h>

#include "model/ModelBuilder.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

using QueryNativesTest = ScriptingTest;

// Both table tests run this as their first row, and their later rows use the names it declares, so
// the rows share one console engine and depend on their order. `op` wraps an edit in an operation
// and hands back what the body returned. `fails` turns a thrown error into its text, so a refusal
// can be compared like a value; a body that doesn't throw gives its own result instead. The
// closing 0 gives the row a fixed result to check.
constexpr const char* kSetUp =
    "const m = plenora.activeModel; const e = m.entities; const op = (body) => m.operation('Edit', body);"
    " const fails = (body) => { try { return body(); } catch (x) { return String(x); } };"
    " const T = plenora.Transformation; 0";

// The model grows from row to row: an empty root, one face, the box extruded from it, then a group
// and two instances. The base is wound clockwise seen from above, so its normal points down and
// extrude(-3) raises the box to z = 3. Its volume is 1 × 2 × 3 = 6; the copy scaled by 2 has 6 ×
// 2³ = 48. The ray travels 10 units to reach the top but reports 5, because distance counts in
// lengths of the direction, here 2.
TEST_F(QueryNativesTest, BoundsEntitiesSolidsAndRays) {
  ExpectRows(
      host_,
      {
          {kSetUp, "0\n"},
          {"[e.bounds, e.isSolid, e.volume]", "[null, false, null]\n"},
          // A 1 × 2 × 3 box, grouped; another made a component and placed again scaled by 2.
          {"globalThis.bottom = op(() => e.addFace([[0, 0, 0], [0, 2, 0], [1, 2, 0], [1, 0, 0]]));"
           " [e.isSolid, e.volume]",
           "[false, null]\n"},
          {"op(() => bottom.extrude(-3)); [e.isSolid, e.volume, e.bounds.max.toArray()]", "[true, 6, [1, 2, 3]]\n"},
          {"globalThis.box = op(() => e.addGroup(e.toArray())); [box.isSolid, box.volume, box.bounds.height]",
           "[true, 6, 3]\n"},
          {"const other = op(() => e.addFace([[20, 0, 0], [20, 2, 0], [21, 2, 0], [21, 0, 0]]));"
           " op(() => other.extrude(-3)); const part = op(() => e.addComponent(e.ofType('Face'), 'Box'));"
           " const big = op(() => e.addInstance(part.definition, T.scaling(2, [10, 0, 0])));"
           " [part.volume, big.volume, big.isSolid]",
           "[6, 48, true]\n"},
          // Ids: whole numbers that name a live entity, else null.
          {"const id = box.entityId; [m.findEntity(id) === box, m.findEntity(-1), m.findEntity(2.5), m.findEntity(NaN),"
           " m.findEntity(1e300), m.findEntity(2 ** 64), m.findEntity(-0.5), fails(() => m.findEntity('3'))]",
           "[true, null, null, null, null, null, null, \"TypeError: Expected a number\"]\n"},
          // Straight down onto the box's top at z = 3, from z = 13 with a direction of length 2.
          {"const hit = m.raytest([0.5, 0.5, 13], [0, 0, -2]);"
           " [hit.point.toArray(), hit.distance, hit.face.type, hit.path.map((x) => x.type)]",
           "[[0.5, 0.5, 3], 5, \"Face\", [\"Group\"]]\n"},
          {"fails(() => m.raytest([0, 0, 10], [0, 0, 0]))",
           "\"ModelError: a ray needs a finite, nonzero direction\"\n"},
          {"m.raytest([50, 50, 10], [0, 0, -1])", "null\n"},
          {"const [gone] = op(() => e.addEdges([[30, 0, 0], [31, 0, 0]])); const goneId = gone.entityId;"
           " op(() => e.erase(gone)); [m.findEntity(goneId), m.activePath.length]",
           "[null, 0]\n"},
      });
}

// Each switch lifts one kind of hiding: showHiddenGeometry brings back the hidden edge,
// showHiddenObjects the hidden group, and includeHidden lets a ray reach the face inside that
// group. The last row shows the group again before it turns the layer off, so the two nulls come
// from the layer alone.
TEST_F(QueryNativesTest, HiddenThingsAndVisibility) {
  ExpectRows(
      host_,
      {
          {kSetUp, "0\n"},
          {"globalThis.square = op(() => e.addFace([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]));"
           " globalThis.group = op(() => e.addGroup([square])); globalThis.edge = square.outerLoop.edges[0];"
           " [m.raytest([0.5, 0.5, 5], [0, 0, -1]).face === square, m.isDrawingElementVisible([group, edge])]",
           "[true, true]\n"},
          // The edge lies inside the closed group, outside the active context.
          {"fails(() => m.selection.has(edge))", "\"RangeError: Entity is outside the active editing context\"\n"},
          {"op(() => { edge.hidden = true; });"
           " [m.isDrawingElementVisible([group, edge]),"
           " m.isDrawingElementVisible([group, edge], { showHiddenGeometry: true })]",
           "[false, true]\n"},
          {"op(() => { group.hidden = true; });"
           " [m.raytest([0.5, 0.5, 5], [0, 0, -1]), m.raytest([0.5, 0.5, 5], [0, 0, -1], { includeHidden: true })"
           " .face === square, m.isDrawingElementVisible([group]),"
           " m.isDrawingElementVisible([group], { showHiddenObjects: true })]",
           "[null, true, false, true]\n"},
          // A hidden layer hides from rays whatever the option.
          {"const layer = op(() => m.addLayer('Off')); op(() => { group.hidden = false; group.layer = layer;"
           " layer.visible = false; }); [m.raytest([0.5, 0.5, 5], [0, 0, -1]),"
           " m.raytest([0.5, 0.5, 5], [0, 0, -1], { includeHidden: true })]",
           "[null, null]\n"},
      });
}

TEST_F(QueryNativesTest, TheActivePathListsTheOpenContainersRootFirst) {
  // An instance of a definition holding a group, with the group opened for editing.
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  // The triangle belongs to the definition the group places, so the group has contents of its own
  // two levels below the root.
  const model::ComponentDefinition inner = builder.AddDefinition("", {});
  scripting_testing::AddTriangle(builder, inner.Entities(), 0);
  const model::ComponentDefinition outer = builder.AddDefinition("Outer", {});
  const cgmath::Affine3<double> scaled = cgmath::Affine3<double>::Scaling(2, 2, 2);
  // The group sits in the outer definition's entities, not in the root, so it is reached only
  // through an instance of that definition.
  const model::Group group = builder.AddGroup(outer.Entities(), "Inner", inner, scaled, std::nullopt,
                                              model::Visibility::Visible);
  const cgmath::Affine3<double> moved = cgmath::Affine3<double>::Translation(cgmath::Vector3<double>{1, 0, 0});
  const model::ComponentInstance instance = builder.AddComponentInstance(builder.RootContext(), "Placed", outer,
                                                                         moved, std::nullopt, model::Visibility::Visible);
  // The handles `group` and `instance` are used again after the model has moved into the host, to
  // build the path below.
  scripting_testing::FakeTaskHost host(std::move(*builder.Finish()));
  // With no container open the transformation is the identity. The twelve numbers are three rows
  // of four, with the translation last in each row.
  EXPECT_EQ(Outcome(host, "plenora.activeModel.activeTransformation.toArray().join()"), "\"1,0,0,0,0,1,0,0,0,0,1,0\"\n");
  // The path is set on the host's context directly, outermost container first: the instance in the
  // root, then the group inside its definition.
  host.Context().path = *model::InstancePath::Make(host.Model(), {instance, group});
  // The first row "2,0,0,1" maps x to 2x + 1, so the point (1, 1, 1) lands on (3, 2, 2). Applied
  // in the opposite order, the move would be doubled and the fourth number would be 2.
  EXPECT_EQ(Outcome(host, "plenora.activeModel.activePath.map((x) => x.type + ' ' + x.name)"),
            "[\"ComponentInstance Placed\", \"Group Inner\"]\n");
  // The group's scaling, then the instance's move.
  EXPECT_EQ(Outcome(host, "plenora.activeModel.activeTransformation.toArray().join()"), "\"2,0,0,1,0,2,0,0,0,0,2,0\"\n");
}

}  // namespace
