// The planes along an instance path (at most four, outermost first, carried to world
// coordinates) and the filter of elements they cut away entirely.
#include <gtest/gtest.h>

#include "model/InstancePath.h"
#include "model/SectionPlanes.h"
#include "model/support/SectionSupport.h"

namespace model::section_testing {
namespace {

using detail::ActiveSectionPlanes;
using detail::AppliedSectionPlane;
using detail::FilterSectionedElements;

// The groups serve directly as the steps of an instance path, and planes[i] lies inside the first
// i of them, so planes is one longer than groups.
struct Nesting {
  Model model;
  std::vector<DrawingElement> groups;  // outermost first
  std::vector<SectionPlane> planes;    // the root's, then one per group
};

// Six groups nested in one another, each moved up by 1, each context with an active plane at
// its own z = 0.5 facing +z.
Nesting SixNestedGroups() {
  ModelBuilder b = NewBuilder();
  std::vector<SectionPlane> planes{ActivePlane(b, b.RootContext(), {0, 0, 0.5}, {0, 0, 1})};
  std::vector<DrawingElement> groups;
  Entities context = b.RootContext();
  for (int i = 0; i < 6; ++i) {
    const ComponentDefinition definition = b.AddDefinition("", {});
    groups.push_back(b.AddGroup(context, "", definition, Transform::Translation({0, 0, 1}), std::nullopt, Visibility::Visible));
    // Step into the new definition only after its group is placed: the group belongs to the
    // enclosing context, while the plane below and the next group belong inside.
    context = definition.Entities();
    planes.push_back(ActivePlane(b, context, {0, 0, 0.5}, {0, 0, 1}));
  }
  return Nesting{Finish(b), groups, planes};
}

TEST(ActiveSectionPlanes, TheFourOutermostPlanesApplyInWorldCoordinates) {
  const Nesting n = SixNestedGroups();
  const auto path = InstancePath::Make(n.model, n.groups);
  ASSERT_TRUE(path.has_value());
  const std::vector<AppliedSectionPlane> planes = ActiveSectionPlanes(n.model.RootContext(), *path);
  // Seven planes lie along the path, the root's and six in groups. The three innermost are left
  // out.
  ASSERT_EQ(planes.size(), 4u);
  for (std::size_t i = 0; i < planes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(planes[i].plane, n.planes[i]);
    EXPECT_EQ(planes[i].containerIds.size(), i);
    // The containers of plane i are the first i groups of the path, so the root's plane has none.
    for (std::size_t g = 0; g < i; ++g) EXPECT_EQ(planes[i].containerIds[g], n.groups[g].Id());
    // Plane i sits under i groups, each raising it by 1: the four planes lie at z = 0.5, 1.5, 2.5
    // and 3.5.
    EXPECT_EQ(planes[i].point, (Point{0, 0, 0.5 + double(i)}));
    EXPECT_EQ(planes[i].normal, (Vector{0, 0, 1}));
  }
}

TEST(ActiveSectionPlanes, LayersDecideButTheHiddenFlagDoesNot) {
  struct Case {
    const char* name;
    bool layerVisible;
    bool hidden;
    std::size_t records;
  };
  // Each row sets the plane's own flag and its layer against each other, so the count shows which
  // of the two is obeyed.
  const Case cases[] = {{"hidden plane on a visible layer", true, true, 1},
                        {"plane on a hidden layer", false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder b = NewBuilder();
    const SectionPlane plane =
        b.AddSectionPlane(b.RootContext(), {{0, 0, 0}, {1, 0, 0}}, "", "", SectionActivity::Active, HiddenIf(c.hidden));
    ASSERT_TRUE(b.SetLayer(plane, b.AddLayer("sections", {1, 1, 1, 1}, HiddenIf(!c.layerVisible))).has_value());
    const Model model = Finish(b);
    // A root path has no steps, so the root context's own plane is the only candidate.
    const auto root = InstancePath::Root(model);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(ActiveSectionPlanes(model.RootContext(), *root).size(), c.records);
  }
}

TEST(ActiveSectionPlanes, AMirroredScaledPlacementKeepsTheNormalUnitAndPerpendicular) {
  ModelBuilder b = NewBuilder();
  const ComponentDefinition definition = b.AddDefinition("Slanted", {});
  const Vector n = *cgmath::Normalized(Vector{1, 1, 0});
  ActivePlane(b, definition.Entities(), {1, 0, 0}, n);
  // The negative factor mirrors and the unequal factors shear angles, so a normal mapped like an
  // ordinary vector would no longer be perpendicular to its plane.
  const Transform placement = Transform::Scaling(-2, 1, 3);
  const ComponentInstance instance =
      b.AddComponentInstance(b.RootContext(), "", definition, placement, std::nullopt, Visibility::Visible);
  const Model model = Finish(b);
  const auto path = InstancePath::Make(model, {instance});
  ASSERT_TRUE(path.has_value());
  const std::vector<AppliedSectionPlane> planes = ActiveSectionPlanes(model.RootContext(), *path);
  ASSERT_EQ(planes.size(), 1u);
  EXPECT_NEAR(cgmath::Length(planes[0].normal), 1.0, 1e-15);
  // Two directions inside the local plane stay inside the world plane.
  for (const Vector& along : {Vector{1, -1, 0}, Vector{0, 0, 1}}) {
    // Worked through for (1, -1, 0): it maps to (-2, -1, 0). The normal (1, 1, 0) has to become
    // (-1/2, 1, 0) before scaling to unit length, and the dot product is 1 - 1 = 0. Mapped as a
    // vector it would be (-2, 1, 0), with a dot product of 3.
    EXPECT_NEAR(cgmath::Dot(placement.ApplyVector(along), planes[0].normal), 0.0, 1e-15);
  }
  // The kept side stays the kept side.
  EXPECT_GT(detail::SectionSide(placement.ApplyPoint(Point{1, 0, 0} + n), planes[0].point, planes[0].normal), 0.0);
}

TEST(FilterSectionedElements, DropsOnlyWhatIsWhollyCutAway) {
  ModelBuilder b = NewBuilder();
  ShellWriter w(b, b.RootContext());
  // The root keeps x ≥ 0; a group inside keeps y ≥ 0 as well.
  ActivePlane(b, b.RootContext(), {0, 0, 0}, {1, 0, 0});
  const ComponentDefinition definition = b.AddDefinition("", {});
  const Group group = b.AddGroup(b.RootContext(), "", definition, Transform::Identity(), std::nullopt, Visibility::Visible);
  ActivePlane(b, definition.Entities(), {0, 0, 0}, {0, 1, 0});
  ShellWriter inside(b, definition.Entities());
  // All x are negative, so the root's plane alone drops this face.
  const Face away = inside.Polygon({{-3, 1, 0}, {-2, 1, 0}, {-2, 2, 0}});
  // One corner at x = -1 is cut away, but the corners at x = 1 are kept, and one corner on the
  // kept side is enough.
  const Face crossing = inside.Polygon({{-1, 1, 0}, {1, 1, 0}, {1, 2, 0}});
  // Every corner has x = 0. Lying on the plane does not count as cut away, so the face stays.
  const Face inPlane = inside.Polygon({{0, 1, 0}, {0, 1, 1}, {0, 2, 1}});
  // It passes the root's plane with x ≥ 1 but has y ≤ -1 throughout: being wholly behind any one
  // plane is enough to be dropped.
  const Face awayFromSecond = inside.Polygon({{1, -2, 0}, {2, -2, 0}, {2, -1, 0}});
  const Vertex onPlane = b.AddVertex(definition.Entities(), {0, 5, 0});
  const Vertex behind = b.AddVertex(definition.Entities(), {-1, 5, 0});
  const Vertex behindToo = b.AddVertex(definition.Entities(), {-2, 5, 0});
  // One end lies exactly on the plane, which keeps the edge although the rest of it is behind.
  const Edge touching = b.AddEdge(definition.Entities(), onPlane, behind, std::nullopt, {});
  const Edge behindEdge = b.AddEdge(definition.Entities(), behind, behindToo, std::nullopt, {});
  const ComponentDefinition deeper = b.AddDefinition("", {});
  // This group, whose definition is empty, and the guide below lie behind both planes and still
  // pass the filter.
  const Group nested = b.AddGroup(definition.Entities(), "", deeper, Transform::Translation({-9, -9, 0}), std::nullopt, Visibility::Visible);
  const Guide guide = b.AddGuide(definition.Entities(), {-5, -5, 0}, {0, 0, 1}, Visibility::Visible);
  const Model model = Finish(b);

  // The path ends at the group, so both the root's plane and the group's own apply to the
  // elements.
  const auto path = InstancePath::Make(model, {group});
  ASSERT_TRUE(path.has_value());
  const std::vector<DrawingElement> input{away, crossing, inPlane, awayFromSecond, touching, behindEdge, nested, guide};
  // The survivors keep the order of the input.
  const std::vector<DrawingElement> expected{crossing, inPlane, touching, nested, guide};
  EXPECT_EQ(FilterSectionedElements(model.RootContext(), *path, input), expected);

  // Without planes along the path nothing is dropped.
  ModelBuilder plain = NewBuilder();
  ShellWriter plainWriter(plain, plain.RootContext());
  // The same triangle as the dropped one above, so only the missing planes can account for its
  // being kept.
  const Face face = plainWriter.Polygon({{-3, 1, 0}, {-2, 1, 0}, {-2, 2, 0}});
  const Model plainModel = Finish(plain);
  const auto root = InstancePath::Root(plainModel);
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(FilterSectionedElements(plainModel.RootContext(), *root, {face}), std::vector<DrawingElement>{face});
}

}  // namespace
}  // namespace model::section_testing
