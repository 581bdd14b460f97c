// Occurrence traversal: order, paths, transformations, inherited materials, camera-facing
// instances, deep nesting; face loops and boundaries; cached definition bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/DefinitionBounds.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Occurrences.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/support/BuilderSupport.h"
#include "model/support/SmallStack.h"

namespace model {
namespace {

using testing::AddPolygonFace;
using testing::MakeBuilder;
using testing::Rectangle;
using Affine = cgmath::Affine3<double>;

// Ids run from the outermost step inwards, and the root path gives an empty list. Plain numbers
// let a whole path be compared as one value.
std::vector<std::uint64_t> StepIds(const InstancePath& path) {
  std::vector<std::uint64_t> ids;
  for (const DrawingElement& step : path.Steps()) ids.push_back(step.Id().GetValue());
  return ids;
}

// Copies each occurrence out of the callback, in visiting order. A failed traversal is recorded
// but does not end the test, so callers assert the size before indexing.
std::vector<ContextOccurrence> Collect(const InstancePath& path) {
  std::vector<ContextOccurrence> seen;
  const auto result =
      VisitContextOccurrences(path, [&](const ContextOccurrence& o) { seen.push_back(o); });
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return seen;
}

// Dereferences without a check, so pass only a model whose Finish succeeded.
InstancePath RootOf(const Model& model) { return *InstancePath::Root(model); }

using testing::OnSmallStack;

TEST(ContextOccurrences, GroupThenInstanceInsideIt) {
  ModelBuilder builder = MakeBuilder();
  const ComponentDefinition groupDefinition = builder.AddDefinition("", {});
  const ComponentDefinition chair = builder.AddDefinition("chair", {});
  const Affine move = Affine::Translation({10, 0, 0});
  const Affine turn = Affine::Rotation({0, 0, 1}, 1.0);
  const Group g =
      builder.AddGroup(builder.RootContext(), "g", groupDefinition, move, std::nullopt, model::Visibility::Visible);
  // The instance is placed in the group definition's contents, so its transformation is relative
  // to the group and not to the world.
  const ComponentInstance i = builder.AddComponentInstance(groupDefinition.Entities(), "i", chair,
                                                           turn, std::nullopt, model::Visibility::Visible);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;

  const std::vector<ContextOccurrence> seen = Collect(RootOf(*model));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(StepIds(seen[0].path).empty());
  EXPECT_EQ(seen[0].context.Context(), 0u);
  // The root context belongs to no definition, so the field is empty there, while below it names
  // the definition that was entered.
  EXPECT_FALSE(seen[0].definition.has_value());
  EXPECT_EQ(seen[0].transformation, Affine::Identity());
  EXPECT_EQ(StepIds(seen[1].path), std::vector<std::uint64_t>{g.Id().GetValue()});
  EXPECT_EQ(seen[1].context.Context(), groupDefinition.Entities().Context());
  EXPECT_EQ(seen[1].definition, groupDefinition);
  EXPECT_EQ(seen[1].transformation, move);
  EXPECT_EQ(StepIds(seen[2].path),
            (std::vector<std::uint64_t>{g.Id().GetValue(), i.Id().GetValue()}));
  EXPECT_EQ(seen[2].definition, chair);
  // Outer placement on the left: a point is turned first and then moved by 10. In the other order
  // the origin would land on the circle of radius 10 around z instead of at (10, 0, 0).
  EXPECT_EQ(seen[2].transformation, move * turn);
  // The transformation built up during the walk must equal the one the path computes from its own
  // steps, exactly.
  EXPECT_EQ(seen[2].path.Transformation(), seen[2].transformation);
  for (const ContextOccurrence& o : seen) EXPECT_FALSE(o.facing_camera.has_value());
}

TEST(ContextOccurrences, InstancesAndAllBelowThemComeBeforeGroups) {
  ModelBuilder builder = MakeBuilder();
  const ComponentDefinition a = builder.AddDefinition("a", {});
  const ComponentDefinition b = builder.AddDefinition("b", {});
  const ComponentDefinition c = builder.AddDefinition("c", {});
  const Entities root = builder.RootContext();
  // The group has the lower id; the instance still comes first, with its nested group.
  const Group g1 = builder.AddGroup(root, "g1", a, {}, std::nullopt, model::Visibility::Visible);
  const ComponentInstance i1 = builder.AddComponentInstance(root, "i1", b, {}, std::nullopt, model::Visibility::Visible);
  const Group inner = builder.AddGroup(b.Entities(), "inner", c, {}, std::nullopt, model::Visibility::Visible);
  // Guards the setup: if the instance had the lower id, plain id order would give the same
  // sequence and the test would prove nothing.
  ASSERT_LT(g1.Id(), i1.Id());
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;

  std::vector<std::vector<std::uint64_t>> order;
  for (const ContextOccurrence& o : Collect(RootOf(*model))) order.push_back(StepIds(o.path));
  // Depth first: the instance's whole subtree, its nested group included, is finished before the
  // sibling group is visited.
  const std::vector<std::vector<std::uint64_t>> expected{
      {}, {i1.Id().GetValue()}, {i1.Id().GetValue(), inner.Id().GetValue()}, {g1.Id().GetValue()}};
  EXPECT_EQ(order, expected);
}

TEST(ContextOccurrences, TheInnermostContainerMaterialIsInherited) {
  ImageTexture image;
  image.image = {0x89, 'P', 'N', 'G'};
  struct Case {
    const char* name;
    bool groupTextured;
    bool instanceTextured;
  };
  // Exactly one of the two materials has a texture in each case. The second case is the delicate
  // one: the plain instance material must also end the texture inherited from the group, since
  // colour and texture are taken together from one material.
  for (const Case& c : {Case{"textured instance in plain group", false, true},
                        Case{"plain instance in textured group", true, false}}) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder = MakeBuilder();
    const Material groupMaterial = builder.AddMaterial(
        "g", Color{0.1f, 0, 0, 1}, c.groupTextured ? std::optional(image) : std::nullopt);
    const Material instanceMaterial = builder.AddMaterial(
        "i", Color{0, 0.2f, 0, 1}, c.instanceTextured ? std::optional(image) : std::nullopt);
    const ComponentDefinition outer = builder.AddDefinition("", {});
    const ComponentDefinition inner = builder.AddDefinition("inner", {});
    const ComponentDefinition plain = builder.AddDefinition("plain", {});
    builder.AddGroup(builder.RootContext(), "g", outer, {}, groupMaterial, model::Visibility::Visible);
    const ComponentInstance i =
        builder.AddComponentInstance(outer.Entities(), "i", inner, {}, instanceMaterial, model::Visibility::Visible);
    // A container without material below keeps what it inherits.
    builder.AddGroup(inner.Entities(), "unpainted", plain, {}, std::nullopt, model::Visibility::Visible);
    (void)i;
    auto model = builder.Finish();
    ASSERT_TRUE(model.has_value()) << model.error().message;

    const std::vector<ContextOccurrence> seen = Collect(RootOf(*model));
    // The root, the painted group, the painted instance and the unpainted group, in that order, as
    // each holds the next.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[0].inherited_color.has_value());
    EXPECT_EQ(seen[1].inherited_color, (Color{0.1f, 0, 0, 1}));
    // The group has the first material on the path, so a texture is inherited here only if the
    // group's own material carries one.
    EXPECT_EQ(seen[1].inherited_texture_material.has_value(), c.groupTextured);
    // Index 2 is the painted instance and index 3 the unpainted group inside it, and both must
    // report the instance's material.
    for (std::size_t k : {2u, 3u}) {
      EXPECT_EQ(seen[k].inherited_color, (Color{0, 0.2f, 0, 1}));
      if (c.instanceTextured) {
        EXPECT_EQ(seen[k].inherited_texture_material, instanceMaterial);
      } else {
        // The group's texture must not show through: the nearest material has none, so nothing is
        // inherited.
        EXPECT_FALSE(seen[k].inherited_texture_material.has_value());
      }
    }
    // Starting below the group takes the same inheritance from the path's steps.
    const auto fromInstance = InstancePath::Make(*model, seen[2].path.Steps());
    ASSERT_TRUE(fromInstance.has_value());
    const std::vector<ContextOccurrence> below = Collect(*fromInstance);
    // The walk starts at the context the path names, so it gives the instance and the unpainted
    // group, but neither the root nor the outer group.
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[0].inherited_color, seen[2].inherited_color);
    // The group and the root are not visited in this walk, so the right answer depends on the
    // material being worked out from the path before the first call.
    EXPECT_EQ(below[0].inherited_texture_material.has_value(), c.instanceTextured);
    EXPECT_EQ(below[0].definition, inner);
  }
}

TEST(ContextOccurrences, TheOutermostCameraFacingInstanceIsReported) {
  ModelBuilder builder = MakeBuilder();
  const ComponentDefinition e = builder.AddDefinition("e", {});
  const ComponentDefinition f = builder.AddDefinition("f", {});
  const ComponentDefinition plain = builder.AddDefinition("plain", {});
  // The flag belongs to the definition, so each placement of it faces the camera. Both nested
  // definitions are flagged to make the walk choose between them.
  builder.SetFacingCamera(e, true);
  builder.SetFacingCamera(f, true);
  const Affine groupMove = Affine::Translation({0, 5, 0});
  const Affine eMove = Affine::Translation({1, 0, 0});
  const Group g =
      builder.AddGroup(builder.RootContext(), "g", plain, groupMove, std::nullopt, model::Visibility::Visible);
  builder.AddComponentInstance(plain.Entities(), "E", e, eMove, std::nullopt, model::Visibility::Visible);
  builder.AddComponentInstance(e.Entities(), "F", f, Affine::Translation({0, 0, 2}), std::nullopt,
                               model::Visibility::Visible);
  (void)g;
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;

  const std::vector<ContextOccurrence> seen = Collect(RootOf(*model));
  // Root, group, E and F, each inside the one before.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen[0].facing_camera.has_value());
  EXPECT_FALSE(seen[1].facing_camera.has_value());
  // F faces the camera too, but it sits inside E, so both occurrences report E: two steps, the
  // group and E, even though F's own path has three.
  for (std::size_t k : {2u, 3u}) {
    ASSERT_TRUE(seen[k].facing_camera.has_value());
    EXPECT_EQ(seen[k].facing_camera->step_count, 2u);
    // The transformation ends at E as well: translations of (0, 5, 0) and (1, 0, 0) give (1, 5,
    // 0), without F's shift of 2 along z.
    EXPECT_EQ(seen[k].facing_camera->transformation, groupMove * eMove);
  }
  // Asking for a single path must give the same answer as the walk.
  const auto found = FindFacingCameraInstance(seen[3].path);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->step_count, 2u);
  EXPECT_EQ(found->transformation, groupMove * eMove);
  // The path with just the plain group holds no camera-facing instance, so there is nothing to
  // find.
  EXPECT_FALSE(FindFacingCameraInstance(seen[1].path).has_value());
}

TEST(ContextOccurrences, PathsThatNameNoContextAreRefusedBeforeAnyCall) {
  ModelBuilder builder = MakeBuilder();
  const Face face = AddPolygonFace(builder, builder.RootContext(), Rectangle(0, 0, 1, 1, 0));
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value());
  // Adding the face as a leaf succeeds, so the path itself is valid. It is the traversal that
  // refuses it, because a face is not a context to walk.
  const auto withLeaf = RootOf(*model).WithLeaf(face);
  ASSERT_TRUE(withLeaf.has_value());
  int calls = 0;
  const auto result =
      VisitContextOccurrences(*withLeaf, [&](const ContextOccurrence&) { ++calls; });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidEntity, "occurrence traversal requires a valid drawing context"));
  // The path is checked before the first callback, so a caller never has to undo part of a walk
  // that was refused for its path.
  EXPECT_EQ(calls, 0);
}

// Each level is a definition holding one group of the next; the innermost holds an edge.
struct DeepModel {
  // Must be held together with the handles below: they do not keep the state alive themselves, as
  // the expired-face test at the end shows.
  Model model;
  Face face;
  ComponentDefinition top;
};

// Needs levels ≥ 1, since the first and last definitions are used unconditionally. With 3000
// levels there are 3000 groups: one in the root and 2999 between definitions.
DeepModel BuildDeep(int levels) {
  ModelBuilder builder = MakeBuilder();
  std::vector<ComponentDefinition> definitions;
  // Every definition is created before any group, so that definitions[i + 1] already exists when
  // definitions[i] receives its group.
  for (int i = 0; i < levels; ++i) definitions.push_back(builder.AddDefinition("", {}));
  const Affine step = Affine::Translation({1, 0, 0});
  builder.AddGroup(builder.RootContext(), "", definitions[0], step, std::nullopt, model::Visibility::Visible);
  // One pass fewer than there are levels, as the innermost definition holds the face instead of a
  // group. With a single level the loop does not run.
  for (int i = 0; i + 1 < levels; ++i) {
    builder.AddGroup(definitions[i].Entities(), "", definitions[i + 1], step, std::nullopt, model::Visibility::Visible);
  }
  const Face face =
      AddPolygonFace(builder, definitions.back().Entities(), Rectangle(0, 0, 1, 1, 0));
  auto model = builder.Finish();
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
  // result cannot do.
  EXPECT_TRUE(model.has_value()) << model.error().message;
  return DeepModel{std::move(*model), face, definitions[0]};
}

TEST(ContextOccurrences, DeepNestingNeedsNoStackPerLevel) {
  constexpr int kLevels = 3000;
  const DeepModel deep = BuildDeep(kLevels);
  std::size_t count = 0;
  Affine deepest;
  std::size_t deepestSteps = 0;
  std::optional<detail::DefinitionBounds> bounds;
  // Both the traversal and the bounds computation run in here, because each has to descend all
  // 3000 levels; recursion would take a frame per level. Results are written to the variables
  // outside and checked after the call.
  OnSmallStack([&] {
    const auto result =
        VisitContextOccurrences(RootOf(deep.model), [&](const ContextOccurrence& o) {
          ++count;
          // Overwritten on each call. The groups form a single chain, so the last call is the
          // innermost context and its values are the ones that remain.
          deepest = o.transformation;
          deepestSteps = o.path.Steps().size();
        });
    EXPECT_TRUE(result.has_value());
    detail::DefinitionBoundsCache cache;
    // Copied out of the cache on purpose: the function returns a reference into the cache, which
    // is destroyed at the end of this lambda.
    bounds = detail::CachedDefinitionBounds(deep.top, cache);
  });
  // One occurrence for each group and one for the root: 3001.
  EXPECT_EQ(count, static_cast<std::size_t>(kLevels) + 1);
  EXPECT_EQ(deepestSteps, static_cast<std::size_t>(kLevels));
  // Exact comparison is fine here: 3000 shifts by 1 add up in doubles without rounding.
  EXPECT_EQ(deepest.translation, (cgmath::Vector3<double>{kLevels, 0, 0}));
  // The top definition's box holds the innermost square, shifted by the 2999 inner groups.
  ASSERT_TRUE(bounds.has_value());
  ASSERT_TRUE(bounds->box.has_value());
  EXPECT_EQ(bounds->box->min, (cgmath::Point3<double>{kLevels - 1, 0, 0}));
  EXPECT_EQ(bounds->box->max, (cgmath::Point3<double>{kLevels, 1, 0}));
  // No definition in the chain faces the camera, so everything went into the plain box.
  EXPECT_TRUE(bounds->facing_parts.empty());
}

TEST(DefinitionBounds, CameraFacingPartsAreKeptApart) {
  ModelBuilder builder = MakeBuilder();
  const ComponentDefinition sign = builder.AddDefinition("sign", {});
  const ComponentDefinition holder = builder.AddDefinition("holder", {});
  const ComponentDefinition outer = builder.AddDefinition("outer", {});
  builder.SetFacingCamera(sign, true);
  AddPolygonFace(builder, sign.Entities(), Rectangle(0, 0, 2, 1, 0));
  const Affine place = Affine::Translation({5, 0, 0});
  builder.AddComponentInstance(holder.Entities(), "s", sign, place, std::nullopt, model::Visibility::Visible);
  // The outer definition has an edge of its own and the holder moved up by 1.
  const Vertex a = builder.AddVertex(outer.Entities(), {0, 0, 0});
  const Vertex b = builder.AddVertex(outer.Entities(), {0, 0, -3});
  builder.AddEdge(outer.Entities(), a, b, std::nullopt, {});
  const Affine up = Affine::Translation({0, 0, 1});
  builder.AddGroup(outer.Entities(), "h", holder, up, std::nullopt, model::Visibility::Visible);
  builder.AddGroup(builder.RootContext(), "o", outer, {}, std::nullopt, model::Visibility::Visible);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;

  detail::DefinitionBoundsCache cache;
  const detail::DefinitionBounds& holderBounds = detail::CachedDefinitionBounds(holder, cache);
  // The holder contains nothing but the camera-facing sign. Its box is absent, not an empty box at
  // the origin.
  EXPECT_FALSE(holderBounds.box.has_value());
  ASSERT_EQ(holderBounds.facing_parts.size(), 1u);
  // The placement is kept beside the box instead of being applied to it: the orientation of such a
  // part depends on the camera, so it has no fixed extent in the holder.
  EXPECT_EQ(holderBounds.facing_parts[0].transformation, place);
  // The part's box is in the sign's own coordinates, from (0, 0, 0) to (2, 1, 0), without the
  // shift of 5.
  EXPECT_EQ(holderBounds.facing_parts[0].box.min, (cgmath::Point3<double>{0, 0, 0}));
  EXPECT_EQ(holderBounds.facing_parts[0].box.max, (cgmath::Point3<double>{2, 1, 0}));

  const detail::DefinitionBounds& outerBounds = detail::CachedDefinitionBounds(outer, cache);
  ASSERT_TRUE(outerBounds.box.has_value());
  // Only the edge counts, from z = -3 to z = 0. The nested holder has no box to add, so neither x
  // = 5 nor z = 1 shows up.
  EXPECT_EQ(outerBounds.box->min, (cgmath::Point3<double>{0, 0, -3}));
  EXPECT_EQ(outerBounds.box->max, (cgmath::Point3<double>{0, 0, 0}));
  ASSERT_EQ(outerBounds.facing_parts.size(), 1u);
  // Parts are handed up through the levels, each level multiplying its placement on the left: (0,
  // 0, 1) and (5, 0, 0) give (5, 0, 1).
  EXPECT_EQ(outerBounds.facing_parts[0].transformation, up * place);
  // A second request is served from the cache.
  EXPECT_EQ(&detail::CachedDefinitionBounds(outer, cache), &outerBounds);
  // The holder and the outer definition. The sign gets no entry even though its box was needed for
  // the facing part.
  EXPECT_EQ(cache.size(), 2u);
}

// A definition of more edges than one range of the bounds walk, with loose vertices (not
// counted), faces and a nested group and facing instance among its elements: the box equals the
// one made point by point from its edges' ends, and the containers are taken as before.
TEST(DefinitionBounds, ALargeDefinitionsBoxIsThatOfItsEdgesEnds) {
  constexpr int kEdges = 100'000;
  ModelBuilder builder = MakeBuilder();
  const ComponentDefinition big = builder.AddDefinition("big", {});
  const ComponentDefinition sign = builder.AddDefinition("sign", {});
  const ComponentDefinition inner = builder.AddDefinition("inner", {});
  builder.SetFacingCamera(sign, true);
  AddPolygonFace(builder, sign.Entities(), Rectangle(0, 0, 2, 1, 0));
  AddPolygonFace(builder, inner.Entities(), Rectangle(0, 0, 1, 1, 0));
  const Entities contents = big.Entities();
  std::vector<Edge> edges;
  for (int i = 0; i < kEdges; ++i) {
    // The extremes in other parts of the list: lowest x near the end, highest z at the start.
    const cgmath::Point3<double> a{(i % 613) * 0.5 - (i == kEdges - 2 ? 40.0 : 0.0), i * 1e-4,
                                   i == 3 ? 9.0 : (i % 7) * 0.25};
    edges.push_back(builder.AddEdge(contents, builder.AddVertex(contents, a),
                                    builder.AddVertex(contents, {a.x + 1, a.y - 2, a.z}), std::nullopt, {}));
    // Added at i = 7, 40,007 and 80,007, with no edge ending at them. Counting even one would
    // stretch the box to 1e6 in x and z and to -1e6 in y, so a mistake cannot go unnoticed.
    if (i % 40'000 == 7) builder.AddVertex(contents, {1e6, -1e6, 1e6});  // loose
  }
  AddPolygonFace(builder, contents, Rectangle(-1, -1, 0, 0, 0));
  const Affine up = Affine::Translation({0, 0, 100});
  // Taken into the box by mistake, the sign would raise the largest y from 9.9999 to 51.
  const Affine place = Affine::Translation({0, 50, 0});
  builder.AddGroup(contents, "g", inner, up, std::nullopt, model::Visibility::Visible);
  builder.AddComponentInstance(contents, "s", sign, place, std::nullopt, model::Visibility::Visible);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;

  cgmath::BBox3<double> expected;
  // The reference value comes from one plain pass over the edges, independent of how the tested
  // code divides its work.
  for (const Edge& edge : contents.Edges()) {
    for (const Vertex& end : {edge.Start(), edge.End()}) expected.Extend(end.Position());
  }
  // The nested group adds its definition's bounds moved up by 100. The sign is left out here
  // because it belongs to the facing parts.
  expected.Extend(cgmath::TransformBox(up, *inner.Bounds()));
  detail::DefinitionBoundsCache cache;
  const detail::DefinitionBounds& bounds = detail::CachedDefinitionBounds(big, cache);
  ASSERT_TRUE(bounds.box.has_value());
  // Exact equality holds even if the edges are handled in ranges: taking minima and maxima never
  // rounds, so the grouping cannot change the result.
  EXPECT_EQ(bounds.box->min, expected.min);
  EXPECT_EQ(bounds.box->max, expected.max);
  ASSERT_EQ(bounds.facing_parts.size(), 1u);
  EXPECT_EQ(bounds.facing_parts[0].transformation, place);
  EXPECT_EQ(cache.size(), 2u);  // big and inner
}

TEST(FaceLoops, RepeatsCollapseAndBoundariesMustNotRevisitAVertex) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  // A figure-eight: one loop through the middle vertex twice.
  const Vertex m = builder.AddVertex(root, {0, 0, 0});
  const Vertex p1 = builder.AddVertex(root, {1, 1, 0});
  const Vertex p2 = builder.AddVertex(root, {-1, 1, 0});
  const Vertex p3 = builder.AddVertex(root, {-1, -1, 0});
  const Vertex p4 = builder.AddVertex(root, {1, -1, 0});
  std::vector<EdgeUse> uses;
  // Each side starts where the one before ended, so the six forward uses start at m, p1, p2, m, p3
  // and p4.
  const std::vector<std::pair<Vertex, Vertex>> sides{{m, p1}, {p1, p2}, {p2, m},
                                                     {m, p3}, {p3, p4}, {p4, m}};
  for (const auto& [from, to] : sides) {
    uses.push_back(
        builder.AddEdgeUse(root, builder.AddEdge(root, from, to, std::nullopt, {}), model::UseDirection::Forward));
  }
  const Loop eight = builder.AddLoop(root, uses);
  const Face figureEight =
      builder.AddFace(root, std::span<const Loop>(&eight, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  // A hole that touches the outer loop at one vertex is allowed.
  std::vector<Vertex> corners;
  for (const auto& p : Rectangle(10, 0, 14, 4, 0)) corners.push_back(builder.AddVertex(root, p));
  const Vertex h1 = builder.AddVertex(root, {12, 1, 0});
  const Vertex h2 = builder.AddVertex(root, {11, 2, 0});
  // Each call makes new edges, closing the loop with the modulo. Two loops built from the same
  // vertex therefore share that vertex but no edge.
  const auto loopThrough = [&](const std::vector<Vertex>& vertices) {
    std::vector<EdgeUse> loopUses;
    for (std::size_t k = 0; k < vertices.size(); ++k) {
      const Edge edge =
          builder.AddEdge(root, vertices[k], vertices[(k + 1) % vertices.size()], std::nullopt, {});
      loopUses.push_back(builder.AddEdgeUse(root, edge, model::UseDirection::Forward));
    }
    return builder.AddLoop(root, loopUses);
  };
  // The hole starts at corners[0], at (10, 0, 0), which is also the first corner of the outer
  // loop. That is the single point of contact.
  const std::vector<Loop> touchingLoops{loopThrough(corners), loopThrough({corners[0], h2, h1})};
  const Face touching = builder.AddFace(root, touchingLoops, std::nullopt, model::Visibility::Visible, std::nullopt);
  const auto points = FaceLoopPoints(figureEight, Affine::Translation({0, 0, 1}));
  ASSERT_EQ(points.size(), 1u);
  // Only neighbouring repeats collapse. The middle vertex appears at positions 0 and 3, so both
  // stay and the loop has six points.
  ASSERT_EQ(points[0].size(), 6u);
  EXPECT_EQ(points[0][0], (cgmath::Point3<double>{0, 0, 1}));
  EXPECT_EQ(points[0][1], (cgmath::Point3<double>{1, 1, 1}));
  // The same face whose points were just read is refused here: reading points accepts a revisit, a
  // boundary does not. The rule applies within one loop, which is why the touching hole below
  // passes.
  const auto refused = FaceBoundary(figureEight, Affine::Identity());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), ModelError(ModelError::kGeometry, "face boundary revisits a vertex", {figureEight.Id()}));

  const auto fine = FaceBoundary(touching, Affine::Translation({0, 0, 2}));
  ASSERT_TRUE(fine.has_value());
  ASSERT_EQ(fine->size(), 2u);
  // The third corner of the rectangle, (14, 4, 0), raised by 2. Outer loop first, then the hole.
  EXPECT_EQ((*fine)[0][2], (cgmath::Point3<double>{14, 4, 2}));
  // The shared corner appears again as the first point of the hole's loop.
  EXPECT_EQ((*fine)[1][0], (cgmath::Point3<double>{10, 0, 2}));
}

TEST(FaceLoops, ConsecutiveRepeatsAndTheClosingRepeatCollapse) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex a = builder.AddVertex(root, {0, 0, 0});
  const Vertex b = builder.AddVertex(root, {1, 0, 0});
  const Vertex c = builder.AddVertex(root, {0, 1, 0});
  // Uses starting at a, b, b, c, a: a zero-length edge at b and a closing edge at a.
  const std::vector<std::pair<Vertex, Vertex>> sides{{a, b}, {b, b}, {b, c}, {c, a}, {a, a}};
  std::vector<EdgeUse> uses;
  for (const auto& [from, to] : sides) {
    uses.push_back(
        builder.AddEdgeUse(root, builder.AddEdge(root, from, to, std::nullopt, {}), model::UseDirection::Forward));
  }
  const Loop loop = builder.AddLoop(root, uses);
  const Face face =
      builder.AddFace(root, std::span<const Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  const auto points = FaceLoopPoints(face, Affine::Identity());
  ASSERT_EQ(points.size(), 1u);
  // The second b repeats its neighbour and the last a repeats the first point, so five uses leave
  // three points.
  EXPECT_EQ(points[0], (std::vector<cgmath::Point3<double>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  // The revisit check has to come after the collapsing: on the raw uses, a and b would each count
  // as visited twice and the face would be refused.
  EXPECT_TRUE(FaceBoundary(face, Affine::Identity()).has_value());
  // The state-level reads that topology and the validator use follow the same rule.
  const auto state = face.State().lock();
  // This variant returns vertex ids instead of positions, with the same repeats removed.
  EXPECT_EQ(detail::FaceLoopVertices(*state, face.Id()),
            (std::vector<std::vector<EntityId>>{{a.Id(), b.Id(), c.Id()}}));
  EXPECT_EQ(detail::FaceLoopPoints(*state, face.Id(), Affine::Identity()), points);
}

TEST(FaceLoops, AnExpiredFaceIsRefused) {
  // Declared outside the block so that the handle outlives the builder.
  Face face;
  {
    ModelBuilder builder = MakeBuilder();
    // The builder is destroyed without Finish, so no model takes over its state and the face
    // refers to nothing afterwards.
    face = AddPolygonFace(builder, builder.RootContext(), Rectangle(0, 0, 1, 1, 0));
  }
  const auto result = FaceBoundary(face, Affine::Identity());
  ASSERT_FALSE(result.has_value());
  // The handle still knows its id after expiry, so the error can name the face.
  EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidEntity, "face is deleted or expired", {face.Id()}));
}

}  // namespace
}  // namespace model
