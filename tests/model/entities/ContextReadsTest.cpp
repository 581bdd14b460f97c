// The id-level reads of a context's records against what the handles read of the same
// entities: lists, vertex positions, edge fields, loop uses and face fields, on a small
// model with every field set, on a context large enough to be read on worker threads, and
// after erasures that leave removed slots and deleted records behind, in small and large
// contexts.
#include "model/ContextReads.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/Check.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/state/ModelState.h"
#include "model/support/BuilderSupport.h"

namespace model::testing {
namespace {

template <typename Handle>
std::vector<EntityId> IdsOf(const std::vector<Handle>& handles) {
  std::vector<EntityId> ids;
  for (const Handle& handle : handles) ids.push_back(handle.Id());
  return ids;
}

template <typename Handle>
void ExpectStoredId(bool has, EntityId id, const std::optional<Handle>& handle) {
  ASSERT_EQ(has, handle.has_value());
  if (has) {
    EXPECT_EQ(id, handle->Id());
  }
}

/// Everything the reads give for `context` equals what its handles read.
void ExpectReadsMatchHandles(const Entities& context) {
  const std::optional<ContextReads> reads = ContextReads::Of(context);
  ASSERT_TRUE(reads.has_value());

  const std::vector<EntityId> vertexIds = reads->VertexIds();
  ASSERT_EQ(vertexIds, IdsOf(context.Vertices()));
  std::vector<cgmath::Point3<double>> positions(vertexIds.size());
  reads->ReadVertexPositions(vertexIds, positions);
  for (std::size_t i = 0; i < vertexIds.size(); ++i) {
    EXPECT_EQ(positions[i], Vertex(context.State(), vertexIds[i]).Position()) << i;
  }

  const std::vector<EntityId> edgeIds = reads->EdgeIds();
  ASSERT_EQ(edgeIds, IdsOf(context.Edges()));
  std::vector<EdgeFields> edges(edgeIds.size());
  reads->ReadEdges(edgeIds, edges);
  for (std::size_t i = 0; i < edgeIds.size(); ++i) {
    SCOPED_TRACE(i);
    const Edge edge(context.State(), edgeIds[i]);
    EXPECT_EQ(edges[i].start, edge.Start().Id());
    EXPECT_EQ(edges[i].end, edge.End().Id());
    ExpectStoredId(edges[i].has_material, edges[i].material, edge.Material());
    ExpectStoredId(edges[i].has_layer, edges[i].layer, edge.Layer());
    ExpectStoredId(edges[i].has_curve, edges[i].curve, edge.Curve());
    EXPECT_EQ(edges[i].soft, edge.IsSoft());
    EXPECT_EQ(edges[i].smooth, edge.IsSmooth());
    EXPECT_EQ(edges[i].hidden, edge.IsHidden());
    EXPECT_EQ(edges[i].has_plugin_data, !edge.AllPluginData().empty());
  }

  const std::vector<EntityId> loopIds = reads->LoopIds();
  ASSERT_EQ(loopIds, IdsOf(context.Loops()));
  ConcatenatedLists<EdgeUseFields> loopUses;
  reads->ReadLoopUses(loopIds, loopUses);
  ASSERT_EQ(loopUses.Count(), loopIds.size());
  for (std::size_t i = 0; i < loopIds.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<EdgeUse> uses = Loop(context.State(), loopIds[i]).EdgeUses();
    const std::span<const EdgeUseFields> read = loopUses.List(i);
    ASSERT_EQ(read.size(), uses.size());
    for (std::size_t k = 0; k < uses.size(); ++k) {
      EXPECT_EQ(read[k].edge, uses[k].Edge().Id());
      EXPECT_EQ(read[k].reversed, uses[k].IsReversed());
    }
  }

  const std::vector<EntityId> faceIds = reads->FaceIds();
  ASSERT_EQ(faceIds, IdsOf(context.Faces()));
  ConcatenatedLists<EntityId> faceLoops;
  reads->ReadFaceLoops(faceIds, faceLoops);
  ASSERT_EQ(faceLoops.Count(), faceIds.size());
  std::vector<FaceFields> faces(faceIds.size());
  reads->ReadFaces(faceIds, faces);
  for (std::size_t i = 0; i < faceIds.size(); ++i) {
    SCOPED_TRACE(i);
    const Face face(context.State(), faceIds[i]);
    const std::span<const EntityId> loops = faceLoops.List(i);
    EXPECT_EQ(std::vector<EntityId>(loops.begin(), loops.end()), IdsOf(face.Loops()));
    ExpectStoredId(faces[i].has_material, faces[i].material, face.Material());
    ExpectStoredId(faces[i].has_layer, faces[i].layer, face.Layer());
    EXPECT_EQ(faces[i].hidden, face.IsHidden());
    EXPECT_EQ(faces[i].has_texture_placement, face.TexturePlacement().has_value());
    EXPECT_EQ(faces[i].has_plugin_data, !face.AllPluginData().empty());
  }
}

/// Two faces (one with a hole) and a loose curve in the root context, and a face in a
/// definition's context, with every field the reads give set on some entity and left unset
/// on others.
Model RichModel() {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Material red = builder.AddMaterial("red", {1.0f, 0.0f, 0.0f, 1.0f}, std::nullopt);
  const Layer walls = builder.AddLayer("walls", {0.5f, 0.5f, 0.5f, 1.0f}, Visibility::Visible);
  const Face plain = AddPolygonFace(builder, root, Rectangle(0, 0, 1, 1, 0));
  const Face painted = AddPolygonFace(builder, root, Rectangle(2, 0, 6, 4, 0),
                                      {Rectangle(3, 1, 4, 2, 0)}, red, Visibility::Hidden);
  EXPECT_TRUE(builder.SetLayer(painted, walls).has_value());
  EXPECT_TRUE(builder.SetPluginData(plain, "plugin", "face data").has_value());

  const Vertex a = builder.AddVertex(root, {0, 5, 0});
  const Vertex b = builder.AddVertex(root, {1, 5, 0});
  const Vertex c = builder.AddVertex(root, {2, 6, 0});
  const Edge soft = builder.AddEdge(root, a, b, red, EdgeFlags{true, false, false});
  const Edge smooth = builder.AddEdge(root, b, c, std::nullopt, EdgeFlags{false, true, true});
  const std::vector<Edge> curveEdges{soft, smooth};
  builder.AddCurve(root, curveEdges);
  EXPECT_TRUE(builder.SetLayer(smooth, walls).has_value());
  EXPECT_TRUE(builder.SetPluginData(soft, "plugin", "edge data").has_value());

  const ComponentDefinition definition = builder.AddDefinition("part", ContextReservation{});
  const Entities inside = definition.Entities();
  const std::vector<Loop> loops{AddLoopOf(builder, inside, Rectangle(0, 0, 2, 2, 1))};
  builder.AddFace(inside, loops, std::nullopt, Visibility::Visible, UvTransform{});
  auto built = builder.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

TEST(ContextReadsTest, EveryReadEqualsTheHandlesReadsInEachContext) {
  const Model model = RichModel();
  ExpectReadsMatchHandles(model.RootContext());
  const std::vector<ComponentDefinition> definitions = model.Definitions();
  ASSERT_EQ(definitions.size(), 1u);
  ExpectReadsMatchHandles(definitions[0].Entities());
}

/// A grid of 183 x 183 vertices, two triangles per cell: more than 65,536 vertices, loops and
/// faces, so that every list and record read runs in ranges on worker threads.
Model LargeGrid() {
  constexpr int kSide = 183;
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  std::vector<Vertex> grid;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) grid.push_back(builder.AddVertex(root, {double(x), double(y), 0}));
  }
  const auto at = [&](int x, int y) { return grid[static_cast<std::size_t>(y * kSide + x)]; };
  std::vector<Edge> right(grid.size());
  std::vector<Edge> up(grid.size());
  std::vector<Edge> diagonal(grid.size());
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const auto i = static_cast<std::size_t>(y * kSide + x);
      if (x + 1 < kSide) right[i] = builder.AddEdge(root, at(x, y), at(x + 1, y), std::nullopt, {});
      if (y + 1 < kSide) up[i] = builder.AddEdge(root, at(x, y), at(x, y + 1), std::nullopt, {});
      if (x + 1 < kSide && y + 1 < kSide) {
        diagonal[i] = builder.AddEdge(root, at(x, y), at(x + 1, y + 1), std::nullopt, {});
      }
    }
  }
  for (int y = 0; y + 1 < kSide; ++y) {
    for (int x = 0; x + 1 < kSide; ++x) {
      const auto i = static_cast<std::size_t>(y * kSide + x);
      const auto above = i + static_cast<std::size_t>(kSide);
      // (x, y) → (x + 1, y) → (x + 1, y + 1), then (x, y) → (x + 1, y + 1) → (x, y + 1).
      const std::vector<EdgeUse> lower{builder.AddEdgeUse(root, right[i], UseDirection::Forward),
                                       builder.AddEdgeUse(root, up[i + 1], UseDirection::Forward),
                                       builder.AddEdgeUse(root, diagonal[i], UseDirection::Reversed)};
      const std::vector<EdgeUse> upper{builder.AddEdgeUse(root, diagonal[i], UseDirection::Forward),
                                       builder.AddEdgeUse(root, right[above], UseDirection::Reversed),
                                       builder.AddEdgeUse(root, up[i], UseDirection::Reversed)};
      for (const std::vector<EdgeUse>* uses : {&lower, &upper}) {
        const std::vector<Loop> loop{builder.AddLoop(root, *uses)};
        builder.AddFace(root, loop, std::nullopt, Visibility::Visible, std::nullopt);
      }
    }
  }
  auto built = builder.Finish();
  CHECK(built.has_value(), "the grid builds");
  return std::move(*built);
}

// The loop and face lists are laid end to end across the ranges.
TEST(ContextReadsTest, ALargeContextReadOnWorkerThreadsEqualsTheHandlesReads) {
  const Model model = LargeGrid();
  ASSERT_GT(model.RootContext().Faces().size(), 65'536u);
  ExpectReadsMatchHandles(model.RootContext());
}

// Removed slots and deleted records in several of the ranges that read a long list, the last
// range included: the lists close every gap and keep the order.
TEST(ContextReadsTest, ALargeContextsListsLeaveOutGapsInEveryRange) {
  Model model = LargeGrid();
  Entities root = model.RootContext();
  const std::vector<Edge> edgesBefore = root.Edges();
  {
    auto op = model.BeginOperation("erase");
    ASSERT_TRUE(op.has_value());
    std::vector<Edge> erased;
    for (std::size_t i = 3; i < edgesBefore.size(); i += 9973) erased.push_back(edgesBefore[i]);
    erased.push_back(edgesBefore.back());
    ASSERT_TRUE(root.EraseEdges(*op, erased).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  ASSERT_LT(root.Edges().size(), edgesBefore.size());
  const std::vector<Vertex> vertices = root.Vertices();
  const std::shared_ptr<detail::ModelState> state = root.State().lock();
  for (const std::size_t i : {std::size_t{5}, vertices.size() / 2, vertices.size() - 2}) {
    state->RecordAt(vertices[i].Id()).SetDeleted(true);
  }
  ASSERT_EQ(root.Vertices().size(), vertices.size() - 3);
  ASSERT_GT(root.Faces().size(), 65'536u);
  ExpectReadsMatchHandles(root);
}

// Erasing an edge leaves removed slots in the lists; a record marked deleted while still
// listed is passed over as the handle lists pass it over.
TEST(ContextReadsTest, ListsLeaveOutErasedAndDeletedRecords) {
  Model model = RichModel();
  Entities root = model.RootContext();
  const std::vector<Edge> edgesBefore = root.Edges();
  {
    auto op = model.BeginOperation("erase");
    ASSERT_TRUE(op.has_value());
    const std::vector<Edge> erased{edgesBefore.front()};
    ASSERT_TRUE(root.EraseEdges(*op, erased).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  ASSERT_LT(root.Edges().size(), edgesBefore.size());
  const std::vector<Vertex> verticesAfter = root.Vertices();
  const std::shared_ptr<detail::ModelState> state = root.State().lock();
  state->RecordAt(verticesAfter.back().Id()).SetDeleted(true);
  ASSERT_EQ(root.Vertices().size(), verticesAfter.size() - 1);

  ExpectReadsMatchHandles(root);
}

TEST(ContextReadsTest, NoReadsForAContextOutOfRangeOrAModelGone) {
  const Model model = RichModel();
  EXPECT_FALSE(ContextReads::Of(Entities(model.RootContext().State(), 2)).has_value());
  EXPECT_FALSE(ContextReads::Of(Entities()).has_value());
  std::optional<Entities> orphan;
  {
    const Model gone = RichModel();
    orphan = gone.RootContext();
  }
  EXPECT_FALSE(ContextReads::Of(*orphan).has_value());
}

}  // namespace
}  // namespace model::testing
