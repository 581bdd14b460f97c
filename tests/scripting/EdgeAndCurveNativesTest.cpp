// Drawing and reworking edges and curves from scripts: polylines, curves, face intersections,
// weld, explode, collinear merges, vertex moves and merges, positions and purging.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "scripting/src/natives/PolylineEdges.h"
#include "support/ScriptingFixture.h"

namespace {

using Affine = cgmath::Affine3<double>;
using scripting_testing::AddTriangle;
using scripting_testing::FakeTaskHost;
using scripting_testing::ScriptingTest;

/// A root holding a group (its triangle at x = 10, moved up by 1) and an unused definition
/// when `unused`.
model::Model GroupModel(bool unused) {
  // The zero arguments and the empty reservation are the same in each builder of this file, so the
  // tests differ only in the geometry they add.
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  // The group below places this definition, so its triangle is reached from the root only through
  // the group. Once the group is exploded nothing places the definition any more, and a purge
  // counts it.
  const model::ComponentDefinition definition = builder.AddDefinition("", {});
  AddTriangle(builder, definition.Entities(), 10);
  builder.AddGroup(builder.RootContext(), "", definition, Affine::Translation({0, 0, 1}), std::nullopt,
                   model::Visibility::Visible);
  // Spare gets a triangle but is placed nowhere, so it holds geometry and is still unused. That
  // makes it one of the two definitions the purge in the weld test has to remove.
  if (unused) AddTriangle(builder, builder.AddDefinition("Spare", {}).Entities(), 0);
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return std::move(*finished);
}

class EdgeAndCurveNativesTest : public ScriptingTest {
 protected:
  // ValidateModel gives back a problem, or nothing when the model holds together. Tests call this
  // after their script edits, because an edit can return the right value and still leave faces,
  // edges and vertices that disagree. It reports with EXPECT, so the calling test goes on.
  void ExpectValid(const model::Model& model) {
    const auto problem = model::detail::ValidateModel(*model.State(), model::detail::HoleCheck::Complete);
    EXPECT_FALSE(problem.has_value()) << (problem ? problem->message : "");
  }
};

// Declares the names the rows use; the closing 0 gives the line a known result to compare. op
// hands back what its body returns, which lets a row read the new edges straight from the
// operation. at looks a vertex up by position and gives undefined when none is there, and one row
// relies on that to show that a vertex is gone.
constexpr const char* kSetUp =
    "const m = plenora.activeModel; const e = m.entities; const op = (body) => m.operation('Edit', body);"
    " const at = (p) => e.vertices.find((v) => v.position.equals(p)); 0";

// The rows share one model and build on each other, so their order and their counts belong
// together. The first edge runs from x = 0 to 4. Crossing it at x = 2 splits both segments, 2 + 2
// = 4 edges. Drawing from 2.5 to 3 then cuts the piece from 2 to 4 into three, 4 - 1 + 3 = 6, and
// returns only the middle one.
TEST_F(EdgeAndCurveNativesTest, PolylinesAndCurves) {
  FakeTaskHost host;
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // Both refused addEdges calls come before the first edge, and the later totals hold only if they
  // drew nothing. Repeating the first segment of the curve gives an empty array rather than an
  // error, since an edge is already there. Purging is refused outside an operation, and inside one
  // it reports zero counts when nothing is unused.
  ExpectRows(
      host,
      {
          {"op(() => e.addEdges([[0, 0, 0]]))", "RangeError: addEdges requires at least two points"},
          {"op(() => e.addEdges([[0, 0, 0], [0, 0, 0]]))", "ModelError: edge endpoints must be finite and distinct"},
          {"op(() => e.addEdges([[0, 0, 0], [4, 0, 0]])).length", "1\n"},
          // Across the edge: the two pieces of the new segment, not the crossed edge's pieces.
          {"op(() => e.addEdges([[2, -1, 0], [2, 1, 0]])).map((x) => x.entityId).length + ' ' + e.length", "\"2 4\"\n"},
          // Over part of an old edge: the old piece on the segment.
          {"op(() => e.addEdges([[2.5, 0, 0], [3, 0, 0]])).length + ' ' + e.length", "\"1 6\"\n"},
          {"op(() => e.addCurve([[0, 5, 0]]))", "RangeError: A curve needs at least two points"},
          {"globalThis.curves = op(() => e.addCurve([[0, 5, 0], [1, 6, 0], [2, 5, 0]]));"
           " [curves.length, curves[0].type, Object.isFrozen(curves)]",
           "[1, \"Curve\", true]\n"},
          {"op(() => e.addCurve([[0, 5, 0], [1, 6, 0]])).length", "0\n"},
          {"op(() => e.addCurve([[9, 9, 9], 'x']))",
           "TypeError: Expected a Point3d, Vector3d, or array of three numbers"},
          {"m.purgeUnused()", "ModelError: Mutation requires an active model.operation()"},
          {"JSON.stringify(op(() => m.purgeUnused()))",
           "\"{\\\"definitions\\\":0,\\\"materials\\\":0,\\\"layers\\\":0}\"\n"},
      });
  ExpectValid(host.Model());
}

TEST_F(EdgeAndCurveNativesTest, AddEdgesReturnsExactlyTheEdgesOnThePolyline) {
  // Random polylines over random existing edges, judged by a full scan of the context.
  FakeTaskHost host;
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // The fixed seed repeats the same polylines on each run with one standard library, so a failing
  // trial can be replayed. Another library may map the generator's numbers to the grid
  // differently.
  std::mt19937 random(131);
  // Both ends are included, so points fall on a 7 by 7 grid of 49 places. On so small a grid
  // segments often cross, overlap and share ends, which are the cases where edges get split or
  // reused.
  std::uniform_int_distribution<int> grid(0, 6);
  // Braces evaluate their items from left to right, so x is drawn before y. Parentheses would
  // leave that order open and could change the polylines.
  const auto point = [&] { return cgmath::Point3<double>{double(grid(random)), double(grid(random)), 0}; };
  // Writes the points as a JavaScript array literal. The comma after the last point is allowed
  // there and adds no element, so two points still give an array of length 2.
  const auto text = [](const std::vector<cgmath::Point3<double>>& points) {
    std::ostringstream out;
    out << "[";
    for (const auto& p : points) out << "[" << p.x << "," << p.y << "," << p.z << "],";
    out << "]";
    return out.str();
  };
  // The host lives outside the loop, so edges pile up from trial to trial: the first polyline
  // meets an empty model, and later ones meet the pieces of those before.
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<cgmath::Point3<double>> points{point()};
    for (int k = 0; k < 3; ++k) {
      // Only neighbouring points must differ, because addEdges refuses a segment of no length. The
      // polyline may still return to an earlier point or run back over itself.
      cgmath::Point3<double> next = point();
      while (next == points.back()) next = point();
      points.push_back(next);
    }
    // join() gives the ids with commas between them, and the console prints a string in quotes, so
    // ids 5 and 8 would read "5,8" and a line break.
    const std::string got = Outcome(host, "op(() => e.addEdges(" + text(points) + ")).map((x) => x.entityId).join()");
    std::string expected = "\"";
    // The scan has to follow the call, since drawing splits old edges and gives the pieces that
    // are to be found. The ids are compared as one text, so their order counts as well as their
    // number.
    for (const model::Edge& edge : scripting::EdgesOnPolylineByScan(host.Model().RootContext(), points)) {
      // The text starts with the opening quote alone, so a size above 1 means an id is already
      // there and a comma is due.
      expected += (expected.size() > 1 ? "," : "") + std::to_string(edge.Id().GetValue());
    }
    // A mismatch doesn't end the loop, and the message carries the polyline that caused it. Later
    // trials then run on the same model.
    EXPECT_EQ(got, expected + "\"\n") << "trial " << trial << " " << text(points);
  }
  ExpectValid(host.Model());
}

TEST_F(EdgeAndCurveNativesTest, ALongChainHearsTheCancelCheckWhileItIsDrawn) {
  // One call of many segments asks the run's cancel check between its segments: the check
  // sees part of the chain drawn, and the run ends there as canceled.
  constexpr int kPoints = 20000;
  // The height alternates between 0 and 0.1 while x grows by 0.1, so the chain bends at each inner
  // point and never crosses itself. 20,000 points make 19,999 segments, and none of them is split.
  const std::string points =
      "const p = []; for (let i = 0; i < " + std::to_string(kPoints) + "; ++i) p.push([i * 0.1, (i % 2) * 0.1, 0]);";
  // The radius is chosen so that the circumference is n * 0.1 = 2000, about 318.3, which makes
  // each side close to 0.1 long like the steps of the chain.
  const std::string polygon = "const n = " + std::to_string(kPoints) +
                              "; const r = n * 0.1 / (2 * Math.PI); const p = []; for (let i = 0; i < n; ++i)"
                              " p.push([r * Math.cos(2 * Math.PI * i / n), r * Math.sin(2 * Math.PI * i / n), 0]);";
  // The outer braces make each text a block, so p, n and r stay local to it and don't become names
  // in the console's global scope.
  const std::pair<const char*, std::string> calls[] = {
      {"addEdges", "{ " + points + " m.operation('Chain', () => e.addEdges(p)); }"},
      {"addFace", "{ " + polygon + " m.operation('Outline', () => e.addFace(p)); }"},
  };
  for (const auto& [name, text] : calls) {
    SCOPED_TRACE(name);
    FakeTaskHost host;
    ASSERT_EQ(Outcome(host, kSetUp), "0\n");
    // Declared before the options because the callback keeps a reference to it. It and the host
    // must outlive the run.
    bool sawPart = false;
    scripting::RunOptions options;
    // Reads the model while the operation is still open, so it sees edges that are drawn but not
    // yet committed.
    options.cancel = [&] {
      const std::size_t drawn = host.Model().RootContext().Edges().size();
      // With no edge drawn the answer is false and the run goes on; with 500 drawn it turns true
      // and stays true. From 19,999 on the open chain is complete, so a check asked only before
      // and after the drawing would never cancel.
      sawPart = sawPart || (drawn > 0 && drawn < kPoints - 1);
      return sawPart;
    };
    const auto ran = runtime_.RunConsole(host, text, std::move(options), scripting::DocumentAccess::RunTask);
    // Must stop the test on success, since the next line reads an error that only a failed run
    // has.
    ASSERT_FALSE(ran.has_value());
    // Kind 6 is a canceled run, as opposed to a script error or a time limit.
    EXPECT_EQ(ran.error().kind, 6u) << ran.error().message;
    EXPECT_TRUE(sawPart);
  }
}

// Refusals and edits alternate on one model, so the rows also show that a refused call changed
// nothing. Had the refused double move left the corner at z = 1, at([0, 5, 0]) would find no
// vertex for the merges that follow.
TEST_F(EdgeAndCurveNativesTest, WeldExplodeAndMergesWithTheirRefusals) {
  // Supplies the group that is exploded and the spare definition that the purge counts.
  FakeTaskHost host(GroupModel(true));
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // The chain and the triangle have three edges each, and welding keeps all 6 while adding a
  // curve. chain[0] and chain[2] share no vertex, hence that refusal. The chain bends at both its
  // inner vertices, so the collinear merge finds only the one at [1, 9, 0] and returns 1. The
  // exploded triangle shows up at z = 1, with the group's placement applied.
  ExpectRows(
      host,
      {
          {"globalThis.chain = op(() => e.addEdges([[0, 0, 0], [1, 0, 0], [2, 1, 0], [3, 1, 0]])); chain.length",
           "3\n"},
          {"globalThis.tri = op(() => e.addFace([[0, 5, 0], [1, 5, 0], [0, 6, 0]])); 0", "0\n"},
          {"op(() => e.weld([chain[0], tri]))", "TypeError: weld expects edges"},
          {"op(() => e.weld([chain[0], chain[2]]))", "ModelError: welded edges must form one connected chain"},
          {"op(() => e.weld(chain)).type + ' ' + e.ofType('Edge').length", "\"Curve 6\"\n"},
          {"op(() => e.explode([chain[0]]))", "TypeError: explode expects groups and component instances"},
          {"op(() => e.moveVertices([at([0, 5, 0]), at([1, 5, 0])], [[0, 0, 1]]))",
           "RangeError: moveVertices needs one offset per vertex"},
          {"op(() => e.moveVertices([at([0, 5, 0]), at([0, 5, 0])], [[0, 0, 1], [0, 0, 2]]))",
           "ModelError: each vertex can move once"},
          {"op(() => e.moveVertices([at([0, 5, 0])], [tri]))",
           "TypeError: Expected a Vector3d or a three-number array"},
          {"op(() => e.mergeVertices(at([0, 5, 0]), at([0, 5, 0])))", "ModelError: a vertex can't merge with itself"},
          {"op(() => e.mergeVertices(at([0, 5, 0]), tri))", "TypeError: mergeVertices expects two vertices"},
          // Merging two corners of the triangle takes its face away.
          {"op(() => e.mergeVertices(at([0, 5, 0]), at([1, 5, 0]))); [tri.isDeleted, at([1, 5, 0])]",
           "[true, undefined]\n"},
          {"op(() => e.moveVertices([at([0, 6, 0])], [[0, 1, 0]])); String(at([0, 7, 0]).position)",
           "\"Point3d(0, 7, 0)\"\n"},
          {"op(() => e.explode(e.ofType('Group'))).map((x) => x.type).join()", "\"Edge,Edge,Edge,Face\"\n"},
          {"String(at([10, 0, 1]).position) + ' ' + e.ofType('Group').length", "\"Point3d(10, 0, 1) 0\"\n"},
          // Two collinear edges drawn separately meet at a vertex the merge removes.
          {"op(() => { e.addEdges([[0, 9, 0], [1, 9, 0]]); e.addEdges([[1, 9, 0], [2, 9, 0]]); }); op(() => "
           "e.mergeCollinearEdges())",
           "1\n"},
          {"op(() => e.mergeCollinearEdges([e.ofType('Edge')[0]]))", "TypeError: mergeCollinearEdges expects vertices"},
          // The spare definition and the exploded group's definition.
          {"JSON.stringify(op(() => m.purgeUnused()))",
           "\"{\\\"definitions\\\":2,\\\"materials\\\":0,\\\"layers\\\":0}\"\n"},
      });
  ExpectValid(host.Model());
}

// The floor covers 0 to 4 in x and y at z = 0, and the wall stands at x = 2 and passes through it.
// Only faces of the first list are cut: the floor becomes two halves and the wall stays whole,
// which makes 3 faces.
TEST_F(EdgeAndCurveNativesTest, FacesIntersectDirectlyAndThroughTransformations) {
  FakeTaskHost host;
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // A transformation moves the wall for the calculation only. Raised by 2 it spans z = 1 to 3 and
  // misses the floor; moved to x = 1 it cuts the half from 0 to 2, so 3 faces become 4. halves()
  // drops the wall with !==, which needs scripts to get the same object for the same face each
  // time.
  ExpectRows(host,
             {
                 {"globalThis.flat = op(() => e.addFace([[0, 0, 0], [4, 0, 0], [4, 4, 0], [0, 4, 0]]));"
                  " globalThis.wall = op(() => e.addFace([[2, -1, -1], [2, 5, -1], [2, 5, 1], [2, -1, 1]])); "
                  "e.ofType('Face').length",
                  "2\n"},
                 {"op(() => e.intersectFaces([flat], [e.ofType('Edge')[0]]))",
                  "TypeError: intersectFaces expects faces, or { face, transformation } objects"},
                 {"op(() => e.intersectFaces([{ face: flat, transformation: [1] }], [wall]))",
                  "TypeError: intersectFaces expects faces, or { face, transformation } objects"},
                 {"globalThis.cut = op(() => e.intersectFaces([flat], [wall]));"
                  " [cut.length, Object.isFrozen(cut), e.ofType('Face').length]",
                  "[1, true, 3]\n"},
                 // Seen moved by -1 along x the wall crosses one half of the floor; moved up by 2 neither.
                 {"const halves = () => e.ofType('Face').filter((f) => f !== wall);"
                  " const moved = (v) => ({ face: wall, transformation: plenora.Transformation.translation(v) });"
                  " op(() => e.intersectFaces(halves(), [moved([0, 0, 2])])).length + ' ' +"
                  " op(() => e.intersectFaces(halves(), [moved([-1, 0, 0])])).length + ' ' + e.ofType('Face').length",
                  "\"0 1 4\"\n"},
             });
  ExpectValid(host.Model());
}

TEST_F(EdgeAndCurveNativesTest, PositionsMoveVerticesInTheirOwnContext) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  // Other definitions with vertices of their own come before the group's, so a write that picked
  // the wrong context would have something to change there.
  for (int i = 0; i < 5; ++i) AddTriangle(builder, builder.AddDefinition("D" + std::to_string(i), {}).Entities(), 0);
  const model::ComponentDefinition definition = builder.AddDefinition("", {});
  AddTriangle(builder, definition.Entities(), 10);
  // The lift of 1 tells the two coordinate systems apart: the triangle lies at z = 0 inside the
  // definition and at z = 1 seen from the root.
  builder.AddGroup(builder.RootContext(), "", definition, Affine::Translation({0, 0, 1}), std::nullopt,
                   model::Visibility::Visible);
  // A vertex with no edges, as a loader may leave one.
  builder.AddVertex(definition.Entities(), {50, 50, 50});
  auto finished = builder.Finish();
  ASSERT_TRUE(finished) << finished.error().message;
  FakeTaskHost host(std::move(*finished));
  const model::Group group = host.Model().RootContext().Groups().at(0);
  // The path leads from the root into the group, which is how an edit context names the container
  // being edited.
  auto inside = scripting_testing::RootPath(host.Model()).Append(group);
  ASSERT_TRUE(inside);
  // Has to be set before the script runs, because activeEntities follows this path. Left at the
  // root, it would have no vertex at x = 11 to find.
  host.Context().path = *inside;
  // The position reads z = 0, not 1, so scripts see the definition's own coordinates. v stays
  // declared for the rows below, which move the vertex through this one object.
  ASSERT_EQ(Outcome(host,
                    "const m = plenora.activeModel; const inner = m.activeEntities;"
                    " const v = inner.vertices.find((x) => x.position.x === 11); String(v.position)"),
            "\"Point3d(11, 0, 0)\"\n");
  // Each row reads the position back through the same object after the edit. Two assignments in
  // one operation are both allowed and the last one stands, which leaves the vertex at 11.25; the
  // refused 'far' in between leaves no trace.
  ExpectRows(
      host,
      {
          {"v.position = [12, 0, 0]", "ModelError: Mutation requires an active model.operation()"},
          {"m.operation('Move', () => { v.position = [11.5, 0, 0]; }); String(v.position)",
           "\"Point3d(11.5, 0, 0)\"\n"},
          {"m.operation('Move', () => { v.position = 'far'; })",
           "TypeError: Expected a Point3d or a three-number array"},
          {"m.operation('Move', () => { v.position = [11, 0, 0]; v.position = [11.25, 0, 0]; }); String(v.position)",
           "\"Point3d(11.25, 0, 0)\"\n"},
          {"const lone = inner.vertices.find((x) => x.position.x === 50);"
           " m.operation('Move', () => { lone.position = [50, 50, 60]; }); String(lone.position)",
           "\"Point3d(50, 50, 60)\"\n"},
      });
  // In the group's own coordinates: the root is untouched.
  const model::Entities context = group.Definition().Entities();
  // The vertices are read again from the model itself, so a script object that only remembered its
  // new position would not pass.
  bool moved = false;
  bool loneMoved = false;
  for (const model::Vertex& vertex : context.Vertices()) {
    // An exact comparison is fine here, since 11.25 has an exact binary form.
    moved = moved || vertex.Position().x == 11.25;
    loneMoved = loneMoved || vertex.Position() == cgmath::Point3<double>{50, 50, 60};
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(loneMoved);
  // The root holds nothing but the group, so a vertex written into the wrong context would show up
  // here.
  EXPECT_TRUE(host.Model().RootContext().Vertices().empty());
  // The edits went through operations, so the model offers one to undo under the name the script
  // gave it.
  EXPECT_EQ(host.Model().GetUndoName(), "Move");
  ExpectValid(host.Model());
}

}  // namespace
