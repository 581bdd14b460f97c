// Shapes from scripts: flat shapes in their frames, solids in placed groups, splitting edges,
// offsetting faces and merging coplanar faces; judged by geometry the test computes.
#include <gtest/gtest.h>

#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/EditSupport.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::FakeTaskHost;

class ShapeNativesTest : public scripting_testing::ScriptingTest {
 protected:
  /// The rows, each in a block of its own so that rows may reuse names, then the validator on
  /// the model they leave.
  void ExpectValidRows(std::initializer_list<ConsoleRow> rows) {
    for (const ConsoleRow& row : rows) {
      EXPECT_EQ(Outcome(host_, std::string("{ ") + row.text + " }"), row.outcome) << row.text;
    }
    const auto problem = model::detail::ValidateModel(*host_.Model().State(), model::detail::HoleCheck::Complete);
    EXPECT_FALSE(problem.has_value()) << (problem ? problem->message : "");
  }
};

// inGroup(build): build(entities) run in a new empty group's context; the group.
constexpr const char* kSetUp =
    "const m = plenora.activeModel; const e = m.entities; const op = (body) => m.operation('Edit', body);"
    " const fails = (body) => { try { op(body); return 'no error'; } catch (x) { return String(x); } };"
    " const near = (a, b) => Math.abs(a - b) < 1e-9;"
    " const round = (v) => Math.round(v * 1e9) / 1e9 + 0;"
    " const corners = (face, unit = 1) => face.outerLoop.edgeUses.map((u) => u.start.position.toArray()"
    ".map((v) => round(v / unit))).sort((a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2]);"
    " const inGroup = (build) => op(() => { const g = e.addGroup(); build(g.entities); return g; }); 0";

TEST_F(ShapeNativesTest, FlatShapesLieInTheirFrames) {
  ASSERT_EQ(Outcome(host_, kSetUp), "0\n");
  ExpectValidRows({
      // In the XY plane facing +Z; extruded by 2 it is a closed box.
      {"let r; const g = inGroup((x) => { r = x.addRectangle([0, 0, 0], 4, 3); });"
       " const before = [corners(r), r.normal.toArray().map(round), r.area]; op(() => r.extrude(2));"
       " [before, g.isSolid, g.volume]",
       "[[[[0, 0, 0], [0, 3, 0], [4, 0, 0], [4, 3, 0]], [0, 0, 1], 12], true, 24]\n"},
      // A normal of -Y: the XZ plane, width along +X and height along +Z.
      {"let r; inGroup((x) => { r = x.addRectangle([1, 2, 3], 4, 3, { normal: [0, -1, 0] }); });"
       " [corners(r), r.normal.toArray().map(round)]",
       "[[[1, 2, 3], [1, 2, 6], [5, 2, 3], [5, 2, 6]], [0, -1, 0]]\n"},
      // Only the part of xAxis across the normal counts.
      {"let r; inGroup((x) => { r = x.addRectangle([0, 0, 0], 2, 1, { xAxis: [1, 1, 5] }); });"
       " corners(r, Math.SQRT1_2)",
       "[[-1, 1, 0], [0, 0, 0], [1, 3, 0], [2, 2, 0]]\n"},
      // Rectangles drawn inside a face near each of its sides, and near the top of a wall, cut
      // holes in them.
      {"const g = inGroup((x) => { x.addRectangle([0, 0, 0], 10, 10); x.addRectangle([0, 20, 0], 10, 10,"
       " { normal: [0, -1, 0] }); for (const p of [[0.5, 4, 0], [9, 4, 0], [4, 0.5, 0], [4, 9, 0]])"
       " x.addRectangle(p, 0.5, 0.5); x.addRectangle([4, 20, 9], 1, 0.5, { normal: [0, -1, 0] }); });"
       " g.entities.ofType('Face').map((f) => [f.area, f.loops.length]).sort((a, b) => a[0] - b[0])",
       "[[0.25, 1], [0.25, 1], [0.25, 1], [0.25, 1], [0.5, 1], [99, 5], [99.5, 2]]\n"},
      // 24 sides sharing one ArcCurve, the first corner on the x axis.
      {"let c; inGroup((x) => { c = x.addCircle([1, 1, 0], 2); }); const edges = c.outerLoop.edges;"
       " [edges.length, new Set(edges.map((x) => x.curve)).size, edges[0].curve.type, edges[0].curve.radius,"
       " corners(c).some((p) => p[0] === 3 && p[1] === 1), near(c.area, 12 * 4 * Math.sin(Math.PI / 12))]",
       "[24, 1, \"ArcCurve\", 2, true, true]\n"},
      {"let c; inGroup((x) => { c = x.addCircle([0, 0, 0], 1, { segments: 3, normal: [1, 0, 0] }); });"
       " [corners(c).length, c.normal.toArray().map(round)]",
       "[3, [1, 0, 0]]\n"},
      // A hexagon: plain edges, area 3√3/2 r².
      {"let p; inGroup((x) => { p = x.addPolygon([0, 0, 0], 2, 6); });"
       " [p.outerLoop.edges.length, p.outerLoop.edges.some((x) => x.curve !== null), near(p.area, 6 * Math.sqrt(3))]",
       "[6, false, true]\n"},
      // A full turn: one closed curve of 24 edges; a quarter: 6 edges; 3 segments when asked.
      {"let a; const g = inGroup((x) => { a = x.addArc([0, 0, 0], 1, 0, 2 * Math.PI); });"
       " const vs = g.entities.vertices; [Object.isFrozen(a), a.length, a[0].edges.length, vs.length,"
       " vs.every((v) => v.edges.length === 2)]",
       "[true, 1, 24, 24, true]\n"},
      {"let a; const g = inGroup((x) => { a = x.addArc([0, 0, 0], 2, 0, Math.PI / 2); });"
       " [a.length, a[0].edges.length, g.entities.vertices.map((v) => v.position.toArray().map(round))"
       ".filter((p) => p[0] === 0 || p[1] === 0).sort()]",
       "[1, 6, [[0, 2, 0], [2, 0, 0]]]\n"},
      {"let a; inGroup((x) => { a = x.addArc([0, 0, 0], 1, Math.PI, 0, { segments: 3 }); }); a[0].edges.length", "3\n"},
  });
}

TEST_F(ShapeNativesTest, SolidsAreClosedGroupsPlacedByTheirFrames) {
  ASSERT_EQ(Outcome(host_, kSetUp), "0\n");
  ExpectValidRows({
      // Local X, Y and Z go to the frame's x = (0, 1, 0), y = (0, 0, 1) and z = (1, 0, 0).
      {"const b = op(() => e.addBox([1, 2, 3], 2, 3, 4, { normal: [1, 0, 0] }));"
       " [b.transformation.toArray(), b.isSolid, near(b.volume, 24), b.entities.bounds.min.toArray(),"
       " b.entities.bounds.max.toArray(), b.bounds.max.toArray()]",
       "[[0, 0, 1, 1, 1, 0, 0, 2, 0, 1, 0, 3], true, true, [0, 0, 0], [2, 3, 4], [5, 4, 6]]\n"},
      {"const b = op(() => e.addBox([10, 0, 0], 1, 2, 3)); [b.transformation.toArray(), b.volume,"
       " b.entities.ofType('Face').length]",
       "[[1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0], 6, 6]\n"},
      // n/2·r²·sin(2π/n)·h; 24 soft and smooth vertical edges; rims on two arc curves.
      {"const n = 24, r = 1.5, h = 2; const c = op(() => e.addCylinder([20, 0, 0], r, h));"
       " const edges = c.entities.ofType('Edge'); const up = edges.filter((x) => x.start.position.z !== "
       "x.end.position.z);"
       " const rims = edges.filter((x) => !up.includes(x));"
       " [c.isSolid, near(c.volume, n / 2 * r * r * Math.sin(2 * Math.PI / n) * h), up.length,"
       " up.every((x) => x.soft && x.smooth && x.curve === null), rims.length,"
       " rims.every((x) => x.curve?.type === 'ArcCurve' && !x.soft), new Set(rims.map((x) => x.curve)).size,"
       " c.entities.ofType('Face').length]",
       "[true, true, 24, true, 48, true, 2, 26]\n"},
      // One base face, no vertex at its centre, soft slanted edges.
      {"const k = op(() => e.addCone([30, 0, 0], 1, 2, { segments: 12 })); const inside = k.entities;"
       " const base = inside.ofType('Face').filter((f) => near(f.normal.z, -1));"
       " const slanted = inside.ofType('Edge').filter((x) => x.start.position.z !== x.end.position.z);"
       " [k.isSolid, base.length, base[0]?.outerLoop.edges.length, inside.vertices.length,"
       " inside.vertices.some((v) => v.position.z === 0 && Math.hypot(v.position.x, v.position.y) < 0.5),"
       " slanted.length, slanted.every((x) => x.soft && x.smooth)]",
       "[true, 1, 12, 13, false, 12, true]\n"},
      // Every vertex on the sphere, every edge soft and smooth.
      {"const s = op(() => e.addSphere([40, 0, 0], 2, { segments: 12 })); const inside = s.entities;"
       " [s.isSolid, inside.vertices.every((v) => near(Math.hypot(...v.position), 2)),"
       " inside.ofType('Edge').every((x) => x.soft && x.smooth), s.volume < 32 / 3 * Math.PI, s.volume > 20]",
       "[true, true, true, true, true]\n"},
  });
}

TEST_F(ShapeNativesTest, SplitOffsetAndMerge) {
  ASSERT_EQ(Outcome(host_, kSetUp + std::string("; const red = op(() => m.addMaterial('Red'));"
                                                " const blue = op(() => m.addMaterial('Blue')); 0")),
            "0\n");
  ExpectValidRows({
      // Halves carry the face: its loop gets one more edge.
      {"let r, parts; inGroup((x) => { r = x.addRectangle([0, 0, 0], 4, 4); parts = x.splitEdge(r.outerLoop.edges[0], "
       "0.5); }); const [face] = parts[0].faces; [Object.isFrozen(parts), parts.map((x) => x.length),"
       " parts[0].end === parts[1].start, parts[1].faces[0] === face, face.outerLoop.edges.length, face.area]",
       "[true, [2, 2], true, true, 5, 16]\n"},
      {"let parts; inGroup((x) => { const [edge] = x.addEdges([[0, 0, 0], [0, 0, 4]]);"
       " parts = x.splitEdge(edge, [0, 0, 1]); }); parts.map((x) => [x.start.position.z, x.end.position.z])",
       "[[0, 1], [1, 4]]\n"},
      // The outline moved in by 1, and out by 1.
      {"let curves; inGroup((x) => { curves = x.offsetFace(x.addRectangle([0, 0, 0], 4, 4), 1); });"
       " const edges = curves.flatMap((c) => c.edges); [Object.isFrozen(curves), curves.length,"
       " edges.reduce((s, x) => s + x.length, 0), edges.every((x) => [1, 3].includes(round(x.start.position.x))"
       " && [1, 3].includes(round(x.start.position.y)))]",
       "[true, 1, 8, true]\n"},
      {"let curves; inGroup((x) => { curves = x.offsetFace(x.addRectangle([0, 0, 0], 4, 4), -1); });"
       " round(curves.flatMap((c) => c.edges).reduce((s, x) => s + x.length, 0))",
       "24\n"},
      // A rectangle split by one line: merged when both halves share a material.
      {"const split = (paint) => inGroup((x) => { x.addRectangle([0, 0, 0], 4, 2); x.addEdges([[2, 0, 0], [2, 2, 0]]);"
       " x.ofType('Face').forEach((f, i) => { f.material = paint[i]; }); });"
       " globalThis.same = split([red, red]); globalThis.mixed = split([red, blue]);"
       " const merged = op(() => same.entities.mergeCoplanarFaces());"
       " [merged, same.entities.ofType('Face').map((f) => f.area), same.entities.ofType('Edge').length]",
       "[1, [8], 4]\n"},
      {"[op(() => mixed.entities.mergeCoplanarFaces()), mixed.entities.ofType('Face').length,"
       " op(() => mixed.entities.mergeCoplanarFaces({ sameMaterials: false })), mixed.entities.ofType('Face').length]",
       "[0, 2, 1, 1]\n"},
      // A curve that also runs outside the face stays whole: none of it is erased.
      {"const g = inGroup((x) => { x.addRectangle([0, 0, 0], 4, 2);"
       " x.weld([...x.addEdges([[1, 0, 0], [1, 1, 0], [3, 1, 0], [3, 0, 0]]), ...x.addEdges([[3, 0, 0], [5, -1, 0]])]);"
       " });"
       " const edges = g.entities.ofType('Edge').length;"
       " [g.entities.ofType('Face').length, op(() => g.entities.mergeCoplanarFaces()), g.entities.ofType('Edge').length"
       " === edges]",
       "[2, 0, true]\n"},
      // A circle in a rectangle goes with its whole curve.
      {"const g = inGroup((x) => { x.addRectangle([0, 0, 0], 4, 4); x.addCircle([2, 2, 0], 1); });"
       " [g.entities.ofType('Face').length, op(() => g.entities.mergeCoplanarFaces()),"
       " g.entities.ofType('Face').map((f) => [f.area, f.loops.length])]",
       "[2, 24, [[16, 1]]]\n"},
      // A box has no coplanar neighbours.
      {"const b = op(() => e.addBox([50, 0, 0], 1, 1, 1)); [op(() => b.entities.mergeCoplanarFaces()),"
       " b.entities.ofType('Face').length]",
       "[0, 6]\n"},
  });
}

// A face whose edge is divided is the same face with one more corner: wrappers taken before
// read it after, undo brings back its old outline and redo the new one.
TEST_F(ShapeNativesTest, FacesAlongASplitEdgeKeepTheirWrappers) {
  // A floor with a hole and a red material, and a wall on its front edge.
  ASSERT_EQ(
      Outcome(host_,
              kSetUp + std::string("; const red = op(() => m.addMaterial('Red')); let g, floor, wall, edge;"
                                   " g = inGroup((x) => { x.addRectangle([0, 0, 0], 4, 4); x.addRectangle([0, 0, 0], "
                                   "4, 3, { normal: [0, -1, 0] });"
                                   " x.erase(x.addRectangle([1, 1, 0], 1, 1)); });"
                                   " [floor, wall] = [1, -1].map((z) => g.entities.ofType('Face').find((f) =>"
                                   " near(f.normal.z, z) || near(f.normal.y, z)));"
                                   " op(() => { floor.material = red; });"
                                   " edge = g.entities.ofType('Edge').find((x) => x.faces.length === 2);"
                                   " globalThis.state = () => [floor.isDeleted, wall.isDeleted,"
                                   " floor.outerLoop.edges.length, wall.outerLoop.edges.length,"
                                   " floor.loops.length, floor.area, wall.area, floor.material?.name ?? null]; 0")),
      "0\n");
  ExpectValidRows({
      {"[edge.faces.includes(floor), edge.faces.includes(wall), ...state()]",
       "[true, true, false, false, 4, 4, 2, 15, 12, \"Red\"]\n"},
      {"globalThis.parts = op(() => g.entities.splitEdge(edge, 0.25)); state()",
       "[false, false, 5, 5, 2, 15, 12, \"Red\"]\n"},
      // The faces found from the pieces are the wrappers held before.
      {"[parts[0].faces.includes(floor), parts[0].faces.includes(wall), parts[1].faces.includes(floor),"
       " g.entities.ofType('Face').filter((f) => f === floor || f === wall).length]",
       "[true, true, true, 2]\n"},
  });
  ExpectValidRows({{"m.undo(); state()", "[false, false, 4, 4, 2, 15, 12, \"Red\"]\n"}});
  ExpectValidRows({{"m.redo(); state()", "[false, false, 5, 5, 2, 15, 12, \"Red\"]\n"}});
  // A second split, of a piece, follows the face again; two undos bring back the first outline.
  ExpectValidRows(
      {{"op(() => g.entities.splitEdge(parts[1], 0.5)); state()", "[false, false, 6, 6, 2, 15, 12, \"Red\"]\n"},
       {"m.undo(); m.undo(); state()", "[false, false, 4, 4, 2, 15, 12, \"Red\"]\n"}});
}

TEST_F(ShapeNativesTest, RefusalsLeaveTheModelAsItWas) {
  ASSERT_EQ(Outcome(host_, kSetUp), "0\n");
  ASSERT_EQ(Outcome(host_,
                    "globalThis.edge = op(() => e.addEdges([[0, 5, 0], [2, 5, 0]]))[0];"
                    " globalThis.face = op(() => e.addRectangle([10, 0, 0], 1, 1));"
                    " globalThis.inner = inGroup((x) => x.addRectangle([20, 0, 0], 1, 1)); 0"),
            "0\n");
  struct Row {
    const char* edit;
    const char* outcome;
  };
  const Row rows[] = {
      {"e.addRectangle([0, 0, 0], 4, 3, { normal: [0, 0, 2], xAxis: [0, 0, -1] })",
       "RangeError: xAxis must not be zero or parallel to normal"},
      {"e.addRectangle([0, 0, 0], 4, 3, { xAxis: [0, 0, 0] })",
       "RangeError: xAxis must not be zero or parallel to normal"},
      {"e.addRectangle([0, 0, 0], 4, 3, { normal: [0, 0, 0] })", "RangeError: A zero vector has no direction"},
      {"e.addRectangle([0, 0, 0], '4', 3)", "TypeError: width must be numbers"},
      {"e.addRectangle([0, 0], 4, 3)", "TypeError: Expected three coordinates"},
      {"e.addCircle([0, 0, 0], 1, { segments: 2 })", "RangeError: segments must be between 3 and 360"},
      {"e.addCircle([0, 0, 0], 1, { segments: 361 })", "RangeError: segments must be between 3 and 360"},
      {"e.addPolygon([0, 0, 0], 1, 4.5)", "TypeError: sides must be an integer"},
      {"e.addArc([0, 0, 0], 1, 0, 0)", "RangeError: An arc must turn more than zero and at most a full turn"},
      {"e.addArc([0, 0, 0], 1, 0, 7)", "RangeError: An arc must turn more than zero and at most a full turn"},
      {"e.addArc([0, 0, 0], 1, 0, 1, { segments: 0 })", "RangeError: Arc segments must be an integer from 1 to 360"},
      {"e.addArc([0, 0, 0], 1, 0, 1, { segments: 1.5 })", "RangeError: Arc segments must be an integer from 1 to 360"},
      {"e.addArc([0, 0, 0], 1, 'a', 1)", "TypeError: Angles must be numbers"},
      {"e.addBox([0, 0, 0], 1, -1, 1)", "RangeError: depth must be positive"},
      {"e.addCylinder([0, 0, 0], 1, Infinity)", "RangeError: height must be finite"},
      {"e.addCone([0, 0, 0], 0, 1)", "RangeError: radius must be positive"},
      {"e.addSphere([0, 0, 0], 1, { segments: 97 })", "RangeError: segments must be between 3 and 96"},
      {"e.splitEdge(edge, 0)", "RangeError: The split point must lie on the edge, between its ends"},
      {"e.splitEdge(edge, 1)", "RangeError: The split point must lie on the edge, between its ends"},
      {"e.splitEdge(edge, [1, 5.1, 0])", "RangeError: The split point must lie on the edge, between its ends"},
      {"e.splitEdge(edge, [3, 5, 0])", "RangeError: The split point must lie on the edge, between its ends"},
      {"e.splitEdge(edge, NaN)", "RangeError: Edge parameters must be finite"},
      {"e.splitEdge(face, 0.5)", "TypeError: splitEdge expects an Edge"},
      {"e.splitEdge(inner.entities.ofType('Edge')[0], 0.5)", "RangeError: The edge must belong to these entities"},
      {"e.offsetFace(face, 0)", "RangeError: Offset distances must not be zero"},
      {"e.offsetFace(face, '1')", "TypeError: Distances must be numbers"},
      {"e.offsetFace(edge, 1)", "TypeError: offsetFace expects a Face"},
      {"e.offsetFace(inner.entities.ofType('Face')[0], 0.1)", "RangeError: The face must belong to these entities"},
      {"e.mergeCoplanarFaces({ sameMaterials: 1 })", "TypeError: sameMaterials must be a boolean"},
      // Refusals met after the group was made take the group with them.
      {"e.addCylinder([0, 0, 0], 1e-12, 1)", "ModelError: edge endpoints must be finite and distinct"},
      {"e.addCone([0, 0, 0], 1, 1e-11)", "RangeError: A face requires at least three points"},
      // An edit before the refusal goes with it.
      {"{ e.addEdges([[30, 0, 0], [31, 0, 0]]); e.addCircle([0, 0, 0], -1); }", "RangeError: radius must be positive"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.edit);
    const model::detail::ModelState& state = *host_.Model().State();
    const std::uint64_t end = state.EntityCount();
    const std::string before = model::edit_testing::ExactDump(state);
    EXPECT_EQ(Outcome(host_, std::string("fails(() => ") + row.edit + ")"), std::string("\"") + row.outcome + "\"\n");
    EXPECT_EQ(model::edit_testing::ExactDump(state, end), before);
  }
}

}  // namespace
