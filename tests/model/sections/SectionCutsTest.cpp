// Section cuts of closed shells: segments and fill areas against hand-computed outlines, one
// cut per visible placement, nested planes clipping each other, open shells left unfilled.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/SectionCuts.h"
#include "model/support/SectionSupport.h"

namespace model::section_testing {
namespace {

constexpr double kArea = 1e-9;

struct ShellCase {
  const char* name;
  void (*build)(ShellWriter&);
  Point point;
  Vector normal;
  std::size_t segments;
  double fillArea;  // outline area, holes taken out
};

void UnitBox(ShellWriter& w) { w.Box({0, 0, 0}, {1, 1, 1}); }

// A 3 × 3 × 1 block with a 1 × 1 square hole through it along z.
void HoledBox(ShellWriter& w) {
  const Ring outer = {{0, 0, 1}, {3, 0, 1}, {3, 3, 1}, {0, 3, 1}};
  const Ring hole = {{1, 1, 1}, {1, 2, 1}, {2, 2, 1}, {2, 1, 1}};
  w.Polygon(outer, {hole});
  Ring bottomOuter, bottomHole;
  for (const Point& p : outer) bottomOuter.push_back({p.x, p.y, 0});
  for (const Point& p : hole) bottomHole.push_back({p.x, p.y, 0});
  w.Polygon(ShellWriter::Reversed(bottomOuter), {ShellWriter::Reversed(bottomHole)});
  for (const Ring* ring : {&outer, &hole}) {
    const bool inner = ring == &hole;
    for (std::size_t i = 0; i < 4; ++i) {
      const Point& a = (*ring)[i];
      const Point& b = (*ring)[(i + 1) % 4];
      // Walls face out of the block: away from its middle outside, into the hole inside.
      const Ring wall = {{a.x, a.y, 0}, {b.x, b.y, 0}, {b.x, b.y, 1}, {a.x, a.y, 1}};
      w.Polygon(inner ? ShellWriter::Reversed(wall) : wall);
    }
  }
}

// A 6 × 6 × 6 box with a 4 × 4 × 4 cavity holding a 2 × 2 × 2 solid.
void HollowBoxWithCore(ShellWriter& w) {
  w.Box({0, 0, 0}, {6, 6, 6});
  w.Box({1, 1, 1}, {5, 5, 5}, true);
  w.Box({2, 2, 2}, {4, 4, 4});
}

void HouseShell(ShellWriter& w) { House(w); }

// A unit box without its top.
void OpenBox(ShellWriter& w) {
  w.Polygon({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
  w.Polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
  w.Polygon({{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}});
  w.Polygon({{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}});
  w.Polygon({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}});
}

TEST(SectionCuts, ShellsCutIntoSegmentsAndFills) {
  const ShellCase cases[] = {
      {"unit box through the middle", UnitBox, {0.5, 0.5, 0.5}, {0, 0, 1}, 4, 1.0},
      {"holed box across the hole", HoledBox, {0, 0, 0.5}, {0, 0, -1}, 8, 9.0 - 1.0},
      {"hollow box with a core", HollowBoxWithCore, {3, 3, 3}, {0, 0, 1}, 12, 36.0 - 16.0 + 4.0},
      // The pentagon: a 4 × 3 wall outline under a roof triangle 4 wide, 2 high.
      {"house across the ridge", HouseShell, {2, 3, 2}, {0, 1, 0}, 5, 12.0 + 4.0},
      {"house at 1 m", HouseShell, {0, 0, 1}, {0, 0, 1}, 4, 24.0},
      {"open box, lines only", OpenBox, {0.5, 0.5, 0.5}, {1, 0, 0}, 3, 0.0},
  };
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder b = NewBuilder();
    ShellWriter w(b, b.RootContext());
    c.build(w);
    const SectionPlane plane = ActivePlane(b, b.RootContext(), c.point, c.normal);
    const Model model = Finish(b);

    const std::vector<SectionCut> cuts = CutsOf(model);
    ASSERT_EQ(cuts.size(), 1u);
    const SectionCut& cut = cuts[0];
    EXPECT_EQ(cut.plane, plane);
    EXPECT_TRUE(cut.containerIds.empty());
    EXPECT_EQ(cut.segments.size(), 2 * c.segments);
    EXPECT_NEAR(TriangleArea(cut.fillTriangles), c.fillArea, kArea);
    for (const Point& p : cut.segments) EXPECT_NEAR(cgmath::Dot(p - c.point, c.normal), 0.0, 1e-12);
    for (const Point& p : cut.fillTriangles) EXPECT_NEAR(cgmath::Dot(p - c.point, c.normal), 0.0, 1e-12);

    const std::vector<SectionCut> lines = CutsOf(model, SectionFills::Omitted);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].segments, cut.segments);
    EXPECT_TRUE(lines[0].fillTriangles.empty());
  }
}

TEST(SectionCuts, AModelWithoutActivePlanesHasNoCuts) {
  ModelBuilder b = NewBuilder();
  ShellWriter w(b, b.RootContext());
  w.Box({0, 0, 0}, {1, 1, 1});
  b.AddSectionPlane(b.RootContext(), {{0.5, 0.5, 0.5}, {0, 0, 1}}, "idle", "", SectionActivity::Inactive, Visibility::Visible);
  const Model model = Finish(b);
  EXPECT_TRUE(CutsOf(model).empty());
  EXPECT_TRUE(CutsOf(model, SectionFills::Omitted).empty());
}

TEST(SectionCuts, AContextWithoutBoundsIsNotBoxTested) {
  ModelBuilder b = NewBuilder();
  const SectionPlane plane = ActivePlane(b, b.RootContext(), {0, 0, 0}, {0, 0, 1});
  const Model model = Finish(b);
  ASSERT_FALSE(model.RootContext().Bounds().has_value());
  const std::vector<SectionCut> cuts = CutsOf(model);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].plane, plane);
  EXPECT_TRUE(cuts[0].segments.empty());
  EXPECT_TRUE(cuts[0].fillTriangles.empty());
}

TEST(SectionCuts, ARefusedModelGivesTheRootPathError) {
  const Model empty(std::shared_ptr<detail::ModelState>{});
  const auto cuts = ComputeSectionCuts(empty, SectionFills::Included);
  ASSERT_FALSE(cuts.has_value());
  EXPECT_EQ(cuts.error().message, "model is not valid");
}

// A plane in a definition placed by several instances: one cut for each visible placement,
// carried to world coordinates by the placement (the mirrored one too).
TEST(SectionCuts, OneCutPerVisiblePlacement) {
  ModelBuilder b = NewBuilder();
  const ComponentDefinition house = b.AddDefinition("House", {});
  ShellWriter w(b, house.Entities());
  House(w);
  const SectionPlane plane = ActivePlane(b, house.Entities(), {2, 3, 2}, {0, 1, 0});
  const Layer hiddenLayer = b.AddLayer("hidden", {1, 1, 1, 1}, Visibility::Hidden);

  Transform rotated = Transform::Rotation({0, 0, 1}, std::numbers::pi / 2);
  rotated.translation = {20, 0, 0};
  Transform mirrored = Transform::Scaling(-1, 1, 1);
  mirrored.translation = {-10, 5, 0};
  const ComponentInstance a = b.AddComponentInstance(b.RootContext(), "", house, rotated, std::nullopt, Visibility::Visible);
  const ComponentInstance m = b.AddComponentInstance(b.RootContext(), "", house, mirrored, std::nullopt, Visibility::Visible);
  const ComponentInstance onHiddenLayer =
      b.AddComponentInstance(b.RootContext(), "", house, Transform::Translation({0, 40, 0}), std::nullopt, Visibility::Visible);
  ASSERT_TRUE(b.SetLayer(onHiddenLayer, hiddenLayer).has_value());
  b.AddComponentInstance(b.RootContext(), "", house, Transform::Translation({0, 80, 0}), std::nullopt, Visibility::Hidden);
  const Model model = Finish(b);

  const std::vector<SectionCut> cuts = CutsOf(model);
  ASSERT_EQ(cuts.size(), 2u);
  struct Expected {
    const ComponentInstance* instance;
    const Transform* placement;
  };
  const Expected expected[] = {{&a, &rotated}, {&m, &mirrored}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const SectionCut& cut = cuts[i];
    EXPECT_EQ(cut.plane, plane);
    EXPECT_EQ(cut.containerIds, std::vector<EntityId>{expected[i].instance->Id()});
    const Point point = expected[i].placement->ApplyPoint({2, 3, 2});
    const Vector normal = expected[i].placement->ApplyVector({0, 1, 0});  // rigid: normals map as vectors
    EXPECT_NEAR(cgmath::Distance(cut.point, point), 0.0, 1e-12);
    EXPECT_NEAR(cgmath::Length(cut.normal - normal), 0.0, 1e-12);
    EXPECT_EQ(cut.segments.size(), 10u);
    EXPECT_NEAR(TriangleArea(cut.fillTriangles), 16.0, kArea);
    for (const Point& p : cut.segments) EXPECT_NEAR(cgmath::Dot(p - point, normal), 0.0, 1e-12);
  }
}

// The root's plane keeps z ≥ 1, the house's own keeps y ≥ 3: each cut loses what the other
// plane cuts away.
TEST(SectionCuts, NestedPlanesClipEachOther) {
  ModelBuilder b = NewBuilder();
  const ComponentDefinition house = b.AddDefinition("House", {});
  ShellWriter w(b, house.Entities());
  House(w);
  const SectionPlane inner = ActivePlane(b, house.Entities(), {2, 3, 2}, {0, 1, 0});
  const SectionPlane outer = ActivePlane(b, b.RootContext(), {0, 0, 1}, {0, 0, 1});
  const ComponentInstance placed =
      b.AddComponentInstance(b.RootContext(), "", house, Transform::Identity(), std::nullopt, Visibility::Visible);
  const Model model = Finish(b);

  const std::vector<SectionCut> cuts = CutsOf(model);
  ASSERT_EQ(cuts.size(), 2u);
  // The root occurrence makes the root plane's cut (its bounds hold the house); the instance's
  // occurrence adds to it and then makes its own.
  const SectionCut& rootCut = cuts[0];
  const SectionCut& houseCut = cuts[1];
  EXPECT_EQ(rootCut.plane, outer);
  EXPECT_TRUE(rootCut.containerIds.empty());
  EXPECT_EQ(houseCut.plane, inner);
  EXPECT_EQ(houseCut.containerIds, std::vector<EntityId>{placed.Id()});

  // Plan rectangle at 1 m, y from 3 to 6: the -y gable's segment is gone, the side walls
  // are halved.
  EXPECT_EQ(rootCut.segments.size(), 6u);
  EXPECT_NEAR(SegmentLength(rootCut.segments), 3.0 + 4.0 + 3.0, 1e-12);
  EXPECT_NEAR(TriangleArea(rootCut.fillTriangles), 4.0 * 3.0, kArea);
  // The pentagon above 1 m: the floor's segment is gone, the walls keep 2 of their 3 m.
  const double roofSide = std::sqrt(2.0 * 2.0 + 2.0 * 2.0);
  EXPECT_EQ(houseCut.segments.size(), 8u);
  EXPECT_NEAR(SegmentLength(houseCut.segments), 2.0 + 2.0 + 2 * roofSide, 1e-12);
  EXPECT_NEAR(TriangleArea(houseCut.fillTriangles), 16.0 - 4.0, kArea);

  for (const SectionCut* cut : {&rootCut, &houseCut}) {
    for (const auto* list : {&cut->segments, &cut->fillTriangles}) {
      for (const Point& p : *list) {
        EXPECT_GE(p.z, 1.0 - 1e-12);
        EXPECT_GE(p.y, 3.0 - 1e-12);
      }
    }
  }
}

// Bounds that stay on one side of the plane, or only touch it from the kept side, make no cut;
// a plane of the root collects the cuts of every context below it.
TEST(SectionCuts, BoundsDecideWhereAPlaneReaches) {
  struct Case {
    const char* name;
    double planeZ;
    std::size_t cuts;
    std::size_t segments;
  };
  const Case cases[] = {{"above both", 5.0, 0, 0},
                        {"below both", -1.0, 0, 0},
                        {"touching the bottom from the kept side", 0.0, 0, 0},
                        {"through both", 0.5, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder b = NewBuilder();
    const ComponentDefinition box = b.AddDefinition("Box", {});
    ShellWriter inside(b, box.Entities());
    inside.Box({0, 0, 0}, {1, 1, 1});
    ShellWriter root(b, b.RootContext());
    root.Box({3, 0, 0}, {4, 1, 1});
    b.AddComponentInstance(b.RootContext(), "", box, Transform::Identity(), std::nullopt, Visibility::Visible);
    ActivePlane(b, b.RootContext(), {0, 0, c.planeZ}, {0, 0, 1});
    const Model model = Finish(b);
    const std::vector<SectionCut> cuts = CutsOf(model);
    ASSERT_EQ(cuts.size(), c.cuts);
    if (c.cuts == 0) continue;
    EXPECT_TRUE(cuts[0].containerIds.empty());
    EXPECT_EQ(cuts[0].segments.size(), 2 * c.segments);
    EXPECT_NEAR(TriangleArea(cuts[0].fillTriangles), 2.0, kArea);
  }
}

TEST(SectionCuts, HiddenFacesAndHiddenGroupsGiveNothing) {
  ModelBuilder b = NewBuilder();
  ShellWriter root(b, b.RootContext());
  const Face hidden = root.Polygon({{5, 0, 0}, {6, 0, 0}, {6, 0, 1}, {5, 0, 1}});
  const ComponentDefinition box = b.AddDefinition("", {});
  ShellWriter inside(b, box.Entities());
  inside.Box({0, 0, 0}, {1, 1, 1});
  b.AddGroup(b.RootContext(), "", box, Transform::Identity(), std::nullopt, Visibility::Hidden);
  ActivePlane(b, b.RootContext(), {0, 0, 0.5}, {0, 0, 1});
  Model model = Finish(b);
  {
    auto op = model.BeginOperation("hide");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(hidden.SetHidden(*op, true).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  const std::vector<SectionCut> cuts = CutsOf(model);
  ASSERT_EQ(cuts.size(), 1u);  // the root straddles the plane; nothing visible crosses it
  EXPECT_TRUE(cuts[0].segments.empty());
  EXPECT_TRUE(cuts[0].fillTriangles.empty());
}

}  // namespace
}  // namespace model::section_testing
