// Incremental render scenes: after each edit, its undo and its redo, a scene built from the
// previous one and the change set equals a scene built from nothing; and instances below
// root containers that no change reaches are the previous scene's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "scene/MeshResources.h"
#include "scene/src/InstancePlacer.h"
#include "scene/support/SceneFixtures.h"

namespace scene::testing {
namespace {

using model::testing::Rectangle;

/// The root holds a square, an inactive section plane, an instance of "box" and five groups:
/// `a` (a square, an inactive section plane, a box and group `nested` on a layer), `b`
/// (painted), `c` (painted with a textured material), `holder` (nothing but a box) and
/// `hidden`. "spare" is never placed.
struct Fixture {
  // Starts out empty so that the handles below can be filled while the builder is still open.
  // MakeFixture moves the built model in as its last step.
  model::Model model = model::Model::CreateEmpty();
  // Placed three times: in the root, in `a` and in `holder`. One edit of its contents therefore
  // has to reach a top-level instance and two nested ones.
  model::ComponentDefinition box;
  model::Group a;
  model::Group b;
  model::Group holder;
  // The only placement built as hidden. The "shown group" case reveals it, so an instance that
  // started out hidden has to change.
  model::Group hidden;
  model::ComponentInstance boxInA;
  model::Material paint;
  model::Material brick;
  // Holds only group `nested`. Hiding it changes what `a` shows although neither `a` nor its
  // definition is edited.
  model::Layer layer;
  model::SectionPlane rootPlane;
  model::SectionPlane planeInA;
};

/// Whether `c` wears the textured material; textured instances are never kept, so only a
/// model without one has every instance below the root kept as one run.
enum class TexturedGroup { Yes, No };

// Builds the scene's model from scratch for each caller, so an edit in one case can't leak into
// the next. The order of the AddDefinition calls matters: "spare" has to come before the others
// for its purge to move their meshes.
Fixture MakeFixture(TexturedGroup textured = TexturedGroup::Yes) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  Fixture f;
  f.paint = b.AddMaterial("paint", {0.2f, 0.4f, 0.6f, 1.0f}, std::nullopt);
  // Added in both variants. The variants differ only in whether `c` is placed with it.
  f.brick = b.AddMaterial("brick", {1, 1, 1, 1}, model::ImageTexture{{9, 8, 7}, 1.0, 1.0});
  f.layer = b.AddLayer("nested", {}, model::Visibility::Visible);
  // The square's edges all bound a face, which is how FreeRootEdge tells them from an edge drawn
  // on its own.
  ShellWriter(b, root).Polygon(Rectangle(0, 0, 1, 1, 0));
  // Never placed; purging it moves the meshes of every definition after it.
  ShellWriter(b, b.AddDefinition("spare", {}).Entities()).Polygon(Rectangle(0, 0, 3, 3, 0));
  // The plane lies at z = 0.5, halfway up a unit box standing on z = 0, so it has solid geometry
  // to cut once it is active. It is built inactive so that cases start unclipped unless their
  // setup activates it.
  f.rootPlane = b.AddSectionPlane(root, cgmath::Plane3<double>{{0, 0, 0.5}, {0, 0, 1}}, "root", "R",
                                  model::SectionActivity::Inactive, model::Visibility::Visible);
  f.box = b.AddDefinition("box", {});
  ShellWriter(b, f.box.Entities()).Box({0, 0, 0}, {1, 1, 1});
  b.AddComponentInstance(root, "", f.box, Move(20), std::nullopt, model::Visibility::Visible);

  // Each group gets a definition of its own. An edit made through one group's
  // Definition().Entities() therefore leaves the other groups' contents alone.
  const model::ComponentDefinition aDef = b.AddDefinition("", {});
  ShellWriter(b, aDef.Entities()).Polygon(Rectangle(0, 0, 2, 2, 0));
  f.planeInA = b.AddSectionPlane(aDef.Entities(), cgmath::Plane3<double>{{0.5, 0, 0}, {1, 0, 0}}, "in a", "A",
                                 model::SectionActivity::Inactive, model::Visibility::Visible);
  // Puts `box` below a group as well as in the root, so a change to the box definition must also
  // be followed up through `a`.
  f.boxInA = b.AddComponentInstance(aDef.Entities(), "", f.box, Move(0, 0, 1), std::nullopt, model::Visibility::Visible);
  const model::ComponentDefinition nestedDef = b.AddDefinition("", {});
  ShellWriter(b, nestedDef.Entities()).Polygon(Rectangle(0, 0, 1, 1, 0));
  // Two levels below the root. A change that touches only this group or its layer must still count
  // as reaching the root container `a`.
  const model::Group nested = b.AddGroup(aDef.Entities(), "", nestedDef, Move(3), std::nullopt, model::Visibility::Visible);
  EXPECT_TRUE(b.SetLayer(nested, f.layer));
  f.a = b.AddGroup(root, "", aDef, Move(0, 5), std::nullopt, model::Visibility::Visible);

  const model::ComponentDefinition bDef = b.AddDefinition("", {});
  ShellWriter(b, bDef.Entities()).Polygon(Rectangle(0, 0, 1, 1, 0));
  // The material is on the placement, not on the square's face. Recolouring `paint` therefore
  // changes how `b` looks without changing anything in its definition.
  f.b = b.AddGroup(root, "", bDef, Move(0, 10), f.paint, model::Visibility::Visible);
  const model::ComponentDefinition cDef = b.AddDefinition("", {});
  ShellWriter(b, cDef.Entities()).Polygon(Rectangle(0, 0, 1, 1, 0));
  b.AddGroup(root, "", cDef, Move(0, 15), textured == TexturedGroup::Yes ? std::optional(f.brick) : std::nullopt,
             model::Visibility::Visible);
  const model::ComponentDefinition holderDef = b.AddDefinition("", {});
  // The holder has a child but no faces or edges. It has no instance of its own until something is
  // drawn in it, while the box below it is drawn all the same.
  b.AddComponentInstance(holderDef.Entities(), "", f.box, Move(0), std::nullopt, model::Visibility::Visible);
  f.holder = b.AddGroup(root, "", holderDef, Move(0, 20), std::nullopt, model::Visibility::Visible);
  const model::ComponentDefinition hiddenDef = b.AddDefinition("", {});
  ShellWriter(b, hiddenDef.Entities()).Polygon(Rectangle(0, 0, 1, 1, 0));
  f.hidden = b.AddGroup(root, "", hiddenDef, Move(0, 25), std::nullopt, model::Visibility::Hidden);
  auto built = b.Finish();
  // EXPECT and not ASSERT, because gtest's fatal macros return without a value and so can't be
  // used in a function that returns a Fixture.
  EXPECT_TRUE(built) << built.error().message;
  // The handles collected above came from the builder, and from here on the tests use them
  // together with this model.
  f.model = std::move(*built);
  return f;
}


// Compares what the meshes hold, never their addresses, since a rebuilt mesh is a different object
// with equal contents. No check is fatal, so one run reports every field that differs.
void ExpectSameMesh(const drawing::MeshResource& a, const drawing::MeshResource& b) {
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(a.ranges, b.ranges);
  EXPECT_EQ(a.textures, b.textures);
  EXPECT_EQ(a.edgeVertices, b.edgeVertices);
  EXPECT_EQ(a.softEdgeVertices, b.softEdgeVertices);
  EXPECT_EQ(a.bounds, b.bounds);
  EXPECT_EQ(a.triangleCount, b.triangleCount);
  EXPECT_EQ(a.edgeCount, b.edgeCount);
}

// A fatal check in here leaves only this helper. The caller goes on to the next instance, so one
// mismatch doesn't hide later ones.
void ExpectSameInstance(const drawing::MeshInstance& a, const drawing::MeshInstance& b) {
  EXPECT_EQ(a.meshIndex, b.meshIndex);
  EXPECT_EQ(a.transform, b.transform);
  EXPECT_EQ(a.inheritedColor, b.inheritedColor);
  EXPECT_EQ(a.pathIds, b.pathIds);
  EXPECT_EQ(a.hidden, b.hidden);
  // Presence is compared before contents. Once both sides are known to agree, testing `a` alone is
  // enough to dereference both; the facing check below works the same way.
  ASSERT_EQ(a.texture == nullptr, b.texture == nullptr);
  if (a.texture) {
    // Two scenes may hold separate image objects for one material, so the pixels are compared
    // here. Sharing within a scene is checked by ExpectSameScene.
    EXPECT_EQ(a.texture->bytes, b.texture->bytes);
    EXPECT_EQ(a.texture->width, b.texture->width);
    EXPECT_EQ(a.texture->height, b.texture->height);
  }
  ASSERT_EQ(a.facing.has_value(), b.facing.has_value());
  if (a.facing) {
    EXPECT_EQ(a.facing->transform, b.facing->transform);
    EXPECT_EQ(a.facing->steps, b.facing->steps);
  }
  // Fatal, because the loop indexes both lists by the length of the first.
  ASSERT_EQ(a.clipPlanes.size(), b.clipPlanes.size());
  for (std::size_t i = 0; i < a.clipPlanes.size(); ++i) {
    EXPECT_EQ(a.clipPlanes[i].point, b.clipPlanes[i].point);
    EXPECT_EQ(a.clipPlanes[i].normal, b.clipPlanes[i].normal);
  }
  EXPECT_EQ(a.bounds, b.bounds);
}

/// Every field, meshes by content, instances in order; texture images by content, and one
/// image per material within each scene.
void ExpectSameScene(const drawing::RenderScene& incremental, const drawing::RenderScene& full) {
  // Key i names the context that mesh i was made from, so equal keys mean the meshes also come in
  // the same order. A mesh under the wrong key fails here even when its contents match another.
  EXPECT_EQ(incremental.meshKeys, full.meshKeys);
  EXPECT_EQ(incremental.sectionPlaneContexts, full.sectionPlaneContexts);
  // Fatal, because the loop below indexes both lists by the full scene's length.
  ASSERT_EQ(incremental.meshes.size(), full.meshes.size());
  for (std::size_t i = 0; i < full.meshes.size(); ++i) {
    SCOPED_TRACE("mesh of context " + std::to_string(full.meshKeys[i]));
    ExpectSameMesh(*incremental.meshes[i], *full.meshes[i]);
  }
  ASSERT_EQ(incremental.instances.size(), full.instances.size());
  for (std::size_t i = 0; i < full.instances.size(); ++i) {
    SCOPED_TRACE("instance " + std::to_string(i));
    ExpectSameInstance(incremental.instances[i], full.instances[i]);
    // Checks each pair of instances once. If instances 3 and 7 share an image in the full scene,
    // they must share one in the incremental scene too; two images with equal bytes would pass the
    // content check above but fail here. Untextured pairs give false on both sides.
    for (std::size_t j = 0; j < i; ++j) {
      const bool shareFull = full.instances[i].texture && full.instances[i].texture == full.instances[j].texture;
      const bool shareIncremental =
          incremental.instances[i].texture && incremental.instances[i].texture == incremental.instances[j].texture;
      EXPECT_EQ(shareIncremental, shareFull) << "with instance " << j;
    }
  }
  EXPECT_EQ(incremental.bounds, full.bounds);
  // The totals are checked apart from the lists because a build that starts from an older scene
  // could have the right instances and still carry an outdated sum.
  EXPECT_EQ(incremental.meshCount, full.meshCount);
  EXPECT_EQ(incremental.instanceCount, full.instanceCount);
  EXPECT_EQ(incremental.uniqueTriangleCount, full.uniqueTriangleCount);
  EXPECT_EQ(incremental.drawnTriangleCount, full.drawnTriangleCount);
  EXPECT_EQ(incremental.uniqueEdgeCount, full.uniqueEdgeCount);
  EXPECT_EQ(incremental.drawnEdgeCount, full.drawnEdgeCount);
  EXPECT_EQ(incremental.modelId, full.modelId);
  EXPECT_EQ(incremental.modelRevision, full.modelRevision);
  EXPECT_EQ(incremental.sectionOutline, full.sectionOutline);
  EXPECT_EQ(incremental.sectionFill, full.sectionFill);
}

// The segment from (-3, -3) to (-4, -3) lies clear of the root's unit square, so it touches no
// face. FreeRootEdge depends on that. The function serves as an edit, as a setup and as the
// closing step of the sweep.
void DrawInRoot(Fixture& f, model::ModelOperation& op) {
  ASSERT_TRUE(f.model.RootContext().AddEdge(op, {-3, -3, 0}, {-4, -3, 0}, std::nullopt, model::FaceFill{}));
}

/// The root's edge that bounds no face (the one DrawInRoot made).
model::Edge FreeRootEdge(const Fixture& f) {
  // Returns the first match in list order, so a caller that needs one particular edge must make
  // sure that only one edge is free. The cases that call it draw a single one in their setup.
  for (const model::Edge& edge : f.model.RootContext().Edges()) {
    if (edge.Faces().empty()) return edge;
  }
  // ADD_FAILURE records the failure and carries on, so an empty edge is handed back afterwards.
  ADD_FAILURE() << "no free edge in the root";
  return {};
}

using EditFn = std::function<void(Fixture&, model::ModelOperation&)>;

// One row of the sweep. The functions take the fixture as an argument and capture nothing, so the
// same row can run against a fresh fixture for each textured variant.
struct Case {
  const char* name;
  EditFn edit;
  /// Run and built before the scene the edit starts from, when given.
  EditFn setup = nullptr;
};

// Used as a setup, so that the starting scene is already clipped. Cases that remove the plane, or
// edit beneath it, need that state in the previous scene and not in the change set.
void ActivateRootPlane(Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.rootPlane.SetActive(op, true)); }

// Rows are independent of each other, as each runs on its own fixture. A new row needs an edit
// that can be undone and redone, because the sweep replays both.
const Case kCases[] = {
    {"an edge in the root", DrawInRoot},
    {"an edge in a group",
     [](Fixture& f, model::ModelOperation& op) {
       // Runs corner to corner across the 2 by 2 square of `a`, in the group's own coordinates.
       ASSERT_TRUE(f.a.Definition().Entities().AddEdge(op, {0, 0, 0}, {2, 2, 0}, std::nullopt, model::FaceFill{}));
     }},
    {"an edge in a nested definition",
     [](Fixture& f, model::ModelOperation& op) {
       // The box's space diagonal. One edit of one definition has to show up in all three places
       // where the box is drawn.
       ASSERT_TRUE(f.box.Entities().AddEdge(op, {0, 0, 0}, {1, 1, 1}, std::nullopt, model::FaceFill{}));
     }},
    {"a moved group", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.b.Transform(op, Move(4))); }},
    {"a moved nested instance", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.boxInA.Transform(op, Move(1))); }},
    {"an erased group",
     [](Fixture& f, model::ModelOperation& op) {
       ASSERT_TRUE(f.model.RootContext().EraseElements(op, std::vector<model::DrawingElement>{f.b}));
     }},
    {"a painted group", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.a.SetMaterial(op, f.paint)); }},
    {"a recoloured material", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.paint.SetColor(op, {0.9f, 0.1f, 0.1f, 1.0f})); }},
    {"a hidden group", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.holder.SetHidden(op, true)); }},
    {"a shown group", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.hidden.SetHidden(op, false)); }},
    {"a hidden layer", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.layer.SetVisible(op, false)); }},
    {"the root's section plane made active",
     [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.rootPlane.SetActive(op, true)); }},
    {"a group's section plane made active",
     [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.planeInA.SetActive(op, true)); }},
    {"a definition made to face the camera",
     [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.box.SetFacingCamera(op, true)); }},
    {"an edge in a group that held nothing to draw",
     [](Fixture& f, model::ModelOperation& op) {
       // The group gains an instance of its own, so the new scene has one that the previous scene
       // can't supply. Undo has to take it away again.
       ASSERT_TRUE(f.holder.Definition().Entities().AddEdge(op, {0, 0, 0}, {1, 0, 0}, std::nullopt, model::FaceFill{}));
     }},
    {"every face and edge of a group erased",
     [](Fixture& f, model::ModelOperation& op) {
       // The reverse of the case above: `b` stays placed but has nothing left to draw, and its
       // undo must bring the instance back.
       model::Entities contents = f.b.Definition().Entities();
       ASSERT_TRUE(contents.EraseEdges(op, contents.Edges()));
     }},
    {"the active root plane made inactive",
     [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.rootPlane.SetActive(op, false)); }, ActivateRootPlane},
    {"the active root plane erased",
     [](Fixture& f, model::ModelOperation& op) {
       // Differs from making the plane inactive in that the plane itself is gone afterwards, yet
       // the clipping has to end just the same.
       ASSERT_TRUE(f.model.RootContext().Erase(op, f.rootPlane));
     },
     ActivateRootPlane},
    {"an edge in the root under an active plane", DrawInRoot, ActivateRootPlane},
    {"two free edges in the root",
     [](Fixture& f, model::ModelOperation& op) {
       // Both edges are added in one operation, so a single change set carries two additions. At x
       // = -6 and x = -7 they don't touch each other.
       ASSERT_TRUE(f.model.RootContext().AddEdge(op, {-6, 0, 0}, {-6, 1, 0}, std::nullopt, model::FaceFill{}));
       ASSERT_TRUE(f.model.RootContext().AddEdge(op, {-7, 0, 0}, {-7, 1, 0}, std::nullopt, model::FaceFill{}));
     }},
    {"the root's free edge moved",
     [](Fixture& f, model::ModelOperation& op) {
       // Moves the edge as a whole: its height goes from y = -3 to y = -4 and its length stays 1.
       const std::vector<model::DrawingElement> moved{FreeRootEdge(f)};
       ASSERT_TRUE(f.model.RootContext().TransformEntities(op, moved, Move(0, -1)));
     },
     DrawInRoot},
    {"an edge from the root's free edge, whose other end moves",
     [](Fixture& f, model::ModelOperation& op) {
       // The handles are read before anything is added. Once the second edge exists, two edges
       // bound no face and FreeRootEdge could return either.
       const model::Edge free = FreeRootEdge(f);
       const model::Vertex start = free.Start();
       const model::Vertex end = free.End();
       ASSERT_TRUE(f.model.RootContext().AddEdge(op, end.Position(), end.Position() + cgmath::Vector3<double>{0, -1, 0},
                                                 std::nullopt, model::FaceFill{}));
       // The new edge starts at the free edge's end and the free edge's start is then moved, so
       // one change set holds an added edge and an altered neighbour.
       const std::vector<model::Vertex> moved{start};
       const std::vector<cgmath::Vector3<double>> offsets{{0, -2, 0}};
       ASSERT_TRUE(f.model.RootContext().MoveVertices(op, moved, offsets));
     },
     DrawInRoot},
    {"an edge crossing the root's free edge",
     [](Fixture& f, model::ModelOperation& op) {
       // Crosses the free edge at (-3.5, -3), the middle of both segments, so the crossing is at
       // no existing end point.
       ASSERT_TRUE(f.model.RootContext().AddEdge(op, {-3.5, -3.5, 0}, {-3.5, -2.5, 0}, std::nullopt, model::FaceFill{}));
     },
     DrawInRoot},
    // Its undo brings back an edge listed before the other free one.
    {"the first of two free edges in the root erased",
     [](Fixture& f, model::ModelOperation& op) {
       std::vector<model::Edge> first;
       // Picks the edge by position, since two free edges exist here. Comparing with == is exact
       // because -6 was passed in as it stands and a double represents it exactly.
       for (const model::Edge& edge : f.model.RootContext().Edges()) {
         if (edge.Faces().empty() && edge.Start().Position().x == -6) first.push_back(edge);
       }
       // Without this check the case could pass by erasing nothing.
       ASSERT_EQ(first.size(), 1u);
       ASSERT_TRUE(f.model.RootContext().EraseEdges(op, first));
     },
     [](Fixture& f, model::ModelOperation& op) {
       // The edge at x = -6 is drawn before the one at x = -7, and it is the one that the edit
       // erases.
       ASSERT_TRUE(f.model.RootContext().AddEdge(op, {-6, 0, 0}, {-6, 1, 0}, std::nullopt, model::FaceFill{}));
       ASSERT_TRUE(f.model.RootContext().AddEdge(op, {-7, 0, 0}, {-7, 1, 0}, std::nullopt, model::FaceFill{}));
     }},
    {"an edge across the root's square",
     [](Fixture& f, model::ModelOperation& op) {
       // Joins two corners of the root's square. Unlike DrawInRoot it meets a face, so the root's
       // faces are involved as well as its edges.
       ASSERT_TRUE(f.model.RootContext().AddEdge(op, {0, 0, 0}, {1, 1, 0}, std::nullopt, model::FaceFill{}));
     }},
    {"an unused definition purged",
     [](Fixture& f, model::ModelOperation& op) {
       // No instance draws "spare", so the picture stays the same while the mesh list gets
       // shorter. Mesh indices held by the previous instances can't simply be carried over.
       auto purged = f.model.PurgeUnused(op);
       ASSERT_TRUE(purged) << purged.error().message;
     }},
};

/// Builds incrementally from `previous` and checks the result against a build from nothing.
drawing::RenderScene Step(const Fixture& f, const drawing::RenderScene& previous, const model::ModelChangeSet& changes) {
  // `previous` must show the model as it was just before `changes`, and the model must already
  // include them. The result is returned so that the next step can start from it; an error that
  // slips into one scene can then surface in a later one.
  drawing::RenderScene incremental = Build(f.model, &previous, &changes);
  ExpectSameScene(incremental, Build(f.model));
  return incremental;
}

// Only the starting scene is a full build. The four steps after it each build on the previous
// step's incremental scene, so a chain of reused parts is tested and not just a single reuse.
TEST(IncrementalScene, EqualsAFullBuildAfterEachEditItsUndoAndRedo) {
  for (const TexturedGroup textured : {TexturedGroup::Yes, TexturedGroup::No}) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (textured == TexturedGroup::Yes ? "" : ", nothing textured"));
    Fixture f = MakeFixture(textured);
    // The change set of the setup is dropped, since the scene is first built after it.
    if (c.setup) Edit(f.model, [&](model::ModelOperation& op) { c.setup(f, op); });
    drawing::RenderScene scene = Build(f.model);
    {
      SCOPED_TRACE("edit");
      const model::ModelChangeSet changes = Edit(f.model, [&](model::ModelOperation& op) { c.edit(f, op); });
      scene = Step(f, scene, changes);
    }
    {
      SCOPED_TRACE("undo");
      // Undo reports its effect as a change set like that of an edit, so the same Step can check
      // it.
      auto changes = f.model.Undo();
      ASSERT_TRUE(changes) << changes.error().message;
      scene = Step(f, scene, *changes);
    }
    {
      SCOPED_TRACE("redo");
      auto changes = f.model.Redo();
      ASSERT_TRUE(changes) << changes.error().message;
      scene = Step(f, scene, *changes);
    }
    {
      SCOPED_TRACE("then an edge in the root");
      // Checks that the scene left by a redo is still a sound base for an ordinary edit. In cases
      // that have already drawn this edge, the same segment is drawn again.
      const model::ModelChangeSet changes = Edit(f.model, [&](model::ModelOperation& op) { DrawInRoot(f, op); });
      scene = Step(f, scene, changes);
    }
  }
  }
}

TEST(IncrementalScene, SectionPlanesClipAndCutAfterIncrementalBuilds) {
  // The equality above holds for planes too; this pins that they are really in the scene.
  Fixture f = MakeFixture();
  drawing::RenderScene scene = Build(f.model);
  // Both section planes of the fixture start inactive, so nothing is cut yet. This makes the
  // non-empty outline further down the effect of the activation.
  EXPECT_TRUE(scene.sectionOutline.empty());
  const model::ModelChangeSet active = Edit(f.model, [&](model::ModelOperation& op) { ASSERT_TRUE(f.rootPlane.SetActive(op, true)); });
  scene = Step(f, scene, active);
  const model::ModelChangeSet drawn = Edit(f.model, [&](model::ModelOperation& op) { DrawInRoot(f, op); });
  // An edit that has nothing to do with the plane follows, and the cut must survive the
  // incremental build.
  scene = Step(f, scene, drawn);
  // The boxes (top-level, in `a`, in `holder`) are cut by z = 0.5; every instance is clipped.
  EXPECT_FALSE(scene.sectionOutline.empty());
  EXPECT_FALSE(scene.sectionFill.empty());
  // Exactly one plane, because the plane inside `a` stays inactive. The root's plane also reaches
  // the instances nested in groups.
  for (const drawing::MeshInstance& instance : scene.instances) EXPECT_EQ(instance.clipPlanes.size(), 1u);
}

/// The instance of `scene` whose path is exactly `path`.
template <typename Scene>
auto* InstanceAt(Scene& scene, const std::vector<std::uint64_t>& path) {
  // The decltype makes the pointer const or not to match the scene passed in. Its operand isn't
  // evaluated, so an empty instance list does no harm here.
  decltype(&scene.instances.front()) found = nullptr;
  for (auto& instance : scene.instances) {
    // The search doesn't stop at a match: if two instances had the same path, the last would be
    // returned. Null means that no instance has it.
    if (instance.pathIds == path) found = &instance;
  }
  return found;
}

TEST(IncrementalScene, PreparedMeshesThatStartOrStopDrawingArePlacedAsInAFullBuild) {
  // `holder` draws nothing of its own; `b` draws a square. Prepared meshes swap that round.
  Fixture f = MakeFixture();
  const drawing::RenderScene previous = Build(f.model);
  // The change set concerns the root only. That `holder` and `b` now draw differently can be
  // learned solely from the prepared meshes.
  const model::ModelChangeSet changes = Edit(f.model, [&](model::ModelOperation& op) { DrawInRoot(f, op); });
  auto drawn = BuildMeshResource(f.box.Entities());
  auto nothing = BuildMeshResource(f.holder.Definition().Entities());
  // Both results are dereferenced next, so both must hold a mesh.
  ASSERT_TRUE(drawn && nothing);
  // Keyed by context: the box's mesh goes to `holder`, and the empty mesh made from the holder's
  // contents goes to `b`.
  const drawing::PreparedMeshes prepared{{f.holder.Definition().Entities().Context(), *drawn},
                                         {f.b.Definition().Entities().Context(), *nothing}};
  const drawing::RenderScene incremental = Build(f.model, &previous, &changes, &prepared);
  ExpectSameScene(incremental, Build(f.model, nullptr, nullptr, &prepared));
  // Equality alone would also hold if both builds ignored the prepared meshes. These two checks
  // show that `holder` gained an instance and `b` lost its own.
  EXPECT_NE(InstanceAt(incremental, {f.holder.Id().GetValue()}), nullptr);
  EXPECT_EQ(InstanceAt(incremental, {f.b.Id().GetValue()}), nullptr);
}


TEST(IncrementalScene, SharesTheInstancesAndMeshesOfThePreviousSceneThatStand) {
  // Nothing textured: every instance below the root is kept.
  Fixture f = MakeFixture(TexturedGroup::No);
  drawing::RenderScene scene = Build(f.model);
  // The edit is made before the loop, as Undo and Redo can only replay an operation that exists.
  // The first pass just picks up its change set.
  const model::ModelChangeSet drawn = Edit(f.model, [&](model::ModelOperation& op) { DrawInRoot(f, op); });
  for (const char* step : {"edit", "undo", "redo"}) {
    SCOPED_TRACE(step);
    std::optional<model::ModelChangeSet> changes;
    if (std::string_view(step) == "edit") {
      changes = drawn;
    } else {
      auto replayed = std::string_view(step) == "undo" ? f.model.Undo() : f.model.Redo();
      ASSERT_TRUE(replayed) << replayed.error().message;
      changes = std::move(*replayed);
    }
    // The values themselves, not copies of them, read through const lists (writing access
    // would copy).
    const drawing::RenderScene& previous = scene;
    const drawing::RenderScene next = Build(f.model, &previous, &*changes);
    ExpectSameScene(next, Build(f.model));
    ASSERT_EQ(next.instances.size(), previous.instances.size());
    ASSERT_FALSE(next.instances.empty());
    for (std::size_t i = 0; i < next.instances.size(); ++i) {
      // An empty path marks the root's own instance. Its mesh changes at each step, so it must be
      // a new value, while instances with a path must be the very same objects.
      const bool belowRoot = !previous.instances[i].pathIds.empty();
      EXPECT_EQ(&next.instances[i] == &previous.instances[i], belowRoot) << "instance " << i;
    }
    ASSERT_EQ(next.meshes.size(), previous.meshes.size());
    // Mesh 0 belongs to the root, where each of the three steps adds or removes an edge.
    EXPECT_NE(next.meshes[0], previous.meshes[0]) << "the root's mesh is made again";
    for (std::size_t i = 1; i < next.meshes.size(); ++i) {
      // Compares the addresses of the list entries, not the mesh pointers in them. This is
      // stricter: copying the entries would fail even if they pointed to the same meshes.
      EXPECT_EQ(&next.meshes[i], &previous.meshes[i]) << "mesh " << i;
    }
    // Has to come last, because `previous` refers to `scene` and would change under the
    // comparisons above.
    scene = next;
  }
}

TEST(IncrementalScene, APreviousSceneOfOtherContextsIsNotTakenAsItStands) {
  Fixture f = MakeFixture();
  drawing::RenderScene previous = Build(f.model);
  // As if built when the box definition drew another context.
  const auto box = std::ranges::find(previous.meshKeys, f.box.Entities().Context());
  // Makes sure the key was found before it is overwritten through the iterator.
  ASSERT_NE(box, previous.meshKeys.end());
  *box = 999'999;
  // Edits the very definition whose key was falsified, so its mesh must be replaced although the
  // previous scene doesn't list its context.
  const model::ModelChangeSet changes = Edit(f.model, [&](model::ModelOperation& op) {
    ASSERT_TRUE(f.box.Entities().AddEdge(op, {0, 0, 0}, {1, 1, 1}, std::nullopt, model::FaceFill{}));
  });
  // The comparison covers the keys too, so the made-up 999'999 must not turn up in the new scene.
  ExpectSameScene(Build(f.model, &previous, &changes), Build(f.model));
}

TEST(IncrementalScene, KeepsThePreviousInstancesBelowContainersNoChangeReaches) {
  struct Expectation {
    const char* name;
    EditFn edit;
    // Whether the instance of `a` itself is taken over from the previous scene instead of being
    // placed again.
    bool keptA;
    /// Kept with the mesh it was placed with, so its box stands too.
    bool keptBox = false;
  };
  const Expectation cases[] = {
      {"an edge in the root", DrawInRoot, true, true},
      {"an edge in another group",
       [](Fixture& f, model::ModelOperation& op) {
         ASSERT_TRUE(f.b.Definition().Entities().AddEdge(op, {0, 0, 0}, {1, 1, 0}, std::nullopt, model::FaceFill{}));
       },
       true, true},
      {"an edge in the group itself: its mesh changes, its placements do not",
       [](Fixture& f, model::ModelOperation& op) {
         // The one row where the two flags differ: the instance is kept, but its mesh is made
         // again, so its box has to be worked out anew.
         ASSERT_TRUE(f.a.Definition().Entities().AddEdge(op, {0, 0, 0}, {2, 2, 0}, std::nullopt, model::FaceFill{}));
       },
       true},
      {"a moved instance in the group", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.boxInA.Transform(op, Move(1))); },
       false},
      {"a hidden layer under the group", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.layer.SetVisible(op, false)); },
       false},
      {"a definition in the group made to face the camera",
       [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.box.SetFacingCamera(op, true)); }, false},
      {"the group moved", [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.a.Transform(op, Move(1))); }, false},
      {"a section plane made active elsewhere",
       [](Fixture& f, model::ModelOperation& op) { ASSERT_TRUE(f.rootPlane.SetActive(op, true)); }, false},
  };
  for (const TexturedGroup textured : {TexturedGroup::Yes, TexturedGroup::No}) {
  for (const Expectation& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (textured == TexturedGroup::Yes ? "" : ", nothing textured"));
    Fixture f = MakeFixture(textured);
    drawing::RenderScene previous = Build(f.model);
    // A mark no build makes: a kept instance carries it into the next scene.
    drawing::MeshInstance* marked = InstanceAt(previous, {f.a.Id().GetValue()});
    // Fatal, since the mark is written through this pointer.
    ASSERT_NE(marked, nullptr);
    // `a` is visible in the fixture and no row hides it, so a freshly placed instance has false
    // here.
    marked->hidden = true;
    // Nothing in the fixture or in these edits reaches the corner from -7 to -6, so a computed box
    // can't equal it by chance.
    const cgmath::BBox3<double> markBox{{-7, -7, -7}, {-6, -6, -6}};
    marked->bounds = markBox;
    const model::ModelChangeSet changes = Edit(f.model, [&](model::ModelOperation& op) { c.edit(f, op); });
    const drawing::RenderScene next = Build(f.model, &previous, &changes);
    const drawing::MeshInstance* placed = InstanceAt(next, {f.a.Id().GetValue()});
    ASSERT_NE(placed, nullptr);
    // True only if the marked instance was carried over. The next line asks the same of its box,
    // which may be replaced while the instance is kept.
    EXPECT_EQ(placed->hidden, c.keptA);
    EXPECT_EQ(placed->bounds == markBox, c.keptBox);
    EXPECT_TRUE(placed->bounds.has_value());
    // The textured group is placed afresh every time and shares nothing with the old scene.
    for (const drawing::MeshInstance& instance : next.instances) {
      // With nothing textured, each instance is skipped and the check has no effect.
      if (!instance.texture) continue;
      for (const drawing::MeshInstance& old : previous.instances) EXPECT_NE(instance.texture, old.texture);
    }
  }
  }
}

// Guards the cost of a small edit: the number of copied instances must depend on the block size
// and not on how many containers the root holds.
TEST(IncrementalScene, AnEditBelowOneOfManyRootContainersCopiesOnlyTheInstancesBesideIt) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::ComponentDefinition box = b.AddDefinition("box", {});
  ShellWriter(b, box.Entities()).Box({0, 0, 0}, {1, 1, 1});
  constexpr int kBoxes = 1000;
  for (int i = 0; i < kBoxes; ++i) {
    b.AddComponentInstance(root, "", box, Move(2.0 * i), std::nullopt, model::Visibility::Visible);
  }
  const model::ComponentDefinition smallDef = b.AddDefinition("small", {});
  ShellWriter(b, smallDef.Entities()).Polygon(Rectangle(0, 0, 1, 1, 0));
  // Added after all the boxes, so its instance falls at the end of the list.
  const model::Group small = b.AddGroup(root, "", smallDef, Move(0, -5), std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  ASSERT_TRUE(built) << built.error().message;
  model::Model model = std::move(*built);

  drawing::RenderScene scene = Build(model);
  const model::ModelChangeSet changes = Edit(model, [&](model::ModelOperation& op) {
    ASSERT_TRUE(small.Definition().Entities().AddEdge(op, {0, 0, 0}, {1, 1, 0}, std::nullopt, model::FaceFill{}));
  });
  const drawing::RenderScene& previous = scene;
  const drawing::RenderScene next = Build(model, &previous, &changes);
  ExpectSameScene(next, Build(model));
  ASSERT_EQ(next.instances.size(), previous.instances.size());
  // The group comes last; the boxes far from it are the previous scene's own values.
  std::size_t copied = 0;
  for (std::size_t i = 0; i < next.instances.size(); ++i) {
    if (&next.instances[i] != &previous.instances[i]) ++copied;
  }
  // One for the root's own instance, if there is one, plus at most the one block that holds the
  // edited group.
  EXPECT_LE(copied, 1 + detail::InstancePlacer::kBlockInstances);
  // The count alone wouldn't show where the copies are. The loop skips index 0, which may be the
  // root's own instance, and covers the first half: with 1001 instances, indices 1 to 499.
  for (std::size_t i = 1; i < next.instances.size() / 2; ++i) {
    EXPECT_EQ(&next.instances[i], &previous.instances[i]) << "instance " << i;
  }
}

TEST(IncrementalScene, ABlockDrawingMeshesOnBothSidesOfAReplacedOneIsShared) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  // Meshes 1, 2 and 3; the first block draws 1 and 3, the last one 2.
  const model::ComponentDefinition first = b.AddDefinition("first", {});
  ShellWriter(b, first.Entities()).Box({0, 0, 0}, {1, 1, 1});
  const model::ComponentDefinition edited = b.AddDefinition("edited", {});
  ShellWriter(b, edited.Entities()).Polygon(Rectangle(0, 0, 1, 1, 0));
  const model::ComponentDefinition third = b.AddDefinition("third", {});
  ShellWriter(b, third.Entities()).Polygon(Rectangle(0, 0, 2, 2, 0));
  const std::size_t kBlock = detail::InstancePlacer::kBlockInstances;
  // Fills one block, alternating: 0 draws `first`, 1 draws `third`, 2 draws `first` again. The
  // block's meshes then enclose the edited one without using it, so deciding by the lowest and
  // highest mesh index alone would wrongly count the block as affected.
  for (std::size_t i = 0; i < kBlock; ++i) {
    b.AddComponentInstance(root, "", i % 2 == 0 ? first : third, Move(2.0 * double(i)), std::nullopt,
                           model::Visibility::Visible);
  }
  // One instance more than a block holds, so the edited definition is drawn outside the block
  // under test.
  b.AddComponentInstance(root, "", edited, Move(0, -5), std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  ASSERT_TRUE(built) << built.error().message;
  model::Model model = std::move(*built);

  drawing::RenderScene scene = Build(model);
  const model::ModelChangeSet changes = Edit(model, [&](model::ModelOperation& op) {
    ASSERT_TRUE(edited.Entities().AddEdge(op, {0, 0, 0}, {1, 1, 0}, std::nullopt, model::FaceFill{}));
  });
  const drawing::RenderScene& previous = scene;
  const drawing::RenderScene next = Build(model, &previous, &changes);
  ExpectSameScene(next, Build(model));
  ASSERT_EQ(next.instances.size(), previous.instances.size());
  // The subtraction below is unsigned and would wrap round if there were fewer instances.
  ASSERT_GE(next.instances.size(), kBlock + 1);
  // After the root's own instance, if it has one: the block of the first and third, then the edited one.
  const std::size_t begin = next.instances.size() - (kBlock + 1);
  for (std::size_t i = begin; i < begin + kBlock; ++i) {
    EXPECT_EQ(&next.instances[i], &previous.instances[i]) << "instance " << i;
  }
  // Shows that the edit did replace something, so the sharing above isn't just the whole list
  // being reused.
  EXPECT_NE(&next.instances[begin + kBlock], &previous.instances[begin + kBlock]);
}

}  // namespace
}  // namespace scene::testing
