// The query scene build: occurrences and shared geometry blocks, element numbering, items and
// their leaf paths, the occurrence indexes, block reuse across change sets, and the box trees
// built on a second thread or, when it cannot start, on the calling thread.
#include "viewport/QueryScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelChangeSet.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "model/SectionCuts.h"
#include "model/SectionPlanes.h"
#include "model/support/BuilderSupport.h"
#include "viewport/support/CommittedEdit.h"
#include "model/support/ValidatorSupport.h"
#include "viewport/src/query/GeometryTrees.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Box = cgmath::BBox3<double>;
using Transform = cgmath::Affine3<double>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

// Called with the model alone it makes a full build. A failed build is recorded with ADD_FAILURE
// and handed on as null, because a fatal ASSERT cannot be used in a function that returns a value;
// callers stop on ASSERT_TRUE(scene).
std::unique_ptr<QueryScene> Build(const model::Model& model, const QueryScene* previous = nullptr,
                                  const model::ModelChangeSet* changes = nullptr) {
  auto scene = BuildQueryScene(model, previous, changes);
  if (!scene) {
    ADD_FAILURE() << "build failed: " << scene.error().message;
    return nullptr;
  }
  return std::move(*scene);
}

// Throws because there is no model to return on failure. GoogleTest by default turns the escaping
// exception into a failure of the running test.
model::Model Finish(model::ModelBuilder& builder) {
  auto built = builder.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// The index's entries: the scene number of each listed occurrence with its world box, ascending.
std::vector<std::pair<std::uint64_t, Box>> IndexEntries(const QueryScene& scene, const ElementIndex& index) {
  std::vector<std::pair<std::uint64_t, Box>> entries;
  // An index has two levels: its chunk list names the chunks that hold something of its kind, and
  // each of those keeps a smaller index with numbers counted from the chunk's own start.
  for (const std::uint64_t number : index.chunks->chunkNumbers) {
    const ChunkIndex& local = scene.occurrences.Chunk(number).indexes[index.kind];
    // Local numbers become scene numbers by adding the chunk's first occurrence. If a chunk starts
    // at 100, its local number 3 is occurrence 103.
    const std::uint64_t start = scene.occurrences.ChunkStart(number).occurrence;
    for (std::size_t i = 0; i < local.occurrenceNumbers.size(); ++i) {
      entries.emplace_back(start + local.occurrenceNumbers[i], local.tree.boxes[i]);
    }
  }
  return entries;
}

model::Edge AddLoneEdge(model::ModelBuilder& b, const model::Entities& context, const P3& from, const P3& to) {
  return b.AddEdge(context, b.AddVertex(context, from), b.AddVertex(context, to), std::nullopt, {});
}

TEST(QuerySceneBuildTest, AnEmptyModelIsTheRootOccurrenceWithEmptyIndexes) {
  const model::Model model = model::Model::CreateEmpty();
  const auto scene = Build(model);
  ASSERT_TRUE(scene);
  EXPECT_TRUE(scene->rootPath == *model::InstancePath::Root(model));
  EXPECT_EQ(scene->revision, model.GetRevision());
  EXPECT_EQ(scene->modelId, model.GetId());
  // The root context counts as an occurrence even without entities, so occurrence 0 is there for
  // an empty model too.
  ASSERT_EQ(scene->occurrences.size(), 1u);
  const QueryOccurrence& root = scene->occurrences[0];
  EXPECT_TRUE(root.path == scene->rootPath);
  ASSERT_TRUE(root.geometry);
  EXPECT_TRUE(root.geometry->edges.empty());
  EXPECT_TRUE(root.geometry->faces.empty());
  EXPECT_TRUE(root.geometry->edgeTree.empty());
  EXPECT_TRUE(root.geometry->edgeBounds.IsEmpty());
  EXPECT_TRUE(root.geometry->faceBounds.IsEmpty());
  EXPECT_EQ(scene->edgeCount, 0u);
  EXPECT_EQ(scene->faceCount, 0u);
  for (const ElementIndex* index : {&scene->edgeIndex, &scene->faceIndex}) {
    // Compares addresses: the index must refer to the list inside this scene, not to a copy or to
    // that of another scene.
    EXPECT_EQ(index->occurrences, &scene->occurrences);
    EXPECT_TRUE(index->chunks->tree.nodes.empty());
    EXPECT_TRUE(index->chunks->chunkNumbers.empty());
  }
  // The kind also serves as the subscript into a chunk's indexes, as IndexEntries uses it, so 0
  // and 1 must not be swapped.
  EXPECT_EQ(scene->edgeIndex.kind, 0);
  EXPECT_EQ(scene->faceIndex.kind, 1);
  EXPECT_EQ(scene->clipToSections, 1);
  EXPECT_EQ(scene->hasFacingCamera, 0);
  EXPECT_TRUE(scene->guides.empty() && scene->annotations.empty() && scene->sectionPlanes.empty());
}

// A square face (4 edges) and a guide line in a definition placed three times, and a lone
// edge in the root context, which comes first in the numbering.
struct PlacedThrice {
  model::Model model;
  model::Guide guide;
  std::vector<Transform> placements;
};

PlacedThrice MakePlacedThrice() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  // Gives the root one edge and no face. Edge and face numbers thus start at different offsets for
  // the placed squares, which would expose a mix-up of the two.
  AddLoneEdge(b, b.RootContext(), {0, 0, 5}, {1, 0, 5});
  const model::ComponentDefinition square = b.AddDefinition("Square", {});
  AddPolygonFace(b, square.Entities(), Rectangle(0, 0, 2, 1, 0));
  const model::Guide guide = b.AddGuide(square.Entities(), {1, 0, 0}, {0, 1, 0}, model::Visibility::Visible);
  // The placements shift, scale and rotate, so a step that handles just translations fails on the
  // second or third.
  const std::vector<Transform> placements = {
      Transform::Translation({10, 0, 0}), Transform::Translation({0, 10, 0}) * Transform::Scaling(2, 2, 2),
      Transform::RotationAbout({0, 0, 0}, {0, 0, 1}, 0.5) * Transform::Translation({-10, 0, 3})};
  for (const Transform& placement : placements) {
    b.AddComponentInstance(b.RootContext(), "", square, placement, std::nullopt, model::Visibility::Visible);
  }
  model::Model model = Finish(b);
  return {std::move(model), guide, placements};
}

TEST(QuerySceneBuildTest, AComponentPlacedThreeTimesSharesOneBlockUnderThreeNumberRanges) {
  const PlacedThrice placed = MakePlacedThrice();
  const auto scene = Build(placed.model);
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->occurrences.size(), 4u);
  const auto& occurrences = scene->occurrences;
  EXPECT_EQ(occurrences[0].geometry->edges.size(), 1u);
  EXPECT_TRUE(occurrences[0].geometry->faces.empty());

  const std::shared_ptr<const QueryGeometry>& shared = occurrences[1].geometry;
  ASSERT_EQ(shared->edges.size(), 4u);
  ASSERT_EQ(shared->faces.size(), 1u);
  for (std::size_t k = 1; k < 4; ++k) {
    SCOPED_TRACE(k);
    const QueryOccurrence& occurrence = occurrences[k];
    // Compares pointers, not contents: the three occurrences must share the very same block, so
    // the square's records exist once however often it is placed.
    EXPECT_EQ(occurrence.geometry.get(), shared.get());
    // The ranges follow each other in occurrence order: the root's edge is 0, the squares start at
    // 1, 5 and 9, and 9 + 4 gives the total of 13 checked below. Faces start at 0, 1 and 2 because
    // the root has none.
    EXPECT_EQ(occurrences.FirstEdge(k), 1 + 4 * (k - 1));
    EXPECT_EQ(occurrences.FirstFace(k), k - 1);
    EXPECT_EQ(occurrence.modelTransform, placed.placements[k - 1]);
    EXPECT_EQ(occurrence.transform, occurrence.modelTransform);
    EXPECT_EQ(occurrence.modelTransform, occurrence.path.Transformation());
    EXPECT_FALSE(occurrence.facing);
    EXPECT_TRUE(occurrence.clipPlanes.empty());
  }
  EXPECT_EQ(scene->edgeCount, 13u);
  EXPECT_EQ(scene->faceCount, 3u);

  // The block holds local coordinates, the records in the context's list order.
  const std::vector<model::Edge> edges = shared->context.Edges();
  ASSERT_EQ(edges.size(), shared->edges.size());
  Box localFaceBox;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const QueryEdge& record = shared->edges[i];
    EXPECT_TRUE(record.edge == edges[i]);
    EXPECT_EQ(record.startPosition, edges[i].Start().Position());
    EXPECT_EQ(record.endPosition, edges[i].End().Position());
  }
  EXPECT_EQ(shared->faces[0].loops, model::FaceLoopPoints(shared->faces[0].face, Transform::Identity()));
  for (const P3& p : shared->faces[0].loops[0]) localFaceBox.Extend(p);
  // The square spans (0, 0, 0) to (2, 1, 0) in its own coordinates, not in those of a placement.
  // The edge bounds are equal because the four edges are the face's own boundary.
  EXPECT_EQ(shared->faceBounds, localFaceBox);
  EXPECT_EQ(shared->edgeBounds, localFaceBox);

  // Every occurrence with edges is listed in the edge index, only the placed ones in the face
  // index, each box holding the occurrence's world points.
  const auto numbers = [](const std::vector<std::pair<std::uint64_t, Box>>& entries) {
    std::vector<std::uint64_t> result;
    for (const auto& entry : entries) result.push_back(entry.first);
    return result;
  };
  EXPECT_EQ(numbers(IndexEntries(*scene, scene->edgeIndex)), (std::vector<std::uint64_t>{0, 1, 2, 3}));
  const std::vector<std::pair<std::uint64_t, Box>> faceEntries = IndexEntries(*scene, scene->faceIndex);
  EXPECT_EQ(numbers(faceEntries), (std::vector<std::uint64_t>{1, 2, 3}));
  for (std::size_t i = 0; i < 3; ++i) {
    const Box& box = faceEntries[i].second;
    const Transform& t = occurrences[i + 1].modelTransform;
    for (const P3& p : shared->faces[0].loops[0]) EXPECT_TRUE(box.Widened(1e-12).Contains(t.ApplyPoint(p)));
    // The local centre is (1, 0.5, 0). The placed boxes lie at x from 10, at y from 10 and at z =
    // 3, so a box left in local coordinates is the one that would contain it.
    EXPECT_FALSE(box.Contains(localFaceBox.Center()));
  }

  // The guide once per placement, in world space, with its own leaf path.
  ASSERT_EQ(scene->guides.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const QueryGuide& guide = scene->guides[k];
    const Transform& t = placed.placements[k];
    EXPECT_TRUE(guide.guide == placed.guide);
    EXPECT_TRUE(guide.path.Leaf() && *guide.path.Leaf() == placed.guide);
    EXPECT_EQ(guide.path.Steps(), occurrences[k + 1].path.Steps());
    // A point takes the translation and a direction does not. In the second placement the position
    // (1, 0, 0) becomes (2, 10, 0) and the direction (0, 1, 0) becomes (0, 2, 0): its length is
    // scaled along, not brought back to 1.
    EXPECT_EQ(guide.position, t.ApplyPoint({1, 0, 0}));
    EXPECT_EQ(guide.direction, t.ApplyVector({0, 1, 0}));
    EXPECT_EQ(guide.transform, t);
    EXPECT_EQ(guide.modelTransform, t);
  }
}

// A hand-made state: a face whose loop list is empty beside a sound face, and a definition
// context that is no longer live, placed once, holding a guide and a text that its path
// cannot take as leaf, beside a guide of the root context.
TEST(QuerySceneBuildTest, FacesWithoutLoopsAndItemsThatCannotBeLeavesAreLeftOut) {
  model::testing::StateBuilder b;
  // Adds context 0, which the calls below use as the root context.
  b.State().contexts.emplace_back();
  const model::testing::FaceIds loopless = b.PolygonFace(0, {Rectangle(0, 0, 1, 1, 0)});
  const model::testing::FaceIds sound = b.PolygonFace(0, {Rectangle(5, 0, 6, 1, 0)});
  // Takes the loops away but leaves the edges, so the context keeps 4 + 4 = 8 edges and one face
  // that can give a record.
  b.Get<model::detail::FaceData>(loopless.face).loops.clear();
  const model::EntityId rootGuide = b.Guide(0, {0, 0, 2}, {1, 0, 0});
  const model::testing::DefinitionIds retired = b.Definition("Retired");
  b.Guide(retired.context, {0, 0, 0}, {0, 0, 1});
  b.Annotation(retired.context, model::EntityKind::Text, model::testing::SomeText());
  b.Container(0, retired.id);
  b.State().contexts[retired.context].alive = false;
  const model::Model model(b.Shared());

  const auto scene = Build(model);
  ASSERT_TRUE(scene);
  // The context that is no longer live still gets an occurrence for its placement. What drops out
  // is its guide and its text, whose leaf paths cannot be formed.
  ASSERT_EQ(scene->occurrences.size(), 2u);
  const QueryGeometry& root = *scene->occurrences[0].geometry;
  ASSERT_EQ(root.faces.size(), 1u);
  EXPECT_EQ(root.faces[0].face.Id(), sound.face);
  EXPECT_EQ(root.edges.size(), 8u);
  EXPECT_EQ(scene->faceCount, 1u);
  EXPECT_EQ(root.faceTree.size(), 1u);
  EXPECT_EQ(root.faceBounds, (Box{{5, 0, 0}, {6, 1, 0}}));
  ASSERT_EQ(scene->guides.size(), 1u);
  EXPECT_EQ(scene->guides[0].guide.Id(), rootGuide);
  EXPECT_TRUE(scene->annotations.empty());
}

// Section planes: an active one in a definition placed after a plain one, and an inactive
// one in the root context. The occurrences the active plane governs clip by it, the cuts are
// the model's, every plane is listed with its context's bounds.
TEST(QuerySceneBuildTest, ActiveSectionPlanesGiveClipPlanesAndCuts) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  // The square stands upright in the plane y = 0 from z = 0 to 2, so a horizontal section plane
  // crosses it in a segment.
  const model::testing::Loop3 upright = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  AddPolygonFace(b, b.RootContext(), upright);
  b.AddSectionPlane(b.RootContext(), {{0, 0, 0.5}, {0, 0, 1}}, "", "", model::SectionActivity::Inactive,
                    model::Visibility::Visible);
  const model::ComponentDefinition plain = b.AddDefinition("", {});
  AddPolygonFace(b, plain.Entities(), upright);
  const model::ComponentDefinition cut = b.AddDefinition("", {});
  AddPolygonFace(b, cut.Entities(), upright);
  b.AddSectionPlane(cut.Entities(), {{0, 0, 1}, {0, 0, 1}}, "", "", model::SectionActivity::Active,
                    model::Visibility::Visible);
  // Puts cut inside plain as well as in the root, so the active plane governs one occurrence at
  // depth two and one at depth one.
  b.AddComponentInstance(plain.Entities(), "", cut, Transform::Translation({0, 5, 0}), std::nullopt,
                         model::Visibility::Visible);
  b.AddComponentInstance(b.RootContext(), "", plain, Transform::Translation({5, 0, 0}), std::nullopt,
                         model::Visibility::Visible);
  b.AddComponentInstance(b.RootContext(), "", cut, Transform::Translation({10, 0, 0}), std::nullopt,
                         model::Visibility::Visible);
  const model::Model model = Finish(b);
  const auto scene = Build(model);
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->occurrences.size(), 4u);  // root, plain, plain/cut, cut
  std::size_t clipped = 0;
  for (const QueryOccurrence& occurrence : scene->occurrences) {
    std::vector<cgmath::Plane3<double>> expected;
    for (const auto& plane : model::detail::ActiveSectionPlanes(model.RootContext(), occurrence.path)) {
      expected.push_back({plane.point, plane.normal});
    }
    // Compared for equality with the model's own answer for the path, so both the planes and their
    // order have to agree. Root and plain expect an empty list: the root's own plane is inactive,
    // and plain has none.
    EXPECT_EQ(occurrence.clipPlanes, expected);
    clipped += !expected.empty();
  }
  EXPECT_EQ(clipped, 2u);
  std::vector<P3> cuts;
  const auto computed = model::ComputeSectionCuts(model, model::SectionFills::Omitted);
  ASSERT_TRUE(computed);
  for (const model::SectionCut& c : *computed) {
    cuts.insert(cuts.end(), c.segments.begin(), c.segments.end());
  }
  // The plane z = 1 crosses the square of cut from x = 0 to 2, one segment with two end points.
  // Cut is placed twice, which gives 4 points; the inactive plane adds none.
  EXPECT_EQ(cuts.size(), 4u);
  EXPECT_EQ(scene->sectionCutSegments, cuts);
  // Inactive planes are listed too: one in the root, and the active one once for each of cut's two
  // placements.
  ASSERT_EQ(scene->sectionPlanes.size(), 3u);
  for (const QuerySectionPlane& plane : scene->sectionPlanes) {
    EXPECT_TRUE(plane.path.Leaf() && *plane.path.Leaf() == plane.sectionPlane);
    EXPECT_EQ(plane.contextBounds, plane.path.Parent()->Context().Bounds());
  }
}

// A context no longer live that still holds a container: the traversal cannot step into it.
TEST(QuerySceneBuildTest, ATraversalThatFailsGivesCodeTwoWithTheModelsMessage) {
  model::testing::StateBuilder b;
  b.State().contexts.emplace_back();
  const model::testing::DefinitionIds retired = b.Definition("Retired");
  const model::testing::DefinitionIds inner = b.Definition("Inner");
  b.Container(retired.context, inner.id);
  b.Container(0, retired.id);
  // The container for Inner stays in the context that is switched off, so the walk has a reason to
  // step into it and fails there. In the earlier test the retired context held no container, and
  // the build succeeded.
  b.State().contexts[retired.context].alive = false;
  const model::Model model(b.Shared());

  const auto walked = model::VisitContextOccurrences(*model::InstancePath::Root(model),
                                                     [](const model::ContextOccurrence&) {});
  ASSERT_FALSE(walked);
  const auto scene = BuildQueryScene(model, nullptr, nullptr);
  ASSERT_FALSE(scene);
  // The model's own message is passed on, and code 2 keeps a failed walk apart from code 0, which
  // the next test gets for a model without state.
  EXPECT_EQ(scene.error().code, 2u);
  EXPECT_EQ(scene.error().message, walked.error().message);
}

TEST(QuerySceneBuildTest, AModelWithoutStateHasNoScene) {
  const model::Model model{std::shared_ptr<model::detail::ModelState>()};
  const auto scene = BuildQueryScene(model, nullptr, nullptr);
  ASSERT_FALSE(scene);
  EXPECT_EQ(scene.error().code, 0u);
  EXPECT_EQ(scene.error().message, "model is not valid");
}

// ---- Rebuilding from a change set ---------------------------------------------------------

// The root context holds a square face; definition D a square face, a lone edge and a group N
// of its own definition E (a square face); D is placed once in the root context.
struct Nested {
  model::Model model;
  model::ComponentDefinition d;
  model::Edge loneEdge;
  model::Face dFace;
  model::Group n;
  model::Material paint;
};

Nested MakeNested() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, -4, -4, 0));
  const model::ComponentDefinition d = b.AddDefinition("D", {});
  const model::Face dFace = AddPolygonFace(b, d.Entities(), Rectangle(0, 0, 1, 1, 0));
  const model::Edge lone = AddLoneEdge(b, d.Entities(), {3, 0, 0}, {4, 0, 0});
  const model::ComponentDefinition e = b.AddDefinition("", {});
  AddPolygonFace(b, e.Entities(), Rectangle(0, 0, 1, 1, 1));
  const model::Group n = b.AddGroup(d.Entities(), "N", e, Transform::Translation({0, 5, 0}), std::nullopt,
                                    model::Visibility::Visible);
  b.AddComponentInstance(b.RootContext(), "", d, Transform::Translation({10, 0, 0}), std::nullopt,
                         model::Visibility::Visible);
  // The material is made up front but not used, so the case that paints a face changes the face
  // alone and not the list of materials.
  const model::Material paint = b.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
  model::Model model = Finish(b);
  return {std::move(model), d, lone, dFace, n, paint};
}

/// Runs `edit` in one operation, commits it and takes the model's changes as the session does.
using testing::Edit;

const QueryOccurrence* FindOccurrence(const QueryScene& scene, std::uint64_t context) {
  // Returns the first match, which is unambiguous in these scenes because D and E are placed once.
  // The result is null when the context has no occurrence, as for E after its group was erased,
  // and it points into the scene, which must outlive it.
  for (const QueryOccurrence& occurrence : scene.occurrences) {
    if (occurrence.geometry->context.Context() == context) return &occurrence;
  }
  return nullptr;
}

/// The rebuilt scene holds what a full build of the same model holds.
void ExpectSameAsFullBuild(const QueryScene& rebuilt, const model::Model& model) {
  // Builds again with neither a previous scene nor a change set, so nothing can be carried over.
  // Records are compared by value: a block wrongly kept from the old scene shows here as a stale
  // position, layer or hidden flag, which a pointer comparison could not tell.
  const auto full = Build(model);
  ASSERT_TRUE(full);
  ASSERT_EQ(rebuilt.occurrences.size(), full->occurrences.size());
  EXPECT_EQ(rebuilt.edgeCount, full->edgeCount);
  EXPECT_EQ(rebuilt.faceCount, full->faceCount);
  EXPECT_EQ(rebuilt.revision, model.GetRevision());
  EXPECT_EQ(rebuilt.hiddenLayers, full->hiddenLayers);
  for (std::size_t k = 0; k < full->occurrences.size(); ++k) {
    SCOPED_TRACE(k);
    const QueryOccurrence& a = rebuilt.occurrences[k];
    const QueryOccurrence& b = full->occurrences[k];
    EXPECT_TRUE(a.path == b.path);
    EXPECT_EQ(a.modelTransform, b.modelTransform);
    EXPECT_EQ(rebuilt.occurrences.FirstEdge(k), full->occurrences.FirstEdge(k));
    EXPECT_EQ(rebuilt.occurrences.FirstFace(k), full->occurrences.FirstFace(k));
    ASSERT_EQ(a.geometry->edges.size(), b.geometry->edges.size());
    for (std::size_t i = 0; i < a.geometry->edges.size(); ++i) {
      EXPECT_TRUE(a.geometry->edges[i].edge == b.geometry->edges[i].edge);
      EXPECT_EQ(a.geometry->edges[i].startPosition, b.geometry->edges[i].startPosition);
      EXPECT_EQ(a.geometry->edges[i].endPosition, b.geometry->edges[i].endPosition);
      EXPECT_EQ(a.geometry->edges[i].layer, b.geometry->edges[i].layer);
      EXPECT_EQ(a.geometry->edges[i].hidden, b.geometry->edges[i].hidden);
    }
    ASSERT_EQ(a.geometry->faces.size(), b.geometry->faces.size());
    for (std::size_t i = 0; i < a.geometry->faces.size(); ++i) {
      EXPECT_EQ(a.geometry->faces[i].loops, b.geometry->faces[i].loops);
      EXPECT_EQ(a.geometry->faces[i].layer, b.geometry->faces[i].layer);
      EXPECT_EQ(a.geometry->faces[i].hidden, b.geometry->faces[i].hidden);
      EXPECT_EQ(a.geometry->faces[i].hasArea, b.geometry->faces[i].hasArea);
    }
  }
  // World boxes are compared as well as numbers: an occurrence that moved while its block stayed
  // shared still needs a new box in the index.
  EXPECT_EQ(IndexEntries(rebuilt, rebuilt.edgeIndex), IndexEntries(*full, full->edgeIndex));
  EXPECT_EQ(IndexEntries(rebuilt, rebuilt.faceIndex), IndexEntries(*full, full->faceIndex));
}

TEST(QuerySceneBuildTest, ARebuildSharesTheBlocksOfContextsWhoseGeometryPaintAndVisibilityStayed) {
  using Operation = model::ModelOperation;
  struct Case {
    const char* name;
    std::function<std::expected<void, model::ModelError>(Nested&, Operation&)> edit;
    model::detail::ChangeCategories categories;  // of D's context
  };
  const Case kCases[] = {
      {"erase the group N", [](Nested& s, Operation& op) { return s.d.Entities().Erase(op, s.n); },
       model::kContainerChange | model::kTransformChange},
      {"move the group N",
       [](Nested& s, Operation& op) {
         const model::DrawingElement n = s.n;
         return s.d.Entities().TransformEntities(op, std::span(&n, 1), Transform::Translation({0, 1, 0}));
       },
       model::kContainerChange | model::kTransformChange},
      {"hide the lone edge", [](Nested& s, Operation& op) { return s.loneEdge.SetHidden(op, true); },
       model::kVisibilityChange},
      {"soften the lone edge", [](Nested& s, Operation& op) { return s.loneEdge.SetSoft(op, true); },
       model::kVisibilityChange},
      {"rename the group N", [](Nested& s, Operation& op) { return s.n.SetName(op, "M"); }, model::kNameChange},
      {"paint D's face", [](Nested& s, Operation& op) { return s.dFace.SetMaterial(op, s.paint); },
       model::kMaterialChange | model::kGeometryPaintChange},
      {"move the lone edge's end",
       [](Nested& s, Operation& op) {
         const model::Vertex end = s.loneEdge.End();
         const V3 offset{0, 0, 1};
         return s.d.Entities().MoveVertices(op, std::span(&end, 1), std::span(&offset, 1));
       },
       model::kGeometryChange | model::kTransformChange},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Nested s = MakeNested();
    // Built before the edit, so its revision is the one the change set starts from, which reuse
    // depends on.
    const auto before = Build(s.model);
    ASSERT_TRUE(before);
    const std::uint64_t dContext = s.d.Entities().Context();
    const std::uint64_t eContext = s.n.Definition().Entities().Context();
    const model::ModelChangeSet changes = Edit(s.model, [&](Operation& op) { return c.edit(s, op); });
    // Pins down what the edit really reported. The expected reuse is worked out from c.categories,
    // so a wrong row would otherwise test the wrong rule.
    ASSERT_EQ(changes.CategoriesOf(s.d.Entities()), c.categories);

    const auto after = Build(s.model, before.get(), &changes);
    ASSERT_TRUE(after);
    const QueryOccurrence* dBefore = FindOccurrence(*before, dContext);
    const QueryOccurrence* dAfter = FindOccurrence(*after, dContext);
    ASSERT_TRUE(dBefore && dAfter);
    // A block holds the edges and faces of one context with their hidden flags, but not its nested
    // instances. Erasing or moving N is container plus transform, so the mask gives 0 and the
    // block is shared; painting the face includes material, so the mask is not 0 and the block is
    // made anew.
    const bool reused =
        (c.categories & (model::kGeometryChange | model::kMaterialChange | model::kVisibilityChange)) == 0;
    EXPECT_EQ(dAfter->geometry == dBefore->geometry, reused);
    // The root context's block stays whatever happened in D.
    EXPECT_EQ(after->occurrences[0].geometry, before->occurrences[0].geometry);
    if (const QueryOccurrence* eAfter = FindOccurrence(*after, eContext)) {
      EXPECT_EQ(eAfter->geometry, FindOccurrence(*before, eContext)->geometry);
    }
    ExpectSameAsFullBuild(*after, s.model);
  }
}

// Each category alone, on the record of a real commit (real edits bring several together).
TEST(QuerySceneBuildTest, OnlyGeometryPaintAndVisibilityCategoriesRebuildAContextsBlock) {
  for (const model::detail::ChangeCategories category :
       {model::kGeometryChange, model::kContainerChange, model::kMaterialChange, model::kTransformChange,
        model::kVisibilityChange, model::kNameChange}) {
    SCOPED_TRACE(int(category));
    Nested s = MakeNested();
    const auto before = Build(s.model);
    ASSERT_TRUE(before);
    // A real commit supplies a matching pair of revisions. The rename itself touches neither edges
    // nor faces.
    const model::ModelChangeSet taken =
        Edit(s.model, [&](model::ModelOperation& op) { return s.n.SetName(op, "Renamed"); });
    const std::uint64_t dContext = s.d.Entities().Context();
    // Takes the real revisions but states one chosen category for D's context, with the full
    // rebuild flag off. The builder has to go by what the change set says: with the geometry
    // category it makes a new block though the geometry is the same.
    const model::ModelChangeSet changes(s.model.State(), taken.RevisionBefore(), taken.RevisionAfter(), false,
                                        category, {dContext}, {{dContext, category}});
    const auto after = Build(s.model, before.get(), &changes);
    ASSERT_TRUE(after);
    const bool reused = (category & (model::kGeometryChange | model::kMaterialChange | model::kVisibilityChange)) == 0;
    EXPECT_EQ(FindOccurrence(*after, dContext)->geometry == FindOccurrence(*before, dContext)->geometry, reused);
    EXPECT_EQ(after->occurrences[0].geometry, before->occurrences[0].geometry);
  }
}

TEST(QuerySceneBuildTest, AChangeSetThatDoesNotChainToTheSceneRebuildsEveryBlock) {
  using Operation = model::ModelOperation;
  // A rename changes neither geometry nor paint: a chained change set shares every block.
  const auto rename = [](Nested& s) {
    return Edit(s.model, [&](Operation& op) { return s.n.SetName(op, "Renamed"); });
  };
  struct Case {
    const char* name;
    // The change set to rebuild with, made after `before` was built.
    std::function<model::ModelChangeSet(Nested&)> changes;
    bool reuses;
  };
  const Case kCases[] = {
      {"chained", rename, true},
      {"full rebuild flag set",
       [&](Nested& s) {
         const model::ModelChangeSet taken = rename(s);
         std::vector<std::uint64_t> contexts;
         for (const model::Entities& context : taken.Contexts()) contexts.push_back(context.Context());
         auto categories = taken.ContextCategories();
         // Equal to the chained set except that the full rebuild flag is true, so the flag alone
         // causes the rebuild.
         return model::ModelChangeSet(s.model.State(), taken.RevisionBefore(), taken.RevisionAfter(), true,
                                      taken.Categories(), std::move(contexts), std::move(categories));
       },
       false},
      {"revision before is not the scene's",
       [&](Nested& s) {
         rename(s);
         // The first rename is left out of the set, so it starts one commit after the scene.
         // Sharing blocks on the strength of it would miss whatever the first commit did.
         return Edit(s.model, [&](Operation& op) { return s.n.SetName(op, "Again"); });
       },
       false},
      {"revision after is not the model's",
       [&](Nested& s) {
         model::ModelChangeSet taken = rename(s);
         Edit(s.model, [&](Operation& op) { return s.n.SetName(op, "Again"); });
         // The set starts at the scene's revision but ends before the second rename, so it does
         // not describe the model being built.
         return taken;
       },
       false},
      {"another model's change set with the same revisions",
       [&](Nested& s) {
         rename(s);
         // Built and renamed in the same way, so its revisions match and just the identity of the
         // model differs.
         Nested other = MakeNested();
         return rename(other);
       },
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Nested s = MakeNested();
    const auto before = Build(s.model);
    ASSERT_TRUE(before);
    const model::ModelChangeSet changes = c.changes(s);
    const auto after = Build(s.model, before.get(), &changes);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->occurrences.size(), before->occurrences.size());
    for (std::size_t k = 0; k < after->occurrences.size(); ++k) {
      SCOPED_TRACE(k);
      // Here the answer covers the whole scene: without a chain, the blocks of contexts that did
      // not change are made anew too, the root's included.
      EXPECT_EQ(after->occurrences[k].geometry == before->occurrences[k].geometry, c.reuses);
    }
    ExpectSameAsFullBuild(*after, s.model);
  }
}

// ---- The two box trees of a block ---------------------------------------------------------

std::vector<Box> RandomBoxes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(-100.0, 100.0);
  std::uniform_real_distribution<double> size(0.0, 2.0);
  std::vector<Box> boxes;
  for (std::size_t i = 0; i < count; ++i) {
    const P3 low{at(random), at(random), at(random)};
    boxes.push_back({low, {low.x + size(random), low.y + size(random), low.z + size(random)}});
  }
  return boxes;
}

// Stricter than comparing query results: the order and the nodes must match one by one, so the
// shape of a tree may not depend on the thread that builds it.
void ExpectSameTree(const model::detail::BoxTree& a, const model::detail::BoxTree& b) {
  EXPECT_EQ(a.boxes, b.boxes);
  EXPECT_EQ(a.order, b.order);
  ASSERT_EQ(a.nodes.size(), b.nodes.size());
  for (std::size_t i = 0; i < a.nodes.size(); ++i) {
    const auto& x = a.nodes[i];
    const auto& y = b.nodes[i];
    EXPECT_TRUE(x.box == y.box && x.begin == y.begin && x.end == y.end && x.left == y.left && x.right == y.right)
        << "node " << i;
  }
}

TEST(QuerySceneBuildTest, TheTreesOfALargeBlockAreTheSameWhicheverThreadBuildsThem) {
  const std::thread::id caller = std::this_thread::get_id();
  struct Case {
    const char* name;
    std::size_t edges;
    std::size_t faces;
    unsigned hardwareThreads;
    // What the starter does: 0 starts a thread, 1 throws as a failed thread creation does,
    // 2 hands back a thread that is not running.
    int starter;
    int expectedStarts;
  };
  // A thread is started only if both lists have at least kParallelTreeBoxes boxes and there is
  // more than one hardware thread; the rows expecting 0 starts each break one of these conditions.
  // The last two rows meet them, so the starter is tried once, and the caller has to see to both
  // trees after it fails.
  const Case kCases[] = {
      {"large, two threads", kParallelTreeBoxes, kParallelTreeBoxes, 2, 0, 1},
      {"large, many threads", kParallelTreeBoxes, kParallelTreeBoxes + 5, 64, 0, 1},
      {"large, one hardware thread", kParallelTreeBoxes, kParallelTreeBoxes, 1, 0, 0},
      {"one face short", kParallelTreeBoxes, kParallelTreeBoxes - 1, 8, 0, 0},
      {"one edge short", kParallelTreeBoxes - 1, kParallelTreeBoxes, 8, 0, 0},
      {"the thread cannot start", kParallelTreeBoxes, kParallelTreeBoxes, 2, 1, 1},
      {"the thread is not running", kParallelTreeBoxes, kParallelTreeBoxes, 2, 2, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Box> edgeBoxes = RandomBoxes(c.edges, 7);
    // A seed other than that of the edges gives different boxes, so trees handed back the wrong
    // way round do not compare equal.
    const std::vector<Box> faceBoxes = RandomBoxes(c.faces, 8);
    model::detail::BoxTree edgeTree;
    model::detail::BoxTree faceTree;
    edgeTree.BuildInCurveOrder(edgeBoxes);
    faceTree.BuildInCurveOrder(faceBoxes);

    int starts = 0;
    // Begins as the caller's id and is overwritten by a started thread, so it still equals caller
    // when the work ran here.
    std::thread::id worker = caller;
    const TreeThreadStarter start = [&](std::function<void()> work) -> std::thread {
      ++starts;
      if (c.starter == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      // A default constructed thread has dropped the work and is not joinable, so calling join on
      // it would throw. The builder has to notice this and do the work itself.
      if (c.starter == 2) return std::thread();
      // worker is written on the new thread and read after BuildGeometryTrees returns, so the
      // thread must have been joined by then.
      return std::thread([&worker, work = std::move(work)] {
        worker = std::this_thread::get_id();
        work();
      });
    };
    GeometryTrees trees;
    ASSERT_NO_THROW(trees = BuildGeometryTrees(edgeBoxes, faceBoxes, c.hardwareThreads, start));
    EXPECT_EQ(starts, c.expectedStarts);
    // True for the first two rows, where a thread really ran. In the two failure rows a start was
    // tried, but worker keeps the caller's id.
    EXPECT_EQ(worker != caller, c.starter == 0 && c.expectedStarts == 1);
    ExpectSameTree(trees.edgeTree, edgeTree);
    ExpectSameTree(trees.faceTree, faceTree);
  }
}

}  // namespace
}  // namespace viewport::detail

namespace viewport::detail {
namespace {

// A block large enough that its records are made on several threads, with faces without
// loops spread through it: every record is the one its element alone gives, in id order, in
// full pages but the last, each page's tree over its own records' boxes.
TEST(QuerySceneBuildTest, TheRecordsOfALargeBlockAreInIdOrderInFullPages) {
  constexpr int kFaces = 70'000;
  model::testing::StateBuilder b;
  b.State().contexts.emplace_back();
  for (int k = 0; k < kFaces; ++k) {
    const double x = 2.0 * (k % 300);
    // Triangles stand in rows of 300, two units apart: k = 605 gives x = 10 and y = 4. No two
    // share their first corner, so a record in the wrong place is noticed.
    const double y = 2.0 * (k / 300);
    const model::testing::FaceIds ids = b.PolygonFace(0, {{{x, y, 0}, {x + 1, y, 0}, {x, y + 1.0 + k % 3, 0}}});
    // Hits k = 5, 1002, 1999 and so on, 71 of the 70,000 faces. Spread out like this they make
    // record numbers fall behind face numbers bit by bit, so parts made on different threads must
    // be joined without gaps.
    if (k % 997 == 5) b.Get<model::detail::FaceData>(ids.face).loops.clear();
  }
  const model::Model model(b.Shared());
  const auto scene = Build(model);
  ASSERT_TRUE(scene);
  const QueryGeometry& root = *scene->occurrences[0].geometry;

  std::vector<std::pair<model::Face, std::vector<std::vector<P3>>>> expectedFaces;
  for (const model::Face& face : model.RootContext().Faces()) {
    auto loops = model::FaceLoopPoints(face, Transform::Identity());
    // Faces without loop points get no record, so the expected list skips them and 69,929 remain.
    if (!loops.empty()) expectedFaces.emplace_back(face, std::move(loops));
  }
  ASSERT_LT(expectedFaces.size(), std::size_t{kFaces});
  ASSERT_EQ(root.faces.size(), expectedFaces.size());
  // Mismatches are counted rather than expected one by one, so a broken build reports one number
  // instead of tens of thousands of failures.
  std::size_t wrongFaces = 0;
  for (std::size_t i = 0; i < expectedFaces.size(); ++i) {
    const QueryFace& record = root.faces[i];
    wrongFaces += record.face.Id() == expectedFaces[i].first.Id() && record.loops == expectedFaces[i].second &&
                          record.hasArea == 1
                      ? 0
                      : 1;
  }
  EXPECT_EQ(wrongFaces, 0u);

  const std::vector<model::Edge> edges = model.RootContext().Edges();
  ASSERT_EQ(root.edges.size(), edges.size());
  std::size_t wrongEdges = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const QueryEdge& record = root.edges[i];
    wrongEdges += record.edge.Id() == edges[i].Id() && record.start == edges[i].Start().Id() &&
                          record.end == edges[i].End().Id() &&
                          record.startPosition == edges[i].Start().Position() &&
                          record.endPosition == edges[i].End().Position()
                      ? 0
                      : 1;
  }
  EXPECT_EQ(wrongEdges, 0u);

  const auto expectPages = [](const auto& records, const PagedTree& tree, const auto& boxOf) {
    ASSERT_EQ(tree.PageCount(), records.PageCount());
    for (std::size_t p = 0; p < records.PageCount(); ++p) {
      const auto& page = *records.SharedPage(p);
      // Only the last page may be short. With full pages before it, record i lies on page i /
      // kGeometryPageRecords and can be found without a search.
      if (p + 1 < records.PageCount()) {
        EXPECT_EQ(page.size(), kGeometryPageRecords) << "page " << p;
      }
      std::vector<Box> boxes;
      for (const auto& record : page) boxes.push_back(boxOf(record));
      // The tree keeps its boxes in record order whatever order its nodes use, so entry i of a
      // page's tree speaks for record i of that page.
      EXPECT_EQ(tree.SharedPage(p)->tree.boxes, boxes) << "page " << p;
    }
  };
  expectPages(root.faces, root.faceTree, [](const QueryFace& face) {
    Box box;
    for (const auto& loop : face.loops) {
      for (const P3& point : loop) box.Extend(point);
    }
    return box;
  });
  expectPages(root.edges, root.edgeTree, [](const QueryEdge& edge) {
    Box box = Box::FromPoint(edge.startPosition);
    box.Extend(edge.endPosition);
    return box;
  });
}

}  // namespace
}  // namespace viewport::detail

namespace viewport::detail {
namespace {

// Faces of every shape a loop can take, with layers and hidden flags, over more than one
// batch of bulk reads: each record holds what the element's own handle reads give (the
// points of model::FaceLoopPoints, the layer, the hidden flag, the ends and their positions).
TEST(QuerySceneBuildTest, TheRecordsOfABlockEqualWhatEachElementsHandleReads) {
  // kShapes is the number of shapes. Taking k modulo it deals them out in turn, 4,000 faces of
  // each, so a batch of many faces mixes them.
  enum Shape { kTriangle, kHoled, kReversed, kRepeatedStarts, kEmptyHole, kNoLoops, kShapes };
  constexpr int kFaces = 24'000;  // 72,000 edges and more: past one batch of each kind
  model::testing::StateBuilder b;
  b.State().contexts.emplace_back();
  const auto edgeData = [&](model::EntityId edge) -> model::detail::EdgeData& {
    return b.Get<model::detail::EdgeData>(edge);
  };
  for (int k = 0; k < kFaces; ++k) {
    const double x = 3.0 * (k % 200);
    const double y = 3.0 * (k / 200);
    const auto corner = [&](double dx, double dy) { return P3{x + dx, y + dy, 0.25 * (k % 5)}; };
    model::testing::FaceIds ids;
    switch (k % kShapes) {
      case kTriangle:
        ids = b.PolygonFace(0, {{corner(0, 0), corner(1, 0), corner(0, 1)}});
        break;
      case kHoled: {
        const model::testing::LoopIds outer = b.Polygon(0, {corner(0, 0), corner(2, 0), corner(2, 2), corner(0, 2)});
        const model::testing::LoopIds hole =
            b.Polygon(0, {corner(0.5, 0.5), corner(0.5, 1.5), corner(1.5, 1.5), corner(1.5, 0.5)});
        std::vector<std::pair<model::EntityId, bool>> outerUses;
        for (const model::EntityId e : outer.edges) outerUses.emplace_back(e, false);
        std::vector<std::pair<model::EntityId, bool>> holeUses;
        for (auto e = hole.edges.rbegin(); e != hole.edges.rend(); ++e) holeUses.emplace_back(*e, true);
        ids = b.Face(0, {outerUses, holeUses});
        break;
      }
      case kReversed: {
        const model::testing::LoopIds loop = b.Polygon(0, {corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)});
        std::vector<std::pair<model::EntityId, bool>> uses;
        // The polygon's edges run a to b, b to c, c to d, d to a. Walked backwards as reversed
        // uses they run a to d, d to c, c to b, b to a, so a use starts at its edge's end vertex.
        // A reader that took the start vertex would list the wrong points.
        for (auto e = loop.edges.rbegin(); e != loop.edges.rend(); ++e) uses.emplace_back(*e, true);
        ids = b.Face(0, {uses});
        break;
      }
      case kRepeatedStarts: {
        // a -> b, b -> b, b -> c, c -> a, then a -> d: b starts two uses in a row, and the
        // last use starts where the first does.
        const model::testing::LoopIds loop = b.Polygon(0, {corner(0, 0), corner(1, 0), corner(1, 1)});
        const model::EntityId still = b.Edge(0, loop.vertices[1], loop.vertices[1]);
        const model::EntityId away = b.Edge(0, loop.vertices[0], b.Vertex(0, corner(0, 1)));
        ids = b.Face(0, {{{loop.edges[0], false}, {still, false}, {loop.edges[1], false}, {loop.edges[2], false},
                          {away, false}}});
        break;
      }
      case kEmptyHole:
        ids = b.PolygonFace(0, {{corner(0, 0), corner(2, 0), corner(2, 2)}, {corner(1, 0.5), corner(1.5, 1), corner(1.5, 0.5)}});
        // The hole stays in the face's list but has no uses, unlike kNoLoops below, where the list
        // itself is empty and the face gets no record.
        b.Get<model::detail::LoopData>(ids.loops[1]).edge_uses.clear();
        break;
      case kNoLoops:
        ids = b.PolygonFace(0, {{corner(0, 0), corner(1, 0), corner(1, 1)}});
        b.Get<model::detail::FaceData>(ids.face).loops.clear();
        break;
    }
    auto& face = b.Get<model::detail::FaceData>(ids.face);
    // 7, 11, 5 and 13 share no factor with the 6 shapes, so layers and hidden flags fall on each
    // shape in turn. For example, k = 1 gives a holed face a layer and k = 8 a reversed one.
    if (k % 7 == 1) face.SetLayer(model::EntityId(1'000'000 + k % 3));
    face.hidden = k % 11 == 2;
    // ids still lists the uses of loops that were cleared above, so the edges of those faces get
    // layers and flags as well.
    for (const auto& uses : ids.uses) {
      for (const model::EntityId use : uses) {
        model::detail::EdgeData& edge = edgeData(b.Get<model::detail::EdgeUseData>(use).edge);
        if (k % 5 == 3) edge.SetLayer(model::EntityId(2'000'000 + k % 4));
        edge.hidden = k % 13 == 4;
      }
    }
  }
  const model::Model model(b.Shared());
  const auto scene = Build(model);
  ASSERT_TRUE(scene);
  const QueryGeometry& root = *scene->occurrences[0].geometry;
  const auto layerOf = [](const model::DrawingElement& element) {
    // kNoLayer stands for an unset layer in the records, so the handle's empty optional is turned
    // into the same value before comparing.
    const std::optional<model::Layer> layer = element.Layer();
    return layer ? layer->Id().GetValue() : kNoLayer;
  };

  std::size_t faceRecords = 0;
  std::size_t wrongFaces = 0;
  for (const model::Face& face : model.RootContext().Faces()) {
    const std::vector<std::vector<P3>> loops = model::FaceLoopPoints(face, Transform::Identity());
    // Loopless faces have no record, so faceRecords moves on just for the others and falls behind
    // the face's place in the list.
    if (loops.empty()) continue;
    ASSERT_LT(faceRecords, root.faces.size());
    const QueryFace& record = root.faces[faceRecords++];
    // The flag goes by the number of points, not by a measured area: one loop of three or more is
    // enough.
    const bool hasArea = std::ranges::any_of(loops, [](const auto& loop) { return loop.size() >= 3; });
    wrongFaces += record.face == face && record.loops == loops && record.layer == layerOf(face) &&
                          record.hidden == (face.IsHidden() ? 1 : 0) && record.hasArea == (hasArea ? 1 : 0)
                      ? 0
                      : 1;
  }
  EXPECT_EQ(root.faces.size(), faceRecords);
  EXPECT_EQ(wrongFaces, 0u);

  const std::vector<model::Edge> edges = model.RootContext().Edges();
  // 0x10000 is 65,536. Six faces in a row bring 3 + 8 + 4 + 5 + 6 + 3 = 29 edges, and 4,000 such
  // rounds make 116,000, well over that.
  ASSERT_GT(edges.size(), std::size_t{0x10000});
  ASSERT_EQ(root.edges.size(), edges.size());
  std::size_t wrongEdges = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const QueryEdge& record = root.edges[i];
    wrongEdges += record.edge == edges[i] && record.start == edges[i].Start().Id() &&
                          record.end == edges[i].End().Id() && record.startPosition == edges[i].Start().Position() &&
                          record.endPosition == edges[i].End().Position() && record.layer == layerOf(edges[i]) &&
                          record.hidden == (edges[i].IsHidden() ? 1 : 0)
                      ? 0
                      : 1;
  }
  EXPECT_EQ(wrongEdges, 0u);
}

}  // namespace
}  // namespace viewport::detail
