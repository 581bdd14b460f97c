// The model builder's batches by id: the records, ids and lists of the single calls, ids
// beyond the builder's recorded, other kinds left to Finish, malformed batch lists stopped.
#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ModelBuilder.h"
#include "model/src/state/EntityRecordRef.h"
#include "model/src/state/ModelState.h"
#include "model/support/DeathSupport.h"

namespace model {
namespace {

using Point = cgmath::Point3<double>;

/// Two squares side by side sharing an edge, the left one with a square hole, on a material:
/// every field a batch carries is set on some entity (flags, reversed uses, a hidden face,
/// texture placements, a face with two loops).
struct Shape {
  // Points 0 to 5 outline the two squares and 6 to 9 are the hole's corners. Edge 1 (points 1 to
  // 2) is the shared side: loop 0 runs along it forward and loop 2 reversed, so that both close
  // counter-clockwise. The hole's loop visits 6, 9, 8, 7, which is clockwise, against the outline
  // around it.
  std::vector<Point> points{{0, 0, 0}, {2, 0, 0},     {2, 2, 0},     {0, 2, 0},     {4, 0, 0},
                            {4, 2, 0}, {0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}, {0.5, 1.5, 0}};
  /// Edge ends, as vertex indices.
  std::vector<std::pair<int, int>> edges{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 4}, {4, 5},
                                         {5, 2}, {6, 9}, {9, 8}, {8, 7}, {7, 6}};
  /// Loops as (edge index, reversed).
  std::vector<std::vector<std::pair<int, bool>>> loops{{{0, false}, {1, false}, {2, false}, {3, false}},
                                                       {{7, false}, {8, false}, {9, false}, {10, false}},
                                                       {{4, false}, {5, false}, {6, false}, {1, true}}};
  /// Faces as loop indices.
  std::vector<std::vector<int>> faces{{0, 1}, {2}};
};

// Derives the flags from the index so that both ways of building give an edge the same ones
// without storing them in the shape. Edge 0 has the first two set, edge 5 the third alone, and
// edge 1 none.
EdgeFlags FlagsOf(std::size_t edge) { return {edge % 2 == 0, edge % 3 == 0, edge == 5}; }
// Picks edges 1, 5 and 9 of a single shape, so batches mix edges that have a material with edges
// that have none.
bool EdgeHasMaterial(std::size_t edge) { return edge % 4 == 1; }
Visibility FaceVisibility(std::size_t face) { return face == 1 ? Visibility::Hidden : Visibility::Visible; }
// Face 0 alone gets a placement, so in a repeated shape every later face, including the other
// copies' holed squares, has none.
std::optional<UvTransform> PlacementOf(std::size_t face) {
  if (face != 0) return std::nullopt;
  UvTransform placement;
  placement.m[2] = 0.5;
  return placement;
}

ModelBuilder NewBuilder() { return ModelBuilder(LengthUnit::Metres, 0, 1, 0, ContextReservation{}); }

// The reference the batches are compared with. Ids follow the order of the calls, so the material,
// the vertices, the edges, the loops and the faces must be added in the same order here as in the
// batch path, or equal records would land under different ids.
Model BuildOneByOne(const Shape& shape) {
  ModelBuilder builder = NewBuilder();
  const Material material = builder.AddMaterial("m", Color{1, 0, 0, 1}, std::nullopt);
  const Entities root = builder.RootContext();
  std::vector<Vertex> vertices;
  for (const Point& p : shape.points) vertices.push_back(builder.AddVertex(root, p));
  std::vector<Edge> edges;
  for (std::size_t i = 0; i < shape.edges.size(); ++i) {
    const std::optional<Material> edgeMaterial = EdgeHasMaterial(i) ? std::optional(material) : std::nullopt;
    edges.push_back(builder.AddEdge(root, vertices[shape.edges[i].first], vertices[shape.edges[i].second], edgeMaterial,
                                    FlagsOf(i)));
  }
  // Each loop's edge uses are made immediately before the loop itself, so use and loop ids
  // interleave: four uses, a loop, four uses, a loop. The comparison by id expects AddLoops to
  // number its records the same way.
  std::vector<Loop> loops;
  for (const auto& loop : shape.loops) {
    std::vector<EdgeUse> uses;
    for (const auto& [edge, reversed] : loop)
      uses.push_back(builder.AddEdgeUse(root, edges[edge], ReversedIf(reversed)));
    loops.push_back(builder.AddLoop(root, uses));
  }
  for (std::size_t i = 0; i < shape.faces.size(); ++i) {
    std::vector<Loop> faceLoops;
    for (const int loop : shape.faces[i]) faceLoops.push_back(loops[loop]);
    builder.AddFace(root, faceLoops, material, FaceVisibility(i), PlacementOf(i));
  }
  auto model = builder.Finish();
  // The error is read only when the expectation fails, since gtest evaluates the streamed message
  // on failure alone.
  EXPECT_TRUE(model.has_value()) << model.error().message;
  return std::move(*model);
}

/// The face of each loop and edge use of the builder's state (invalid for other records).
std::vector<EntityId> FacesOfLoopsAndUses(const Entities& root) {
  // Locking takes a share of the state for the length of the walk. The result is not tested for
  // null, so the builder behind `root` must still hold its state; the caller here reads it before
  // Finish.
  const std::shared_ptr<detail::ModelState> state = root.State().lock();
  std::vector<EntityId> faces;
  // One entry is pushed for each id, with Invalid for other kinds, so the index in the result is
  // the id value and two builds can be compared entry by entry.
  for (std::uint64_t value = 0; value < state->EntityCount(); ++value) {
    detail::ConstRecordRef record = state->RecordAt(EntityId(value));
    if (const auto* loop = record.If<detail::LoopData>()) {
      faces.push_back(loop->face);
    } else if (const auto* use = record.If<detail::EdgeUseData>()) {
      faces.push_back(use->face);
    } else {
      faces.push_back(EntityId::Invalid());
    }
  }
  return faces;
}

/// The shape through the batches, finished; `batchOf` splits each kind into batches of at most
/// that many. `facesMade`, when given, gets FacesOfLoopsAndUses before Finish.
std::expected<Model, ModelError> FinishInBatches(const Shape& shape, std::size_t batchOf,
                                                 std::vector<EntityId>* facesMade = nullptr);

/// The shape through the batches into `root`, a context of `builder`.
void AddInBatches(ModelBuilder& builder, const Entities& root, const Shape& shape, std::size_t batchOf,
                  EntityId material) {
  // Computes the id of the n-th record of a run. This holds for vertices and edges, which take
  // consecutive ids across batches as long as nothing else is added in between.
  const auto nth = [](EntityId first, std::size_t n) { return EntityId(first.GetValue() + n); };

  // An empty batch makes nothing and returns the id the next record will get, which gives the base
  // before any vertex exists. If it returns 1, the shape's ten points take 1 to 10 and edge 5,
  // between points 4 and 5, names ids 5 and 6.
  const EntityId firstVertex = builder.AddVertices(root, {});
  // The last batch takes what remains: ten points in batches of three go in as 3, 3, 3 and 1.
  // `batchOf` must be above zero, or `begin` would never advance.
  for (std::size_t begin = 0; begin < shape.points.size(); begin += batchOf) {
    const std::size_t count = std::min(batchOf, shape.points.size() - begin);
    builder.AddVertices(root, std::span(shape.points).subspan(begin, count));
  }
  // Asked for after the last vertex and before the first edge; any earlier, the returned id would
  // be a vertex's.
  const EntityId firstEdge = builder.AddEdges(root, {});
  for (std::size_t begin = 0; begin < shape.edges.size(); begin += batchOf) {
    std::vector<EdgeInput> batch;
    for (std::size_t i = begin; i < std::min(shape.edges.size(), begin + batchOf); ++i) {
      const std::optional<EntityId> edgeMaterial = EdgeHasMaterial(i) ? std::optional(material) : std::nullopt;
      batch.push_back(
          {nth(firstVertex, shape.edges[i].first), nth(firstVertex, shape.edges[i].second), edgeMaterial, FlagsOf(i)});
    }
    // Checks that a batch carries on where the one before it stopped: with batches of three, the
    // second must return the first edge's id plus 3.
    EXPECT_EQ(builder.AddEdges(root, batch), nth(firstEdge, begin));
  }
  std::vector<EntityId> loops;
  for (std::size_t begin = 0; begin < shape.loops.size(); begin += batchOf) {
    ConcatenatedLists<EdgeUseInput> batch;
    for (std::size_t i = begin; i < std::min(shape.loops.size(), begin + batchOf); ++i) {
      for (const auto& [edge, reversed] : shape.loops[i])
        batch.items.push_back({nth(firstEdge, edge), ReversedIf(reversed)});
      // Closes the list by recording how many items there are so far. The shape's three loops of
      // four uses in one batch push 4, 8 and 12, and in separate batches each pushes 4, because
      // the counts are relative to the batch's own items.
      batch.starts.push_back(batch.items.size());
    }
    // Loop ids are taken from the result and not computed with `nth`, because the edge uses of
    // each loop take ids between one loop and the next.
    const std::vector<EntityId> made = builder.AddLoops(root, batch);
    loops.insert(loops.end(), made.begin(), made.end());
  }
  for (std::size_t begin = 0; begin < shape.faces.size(); begin += batchOf) {
    std::vector<FaceInput> batch;
    ConcatenatedLists<EntityId> faceLoops;
    for (std::size_t i = begin; i < std::min(shape.faces.size(), begin + batchOf); ++i) {
      for (const int loop : shape.faces[i]) faceLoops.items.push_back(loops[loop]);
      // Pushed once per face, in step with `batch`, so that list i belongs to face i. The shape's
      // two faces in one batch push 2 and then 3.
      faceLoops.starts.push_back(faceLoops.items.size());
      batch.push_back({material, FaceVisibility(i), PlacementOf(i)});
    }
    builder.AddFaces(root, batch, faceLoops);
  }
}

std::expected<Model, ModelError> FinishInBatches(const Shape& shape, std::size_t batchOf,
                                                 std::vector<EntityId>* facesMade) {
  ModelBuilder builder = NewBuilder();
  // The material is made first, as in the one-by-one build, so that it takes the same id and every
  // later id lines up.
  const EntityId material = builder.AddMaterial("m", Color{1, 0, 0, 1}, std::nullopt).Id();
  const Entities root = builder.RootContext();
  AddInBatches(builder, root, shape, batchOf, material);
  if (facesMade != nullptr) *facesMade = FacesOfLoopsAndUses(root);
  return builder.Finish();
}

Model BuildInBatches(const Shape& shape, std::size_t batchOf) {
  auto model = FinishInBatches(shape, batchOf);
  EXPECT_TRUE(model.has_value()) << model.error().message;
  return std::move(*model);
}

// Batches of 1 exercise the batch calls with single records, 3 leaves a short last batch of
// points, edges and faces, and 100 is more than the shape has of any kind, so each kind goes in
// whole.
TEST(ModelBuilderBatches, MakeTheRecordsIdsListsAndBoundsOfTheSingleCalls) {
  const Shape shape;
  const Model expected = BuildOneByOne(shape);
  const detail::ModelState& want = *expected.State();
  for (const std::size_t batchOf : {std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
    SCOPED_TRACE("batches of " + std::to_string(batchOf));
    const Model built = BuildInBatches(shape, batchOf);
    const detail::ModelState& got = *built.State();
    // Must stop the test on a mismatch, because the loop below looks up every id of `want` in
    // `got`.
    ASSERT_EQ(got.EntityCount(), want.EntityCount());
    for (std::uint64_t value = 0; value < want.EntityCount(); ++value) {
      const EntityId id(value);
      SCOPED_TRACE("entity " + std::to_string(value));
      EXPECT_EQ(got.RecordAt(id).Kind(), want.RecordAt(id).Kind());
      EXPECT_TRUE(got.RecordAt(id).Payload() == want.RecordAt(id).Payload());
      EXPECT_EQ(got.EntityBoundsOf(id), want.EntityBoundsOf(id));
    }
    // Each entry holds a pointer to a list member of a context, so the loop compares the lists
    // without naming them. Context 0 is the root.
    for (const detail::ContextListMember& list : detail::kContextLists) {
      EXPECT_EQ(got.contexts[0].*list.member, want.contexts[0].*list.member);
    }
  }
}

/// `copies` of the shape side by side, 5 apart along x.
Shape Repeated(const Shape& one, int copies) {
  // A new Shape already holds the default figure from its member initialisers, so its four lists
  // are emptied before copies are appended.
  Shape many;
  many.points.clear();
  many.edges.clear();
  many.loops.clear();
  many.faces.clear();
  for (int c = 0; c < copies; ++c) {
    // The offsets are the sizes before this copy is appended, so they turn the shape's own indices
    // into indices of the whole. For copy 1 they are 10 points, 11 edges and 3 loops, which makes
    // edge {4, 5} into {14, 15}. Copies share no vertex or edge.
    const int points = static_cast<int>(many.points.size());
    const int edges = static_cast<int>(many.edges.size());
    const int loops = static_cast<int>(many.loops.size());
    for (const Point& p : one.points) many.points.push_back({p.x + 5.0 * c, p.y, p.z});
    for (const auto& [a, b] : one.edges) many.edges.emplace_back(a + points, b + points);
    for (const auto& loop : one.loops) {
      auto& uses = many.loops.emplace_back();
      for (const auto& [edge, reversed] : loop) uses.emplace_back(edge + edges, reversed);
    }
    for (const auto& face : one.faces) {
      auto& faceLoops = many.faces.emplace_back();
      for (const int loop : face) faceLoops.push_back(loop + loops);
    }
  }
  return many;
}

/// Every record of `got` has the kind, payload and bounds of `want`'s under its id, and the
/// root context lists are equal.
void ExpectSameRecordsAndRootLists(const detail::ModelState& want, const detail::ModelState& got) {
  ASSERT_EQ(got.EntityCount(), want.EntityCount());
  // Differences are counted instead of expected one by one: the large shapes make over a million
  // records, and a systematic fault would otherwise report a failure for each of them.
  std::uint64_t differing = 0;
  for (std::uint64_t value = 0; value < want.EntityCount(); ++value) {
    const EntityId id(value);
    if (got.RecordAt(id).Kind() != want.RecordAt(id).Kind() ||
        !(got.RecordAt(id).Payload() == want.RecordAt(id).Payload()) ||
        got.EntityBoundsOf(id) != want.EntityBoundsOf(id)) {
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
  for (const detail::ContextListMember& list : detail::kContextLists) {
    EXPECT_EQ(got.contexts[0].*list.member, want.contexts[0].*list.member);
  }
}

// Batches of 65,536 records or more are made on worker threads.
TEST(ModelBuilderBatches, LargeBatchesMakeTheRecordsIdsAndListsOfTheSingleCalls) {
  const Shape shape = Repeated(Shape{}, 33'000);  // 66,000 faces, 99,000 loops, 363,000 edges
  const Model expected = BuildOneByOne(shape);
  // With this size every batch is a large one: 330,000 points go in as 250,000 and 80,000, the
  // edges as 250,000 and 113,000, and the loops and faces in one batch each.
  const Model built = BuildInBatches(shape, 250'000);
  ExpectSameRecordsAndRootLists(*expected.State(), *built.State());
}

// Storage reserved from the counts up front, whether they are right, short, over or cut by
// the input's capacity, leaves the records, bounds and lists as a build with no reservation.
TEST(ModelBuilderBatches, AReservationFromTheCountsLeavesTheRecordsAsWithoutOne) {
  const Shape shape = Repeated(Shape{}, 33'000);
  ContextReservation counts{.vertices = shape.points.size(),
                            .edges = shape.edges.size(),
                            .loops = shape.loops.size(),
                            .faces = shape.faces.size()};
  // Edge uses are not stored as a list of their own, so they are summed over the loops: 12 per
  // copy, 396,000 in all.
  for (const auto& loop : shape.loops) counts.edge_uses += loop.size();
  // Scales a copy, leaving `counts` as it is for the other rows. The multiplication comes before
  // the division because these are integers: 330,000 * 1 / 2 is 165,000, while 1 / 2 taken first
  // would be 0.
  const auto scaled = [&](std::uint64_t times, std::uint64_t over) {
    ContextReservation r = counts;
    for (std::uint64_t* count : {&r.vertices, &r.edges, &r.edge_uses, &r.loops, &r.faces})
      *count = *count * times / over;
    return r;
  };
  // Batches of 70,000 mix both sizes: the points end with a batch of 50,000 and the edges with one
  // of 13,000, below the worker threads' threshold. The rows use the same size, so the reservation
  // is the one thing that differs.
  const Model expected = BuildInBatches(shape, 70'000);
  const detail::ModelState& want = *expected.State();
  struct Row {
    const char* name;
    ContextReservation root;
    std::uint64_t capacity;
  };
  const Row rows[] = {
      {"the counts", counts, ModelBuilder::kDefaultReservationCapacity},
      {"half the counts", scaled(1, 2), ModelBuilder::kDefaultReservationCapacity},
      {"twice the counts", scaled(2, 1), ModelBuilder::kDefaultReservationCapacity},
      {"the counts, a small input", counts, 5'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ModelBuilder builder(LengthUnit::Metres, 0, 1, 0, row.root, row.capacity);
    const EntityId material = builder.AddMaterial("m", Color{1, 0, 0, 1}, std::nullopt).Id();
    AddInBatches(builder, builder.RootContext(), shape, 70'000, material);
    auto built = builder.Finish();
    ASSERT_TRUE(built.has_value()) << built.error().message;
    ExpectSameRecordsAndRootLists(want, *built->State());
  }
}

// Finish sets the owner of every id from what the calls listed where: the owners, and which
// pages share one, are those a rebuild from the contexts' lists gives, with contexts filled
// in turn, large batches, small ones and single calls.
TEST(ModelBuilderBatches, FinishSetsTheOwnersARebuildFromTheListsGives) {
  // The same figure lifted by 3, so that the definition's second shape does not lie on its first.
  Shape raised;
  for (Point& p : raised.points) p.z += 3;
  ModelBuilder builder = NewBuilder();
  const EntityId material = builder.AddMaterial("m", Color{1, 0, 0, 1}, std::nullopt).Id();
  const Entities root = builder.RootContext();
  const ComponentDefinition definition = builder.AddDefinition("d", ContextReservation{});
  // As the batch is empty, this is the id the definition's first vertex will get in the next call.
  const EntityId firstInDefinition(builder.AddVertices(definition.Entities(), {}));
  AddInBatches(builder, definition.Entities(), Shape{}, 3, material);
  const EntityId firstInRoot(builder.AddVertices(root, {}));
  // The large root batches go between two fillings of the definition, so the definition's ids lie
  // on both sides of a long run of root ids and ownership cannot be read off as one range per
  // context.
  AddInBatches(builder, root, Repeated(Shape{}, 33'000), 250'000, material);
  AddInBatches(builder, definition.Entities(), raised, 100, material);
  const Group group =
      builder.AddGroup(root, "g", definition, cgmath::Affine3<double>::Identity(), std::nullopt, Visibility::Visible);
  // The group goes into the root and the guide into the definition, so ownership changes from one
  // single call to the next at the end of the ids as well.
  const Guide guide = builder.AddGuide(definition.Entities(), {0, 0, 1}, {1, 0, 0}, Visibility::Visible);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  detail::ModelState& state = *model->State();
  // What Finish set is copied out before the rebuild below replaces it in the same state.
  std::vector<std::optional<std::uint64_t>> set;
  for (std::uint64_t value = 0; value < state.EntityCount(); ++value)
    set.push_back(state.FindOwnerContext(EntityId(value)));
  const std::size_t spread = state.owner_contexts.SpreadPages();
  // Materials and definitions stand outside the contexts, so they have no owner. The group belongs
  // to the root, where it is placed, and not to the definition it places.
  EXPECT_EQ(set[material.GetValue()], std::nullopt);
  EXPECT_EQ(set[definition.Id().GetValue()], std::nullopt);
  EXPECT_EQ(set[firstInDefinition.GetValue()], definition.Entities().Context());
  EXPECT_EQ(set[firstInRoot.GetValue()], 0u);
  EXPECT_EQ(set[group.Id().GetValue()], 0u);
  EXPECT_EQ(set[guide.Id().GetValue()], definition.Entities().Context());

  // Works the owners out again from the contexts' lists, as an independent answer to compare with
  // the copy. The spread page count must agree too, since equal owners alone would not show that
  // pages are shared alike.
  state.RebuildOwnerContexts();
  std::uint64_t differing = 0;
  for (std::uint64_t value = 0; value < state.EntityCount(); ++value) {
    if (state.FindOwnerContext(EntityId(value)) != set[value]) ++differing;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(state.owner_contexts.SpreadPages(), spread);
}

// In a large batch, as in a small one, a record may name what the batch made before it, not
// what it makes after; the first refusal in input order is the one recorded.
TEST(ModelBuilderBatches, LargeBatchesRecordTheFirstRefusalInInputOrder) {
  // Above 65,536, so each case's batch is a large one.
  constexpr std::uint64_t kCount = 70'000;
  struct Case {
    const char* name;
    std::function<void(ModelBuilder&, const Entities&, EntityId firstVertex)> act;
    std::string message;
  };
  const EntityId beyond(10'000'000);
  const Case cases[] = {
      {"edges",
       [&](ModelBuilder& b, const Entities& root, EntityId v) {
         // The loop below makes two vertices, at v and v + 1, before a case runs, so the batch's
         // first edge gets v + 2 and edge i gets v + 2 + i.
         const EntityId firstEdge(v.GetValue() + 2);
         std::vector<EdgeInput> edges(kCount, EdgeInput{v, EntityId(v.GetValue() + 1), std::nullopt, {}});
         edges[40'000].end = EntityId(firstEdge.GetValue() + 30'000);  // made before it: given
         edges[50'000].end = EntityId(firstEdge.GetValue() + 60'000);  // made after it
         // A bad start that comes later in the input than the bad end at 50,000. It must not be
         // the one reported, even if its part of the batch is handled sooner.
         edges[60'001].start = beyond;
         b.AddEdges(root, edges);
       },
       "edge end names an entity this builder did not make"},
      {"edge materials",
       [&](ModelBuilder& b, const Entities& root, EntityId v) {
         std::vector<EdgeInput> edges(kCount, EdgeInput{v, EntityId(v.GetValue() + 1), std::nullopt, {}});
         // The bad material at 65,000 comes before the bad start at 69,999, so the material is
         // what must be reported: input order decides, not which field is looked at.
         edges[65'000].material = beyond;
         edges[69'999].start = beyond;
         b.AddEdges(root, edges);
       },
       "edge material names an entity this builder did not make"},
      {"loops",
       [&](ModelBuilder& b, const Entities& root, EntityId v) {
         const EdgeInput edge{v, EntityId(v.GetValue() + 1), std::nullopt, {}};
         const EntityId e = b.AddEdges(root, std::span(&edge, 1));
         ConcatenatedLists<EdgeUseInput> loops;
         for (std::uint64_t i = 0; i < kCount; ++i) {
           loops.items.push_back({e, UseDirection::Forward});
           // Loop 66,000 has a good first use and a bad second one, so the refusal has to be found
           // inside a list and late in the batch.
           loops.items.push_back({i == 66'000 ? beyond : e, UseDirection::Reversed});
           loops.starts.push_back(loops.items.size());
         }
         b.AddLoops(root, loops);
       },
       "edge use names an entity this builder did not make"},
      {"faces",
       [&](ModelBuilder& b, const Entities& root, EntityId v) {
         const EntityId firstFace(v.GetValue() + 2);
         ConcatenatedLists<EntityId> loops;
         for (std::uint64_t i = 0; i < kCount; ++i) {
           // A vertex id stands in for a loop here. The batch checks whether the builder made an
           // id, not its kind, so these pass and the first unmade id is the one recorded.
           loops.items.push_back(v);
           if (i == 40'000) loops.items.push_back(EntityId(firstFace.GetValue() + 30'000));  // made before it
           if (i == 50'000) loops.items.push_back(EntityId(firstFace.GetValue() + 60'000));  // made after it
           if (i == 60'001) loops.items.push_back(beyond);
           loops.starts.push_back(loops.items.size());
         }
         const std::vector<FaceInput> faces(kCount);
         b.AddFaces(root, faces, loops);
       },
       "face names an entity this builder did not make"},
      {"face materials",
       [&](ModelBuilder& b, const Entities& root, EntityId v) {
         ConcatenatedLists<EntityId> loops;
         for (std::uint64_t i = 0; i < kCount; ++i) {
           // The bad loop id sits in the last face, behind the bad material at 65,000, so the
           // material must win.
           loops.items.push_back(i == 69'999 ? beyond : v);
           loops.starts.push_back(loops.items.size());
         }
         std::vector<FaceInput> faces(kCount);
         faces[65'000].material = beyond;
         b.AddFaces(root, faces, loops);
       },
       "face material names an entity this builder did not make"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder = NewBuilder();
    const Entities root = builder.RootContext();
    const Point points[] = {{0, 0, 0}, {1, 0, 0}};
    const EntityId vertex = builder.AddVertices(root, points);
    c.act(builder, root, vertex);
    // A refused id does not end the batch call; it comes out here as the builder's error.
    const auto model = builder.Finish();
    ASSERT_FALSE(model.has_value());
    EXPECT_EQ(model.error().message, c.message);
    // In these two cases the id at 50,000 is v + 2 + 60,000, which tells it apart from `beyond` at
    // 60,001 where the message may be the same.
    if (std::string(c.name) == "edges" || std::string(c.name) == "faces") {
      ASSERT_EQ(model.error().entities.size(), 1u);
      EXPECT_EQ(model.error().entities[0].GetValue(), vertex.GetValue() + 2 + 60'000);
    }
  }
}

// One by one, the last face to name a loop is the loop's face and its edge uses'; in a large
// batch made in ranges as well, so that Finish meets the same first problem.
TEST(ModelBuilderBatches, ALoopNamedByTwoFacesOfALargeBatchKeepsTheLaterFace) {
  Shape shape = Repeated(Shape{}, 33'000);  // 66,000 faces, in two ranges or more
  // Copy c's faces are 2c (square with a hole, loops 3c and 3c + 1) and 2c + 1 (loop 3c + 2).
  // Each face also names a loop of the face before it, so that wherever a range starts, its
  // first face shares a loop with the last face of the range before.
  for (int c = 0; c < 33'000; ++c) {
    // For c = 1, face 2 also names loop 2, which is face 1's, and face 1 already names loop 0,
    // which is face 0's. Loop 0 must therefore end with face 1 and loop 2 with face 2.
    if (c > 0) shape.faces[2 * c].push_back(3 * (c - 1) + 2);
    shape.faces[2 * c + 1].push_back(3 * c);
  }
  std::vector<EntityId> oneByOneFaces;
  std::vector<EntityId> inRangesFaces;
  // Batches of 1,000 stay below the worker threads' threshold, so this build gives the sequential
  // answer despite not using the single calls.
  const auto oneByOne = FinishInBatches(shape, 1'000, &oneByOneFaces);
  const auto inRanges = FinishInBatches(shape, 250'000, &inRangesFaces);
  EXPECT_TRUE(inRangesFaces == oneByOneFaces);
  // Both builds must fail, as loops are shared between faces; the message and the entities then
  // show that both met the same problem first.
  ASSERT_FALSE(oneByOne.has_value());
  ASSERT_FALSE(inRanges.has_value());
  EXPECT_EQ(inRanges.error().message, oneByOne.error().message);
  EXPECT_EQ(inRanges.error().entities, oneByOne.error().entities);
}

TEST(ModelBuilderBatches, IdsBeyondTheBuildersAreRecordedWithTheirLabel) {
  // Far above the few ids each case makes, so it names nothing in the builder.
  const EntityId beyond(1000);
  struct Case {
    const char* label;
    std::function<void(ModelBuilder&, const Entities&, EntityId vertex, EntityId edge)> act;
  };
  const Case cases[] = {
      {"edge start",
       [&](ModelBuilder& b, const Entities& root, EntityId v, EntityId) {
         const EdgeInput edge{beyond, v, std::nullopt, {}};
         b.AddEdges(root, std::span(&edge, 1));
       }},
      {"edge end",
       [&](ModelBuilder& b, const Entities& root, EntityId v, EntityId) {
         // The invalid id is refused in the same way as one that is merely too high.
         const EdgeInput edge{v, EntityId::Invalid(), std::nullopt, {}};
         b.AddEdges(root, std::span(&edge, 1));
       }},
      {"edge material",
       [&](ModelBuilder& b, const Entities& root, EntityId v, EntityId) {
         const EdgeInput edge{v, v, beyond, {}};
         b.AddEdges(root, std::span(&edge, 1));
       }},
      {"edge use",
       [&](ModelBuilder& b, const Entities& root, EntityId, EntityId) {
         ConcatenatedLists<EdgeUseInput> loops;
         loops.items.push_back({beyond, UseDirection::Forward});
         loops.starts.push_back(1);
         b.AddLoops(root, loops);
       }},
      {"face",
       [&](ModelBuilder& b, const Entities& root, EntityId, EntityId) {
         ConcatenatedLists<EntityId> loops;
         loops.items.push_back(beyond);
         loops.starts.push_back(1);
         const FaceInput face;
         b.AddFaces(root, std::span(&face, 1), loops);
       }},
      {"face material",
       [&](ModelBuilder& b, const Entities& root, EntityId, EntityId edge) {
         // Makes a real loop from the given edge first, so that the material is the face's one
         // unknown id.
         ConcatenatedLists<EdgeUseInput> uses;
         uses.items.push_back({edge, UseDirection::Forward});
         uses.starts.push_back(1);
         ConcatenatedLists<EntityId> loops;
         loops.items = b.AddLoops(root, uses);
         loops.starts.push_back(1);
         const FaceInput face{beyond, Visibility::Visible, std::nullopt};
         b.AddFaces(root, std::span(&face, 1), loops);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ModelBuilder builder = NewBuilder();
    const Entities root = builder.RootContext();
    const Point points[] = {{0, 0, 0}, {1, 0, 0}};
    const EntityId vertex = builder.AddVertices(root, points);
    const EdgeInput edge{vertex, EntityId(vertex.GetValue() + 1), std::nullopt, {}};
    const EntityId edgeId = builder.AddEdges(root, std::span(&edge, 1));
    c.act(builder, root, vertex, edgeId);
    const auto model = builder.Finish();
    ASSERT_FALSE(model.has_value());
    // The label is the start of the expected message, so a case also fails if the refusal is put
    // down to the wrong field.
    EXPECT_EQ(model.error().message, std::string(c.label) + " names an entity this builder did not make");
  }
}

// The edge's id was made by this builder, so AddEdges takes it as a vertex without a refusal, and
// the mismatch of kind comes out in Finish.
TEST(ModelBuilderBatches, AnIdOfAnotherKindIsRefusedByFinish) {
  ModelBuilder builder = NewBuilder();
  const Entities root = builder.RootContext();
  const Point points[] = {{0, 0, 0}, {1, 0, 0}};
  const EntityId vertex = builder.AddVertices(root, points);
  const EdgeInput first{vertex, EntityId(vertex.GetValue() + 1), std::nullopt, {}};
  const EntityId edge = builder.AddEdges(root, std::span(&first, 1));
  const EdgeInput second{edge, vertex, std::nullopt, {}};  // an edge where a vertex belongs
  builder.AddEdges(root, std::span(&second, 1));
  EXPECT_FALSE(builder.Finish().has_value());
}

TEST(ModelBuilderBatchesDeathTest, ListsThatDoNotCoverTheBatchStop) {
  // This style runs the test binary again for each death statement instead of only forking, which
  // suits code that may have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ModelBuilder builder = NewBuilder();
  const Entities root = builder.RootContext();
  ConcatenatedLists<EdgeUseInput> uses;
  uses.items.push_back({EntityId(0), UseDirection::Forward});  // no list holds it
  // The statement runs in a child process and its stderr is matched against the text. The builder
  // in this process is untouched, so the second check can use it again.
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        builder.AddLoops(root, uses);
      },
      "loop batch lists do not cover their edge uses");
  ConcatenatedLists<EntityId> loops;
  loops.items.push_back(EntityId(0));
  loops.starts.push_back(1);  // one list, no face
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        builder.AddFaces(root, {}, loops);
      },
      "face batch lists do not match its faces");
}

}  // namespace
}  // namespace model
