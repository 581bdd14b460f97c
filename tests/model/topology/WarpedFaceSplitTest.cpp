// Vertex moves that would warp faces: the planarity test, the corner cut, the triangle-region
// planner, and the whole move, which either leaves planar faces covering the same projected
// area or fails and leaves the model as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/support/BuilderSupport.h"
#include "model/ModelOperation.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/VertexMoves.h"
#include "model/src/topology/WarpedFaceSplit.h"
#include "model/support/Dump.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;
// Tests compare the whole message with this text, so rewording the error means changing it here
// too.
const std::string kWarped = "move would warp a face that cannot be split into planar faces";

// Shoelace sum over the x and y coordinates, positive for a loop that runs counter-clockwise seen
// from +z. Since z is ignored, lifting a vertex does not change the result. For (0, 0), (4, 0),
// (4, 3), (0, 3) the terms are 0 + 12 + 12 + 0, and half of that is 12.
double SignedAreaXY(const std::vector<P>& loop) {
  double sum = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const P& a = loop[i];
    const P& b = loop[(i + 1) % loop.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2.0;
}

/// The live faces of context 0 in ascending id order.
std::vector<EntityId> LiveFaces(const detail::ModelState& state) {
  // The context's list can hold deleted faces, so each record is checked. Tests index the result
  // directly and so depend on its order.
  std::vector<EntityId> faces;
  for (EntityId id : state.contexts[0].faces) {
    if (!state.RecordAt(id).IsDeleted()) faces.push_back(id);
  }
  return faces;
}

/// Area of every live face seen from +z: outer loops counter-clockwise, holes clockwise.
double ProjectedArea(const detail::ModelState& state) {
  // Signed loop areas are simply added, so a clockwise hole subtracts itself: a 10 × 10 square
  // with a 2 × 2 hole gives 100 - 4 = 96. An edge shared by two pieces cancels out, which keeps
  // the sum the same across a split, while a piece that came out flipped would lower it.
  double area = 0.0;
  for (EntityId face : LiveFaces(state)) {
    for (const auto& loop : detail::FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity())) {
      area += SignedAreaXY(loop);
    }
  }
  return area;
}

/// A built model with one face in z = 0 and the vertex ids of each of its loops.
struct OneFaceModel {
  Model model;
  EntityId face;
  // Entry 0 is the outer loop and the holes follow. The ids are read once, when the face is built,
  // so tests can still name the original corners after a split.
  std::vector<std::vector<EntityId>> loopVertices;
  EntityId material;
};

// The face gets a material, the hidden flag and plugin data so that a test can check that the
// pieces of a split inherit them.
OneFaceModel BuildFace(const Loop3& outer, const std::vector<Loop3>& holes = {}) {
  ModelBuilder builder = MakeBuilder();
  const Material paint = builder.AddMaterial("Paint", Color{1, 0, 0, 1}, std::nullopt);
  const Face face = AddPolygonFace(builder, builder.RootContext(), outer, holes, paint, Visibility::Hidden);
  EXPECT_TRUE(builder.SetPluginData(face, "plugin", "data").has_value());
  std::expected<Model, ModelError> model = builder.Finish();
  EXPECT_TRUE(model.has_value());
  OneFaceModel result{std::move(*model), face.Id(), {}, paint.Id()};
  // Read through result.model, because the local `model` has been moved from by now.
  result.loopVertices = detail::FaceLoopVertices(*result.model.State(), face.Id());
  return result;
}

/// Moves vertices inside one operation the way the vertex-moving operations do; commits on
/// success, and on failure drops the writer and abandons the operation.
std::expected<void, ModelError> Move(Model& model, const std::map<EntityId, P>& positions) {
  std::expected<ModelOperation, ModelError> op = model.BeginOperation("Move");
  EXPECT_TRUE(op.has_value());
  detail::ModelState& state = *model.State();
  std::expected<void, ModelError> result;
  {
    // The inner block ends the writer's life before the operation is committed or aborted, while
    // `result` outlives it to choose between the two. Without writer.Commit() the changes are not
    // kept.
    detail::MutationWriter writer(state);
    result = detail::MoveVerticesKeepingFacesPlanar(state, writer, 0, positions);
    if (result) writer.Commit();
  }
  if (result) {
    EXPECT_TRUE(op->Commit().has_value());
  } else {
    op->Abort();
  }
  return result;
}

// Works on a copy of the position: the model stays as it is until the returned point is passed to
// Move.
P Lifted(const detail::ModelState& state, EntityId vertex, double dz) {
  P p = state.RecordAt(vertex).As<detail::VertexData>().position;
  p.z += dz;
  return p;
}

// The tolerance is pinned from both sides: a hole vertex 5e-10 off the outer loop's plane still
// counts as planar, one 2e-9 off does not. A face without a usable plane, because its points are
// collinear or it has no loops, must be reported as not planar.
TEST(WarpedFaces, PlanarityTest) {
  StateBuilder b;
  const std::uint64_t c = b.Context();
  const FaceIds square = b.PolygonFace(c, {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}});
  const FaceIds holeNear = b.PolygonFace(
      c, {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {{1, 1, 5e-10}, {1, 2, 0}, {2, 2, 0}}});
  const FaceIds holeOff = b.PolygonFace(
      c, {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {{1, 1, 2e-9}, {1, 2, 0}, {2, 2, 0}}});
  const FaceIds collinear = b.PolygonFace(c, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}});
  const FaceIds noLoops = b.Face(c, {});
  EXPECT_TRUE(detail::IsFacePlanar(b.State(), square.face));
  EXPECT_TRUE(detail::IsFacePlanar(b.State(), holeNear.face));
  EXPECT_FALSE(detail::IsFacePlanar(b.State(), holeOff.face));
  EXPECT_FALSE(detail::IsFacePlanar(b.State(), collinear.face));
  EXPECT_FALSE(detail::IsFacePlanar(b.State(), noLoops.face));
}

TEST(WarpedFaces, LiftedConvexCornerIsCutOffAlongTheDiagonal) {
  // Pentagon; corner 2 at (4, 3) is convex.
  OneFaceModel m = BuildFace({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {2, 5, 0}, {0, 3, 0}});
  detail::ModelState& state = *m.model.State();
  const std::vector<EntityId>& v = m.loopVertices[0];
  // Taken before the move, so that edges created by the split can be told apart from the old ones
  // by id.
  const std::set<EntityId> edgesBefore(state.contexts[0].edges.begin(), state.contexts[0].edges.end());
  const detail::SharedPluginData plugin =
      state.RecordAt(m.face).As<detail::FaceData>().PluginData();

  // Only v[2] leaves z = 0. Cutting from v[1] to v[3] puts it into a triangle, which is planar at
  // any height, and leaves four unmoved corners that are still flat.
  ASSERT_TRUE(Move(m.model, {{v[2], Lifted(state, v[2], 1.0)}}).has_value());

  const std::vector<EntityId> faces = LiveFaces(state);
  ASSERT_EQ(faces.size(), 2u);
  // The rest of the polygon first, in its old plane and order; then (prev, corner, next).
  EXPECT_EQ(detail::FaceLoopVertices(state, faces[0]),
            (std::vector<std::vector<EntityId>>{{v[3], v[4], v[0], v[1]}}));
  EXPECT_EQ(detail::FaceLoopVertices(state, faces[1]),
            (std::vector<std::vector<EntityId>>{{v[1], v[2], v[3]}}));
  for (EntityId face : faces) {
    EXPECT_TRUE(detail::IsFacePlanar(state, face));
    const auto& data = state.RecordAt(face).As<detail::FaceData>();
    EXPECT_EQ(data.Material(), std::optional<EntityId>(m.material));
    EXPECT_TRUE(data.hidden);
    EXPECT_EQ(data.PluginData().get(), plugin.get());  // shared, not copied
  }
  // One new plain edge, the diagonal; the old edges keep their ids.
  std::vector<EntityId> created;
  for (EntityId e : state.contexts[0].edges) {
    if (!edgesBefore.contains(e)) created.push_back(e);
  }
  ASSERT_EQ(created.size(), 1u);
  const auto& diagonal = state.RecordAt(created[0]).As<detail::EdgeData>();
  // Comparing sorted pairs accepts the diagonal in either direction, since which end is stored as
  // its start does not matter here.
  EXPECT_EQ(std::minmax<EntityId>(diagonal.start, diagonal.end), std::minmax(v[1], v[3]));
  EXPECT_FALSE(diagonal.Material() || diagonal.Curve() || diagonal.Layer() || diagonal.PluginData());
  EXPECT_FALSE(diagonal.soft || diagonal.smooth || diagonal.hidden);
  // Every use's reversed flag says whether its edge runs against the loop.
  for (EntityId face : faces) {
    for (const auto& loop : detail::FaceLoopUses(state, face)) {
      for (std::size_t i = 0; i < loop.size(); ++i) {
        // Each use is paired with the vertex it starts from, so its edge must join that vertex to
        // the next one in the loop. In the triangle v[1], v[2], v[3], use 2 starts at v[3], and (2
        // + 1) % 3 = 0 leads back to v[1]: this is the diagonal.
        const auto& edge = state.RecordAt(loop[i].first).As<detail::EdgeData>();
        const EntityId next = loop[(i + 1) % loop.size()].second;
        EXPECT_EQ(std::minmax<EntityId>(edge.start, edge.end), std::minmax(loop[i].second, next));
      }
    }
  }
  EXPECT_FALSE(detail::ValidateModel(state, detail::HoleCheck::Complete).has_value());
}

TEST(WarpedFaces, CornerCutReusesAnExistingDiagonal) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  std::vector<Vertex> vertices;
  for (const P& p : Rectangle(0, 0, 4, 4, 0)) vertices.push_back(builder.AddVertex(root, p));
  std::vector<EdgeUse> uses;
  for (std::size_t i = 0; i < 4; ++i) {
    // Each edge runs from corner i to corner i + 1, with the last one wrapping round to corner 0,
    // so all four uses are forward.
    const Edge e = builder.AddEdge(root, vertices[i], vertices[(i + 1) % 4], std::nullopt, EdgeFlags{});
    uses.push_back(builder.AddEdgeUse(root, e, model::UseDirection::Forward));
  }
  const std::vector<Loop> loops{builder.AddLoop(root, uses)};
  builder.AddFace(root, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
  // A loose edge from corner 3 to corner 1, the diagonal the cut of corner 2 needs.
  const Edge diagonal = builder.AddEdge(root, vertices[3], vertices[1], std::nullopt, EdgeFlags{});
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();
  const std::size_t edgeCount = state.contexts[0].edges.size();

  ASSERT_TRUE(Move(model, {{vertices[2].Id(), Lifted(state, vertices[2].Id(), 2.0)}}).has_value());
  // A second edge between corners 1 and 3 would raise this count, so an equal count shows that the
  // loose edge was taken.
  EXPECT_EQ(state.contexts[0].edges.size(), edgeCount);
  const std::vector<EntityId> faces = LiveFaces(state);
  ASSERT_EQ(faces.size(), 2u);
  const auto corner = detail::FaceLoopUses(state, faces[1]);
  ASSERT_EQ(corner.size(), 1u);
  ASSERT_EQ(corner[0].size(), 3u);
  // The loop (1, 2, 3) closes over the diagonal, which runs from 3 to 1: not reversed.
  const auto& lastUse = state.RecordAt(state.RecordAt(faces[1]).As<detail::FaceData>().loops[0]).As<detail::LoopData>();
  // Index 2 is the closing use when the loop starts at corner 1: its uses run 1 to 2, 2 to 3 and 3
  // to 1.
  const auto& use = state.RecordAt(lastUse.edge_uses[2]).As<detail::EdgeUseData>();
  EXPECT_EQ(use.edge, diagonal.Id());
  EXPECT_FALSE(use.reversed);
}

TEST(WarpedFaces, PlannerSeedsWithTheLeastMovedTriangles) {
  StateBuilder b;
  const std::uint64_t c = b.Context();
  const FaceIds quad = b.PolygonFace(c, {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}});
  detail::ModelState& state = b.State();
  const auto vertices = detail::FaceLoopVertices(state, quad.face)[0];
  // The planners read the new positions from the model and the old ones from this map, which lists
  // just the moved vertices. This test therefore edits the records directly instead of going
  // through Move.
  detail::OldPositions old;
  for (const std::size_t k : {1u, 2u}) {
    auto& position = state.RecordAt(vertices[k]).As<detail::VertexData>().position;
    // The old position has to be stored before z is set below, because `position` refers to the
    // record itself.
    old.emplace(vertices[k], position);
    // The corner heights become 0, 1, 3, 0. Opposite corners add up to 0 + 3 and 1 + 0, which
    // differ, so the four points no longer share a plane.
    position.z = k == 1 ? 1.0 : 3.0;
  }
  const auto uses = detail::FaceLoopUses(state, quad.face);
  EXPECT_FALSE(detail::PlanCornerCut(state, uses, old).has_value());  // two moved corners
  const std::optional<detail::FaceSplitPlan> plan =
      detail::PlanTriangleRegions(state, quad.face, uses, old);
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->faces.size(), 2u);
  std::vector<std::size_t> movedCounts;
  for (const auto& face : plan->faces) {
    ASSERT_EQ(face.size(), 1u);
    ASSERT_EQ(face[0].size(), 3u);
    std::size_t moved = 0;
    for (EntityId v : face[0]) moved += old.contains(v) ? 1 : 0;
    movedCounts.push_back(moved);
  }
  // Whichever diagonal divides the quad, one triangle holds one moved corner and the other holds
  // both. The counts alone would thus be the same either way; it is their order that shows the
  // planner starting from the triangle with fewer moved corners.
  EXPECT_EQ(movedCounts, (std::vector<std::size_t>{1, 2}));
}

TEST(WarpedFaces, PlannerKeepsAnUnmovedHoleInItsRegion) {
  OneFaceModel m = BuildFace(Rectangle(0, 0, 10, 10, 0), {{{2, 2, 0}, {2, 4, 0}, {4, 4, 0}, {4, 2, 0}}});
  detail::ModelState& state = *m.model.State();
  const EntityId far = m.loopVertices[0][2];  // (10, 10)
  // The line from (10, 0) to (0, 10) separates the lifted corner from the hole: on it x + y = 10,
  // while the hole reaches at most 4 + 4 = 8. So the hole can stay whole in a region that did not
  // move.
  ASSERT_TRUE(Move(m.model, {{far, Lifted(state, far, 1.5)}}).has_value());
  std::size_t withHole = 0;
  for (EntityId face : LiveFaces(state)) {
    EXPECT_TRUE(detail::IsFacePlanar(state, face));
    const auto loops = detail::FaceLoopVertices(state, face);
    if (loops.size() == 2) {
      ++withHole;
      // Compared as sets, because the hole's loop may start at another vertex after the split.
      EXPECT_EQ(std::set<EntityId>(loops[1].begin(), loops[1].end()),
                std::set<EntityId>(m.loopVertices[1].begin(), m.loopVertices[1].end()));
    }
  }
  EXPECT_EQ(withHole, 1u);
  EXPECT_NEAR(ProjectedArea(state), 100.0 - 4.0, 1e-9);
  EXPECT_FALSE(detail::ValidateModel(state, detail::HoleCheck::Complete).has_value());
}

TEST(WarpedFaces, PlannerNeedsAUsableNormalBeforeTheMove) {
  StateBuilder b;
  const std::uint64_t c = b.Context();
  // Three points on one line span no area, so the loop has no normal, and the planner must return
  // no plan.
  const FaceIds line = b.PolygonFace(c, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}});
  const auto uses = detail::FaceLoopUses(b.State(), line.face);
  EXPECT_FALSE(detail::PlanTriangleRegions(b.State(), line.face, uses, {}).has_value());
}

TEST(WarpedFaces, FaceMeetingAVertexTwiceFailsWithoutWriting) {
  StateBuilder b;
  const std::uint64_t c = b.Context();
  const LoopIds outer = b.Polygon(c, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  // A hole that touches the outer loop at its first vertex.
  const EntityId v1 = b.Vertex(c, {1, 2, 0});
  const EntityId v2 = b.Vertex(c, {2, 1, 0});
  // The hole starts and ends at the outer loop's vertex 0, so the face meets that vertex twice.
  // Running through (1, 2) and then (2, 1) makes it clockwise, opposite to the outer loop.
  const EntityId h0 = b.Edge(c, outer.vertices[0], v1);
  const EntityId h1 = b.Edge(c, v1, v2);
  const EntityId h2 = b.Edge(c, v2, outer.vertices[0]);
  std::vector<std::pair<EntityId, bool>> outerLoop;
  for (EntityId e : outer.edges) outerLoop.emplace_back(e, false);
  const FaceIds face = b.Face(c, {outerLoop, {{h0, false}, {h1, false}, {h2, false}}});
  detail::ModelState& state = b.State();
  const std::uint64_t count = state.EntityCount();
  detail::MutationWriter writer(state);
  const detail::OldPositions old{{outer.vertices[2], {4, 4, 0}}};
  // The new height is written straight into the record, and `old` keeps the earlier position, as
  // the function called next takes its vertices already moved.
  state.RecordAt(outer.vertices[2]).As<detail::VertexData>().position.z = 1.0;
  const auto result = detail::MoveVerticesSplittingWarpedFaces(state, writer, c, face.face, old);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), detail::MakeWarpedFaceError(face.face, c));
  EXPECT_EQ(result.error().message, kWarped);
  EXPECT_EQ(result.error().contexts, std::vector<std::uint64_t>{c});
  // Checked while the writer still exists, so the unchanged count cannot come from dropping it:
  // the refusal must come before any entity is added.
  EXPECT_EQ(state.EntityCount(), count);
  EXPECT_FALSE(state.RecordAt(face.face).IsDeleted());
}

/// Lifting one to three vertices of pentagons and of faces with holes: either every face is
/// planar and the faces cover the old area seen from +z, or the move fails with the
/// warped-face error and the model is exactly as before.
TEST(WarpedFaces, LiftsKeepFacesPlanarOrChangeNothing) {
  struct Shape {
    const char* name;
    Loop3 outer;
    std::vector<Loop3> holes;
  };
  const Shape shapes[] = {
      {"convex pentagon", {{0, 0, 0}, {4, 0, 0}, {5, 3, 0}, {2, 5, 0}, {-1, 3, 0}}, {}},
      {"concave pentagon", {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {3, 2, 0}, {0, 6, 0}}, {}},
      {"square with a hole", Rectangle(0, 0, 10, 10, 0), {{{3, 3, 0}, {3, 6, 0}, {6, 6, 0}, {6, 3, 0}}}},
      {"pentagon with two holes",
       {{0, 0, 0}, {12, 0, 0}, {12, 8, 0}, {6, 12, 0}, {0, 8, 0}},
       {{{2, 2, 0}, {2, 4, 0}, {4, 4, 0}, {4, 2, 0}}, {{8, 2, 0}, {8, 5, 0}, {10, 5, 0}, {10, 2, 0}}}},
  };
  // Indices into the outer loop, wrapped by its size below. On the square, index 4 becomes corner
  // 0 again, so {0, 2, 4} moves two corners and the height computed last for corner 0 replaces the
  // first.
  const std::vector<std::vector<std::size_t>> picks{{0}, {2}, {3}, {0, 1}, {1, 3}, {0, 2, 4}, {1, 2, 3}};
  const double heights[] = {0.5, -1.25, 2.0};
  // Four shapes, seven picks and three heights make 84 moves, each counted once as split or
  // refused, so the comparison at the end needs at least 43 splits.
  std::size_t split = 0;
  std::size_t refused = 0;
  for (const Shape& shape : shapes) {
    for (const auto& pick : picks) {
      for (std::size_t h = 0; h < std::size(heights); ++h) {
        SCOPED_TRACE(fmt::format("{} lifting {} vertices, height {}", shape.name, pick.size(), h));
        // Every case builds a new model, since a successful move changes the one it runs on.
        OneFaceModel m = BuildFace(shape.outer, shape.holes);
        detail::ModelState& state = *m.model.State();
        const double areaBefore = ProjectedArea(state);
        const std::string before = Dump(state);
        std::map<EntityId, P> positions;
        for (std::size_t k = 0; k < pick.size(); ++k) {
          // Different heights per vertex, so lifted corners do not stay in one plane.
          const EntityId v = m.loopVertices[0].at(pick[k] % m.loopVertices[0].size());
          // With h = 0 and three picks the lifts are 0.5 × 1 = 0.5, -1.25 × 2 = -2.5 and 2.0 × 3 =
          // 6.
          positions[v] = Lifted(state, v, heights[(h + k) % std::size(heights)] * (1.0 + k));
        }
        const std::expected<void, ModelError> result = Move(m.model, positions);
        if (result) {
          ++split;
          EXPECT_GE(LiveFaces(state).size(), 2u);
          for (EntityId face : LiveFaces(state)) EXPECT_TRUE(detail::IsFacePlanar(state, face));
          // Lifts change z only, so the area seen from +z must stay the same. A gap, an overlap or
          // a flipped piece would normally show up as a difference.
          EXPECT_NEAR(ProjectedArea(state), areaBefore, 1e-9);
          EXPECT_FALSE(detail::ValidateModel(state, detail::HoleCheck::Complete).has_value());
        } else {
          ++refused;
          EXPECT_EQ(result.error().message, kWarped);
          // The error has to name the original face, which is live again or still live after the
          // refusal.
          EXPECT_EQ(result.error().entities, std::vector<EntityId>{m.face});
          // Comparing the full dumps also catches leftovers that the face checks would miss, such
          // as a moved vertex or an added edge.
          EXPECT_EQ(Dump(state), before);
        }
      }
    }
  }
  // Most lifts of these shapes can be split; the table exercises both planners.
  EXPECT_GT(split, refused);
}

}  // namespace
}  // namespace model::testing
