// Point picking on a bound query scene: what is picked, the best hit and the order of hits.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace viewport {
namespace {

using P3 = cgmath::Point3<double>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

// A model bound to a view that looks down the z axis from (0, 0, 10): 200 × 200 pixels, 90
// degrees, so 10 pixels are one unit at z = 0.
struct Picking {
  model::Model model;
  View view;

  Picking(model::Model built) : model(std::move(built)) {
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  model::InstancePath Root() const { return *model::InstancePath::Root(model); }

  cgmath::Point2<float> At(const P3& p) const { return *view.ProjectToScreen(p); }

  // Picks at the projection of `p` in `context` (the root when none).
  PickHelper PickAt(const P3& p, float aperture, std::optional<model::InstancePath> context = std::nullopt) const {
    PickHelper helper = view.MakePickHelper(context ? *context : Root());
    EXPECT_TRUE(helper.PickPoint(At(p), aperture).has_value());
    return helper;
  }
};

Picking Build(const std::function<void(model::ModelBuilder&)>& fill) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  fill(b);
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return Picking(std::move(*built));
}

model::Edge AddEdge(model::ModelBuilder& b, const model::Entities& context, const P3& s, const P3& e,
                    model::EdgeFlags flags = {}) {
  return b.AddEdge(context, b.AddVertex(context, s), b.AddVertex(context, e), std::nullopt, flags);
}

// The leaf ids of the hits, best first.
std::vector<std::uint64_t> LeafIds(const PickHelper& helper) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t i = 0; i < helper.HitCount(); ++i) ids.push_back(helper.HitElement(i)->Id().GetValue());
  return ids;
}

std::uint64_t IdOf(const model::Entity& entity) { return entity.Id().GetValue(); }

TEST(PointPickTest, AHelperWithoutAViewFailsAndHoldsNoHits) {
  Picking p = Build([](model::ModelBuilder& b) { AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 0)); });
  PickHelper helper(nullptr, p.Root());
  const auto picked = helper.PickPoint({100, 100}, 6.0f);
  ASSERT_FALSE(picked.has_value());
  EXPECT_EQ(picked.error(), (ViewportError{3, "pick helper has no view"}));
  EXPECT_EQ(helper.HitCount(), 0u);
  EXPECT_FALSE(helper.BestHit().has_value());
}

TEST(PointPickTest, AFailingPickPassesItsErrorOnAndLeavesNoHits) {
  Picking p = Build([](model::ModelBuilder& b) { AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 0)); });
  PickHelper helper = p.view.MakePickHelper(p.Root());
  ASSERT_EQ(helper.PickPoint({100, 100}, 6.0f).value_or(0), 1u);
  p.view.Camera().SetFieldOfView(0.0);
  const auto failed = helper.PickPoint({100, 100}, 6.0f);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), (ViewportError{3, "camera field of view is invalid"}));
  EXPECT_EQ(helper.HitCount(), 0u);

  View unbound;
  PickHelper lone = unbound.MakePickHelper(p.Root());
  EXPECT_EQ(lone.PickPoint({100, 100}, 6.0f).error(), (ViewportError{0, "view has no bound model"}));
}

TEST(PointPickTest, AccessorsAnswerEmptyPastTheEnd) {
  Picking p = Build([](model::ModelBuilder& b) { AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 0)); });
  const PickHelper helper = p.PickAt({0.5, 0.5, 0}, 6.0f);
  ASSERT_EQ(helper.HitCount(), 1u);
  EXPECT_EQ(helper.BestHit(), helper.HitAt(0));
  EXPECT_NEAR(*helper.HitDepth(0), 10.0, 1e-9);
  EXPECT_FALSE(helper.HitAt(1).has_value());
  EXPECT_FALSE(helper.HitElement(1).has_value());
  EXPECT_FALSE(helper.HitDepth(1).has_value());
}

// An edge along the x axis over a face: aperture 0 takes the edge only exactly on it.
TEST(PointPickTest, ApertureZeroOrNegativeTakesOnlyEdgesExactlyUnderThePoint) {
  model::Edge edge;
  model::Face face;
  Picking p = Build([&](model::ModelBuilder& b) {
    face = AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, -1));
    edge = AddEdge(b, b.RootContext(), {-1, 0, 0}, {1, 0, 0});
  });
  struct Case {
    const char* name;
    P3 at;
    float aperture;
    std::vector<std::uint64_t> leaves;
  };
  const Case cases[] = {
      {"on the edge, aperture 0", {0.5, 0, 0}, 0.0f, {IdOf(edge), IdOf(face)}},
      {"on the edge, aperture -1", {0.5, 0, 0}, -1.0f, {IdOf(edge), IdOf(face)}},
      {"0.05 off, aperture 0", {0.5, 0.05, 0}, 0.0f, {IdOf(face)}},
      {"0.05 off, aperture -1", {0.5, 0.05, 0}, -1.0f, {IdOf(face)}},
      {"0.05 off, aperture 1", {0.5, 0.05, 0}, 1.0f, {IdOf(edge), IdOf(face)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LeafIds(p.PickAt(c.at, c.aperture)), c.leaves);
  }
}

TEST(PointPickTest, AnEdgeWithAnEndBehindTheEyeIsNotPicked) {
  Picking p = Build([](model::ModelBuilder& b) { AddEdge(b, b.RootContext(), {1, 0, 0}, {1, 0, 15}); });
  EXPECT_EQ(p.PickAt({1, 0, 0}, 6.0f).HitCount(), 0u);
}

TEST(PointPickTest, ASoftEdgeIsPickedOnlyWhileHiddenGeometryShows) {
  model::Edge soft;
  Picking p = Build([&](model::ModelBuilder& b) {
    soft = AddEdge(b, b.RootContext(), {-1, 0, 0}, {1, 0, 0}, model::EdgeFlags{.soft = true});
  });
  EXPECT_EQ(p.PickAt({0, 0, 0}, 6.0f).HitCount(), 0u);
  p.view.SetShowsHiddenGeometry(true);
  EXPECT_EQ(LeafIds(p.PickAt({0, 0, 0}, 6.0f)), std::vector<std::uint64_t>{IdOf(soft)});
}

// The pick ray through the view's centre runs down the z axis, along the guide line.
TEST(PointPickTest, AGuideLineSeenEndOnIsNotPickedAGuidePointIs) {
  model::Guide point;
  model::Guide across;
  Picking p = Build([&](model::ModelBuilder& b) {
    b.AddGuide(b.RootContext(), {0, 0, 0}, {0, 0, 1}, model::Visibility::Visible);
    point = b.AddGuide(b.RootContext(), {0, 0, 1}, {0, 0, 0}, model::Visibility::Visible);
    across = b.AddGuide(b.RootContext(), {0, 0, 2}, {1, 0, 0}, model::Visibility::Visible);
  });
  const PickHelper helper = p.PickAt({0, 0, 0}, 6.0f);
  EXPECT_EQ(LeafIds(helper), (std::vector<std::uint64_t>{IdOf(across), IdOf(point)}));
  EXPECT_NEAR(*helper.HitDepth(0), 8.0, 1e-9);
  p.view.SetShowsGuides(false);
  EXPECT_EQ(p.PickAt({0, 0, 0}, 6.0f).HitCount(), 0u);
}

// A face at z = 0 with an edge 1 in front of it, one 1 behind it and one lying on it.
TEST(PointPickTest, EdgesInFrontOfAFaceComeFirstHiddenOnesByDepth) {
  model::Face face;
  model::Face cover;
  model::Edge front;
  model::Edge behind;
  model::Edge level;
  Picking p = Build([&](model::ModelBuilder& b) {
    const model::Entities root = b.RootContext();
    face = AddPolygonFace(b, root, Rectangle(-4, -4, 4, 4, 0));
    front = AddEdge(b, root, {-1.9, 1, 1}, {1.9, 1, 1});
    behind = AddEdge(b, root, {-1.9, -1, -1}, {1.9, -1, -1});
    level = AddEdge(b, root, {-1.9, 0, 0}, {1.9, 0, 0});
    // Hides the level edge from the eye without covering the others.
    cover = AddPolygonFace(b, root, Rectangle(-0.6, -0.6, 0.6, 0.6, 2));
  });
  EXPECT_EQ(LeafIds(p.PickAt({1.7, 1, 1}, 6.0f)), (std::vector<std::uint64_t>{IdOf(front), IdOf(face)}));
  EXPECT_EQ(LeafIds(p.PickAt({1.7, -1, -1}, 6.0f)), (std::vector<std::uint64_t>{IdOf(face), IdOf(behind)}));
  // Obstructed by the cover, the level edge sorts by depth: after the cover, before its face.
  EXPECT_EQ(LeafIds(p.PickAt({0, 0, 0}, 6.0f)), (std::vector<std::uint64_t>{IdOf(cover), IdOf(level), IdOf(face)}));
  // Unobstructed, on its own face, it comes first.
  EXPECT_EQ(LeafIds(p.PickAt({1.7, 0, 0}, 6.0f)), (std::vector<std::uint64_t>{IdOf(level), IdOf(face)}));
}

// The group is made before the root's face, so its id sequence is smaller: only the
// direct-context rule puts the root's face first.
TEST(PointPickTest, OfLevelFacesTheOneDirectlyInTheContextComesFirst) {
  model::Face inGroup;
  model::Face direct;
  model::Group group;
  Picking p = Build([&](model::ModelBuilder& b) {
    const model::ComponentDefinition own = b.AddDefinition("", {});
    inGroup = AddPolygonFace(b, own.Entities(), Rectangle(-1, -1, 1, 1, 0));
    group = b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Identity(), std::nullopt,
                       model::Visibility::Visible);
    direct = AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 0));
  });
  EXPECT_EQ(LeafIds(p.PickAt({0.5, 0.5, 0}, 0.0f)), (std::vector<std::uint64_t>{IdOf(direct), IdOf(inGroup)}));

  // Inside the group, the root's face lies outside the active path.
  const model::InstancePath inside = *p.Root().Append(group);
  const PickHelper helper = p.PickAt({0.5, 0.5, 0}, 0.0f, inside);
  EXPECT_EQ(LeafIds(helper), std::vector<std::uint64_t>{IdOf(inGroup)});
  EXPECT_EQ(helper.BestHit()->Steps(), inside.Steps());
}

TEST(PointPickTest, AComponentPlacedTwiceGivesOneHitPerInstance) {
  model::ComponentInstance low;
  model::ComponentInstance high;
  model::Edge edge;
  Picking p = Build([&](model::ModelBuilder& b) {
    const model::ComponentDefinition definition = b.AddDefinition("Bar", {});
    edge = AddEdge(b, definition.Entities(), {-1, 0, 0}, {1, 0, 0});
    low = b.AddComponentInstance(b.RootContext(), "", definition, cgmath::Affine3<double>::Identity(), std::nullopt,
                                 model::Visibility::Visible);
    high = b.AddComponentInstance(b.RootContext(), "", definition,
                                  cgmath::Affine3<double>::Translation({0, 0, 2}), std::nullopt,
                                  model::Visibility::Visible);
  });
  const PickHelper helper = p.PickAt({0.5, 0, 0}, 6.0f);
  ASSERT_EQ(helper.HitCount(), 2u);
  EXPECT_EQ(LeafIds(helper), (std::vector<std::uint64_t>{IdOf(edge), IdOf(edge)}));
  EXPECT_EQ(helper.HitAt(0)->Steps(), std::vector<model::DrawingElement>{high});
  EXPECT_EQ(helper.HitAt(1)->Steps(), std::vector<model::DrawingElement>{low});
  EXPECT_NEAR(*helper.HitDepth(0), 8.0, 1e-9);
  EXPECT_NEAR(*helper.HitDepth(1), 10.0, 1e-9);
}

// The active plane x = 0 keeps x ≥ 0; at 6 pixels the aperture reaches 0.6 units.
TEST(PointPickTest, AnEdgeWhoseNearestPointIsCutAwayIsNotPicked) {
  model::Edge edge;
  Picking p = Build([&](model::ModelBuilder& b) {
    b.AddSectionPlane(b.RootContext(), cgmath::Plane3<double>{{0, 0, 0}, {1, 0, 0}}, "A", "A",
                      model::SectionActivity::Active, model::Visibility::Visible);
    edge = AddEdge(b, b.RootContext(), {-1, 0, 0}, {1, 0, 0});
  });
  // The plane's outline, seen edge on, would be picked too: only the cut is tested here.
  p.view.SetShowsSectionPlanes(false);
  EXPECT_EQ(p.PickAt({-0.2, 0, 0}, 6.0f).HitCount(), 0u);
  EXPECT_EQ(LeafIds(p.PickAt({0.2, 0, 0}, 6.0f)), std::vector<std::uint64_t>{IdOf(edge)});
  p.view.SetShowsSectionCuts(false);
  EXPECT_EQ(LeafIds(p.PickAt({-0.2, 0, 0}, 6.0f)), std::vector<std::uint64_t>{IdOf(edge)});
}

// Two nested groups around one face: a hit snaps to the entity directly in the helper's context.
TEST(PointPickTest, SnapToEntityGivesTheEntityDirectlyInTheActiveContext) {
  model::Group outer;
  model::Group inner;
  model::Face face;
  model::Face beside;
  Picking p = Build([&](model::ModelBuilder& b) {
    const model::ComponentDefinition innerDefinition = b.AddDefinition("", {});
    face = AddPolygonFace(b, innerDefinition.Entities(), Rectangle(-1, -1, 1, 1, 0));
    const model::ComponentDefinition outerDefinition = b.AddDefinition("", {});
    inner = b.AddGroup(outerDefinition.Entities(), "", innerDefinition, cgmath::Affine3<double>::Identity(),
                       std::nullopt, model::Visibility::Visible);
    outer = b.AddGroup(b.RootContext(), "", outerDefinition, cgmath::Affine3<double>::Identity(), std::nullopt,
                       model::Visibility::Visible);
    beside = AddPolygonFace(b, b.RootContext(), Rectangle(5, 5, 6, 6, 0));
  });
  const model::InstancePath root = p.Root();
  const model::InstancePath inOuter = *root.Append(outer);
  const model::InstancePath inInner = *inOuter.Append(inner);
  const model::InstancePath hit = *inInner.WithLeaf(face);
  struct Case {
    const char* context;
    model::InstancePath active;
    model::InstancePath expected;
  };
  const Case cases[] = {
      {"root", root, *root.WithLeaf(outer)},
      {"outer group", inOuter, *inOuter.WithLeaf(inner)},
      {"inner group", inInner, hit},
  };
  for (const Case& c : cases) {
    const PickHelper helper = p.PickAt({0.5, 0.5, 0}, 0.0f, c.active);
    ASSERT_TRUE(helper.BestHit().has_value()) << c.context;
    EXPECT_EQ(helper.SnapToEntity(*helper.BestHit()), c.expected) << c.context;
  }
  // A hit of another context does not run through the active one.
  const PickHelper inside = p.view.MakePickHelper(inInner);
  EXPECT_FALSE(inside.SnapToEntity(*root.WithLeaf(beside)).has_value());
  EXPECT_FALSE(inside.SnapToEntity(*root.WithLeaf(outer)).has_value());
}

}  // namespace
}  // namespace viewport
