// Rebuilding the query scene chunk by chunk after an edit: which chunks later scenes share,
// and that every lookup, spatial query, point pick and rectangle pick on the rebuilt scene
// answers as on a scene built from scratch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelChangeSet.h"
#include "model/ModelOperation.h"
#include "model/support/BuilderSupport.h"
#include "viewport/PickHelper.h"
#include "viewport/PointQuery.h"
#include "viewport/QueryScene.h"
#include "viewport/QueryValidation.h"
#include "viewport/SceneLookups.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"
#include "viewport/support/CommittedEdit.h"

namespace viewport {
namespace {

using P3 = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;
using Operation = model::ModelOperation;

// With the sign and the two groups, the root holds 753 containers, which spread over three chunks;
// a much smaller grid would fail the check for at least four chunks. Both constants also bound the
// sweep in ExpectSameSpatialAnswers, which the squares model, 30 by 24, reuses.
constexpr int kColumns = 30;
constexpr int kRows = 25;

// A tile placed once per cell of a 30 x 25 grid in the root (three chunks of the root's
// containers), a camera-facing sign placed before them, a face and an edge in the root, a small
// group holding a face and a tile, and a group holding a guide and an inactive section plane.
struct Grid {
  // The handles below are taken while the builder runs and used for edits after the model has
  // moved in here, so they have to stay valid across Finish and the move.
  model::Model model;
  model::ComponentDefinition tile;
  model::Group small;
  model::ComponentInstance nestedTile;
  model::Group planes;
  model::SectionPlane plane;
  model::ComponentInstance firstTile;
};

// Placement order matters to the counts in the reuse test: the sign goes in first, so it lands in
// the first chunk below the root, and the two groups go in last, so they share the last one.
// Placing a container elsewhere in the sequence can change which chunks an edit rebuilds.
Grid MakeGrid() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  AddPolygonFace(b, root, Rectangle(-3, -3, -1, -1, 0));
  b.AddEdge(root, b.AddVertex(root, {-3, 0, 0}), b.AddVertex(root, {-1, 0, 0}), std::nullopt, {});
  const model::ComponentDefinition sign = b.AddDefinition("Sign", {});
  AddPolygonFace(b, sign.Entities(), {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
  b.SetFacingCamera(sign, true);
  b.AddComponentInstance(root, "", sign, Transform::Translation({-2, 5, 0}), std::nullopt, model::Visibility::Visible);

  const model::ComponentDefinition tile = b.AddDefinition("Tile", {});
  // The inset of 0.1 leaves a gap of 0.2 between neighbouring tiles, so a ray or sphere can also
  // miss them all.
  AddPolygonFace(b, tile.Entities(), Rectangle(0.1, 0.1, 0.9, 0.9, 0));
  std::optional<model::ComponentInstance> firstTile;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const model::ComponentInstance placed =
          b.AddComponentInstance(root, "", tile, Transform::Translation({double(column), double(row), 0}), std::nullopt,
                                 model::Visibility::Visible);
      if (!firstTile) firstTile = placed;
    }
  }

  const model::ComponentDefinition smallDefinition = b.AddDefinition("Small", {});
  AddPolygonFace(b, smallDefinition.Entities(), Rectangle(0, 0, 1, 1, 0.5));
  // In the root's coordinates this tile starts at (3, 3, 1) + (0, 2, 0.5) = (3, 5, 1.5), level
  // with the group's own face. The cases that move it depend on that height.
  const model::ComponentInstance nestedTile =
      b.AddComponentInstance(smallDefinition.Entities(), "", tile, Transform::Translation({0, 2, 0.5}), std::nullopt,
                             model::Visibility::Visible);
  const model::Group small = b.AddGroup(root, "Small", smallDefinition, Transform::Translation({3, 3, 1}), std::nullopt,
                                        model::Visibility::Visible);

  const model::ComponentDefinition planesDefinition = b.AddDefinition("Planes", {});
  AddPolygonFace(b, planesDefinition.Entities(), Rectangle(0, 0, 2, 2, 0));
  b.AddGuide(planesDefinition.Entities(), {0, 0, 0}, {1, 1, 0}, model::Visibility::Visible);
  const model::SectionPlane plane =
      b.AddSectionPlane(planesDefinition.Entities(), cgmath::Plane3<double>{{1, 1, 0}, {1, 0, 0}}, "A", "A",
                        model::SectionActivity::Inactive, model::Visibility::Visible);
  const model::Group planes = b.AddGroup(root, "Planes", planesDefinition, Transform::Translation({20, 10, 0.2}),
                                         std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return {std::move(*built), tile, small, nestedTile, planes, plane, *firstTile};
}

using testing::Edit;

// Binds a new view to the model as it stands, which gives the tests their scene built from
// scratch. The size matches the pixel sweeps in ExpectSamePicks, and the camera looks down near
// the middle of both test models. It throws because gtest's ASSERT macros can't be used in a
// function that returns a value.
View GridView(const model::Model& model) {
  View view;
  view.SetSize({400, 300}, {400, 300}, 1.0f);
  view.Camera() = model::Camera({14, 11, 24}, {15, 12, 0}, {0, 1, 0}, true, 70.0);
  if (!view.BindModel(model)) throw std::runtime_error("the model does not bind");
  return view;
}

// Counts chunks held by both scenes by comparing the chunk objects themselves, not their contents,
// so an equal chunk built anew doesn't count. Every pair is tried, so a shared chunk is found even
// if its position has changed.
std::size_t SharedChunks(const detail::QueryScene& before, const detail::QueryScene& after) {
  std::size_t shared = 0;
  for (std::size_t a = 0; a < after.occurrences.ChunkCount(); ++a) {
    for (std::size_t b = 0; b < before.occurrences.ChunkCount(); ++b) {
      if (after.occurrences.SharedChunk(a) == before.occurrences.SharedChunk(b)) ++shared;
    }
  }
  return shared;
}

std::vector<Transform> OccurrenceTransforms(const detail::QueryScene& scene) {
  std::vector<Transform> transforms;
  for (const detail::QueryOccurrence& occurrence : scene.occurrences) transforms.push_back(occurrence.transform);
  return transforms;
}

// Compares two scenes entry by entry. A failed ASSERT leaves only this function, not the test that
// called it; the size checks come first so that the loops never index past the shorter list.
void ExpectSameOccurrences(const detail::QueryScene& a, const detail::QueryScene& b) {
  ASSERT_EQ(a.occurrences.size(), b.occurrences.size());
  ASSERT_EQ(a.edgeCount, b.edgeCount);
  ASSERT_EQ(a.faceCount, b.faceCount);
  for (std::size_t k = 0; k < a.occurrences.size(); ++k) {
    const detail::QueryOccurrence& x = a.occurrences[k];
    const detail::QueryOccurrence& y = b.occurrences[k];
    ASSERT_TRUE(x.path == y.path) << k;
    // Transforms are compared exactly, with no tolerance: a rebuild has to arrive at the same
    // numbers as a fresh build, not merely at close ones.
    EXPECT_EQ(x.transform, y.transform) << k;
    EXPECT_EQ(x.modelTransform, y.modelTransform) << k;
    // The two scenes may hold separate geometry objects, so the context each was made for is
    // compared rather than the pointers.
    EXPECT_EQ(x.geometry->context.Context(), y.geometry->context.Context()) << k;
    EXPECT_EQ(x.clipPlanes.size(), y.clipPlanes.size()) << k;
    EXPECT_EQ(x.facing.has_value(), y.facing.has_value()) << k;
    // The numbering has to be right even for occurrences in shared chunks. A line added to the
    // root, for example, raises the first edge number of every later occurrence by one, although
    // the last chunk is reused as it is.
    EXPECT_EQ(a.occurrences.FirstEdge(k), b.occurrences.FirstEdge(k)) << k;
    EXPECT_EQ(a.occurrences.FirstFace(k), b.occurrences.FirstFace(k)) << k;
  }
  ASSERT_EQ(a.guides.size(), b.guides.size());
  for (std::size_t k = 0; k < a.guides.size(); ++k) EXPECT_TRUE(a.guides[k].path == b.guides[k].path);
  ASSERT_EQ(a.sectionPlanes.size(), b.sectionPlanes.size());
  for (std::size_t k = 0; k < a.sectionPlanes.size(); ++k) {
    EXPECT_TRUE(a.sectionPlanes[k].path == b.sectionPlanes[k].path);
  }
  EXPECT_EQ(a.sectionCutSegments, b.sectionCutSegments);
  EXPECT_EQ(a.hasFacingCamera, b.hasFacingCamera);
}

// Resolves every edge and face number in both scenes and compares what comes back. The loop bounds
// come from the first scene alone, so call it after ExpectSameOccurrences, which compares the
// counts.
void ExpectSameLookups(const detail::QueryScene& a, const detail::QueryScene& b) {
  for (std::uint64_t e = 0; e < a.edgeCount; ++e) {
    const detail::EdgeOccurrence x = detail::ResolveEdge(a, e);
    const detail::EdgeOccurrence y = detail::ResolveEdge(b, e);
    ASSERT_TRUE(x.edge == y.edge && x.path == y.path) << "edge " << e;
    EXPECT_EQ(x.worldStart, y.worldStart);
    EXPECT_EQ(x.worldEnd, y.worldEnd);
    EXPECT_EQ(x.clipPlanes.size(), y.clipPlanes.size());
  }
  for (std::uint64_t f = 0; f < a.faceCount; ++f) {
    const detail::FaceOccurrence x = detail::ResolveFace(a, f);
    const detail::FaceOccurrence y = detail::ResolveFace(b, f);
    ASSERT_TRUE(x.face == y.face && x.path == y.path) << "face " << f;
    EXPECT_EQ(x.worldLoops, y.worldLoops);
  }
}

void ExpectSameSpatialAnswers(const detail::QueryScene& a, const detail::QueryScene& b) {
  // The steps of 1.7 and 1.3 don't match the grid's spacing of 1, so the samples drift over the
  // cells and hit faces, edges and gaps alike. Starting at -3.5 takes in the root's own face,
  // which spans -3 to -1.
  for (double x = -3.5; x < kColumns + 2; x += 1.7) {
    for (double y = -3.5; y < kRows + 2; y += 1.3) {
      const detail::QuerySphere sphere{{x, y, 0.0}, 0.6};
      EXPECT_EQ(detail::QueryPoint(a.edgeIndex, sphere), detail::QueryPoint(b.edgeIndex, sphere));
      EXPECT_EQ(detail::QueryPoint(a.faceIndex, sphere), detail::QueryPoint(b.faceIndex, sphere));
      // Each ray starts at height 10 and runs down past height 0, so it can meet the raised groups
      // as well as the grid; the spheres, of radius 0.6 around height 0, don't reach the small
      // group at 1.5. The slight tilt shifts it by 0.5 and 0.2 on its way to height 0.
      const detail::BoundedRay ray{{x, y, 10.0}, {0.05, 0.02, -1.0}, 20.0};
      EXPECT_EQ(detail::QueryRay(a.faceIndex, ray), detail::QueryRay(b.faceIndex, ray));
      EXPECT_EQ(detail::QueryRay(a.edgeIndex, ray), detail::QueryRay(b.edgeIndex, ray));
    }
  }
}

// Compares picks through the public helper at 18 by 16 pixel positions and over four rectangles.
// Both views need the same camera beforehand, since hits and depths depend on it.
void ExpectSamePicks(const View& a, const View& b, const model::InstancePath& root) {
  for (float x = 5; x < 400; x += 23) {
    for (float y = 5; y < 300; y += 19) {
      PickHelper first(&a, root);
      PickHelper second(&b, root);
      const auto picked = first.PickPoint({x, y}, 6.0f);
      ASSERT_EQ(picked.has_value(), second.PickPoint({x, y}, 6.0f).has_value());
      // The hit counts must agree before the loop, which reads both helpers up to the first one's
      // count. Hits are then compared in order, so a different sorting fails too.
      ASSERT_EQ(first.HitCount(), second.HitCount()) << x << ", " << y;
      for (std::uint64_t i = 0; i < first.HitCount(); ++i) {
        EXPECT_TRUE(first.HitAt(i) == second.HitAt(i)) << x << ", " << y << " hit " << i;
        EXPECT_EQ(first.HitDepth(i), second.HitDepth(i));
      }
    }
  }
  // The first rectangle covers the whole view; the others lie inside it and take in only part of
  // the scene.
  const ScreenRectangle rectangles[] = {{0, 0, 400, 300}, {120, 90, 80, 60}, {300, 20, 90, 250}, {10, 200, 150, 90}};
  for (const ScreenRectangle& rectangle : rectangles) {
    for (const std::uint32_t mode : {0u, 1u}) {
      const auto x = PickHelper(&a, root).PickRectangle(rectangle, mode);
      const auto y = PickHelper(&b, root).PickRectangle(rectangle, mode);
      ASSERT_TRUE(x && y);
      EXPECT_EQ(*x, *y) << rectangle.x << ", " << rectangle.y << " mode " << mode;
    }
  }
}

// Each case edits a new grid, prepares a scene from the change set and checks it in two
// directions: against the scene it came from, for what is shared, and against a fresh build, for
// its answers. Only then is it installed and picked on.
TEST(QuerySceneReuseTest, ARebuiltSceneSharesTheUntouchedChunksAndAnswersAsAFreshBuild) {
  struct Case {
    const char* name;
    std::function<model::ModelChangeSet(Grid&)> edit;
    // Run first, with the scene brought up to date after it.
    std::function<model::ModelChangeSet(Grid&)> before;
    // Chunks of the previous scene built anew; the root's own and the camera-facing sign's
    // (the first below the root) are built anew every time, and the groups are in the last.
    std::size_t rebuilt;
    // The chunks' edge and face boxes stand, so the edge and face indexes keep their upper levels.
    bool edgeLevelShared;
    // Both flags are checked for equality, so false demands a new level just as true demands the
    // old one.
    bool faceLevelShared;
  };
  const auto moveNestedTile = [](const cgmath::Vector3<double>& by) {
    return [by](Grid& g, Operation& op) {
      const model::DrawingElement nested = g.nestedTile;
      return g.small.Definition().Entities().TransformEntities(op, std::span(&nested, 1), Transform::Translation(by));
    };
  };
  const auto edit = [](std::function<std::expected<void, model::ModelError>(Grid&, Operation&)> change) {
    // The change is captured by copy because the returned function outlives this call; the inner
    // lambda can capture by reference because it is used only while Edit runs.
    return [change](Grid& g) { return Edit(g.model, [&](Operation& op) { return change(g, op); }); };
  };
  const auto lineInSmall = [](Grid& g, Operation& op) -> std::expected<void, model::ModelError> {
    auto added = g.small.Definition().Entities().AddEdge(op, {0.5, 0, 0.5}, {0.5, 1, 0.5}, std::nullopt, {});
    if (!added) return std::unexpected(added.error());
    return {};
  };
  // A marker rather than a count: where it is set, the test expects no shared chunk at all.
  constexpr std::size_t kAll = ~std::size_t{0};
  // The box flags follow from the groups' extents. Their faces span x 3 to 22, y 3 to 12 and z 0.2
  // to 1.5, so the nested tile moved by 1 in x, to 4.1 to 4.9, stays inside and the boxes stand.
  // Lifted by 3 it sits at 4.5, above the old top, and both boxes grow.
  const Case kCases[] = {
      {"a line in the small group", edit(lineInSmall), {}, 3, true, true},
      {"the line undone",
       [](Grid& g) {
         auto undone = g.model.Undo();
         if (!undone) throw std::runtime_error(undone.error().message);
         return std::move(*undone);
       },
       [&](Grid& g) { return Edit(g.model, [&](Operation& op) { return lineInSmall(g, op); }); }, 3, true, true},
      {"the tile in the small group moved", edit(moveNestedTile({1, 0, 0})), {}, 3, true, true},
      {"the tile in the small group lifted above the grid", edit(moveNestedTile({0, 0, 3})), {}, 3, false, false},
      {"the section plane in a group made active",
       edit([](Grid& g, Operation& op) { return g.plane.SetActive(op, true); }),
       {},
       3,
       true,
       true},
      {"a line in the root",
       edit([](Grid& g, Operation& op) -> std::expected<void, model::ModelError> {
         // At y = -4 the line lies outside the root's face, which ends at y = -3, so the edge box
         // grows. It closes no new face, so the face box stands. The groups' chunk isn't touched,
         // hence two rebuilt chunks instead of three.
         auto added = g.model.RootContext().AddEdge(op, {-3, -4, 0}, {-1, -4, 0}, std::nullopt, {});
         if (!added) return std::unexpected(added.error());
         return {};
       }),
       {},
       2,
       false,
       true},
      {"a line in the tile placed everywhere",
       edit([](Grid& g, Operation& op) -> std::expected<void, model::ModelError> {
         // The line runs between the midpoints of two opposite sides, so the tile's extent doesn't
         // change and the boxes stand, yet the tile's occurrences in every chunk below the root
         // see new geometry.
         auto added = g.tile.Entities().AddEdge(op, {0.1, 0.5, 0}, {0.9, 0.5, 0}, std::nullopt, {});
         if (!added) return std::unexpected(added.error());
         return {};
       }),
       {},
       kAll,
       true,
       true},
      {"a tile of the root moved",
       edit([](Grid& g, Operation& op) {
         // The first tile goes from y 0.1 to 0.9 down to -1.4 to -0.6, beyond the other tiles, so
         // the boxes change. Erasing it instead, as the last case does, leaves them: its
         // neighbours still reach x = 0.1 and y = 0.1.
         const model::DrawingElement first = g.firstTile;
         return g.model.RootContext().TransformEntities(op, std::span(&first, 1), Transform::Translation({0, -1.5, 0}));
       }),
       {},
       kAll,
       false,
       false},
      {"a tile of the root erased",
       edit([](Grid& g, Operation& op) { return g.model.RootContext().Erase(op, g.firstTile); }),
       {},
       kAll,
       true,
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Grid grid = MakeGrid();
    View incremental = GridView(grid.model);
    const model::InstancePath root = *model::InstancePath::Root(grid.model);
    if (c.before) {
      const model::ModelChangeSet changes = c.before(grid);
      auto rebuilt = incremental.PrepareQueryScene(grid.model, &changes);
      ASSERT_TRUE(rebuilt);
      incremental.InstallQueryScene(std::move(*rebuilt));
    }
    // Validating turns the sign toward the camera.
    ASSERT_TRUE(PickHelper(&incremental, root).PickPoint({200, 150}, 6.0f));
    const detail::QueryScene& before = *detail::BoundQueryScene(incremental);
    const std::size_t chunks = before.occurrences.ChunkCount();
    // Keeps the subtraction below from wrapping, as up to three chunks are expected to be rebuilt.
    // With four chunks, a case that rebuilds three must share exactly one.
    ASSERT_GE(chunks, 4u);
    // Copied by value now, so that a later change to the old scene through a shared chunk would
    // show. The reference above is to the view's installed scene, so it is used only until the new
    // one is installed.
    const std::vector<Transform> turnedBefore = OccurrenceTransforms(before);

    const model::ModelChangeSet changes = c.edit(grid);
    auto rebuilt = incremental.PrepareQueryScene(grid.model, &changes);
    ASSERT_TRUE(rebuilt) << rebuilt.error().message;
    std::unique_ptr<detail::QueryScene> next = std::move(*rebuilt);
    EXPECT_EQ(SharedChunks(before, *next), c.rebuilt == kAll ? 0 : chunks - c.rebuilt);
    EXPECT_EQ(next->edgeIndex.chunks == before.edgeIndex.chunks, c.edgeLevelShared);
    EXPECT_EQ(next->faceIndex.chunks == before.faceIndex.chunks, c.faceLevelShared);

    View fresh = GridView(grid.model);
    // No pick has been made on the fresh view yet, so equal transforms here also mean that the
    // rebuilt scene did not carry over the sign's turn from the old one.
    ExpectSameOccurrences(*next, *detail::BoundQueryScene(fresh));
    ExpectSameLookups(*next, *detail::BoundQueryScene(fresh));
    ExpectSameSpatialAnswers(*next, *detail::BoundQueryScene(fresh));

    // Turning the rebuilt scene's sign toward another camera leaves the scene it replaces as
    // it was: the sign's chunk is not shared.
    const model::Camera other({-10, -8, 20}, {15, 12, 0}, {0, 0, 1}, true, 70.0);
    detail::UpdateFacingCamera(*next, other, root);
    // Shows that the sign really turned; without this, the next check would pass even if the
    // update had done nothing.
    EXPECT_NE(OccurrenceTransforms(*next), OccurrenceTransforms(*detail::BoundQueryScene(fresh)));
    EXPECT_EQ(OccurrenceTransforms(before), turnedBefore);

    incremental.InstallQueryScene(std::move(next));
    incremental.Camera() = other;
    fresh.Camera() = other;
    ExpectSamePicks(incremental, fresh, root);
    // The picks have by now turned the sign in both scenes toward the same camera, so the
    // transforms must agree again.
    ExpectSameOccurrences(*detail::BoundQueryScene(incremental), *detail::BoundQueryScene(fresh));
  }
}

// A root context of many small squares, each a face of its own, beside a group: the edits
// below all land inside the root's one large geometry block.
constexpr int kSquareColumns = 30;
// 30 by 24 gives 720 squares, each with four edges of its own, so the root has 2880 edges. The
// paging test relies on these filling three edge pages, while the faces fit on one.
constexpr int kSquareRows = 24;

struct Squares {
  model::Model model;
  model::Group group;
};

Squares MakeSquares() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  for (int row = 0; row < kSquareRows; ++row) {
    for (int column = 0; column < kSquareColumns; ++column) {
      AddPolygonFace(b, root, Rectangle(column + 0.1, row + 0.1, column + 0.9, row + 0.9, 0));
    }
  }
  const model::ComponentDefinition inner = b.AddDefinition("Inner", {});
  AddPolygonFace(b, inner.Entities(), Rectangle(0, 0, 1, 1, 0));
  const model::Group group =
      b.AddGroup(root, "Inner", inner, Transform::Translation({5, 5, 2}), std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return {std::move(*built), group};
}

/// The root's vertex at `at` (exactly), or a thrown error.
model::Vertex RootVertexAt(const model::Model& model, const P3& at) {
  for (const model::Vertex& vertex : model.RootContext().Vertices()) {
    // The comparison is exact, so the coordinates passed in must round to the same doubles as the
    // sums in MakeSquares, such as column + 0.1.
    if (vertex.Position() == at) return vertex;
  }
  throw std::runtime_error("no vertex there");
}

/// The root's edge from `a` to `b` in either direction, or a thrown error.
model::Edge RootEdgeBetween(const model::Model& model, const P3& a, const P3& b) {
  for (const model::Edge& edge : model.RootContext().Edges()) {
    const P3 s = edge.Start().Position();
    const P3 e = edge.End().Position();
    if ((s == a && e == b) || (s == b && e == a)) return edge;
  }
  throw std::runtime_error("no edge there");
}

std::expected<void, model::ModelError> AddRootEdge(model::Model& model, Operation& op, const P3& a, const P3& b) {
  auto added = model.RootContext().AddEdge(op, a, b, std::nullopt, {});
  if (!added) return std::unexpected(added.error());
  return {};
}

// Runs sequences of edits, each rebuild starting from the scene the one before it left, so a
// mistake in an early step carries through to the final comparison with a fresh build.
TEST(QuerySceneReuseTest, EditsInsideALargeContextAnswerAsAFreshBuild) {
  using Step = std::function<model::ModelChangeSet(model::Model&)>;
  const auto edit = [](std::function<std::expected<void, model::ModelError>(model::Model&, Operation&)> change) {
    return Step([change](model::Model& m) { return Edit(m, [&](Operation& op) { return change(m, op); }); });
  };
  const auto undo = Step([](model::Model& m) {
    auto undone = m.Undo();
    if (!undone) throw std::runtime_error(undone.error().message);
    return std::move(*undone);
  });
  const auto redo = Step([](model::Model& m) {
    auto redone = m.Redo();
    if (!redone) throw std::runtime_error(redone.error().message);
    return std::move(*redone);
  });
  // A loose segment in the gap between two columns, as a drawn line lands.
  const Step looseLine = edit([](model::Model& m, Operation& op) {
    return AddRootEdge(m, op, {3.95, 2, 0}, {3.95, 6, 0});
  });
  // A diagonal across one square splits its face in two.
  const Step diagonal = edit([](model::Model& m, Operation& op) {
    return AddRootEdge(m, op, {7.1, 4.1, 0}, {7.9, 4.9, 0});
  });
  // A line across a whole row of squares splits each face and each edge it crosses.
  const Step acrossRow = edit([](model::Model& m, Operation& op) {
    // The line covers columns 2 to 12 from side to side, since 2.05 lies before 2.1 and 12.95
    // after 12.9. That splits 11 faces, and 721 + 11 gives the 732 in the table.
    return AddRootEdge(m, op, {2.05, 8.5, 0}, {12.95, 8.5, 0});
  });
  const Step eraseDiagonal = edit([](model::Model& m, Operation& op) {
    // The edge is looked up when the step runs, because it exists only once the diagonal step has
    // added it; otherwise the lookup throws.
    const model::Edge edge = RootEdgeBetween(m, {7.1, 4.1, 0}, {7.9, 4.9, 0});
    return m.RootContext().EraseEdges(op, std::span(&edge, 1));
  });
  const Step eraseSquareEdge = edit([](model::Model& m, Operation& op) {
    const model::Edge edge = RootEdgeBetween(m, {0.1, 0.1, 0}, {0.9, 0.1, 0});
    return m.RootContext().EraseEdges(op, std::span(&edge, 1));
  });
  const Step eraseFace = edit([](model::Model& m, Operation& op) {
    // No two squares share a corner or an edge, so any edge at this vertex leads to the one face
    // wanted.
    const model::Face face = RootVertexAt(m, {11.1, 13.1, 0}).Edges().front().Faces().front();
    return m.RootContext().Erase(op, face);
  });
  const Step liftCorner = edit([](model::Model& m, Operation& op) {
    // With one corner raised by 0.5 the square is no longer flat and becomes two faces, which is
    // why the table expects 722.
    const model::Vertex corner = RootVertexAt(m, {20.9, 15.9, 0});
    const cgmath::Vector3<double> up{0, 0, 0.5};
    return m.RootContext().MoveVertices(op, std::span(&corner, 1), std::span(&up, 1));
  });
  const Step slideSquare = edit([](model::Model& m, Operation& op) {
    const model::Face face = RootVertexAt(m, {25.1, 3.1, 0}).Edges().front().Faces().front();
    const model::DrawingElement element = face;
    return m.RootContext().TransformEntities(op, std::span(&element, 1), Transform::Translation({0, 0, 1.5}));
  });

  struct Case {
    const char* name;
    // Each step is followed by a rebuild from its change set; the scene after the last is
    // compared with a fresh build.
    std::vector<Step> steps;
    // The scene's faces after them: 720 squares and the group's face before any edit.
    std::uint64_t faces;
  };
  const Case kCases[] = {
      {"a loose line", {looseLine}, 721},
      {"two loose lines, one after the other",
       {looseLine, edit([](model::Model& m, Operation& op) {
          // Continues from the end of the first line and stays in the gap between x = 3.9 and 4.1,
          // so it touches no square and the face count stays at 721.
          return AddRootEdge(m, op, {3.95, 6, 0}, {4.05, 9, 0});
        })},
       721},
      {"a face split by a diagonal", {diagonal}, 722},
      {"a row of faces and edges split", {acrossRow}, 732},
      {"the split faces merged again", {diagonal, eraseDiagonal}, 721},
      {"a square's edge erased", {eraseSquareEdge}, 720},
      {"a face erased", {eraseFace}, 720},
      {"a corner lifted", {liftCorner}, 722},
      {"a square moved up", {slideSquare}, 721},
      {"a line undone", {looseLine, undo}, 721},
      {"a split undone and redone", {acrossRow, undo, redo}, 732},
      {"a merge undone", {diagonal, eraseDiagonal, undo}, 722},
      {"a lifted corner undone and redone", {liftCorner, undo, redo}, 722},
      {"an erased face undone, then a new line", {eraseFace, undo, looseLine}, 721},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Squares squares = MakeSquares();
    View incremental = GridView(squares.model);
    const model::InstancePath root = *model::InstancePath::Root(squares.model);
    for (const Step& step : c.steps) {
      const model::ModelChangeSet changes = step(squares.model);
      auto rebuilt = incremental.PrepareQueryScene(squares.model, &changes);
      ASSERT_TRUE(rebuilt) << rebuilt.error().message;
      incremental.InstallQueryScene(std::move(*rebuilt));
    }
    View fresh = GridView(squares.model);
    const detail::QueryScene& next = *detail::BoundQueryScene(incremental);
    const detail::QueryScene& built = *detail::BoundQueryScene(fresh);
    // The rebuilt scene must also carry the model's current revision, including after an undo or
    // redo.
    EXPECT_EQ(next.revision, squares.model.GetRevision());
    EXPECT_EQ(next.faceCount, c.faces);
    ExpectSameOccurrences(next, built);
    ExpectSameLookups(next, built);
    ExpectSameSpatialAnswers(next, built);
    ExpectSamePicks(incremental, fresh, root);
  }
}

// Looks inside the root's geometry block, the first occurrence of the scene, and checks page by
// page which ones the rebuilt block took over from the old one.
TEST(QuerySceneReuseTest, AnEditInsideALargeContextRebuildsOnlyThePagesItTouched) {
  struct Case {
    const char* name;
    std::function<std::expected<void, model::ModelError>(model::Model&, Operation&)> edit;
    // Whether each of the root block's three edge pages and its face page is shared.
    std::vector<bool> edgePagesShared;
    bool facePageShared;
  };
  const Case kCases[] = {
      {"a loose line lands on the last edge page",
       [](model::Model& m, Operation& op) {
         return AddRootEdge(m, op, {3.95, 2, 0}, {3.95, 6, 0});
       },
       {true, true, false},
       true},
      {"a diagonal between corners adds an edge and rewrites the split face",
       [](model::Model& m, Operation& op) {
         // The line ends on existing corners, so no old edge is split and the first two edge pages
         // stand. The new edge goes on the last page, and the split face changes the face page.
         return AddRootEdge(m, op, {7.1, 4.1, 0}, {7.9, 4.9, 0});
       },
       {true, true, false},
       false},
      {"a lifted corner of the first square rewrites its edges on the first page",
       [](model::Model& m, Operation& op) {
         // The corner's two edges are on the first page. The last page changes too, because the
         // square folds into two faces and needs a new edge between them.
         const model::Vertex corner = RootVertexAt(m, {0.9, 0.9, 0});
         const cgmath::Vector3<double> up{0, 0, 0.5};
         return m.RootContext().MoveVertices(op, std::span(&corner, 1), std::span(&up, 1));
       },
       {false, true, false},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Squares squares = MakeSquares();
    View view = GridView(squares.model);
    // Holding the old block keeps its pages alive for the comparisons below, so a new page can't
    // turn up at the address of a freed one and pass for shared.
    const std::shared_ptr<const detail::QueryGeometry> before =
        detail::BoundQueryScene(view)->occurrences.front().geometry;
    // The expected flags are indexed by page, so their number must match the old block; the later
    // check that the new block has no fewer pages covers the same loop on its side.
    ASSERT_EQ(before->edges.PageCount(), c.edgePagesShared.size());
    ASSERT_EQ(before->faces.PageCount(), 1u);
    const model::ModelChangeSet changes = Edit(squares.model, [&](Operation& op) { return c.edit(squares.model, op); });
    auto rebuilt = view.PrepareQueryScene(squares.model, &changes);
    ASSERT_TRUE(rebuilt) << rebuilt.error().message;
    const detail::QueryGeometry& after = *(*rebuilt)->occurrences.front().geometry;
    ASSERT_GE(after.edges.PageCount(), before->edges.PageCount());
    for (std::size_t p = 0; p < c.edgePagesShared.size(); ++p) {
      EXPECT_EQ(after.edges.SharedPage(p) == before->edges.SharedPage(p), c.edgePagesShared[p]) << "edge page " << p;
      // The edge tree is paged along with the edges, so each of its pages is expected to be shared
      // exactly when the edge page of the same number is.
      EXPECT_EQ(after.edgeTree.SharedPage(p) == before->edgeTree.SharedPage(p), c.edgePagesShared[p]) << p;
    }
    EXPECT_EQ(after.faces.SharedPage(0) == before->faces.SharedPage(0), c.facePageShared);
  }
}

}  // namespace
}  // namespace viewport
