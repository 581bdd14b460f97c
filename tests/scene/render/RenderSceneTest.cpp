// Render scenes: counts, instances, bounds and invariants of built scenes, and which meshes
// an incremental build lends from the previous scene under the model's real change sets.
#include <gtest/gtest.h>

#include "model/FacingCamera.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "scene/MeshResources.h"
#include "scene/support/SceneFixtures.h"

namespace scene::testing {
namespace {

using model::testing::Rectangle;


/// The root holds a square; "box" is placed three times; "spare" never; a group holds a
/// square, a hidden group another, and a group on a hidden layer an instance of "box".
struct Fixture {
  // Empty only until MakeFixture moves the finished model in; the handles below are filled along
  // the way and are used by the tests against that finished model.
  model::Model model = model::Model::CreateEmpty();
  model::ComponentDefinition box;
  model::ComponentDefinition spare;
  model::Group group;
  model::Face boxFace;
  model::Material paint;
};

// Builds the same scene content on every call, so tests can edit their own copy and still rely on
// fixed counts. The offsets are chosen so that an instance wrongly included or left out shows up
// in the scene bounds or in the triangle counts.
Fixture MakeFixture() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  Fixture f;
  f.paint = b.AddMaterial("paint", {0.2f, 0.4f, 0.6f, 1.0f}, std::nullopt);
  ShellWriter(b, root).Polygon(Rectangle(0, 0, 1, 1, 0));
  f.box = b.AddDefinition("box", {});
  ShellWriter(b, f.box.Entities()).Box({0, 0, 0}, {1, 1, 1});
  f.spare = b.AddDefinition("spare", {});
  ShellWriter(b, f.spare.Entities()).Polygon(Rectangle(0, 0, 2, 2, 0));
  // The boxes stand at x = 10, 20 and 30, so the last one, one unit wide, ends at x = 31 and sets
  // the upper x bound of the scene.
  for (int i = 0; i < 3; ++i) b.AddComponentInstance(root, "", f.box, Move(10.0 * (i + 1)), std::nullopt, model::Visibility::Visible);
  const model::ComponentDefinition groupDef = b.AddDefinition("", {});
  ShellWriter(b, groupDef.Entities()).Polygon(Rectangle(0, 0, 1, 1, 0));
  // Shifted by 5 in y, the unit square covers y = 5..6 and sets the upper y bound.
  f.group = b.AddGroup(root, "", groupDef, Move(0, 5), std::nullopt, model::Visibility::Visible);
  const model::ComponentDefinition hiddenDef = b.AddDefinition("", {});
  ShellWriter(b, hiddenDef.Entities()).Polygon(Rectangle(0, 0, 1, 1, 0));
  // Placed far out at y = 500, so that counting this hidden group in the bounds would raise max.y
  // from 6 to 501.
  b.AddGroup(root, "", hiddenDef, Move(0, 500), std::nullopt, model::Visibility::Hidden);
  const model::Layer off = b.AddLayer("off", {}, model::Visibility::Hidden);
  const model::ComponentDefinition layeredDef = b.AddDefinition("", {});
  // A fourth placement of "box", reachable only through the group on the hidden layer. If the
  // layer were ignored, the box count would be 4 instead of 3.
  b.AddComponentInstance(layeredDef.Entities(), "", f.box, Move(0), std::nullopt, model::Visibility::Visible);
  // The group itself is visible; only its layer hides it. At y = -500 it would pull min.y far
  // below 0 if it were taken into the scene.
  const model::Group layered = b.AddGroup(root, "", layeredDef, Move(0, -500), std::nullopt, model::Visibility::Visible);
  EXPECT_TRUE(b.SetLayer(layered, off));
  auto built = b.Finish();
  EXPECT_TRUE(built) << built.error().message;
  f.model = std::move(*built);
  // Read after the model has been finished and moved into place. The edits below need one face of
  // the box, and it does not matter which.
  f.boxFace = f.box.Entities().Faces().front();
  return f;
}

TEST(RenderScene, EmptyModel) {
  // The root's mesh exists even without geometry, hence one mesh, but an instance is made only for
  // a mesh with something to draw, hence no instances and no bounds.
  const model::Model model = model::Model::CreateEmpty();
  const drawing::RenderScene scene = Build(model);
  EXPECT_EQ(scene.meshCount, 1u);
  EXPECT_EQ(scene.instanceCount, 0u);
  EXPECT_FALSE(scene.bounds);
  EXPECT_EQ(scene.modelId, model.GetId());
  EXPECT_EQ(scene.modelRevision, model.GetRevision());
}

TEST(RenderScene, CountsInstancesAndBounds) {
  const Fixture f = MakeFixture();
  const drawing::RenderScene scene = Build(f.model);
  const std::vector<model::ComponentDefinition> definitions = f.model.Definitions();
  // Mesh 0 belongs to the root and mesh i + 1 to definition i. A wrong count has to stop the test
  // here, because the loop below indexes meshKeys by the number of definitions.
  ASSERT_EQ(scene.meshCount, definitions.size() + 1);
  for (std::size_t i = 0; i < definitions.size(); ++i) EXPECT_EQ(scene.meshKeys[i + 1], definitions[i].Entities().Context());

  // Root, three boxes, the group and the hidden group; nothing of the group on the hidden layer.
  ASSERT_EQ(scene.instanceCount, 6u);
  // meshKeys and meshes run in parallel, so the position of the box's context among the keys is
  // also the index of its mesh.
  const std::uint64_t boxMesh = std::ranges::find(scene.meshKeys, f.box.Entities().Context()) - scene.meshKeys.begin();
  const auto boxes = std::ranges::count_if(scene.instances, [&](const auto& i) { return i.meshIndex == boxMesh; });
  EXPECT_EQ(boxes, 3);
  // Six square faces of two triangles each.
  EXPECT_EQ(scene.meshes[boxMesh]->triangleCount, 12u);
  // A hidden group stays in the instance list with its flag set, while content on a hidden layer
  // gets no instance at all.
  const auto hidden = std::ranges::count_if(scene.instances, [](const auto& i) { return i.hidden; });
  EXPECT_EQ(hidden, 1);
  // Drawn: root 2, boxes 3 · 12, group 2, hidden group 2 (hidden instances count).
  EXPECT_EQ(scene.drawnTriangleCount, 2u + 36u + 2u + 2u);
  // Root, box, the unplaced "spare" (unique triangles only), the two groups' squares; the
  // layered group's definition holds an instance and no faces.
  EXPECT_EQ(scene.uniqueTriangleCount, 2u + 12u + 2u + 2u + 2u);
  // Bounds: root square, the boxes up to x = 31, the group at y = 5..6; not the hidden group.
  ASSERT_TRUE(scene.bounds);
  EXPECT_EQ(scene.bounds->min, (Point{0, 0, 0}));
  EXPECT_EQ(scene.bounds->max, (Point{31, 6, 1}));
  // Only the root's own instance has an empty path; every placed one carries the ids of the path
  // that leads to it. Comparing the two conditions checks both directions at once.
  for (const drawing::MeshInstance& instance : scene.instances) {
    EXPECT_EQ(instance.pathIds.empty(), instance.meshIndex == 0);
  }
}

TEST(RenderScene, FacingCameraInstanceSweepsItsBounds) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition sign = b.AddDefinition("sign", {});
  // An upright rectangle, 2 wide and 1 high, lying in the plane y = 0. Having no depth in y, it
  // makes any sweep about the vertical axis visible in the y bounds.
  ShellWriter(b, sign.Entities()).Polygon({{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 1}});
  b.SetFacingCamera(sign, true);
  b.AddComponentInstance(b.RootContext(), "", sign, Move(5, 5), std::nullopt, model::Visibility::Visible);
  auto model = b.Finish();
  ASSERT_TRUE(model);
  const drawing::RenderScene scene = Build(*model);
  // The root has no geometry of its own, so the sign is the only instance and its mesh is number
  // 1, after the root's.
  ASSERT_EQ(scene.instances.size(), 1u);
  const drawing::MeshInstance& instance = scene.instances.front();
  ASSERT_TRUE(instance.facing);
  EXPECT_EQ(instance.facing->steps, 1u);
  // The box of the sign as it was placed, before any turning: x = 5..7, y = 5..5, z = 0..1. The
  // scene must use the larger box that holds the sign in every turned position, so that it is not
  // lost from the bounds when the camera moves.
  const cgmath::BBox3<double> placed = cgmath::TransformBox(instance.transform, *scene.meshes[1]->bounds);
  ASSERT_TRUE(scene.bounds);
  EXPECT_EQ(*scene.bounds, model::FacingCameraBounds(instance.facing->transform, placed));
  EXPECT_LT(scene.bounds->min.y, placed.min.y);  // turned about z, the sign sweeps a disc
}

TEST(RenderScene, TexturedContainersShareOneImageAndSectionsClip) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  // The material is put on the two placements below, not on the faces of the box, so its texture
  // has to arrive through the instances.
  const model::Material brick = b.AddMaterial("brick", {1, 1, 1, 1}, model::ImageTexture{{9, 8, 7}, 1.0, 1.0});
  const model::ComponentDefinition box = b.AddDefinition("box", {});
  ShellWriter(b, box.Entities()).Box({0, 0, 0}, {1, 1, 1});
  b.AddComponentInstance(root, "", box, Move(0), brick, model::Visibility::Visible);
  b.AddComponentInstance(root, "", box, Move(3), brick, model::Visibility::Visible);
  // The plane lies at z = 0.5 in the root and cuts both unit boxes at half their height. Each cut
  // is a square of four segments, and with two entries per segment the outline holds 2 · 4 · 2 =
  // 16.
  model::section_testing::ActivePlane(b, root, {0, 0, 0.5}, {0, 0, 1});
  auto model = b.Finish();
  ASSERT_TRUE(model);
  const drawing::RenderScene scene = Build(*model);
  ASSERT_EQ(scene.instances.size(), 2u);
  // Checked first because two null textures would also compare equal below.
  ASSERT_NE(scene.instances[0].texture, nullptr);
  // Compares the pointers, not the contents: two equal copies of the image would fail here.
  EXPECT_EQ(scene.instances[0].texture, scene.instances[1].texture);
  EXPECT_EQ(scene.instances[0].texture->bytes, (std::vector<std::uint8_t>{9, 8, 7}));
  for (const drawing::MeshInstance& instance : scene.instances) {
    // The plane belongs to the root, yet each box instance inside it carries the plane. The
    // placements are pure translations, so the normal is still (0, 0, 1).
    ASSERT_EQ(instance.clipPlanes.size(), 1u);
    EXPECT_EQ(instance.clipPlanes[0].normal, (Vector{0, 0, 1}));
  }
  // Two boxes cut through their middles: 2 · 4 outline segments, and their fills.
  EXPECT_EQ(scene.sectionOutline.size(), 16u);
  EXPECT_FALSE(scene.sectionFill.empty());
}

/// Which meshes of `next` are the very objects of `previous`, by context index.
std::map<std::uint64_t, bool> Reused(const drawing::RenderScene& previous, const drawing::RenderScene& next) {
  std::map<std::uint64_t, bool> reused;
  for (std::size_t i = 0; i < next.meshes.size(); ++i) {
    // Looked up by key rather than by position, so the result does not depend on both scenes
    // listing their contexts in the same order.
    const auto at = std::ranges::find(previous.meshKeys, next.meshKeys[i]);
    // Pointer identity is what counts: a mesh built anew with equal contents is reported as not
    // reused, and so is one whose context the previous scene lacks.
    reused[next.meshKeys[i]] =
        at != previous.meshKeys.end() && previous.meshes[at - previous.meshKeys.begin()] == next.meshes[i];
  }
  return reused;
}

TEST(RenderScene, IncrementalBuildsRebuildWhatTheRealChangesTouch) {
  struct Case {
    const char* name;
    // Takes the fixture as an argument because each case runs on a new one, whose handles do not
    // exist yet when the table is written.
    std::function<void(Fixture&, model::ModelOperation&)> edit;
    // Expected outcome for the box definition and for the root. All other contexts are expected to
    // be lent in every case, so they have no column.
    bool boxRebuilt;
    bool rootRebuilt;
  };
  // Moving a group changes a placement, and placements live in the instances, so no mesh is
  // rebuilt. An edit inside the definition rebuilds the box's mesh once for all its placements and
  // leaves the root's alone, and an edge drawn in the root does the reverse.
  const Case cases[] = {
      {"move a group", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.group.Transform(op, Move(1))); }, false, false},
      {"paint a face in the definition",
       [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.boxFace.SetMaterial(op, f.paint)); }, true, false},
      {"erase a face in the definition",
       [](Fixture& f, model::ModelOperation& op) {
         ASSERT_TRUE(f.box.Entities().EraseElements(op, std::vector<model::DrawingElement>{f.boxFace}));
       },
       true, false},
      {"move a vertex in the definition",
       [](Fixture& f, model::ModelOperation& op) {
         // One vertex and one offset, passed below as spans of length one.
         const model::Vertex corner = f.box.Entities().Vertices().front();
         const cgmath::Vector3<double> offset{0.0, 0.0, 0.25};
         ASSERT_TRUE(f.box.Entities().MoveVertices(op, std::span(&corner, 1), std::span(&offset, 1)));
       },
       true, false},
      {"hide an edge in the definition",
       [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.box.Entities().Edges().front().SetHidden(op, true)); },
       true, false},
      {"draw an edge in the root",
       [](Fixture& f, model::ModelOperation& op) {
         // Drawn away from all other geometry, so the edit touches the root's context and nothing
         // else.
         ASSERT_TRUE(f.model.RootContext().AddEdge(op, {-3, -3, 0}, {-4, -3, 0}, std::nullopt, model::FaceFill{}));
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps the edits from adding up.
    Fixture f = MakeFixture();
    // Has to be built before the edit: lending needs a scene of the revision at which the change
    // set starts.
    const drawing::RenderScene before = Build(f.model);
    const model::ModelChangeSet changes = Edit(f.model, [&](model::ModelOperation& op) { c.edit(f, op); });
    const drawing::RenderScene after = Build(f.model, &before, &changes);
    const auto reused = Reused(before, after);
    for (const auto& [key, same] : reused) {
      // Key 0 is the root's context. Every key that is neither the root nor the box must keep its
      // mesh.
      const bool rebuilt = key == 0 ? c.rootRebuilt : key == f.box.Entities().Context() ? c.boxRebuilt : false;
      EXPECT_EQ(same, !rebuilt) << "context " << key;
    }
    // Lent or not, the scene is the one a cold build gives.
    const drawing::RenderScene cold = Build(f.model);
    // The cold build gets no previous scene, so nothing in it can be lent. A stale mesh lent by
    // mistake would show as a difference, for example 12 box triangles instead of 10 after a face
    // is erased.
    EXPECT_EQ(after.uniqueTriangleCount, cold.uniqueTriangleCount);
    EXPECT_EQ(after.uniqueEdgeCount, cold.uniqueEdgeCount);
    EXPECT_EQ(after.bounds, cold.bounds);
  }
}

TEST(RenderScene, RecolouringAMaterialRebuildsTheMeshesPaintedWithIt) {
  Fixture f = MakeFixture();
  // The paint goes on in an operation of its own, so that the scene built next already shows it
  // and the second change set holds nothing but the new colour.
  const model::ModelChangeSet painted = Edit(f.model, [&](model::ModelOperation& op) { ASSERT_TRUE(f.boxFace.SetMaterial(op, f.paint)); });
  const drawing::RenderScene before = Build(f.model);
  // This edit touches the material and no geometry, so the build has to find out by itself which
  // meshes are painted with it.
  const model::ModelChangeSet changes = Edit(f.model, [&](model::ModelOperation& op) {
    ASSERT_TRUE(f.paint.SetColor(op, {0.9f, 0.1f, 0.1f, 1.0f}));
  });
  const drawing::RenderScene after = Build(f.model, &before, &changes);
  for (const auto& [key, same] : Reused(before, after)) {
    // The box is the only definition with a face in this paint, so its mesh alone is rebuilt and
    // all others are lent.
    EXPECT_EQ(same, key != f.box.Entities().Context()) << "context " << key;
  }
  (void)painted;
}

TEST(RenderScene, NoLendingAcrossRevisionsOrModels) {
  Fixture f = MakeFixture();
  const drawing::RenderScene first = Build(f.model);
  // Each Edit commits one operation, so the model is now one step past `first`, and the next edit
  // takes it a second step further.
  const model::ModelChangeSet skipped = Edit(f.model, [&](model::ModelOperation& op) { ASSERT_TRUE(f.group.Transform(op, Move(1))); });
  const model::ModelChangeSet last = Edit(f.model, [&](model::ModelOperation& op) { ASSERT_TRUE(f.group.Transform(op, Move(1))); });
  // `first` is two revisions back: `last` does not span from it.
  for (const auto& [key, same] : Reused(first, Build(f.model, &first, &last))) EXPECT_FALSE(same) << key;

  // Made by the same steps, so the two models have matching content. A scene of one must still
  // lend nothing to the other, which the build can tell from the model id kept in each scene.
  Fixture other = MakeFixture();
  const drawing::RenderScene foreign = Build(other.model);
  for (const auto& [key, same] : Reused(foreign, Build(f.model, &foreign, &last))) EXPECT_FALSE(same) << key;
  (void)skipped;
}

TEST(RenderScene, PreparedMeshIsTakenEvenAfterAGeometryChange) {
  Fixture f = MakeFixture();
  const drawing::RenderScene before = Build(f.model);
  const model::ModelChangeSet changes = Edit(f.model, [&](model::ModelOperation& op) {
    ASSERT_TRUE(f.box.Entities().EraseElements(op, std::vector<model::DrawingElement>{f.boxFace}));
  });
  // Made after the commit, so it already describes the box without the erased face.
  auto prepared = BuildMeshResource(f.box.Entities());
  ASSERT_TRUE(prepared);
  const drawing::PreparedMeshes meshes{{f.box.Entities().Context(), *prepared}};
  const drawing::RenderScene after = Build(f.model, &before, &changes, &meshes);
  const auto at = std::ranges::find(after.meshKeys, f.box.Entities().Context()) - after.meshKeys.begin();
  // The very object handed in must end up in the scene, neither a new build of the same geometry
  // nor the mesh of the previous scene.
  EXPECT_EQ(after.meshes[at], *prepared);
  // The box had 12 triangles, and the erased square took two of them.
  EXPECT_EQ(after.meshes[at]->triangleCount, 10u);
}

}  // namespace
}  // namespace scene::testing
