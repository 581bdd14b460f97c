// Picking texts, dimensions and section planes: by label box and label lines at a point, by
// outline within the aperture, and by window and crossing rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/PickHelper.h"
#include "viewport/QueryValidation.h"
#include "viewport/View.h"

namespace viewport {
namespace {

using P3 = cgmath::Point3<double>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

constexpr std::uint32_t kWindow = 0;
constexpr std::uint32_t kCrossing = 1;
const model::TextStyle kStyle{"", 14.0, {0, 0, 0, 1}};

// Seen from (0, 0, 10) down the z axis, 90 degrees on 200 x 200 pixels: (x, y, 0) lands on
// (100 + 10x, 100 - 10y).
struct Picking {
  model::Model model;
  View view;

  explicit Picking(model::Model built) : model(std::move(built)) {
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  model::InstancePath Root() const { return *model::InstancePath::Root(model); }
  cgmath::Point2<float> At(const P3& p) const { return *view.ProjectToScreen(p); }

  // The leaves of the hits at `screen`, best first.
  std::vector<model::DrawingElement> PickAt(cgmath::Point2<float> screen, float aperture = 6.0f) const {
    PickHelper helper = view.MakePickHelper(Root());
    EXPECT_TRUE(helper.PickPoint(screen, aperture).has_value());
    std::vector<model::DrawingElement> leaves;
    for (std::uint64_t i = 0; i < helper.HitCount(); ++i) leaves.push_back(*helper.HitElement(i));
    return leaves;
  }

  std::vector<model::DrawingElement> PickIn(const ScreenRectangle& rectangle, std::uint32_t mode) const {
    const PickHelper helper(&view, Root());
    auto picked = helper.PickRectangle(rectangle, mode);
    EXPECT_TRUE(picked.has_value());
    return picked ? picked->Elements() : std::vector<model::DrawingElement>{};
  }
};

Picking Build(const std::function<void(model::ModelBuilder&, const model::Entities&)>& fill) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  fill(b, b.RootContext());
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return Picking(std::move(*built));
}

model::Text AddText(model::ModelBuilder& b, const model::Entities& root, const char* text, const P3& point,
                    model::Visibility visibility = model::Visibility::Visible) {
  return b.AddText(root, text, point, {0, 0, 0}, std::nullopt, visibility, kStyle);
}

bool Contains(const std::vector<model::DrawingElement>& elements, const model::Entity& entity) {
  return std::ranges::find(elements, entity) != elements.end();
}

TEST(PickAnnotationsTest, ALabelBeatsANearerFace) {
  model::Text text;
  model::Face face;
  Picking p = Build([&](model::ModelBuilder& b, const model::Entities& root) {
    text = AddText(b, root, "note", {0, 0, 0});
    face = AddPolygonFace(b, root, Rectangle(-3, -3, 3, 3, 1));
  });
  const auto hits = p.PickAt(p.At({0, 0, 0}));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0], text);
  EXPECT_EQ(hits[1], face);
  // Beside the label only the face is hit.
  EXPECT_EQ(p.PickAt(p.At({0, 2, 0})), (std::vector<model::DrawingElement>{face}));
}

TEST(PickAnnotationsTest, TheLaterOfTwoOverlappingLabelsWins) {
  model::Text first;
  model::Text second;
  model::LinearDimension dimension;
  Picking p = Build([&](model::ModelBuilder& b, const model::Entities& root) {
    first = AddText(b, root, "first", {0, 0, 0});
    second = AddText(b, root, "second", {0.2, 0, 0});
    dimension = b.AddLinearDimension(root, {-0.5, -1.5, 0}, {0.5, -1.5, 0}, {0, 0, 0}, "", model::Visibility::Visible);
  });
  const auto* scene = *detail::ValidateQuery(p.view, p.Root());
  ASSERT_EQ(scene->annotations.size(), 3u);
  ASSERT_EQ(scene->annotations[0].element, first);
  ASSERT_EQ(scene->annotations[1].element, second);
  ASSERT_EQ(scene->annotations[2].element, dimension);

  // Between the two text points both boxes cover the point; the dimension's box lies below.
  EXPECT_EQ(p.PickAt(p.At({0.1, 0, 0})), (std::vector<model::DrawingElement>{second, first}));
  // On the dimension's label, which comes last in the scene and so beats both texts.
  const auto onDimension = p.PickAt(p.At({0, -1.5, 0}));
  ASSERT_FALSE(onDimension.empty());
  EXPECT_EQ(onDimension[0], dimension);
}

TEST(PickAnnotationsTest, LabelLinesAndScreenTexts) {
  model::Text leader;
  model::Text screen;
  model::Text hidden;
  Picking p = Build([&](model::ModelBuilder& b, const model::Entities& root) {
    // The leader runs from (-6, -6) up to (-6, 6), where its label sits.
    leader = b.AddText(root, "lead", {-6, -6, 0}, {0, 12, 0}, std::nullopt, model::Visibility::Visible, kStyle);
    screen = b.AddText(root, "fixed", {0, 0, 0}, {0, 0, 0}, cgmath::Point2<double>{0.5, 0.8},
                       model::Visibility::Visible, kStyle);
    hidden = AddText(b, root, "hidden", {5, 5, 0}, model::Visibility::Hidden);
  });
  const cgmath::Point2<float> onLeader = p.At({-6, 0, 0});
  EXPECT_EQ(p.PickAt({onLeader.x + 6.0f, onLeader.y}), (std::vector<model::DrawingElement>{leader}));
  EXPECT_TRUE(p.PickAt({onLeader.x + 7.0f, onLeader.y}).empty());
  // A screen text's box has its corner at 0.5 and 0.8 of the view, whatever the camera.
  EXPECT_EQ(p.PickAt({101.0f, 161.0f}, 0.0f), (std::vector<model::DrawingElement>{screen}));
  EXPECT_TRUE(p.PickAt({99.0f, 161.0f}, 0.0f).empty());
  EXPECT_TRUE(p.PickAt(p.At({5, 5, 0})).empty());
}

// A pick lays out only the labels its index puts near the point; the index is kept for one
// camera and view size. Labels in the view, just beyond it, far beyond it and a line across it
// are found from each camera, as a freshly bound view finds them.
TEST(PickAnnotationsTest, TheKeptLabelIndexFollowsTheCameraAndTheViewSize) {
  std::vector<model::Text> grid;
  model::Text beyond;
  model::Text far;
  model::LinearDimension across;
  Picking p = Build([&](model::ModelBuilder& b, const model::Entities& root) {
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) grid.push_back(AddText(b, root, "t", {4.0 * i - 8.0, 4.0 * j - 8.0, 0}));
    }
    beyond = AddText(b, root, "beyond", {11.5, 0, 0});  // 15 pixels right of the view
    far = AddText(b, root, "far", {30, 0, 0});          // 200 pixels right of it
    across = b.AddLinearDimension(root, {-9, -9, 0}, {9, 9, 0}, {0, 0, 0}, "", model::Visibility::Visible);
  });
  const auto expectFirst = [&](const P3& at, const model::Entity& entity, const char* what, float aperture = 0.0f) {
    SCOPED_TRACE(what);
    const std::vector<model::DrawingElement> hits = p.PickAt(p.At(at), aperture);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front(), entity);
  };
  const auto probe = [&](const char* step) {
    SCOPED_TRACE(step);
    for (std::size_t i = 0; i < grid.size(); ++i) {
      if (i % 6 == 0) continue;  // the diagonal's label lies over these
      expectFirst(grid[i].Point(), grid[i], "a grid text");
    }
    expectFirst(beyond.Point(), beyond, "beyond the view");
    expectFirst(far.Point(), far, "far beyond the view");
    expectFirst({-2, -2, 0}, across, "on the diagonal line", 2.0f);
    // Every probe point gives what a freshly bound view gives.
    View fresh;
    fresh.Camera() = p.view.Camera();
    fresh.SetSize(p.view.Size(), p.view.FramebufferSize(), 1.0f);
    ASSERT_TRUE(fresh.BindModel(p.model).has_value());
    const model::InstancePath root = p.Root();
    for (float y = -120.0f; y <= 320.0f; y += 7.0f) {
      for (float x = -120.0f; x <= 320.0f; x += 7.0f) {
        PickHelper kept = p.view.MakePickHelper(root);
        PickHelper walked = fresh.MakePickHelper(root);
        ASSERT_TRUE(kept.PickPoint({x, y}, 6.0f).has_value());
        ASSERT_TRUE(walked.PickPoint({x, y}, 6.0f).has_value());
        ASSERT_EQ(kept.HitCount(), walked.HitCount()) << x << " " << y;
        for (std::uint64_t i = 0; i < kept.HitCount(); ++i) ASSERT_EQ(*kept.HitElement(i), *walked.HitElement(i));
      }
    }
  };
  probe("first camera");
  const std::uint64_t builds = (*detail::ValidateQuery(p.view, p.Root()))->labelIndex.builds;
  probe("the same camera");
  EXPECT_EQ((*detail::ValidateQuery(p.view, p.Root()))->labelIndex.builds, builds);
  p.view.Camera() = model::Camera({3, 1, 10}, {3, 1, 0}, {0, 1, 0}, true, 90.0);
  probe("the camera moved");
  p.view.Camera() = model::Camera({3, 1, 12}, {3, 1, 0}, {1, 1, 0}, true, 70.0);
  probe("the camera turned and zoomed");
  p.view.SetSize({300, 160}, {300, 160}, 1.0f);
  probe("the view resized");
  EXPECT_GT((*detail::ValidateQuery(p.view, p.Root()))->labelIndex.builds, builds);
}

TEST(PickAnnotationsTest, APlaneOutlineWithinTheAperture) {
  model::SectionPlane plane;
  Picking p = Build([&](model::ModelBuilder& b, const model::Entities& root) {
    // An empty context: the outline is the 1 x 1 square around the origin.
    plane = b.AddSectionPlane(root, {{0, 0, 0}, {0, 0, 1}}, "A", "", model::SectionActivity::Inactive,
                              model::Visibility::Visible);
  });
  const cgmath::Point2<float> side = p.At({0, 0.5, 0});
  struct Case {
    const char* name;
    float offset;
    bool shown;
    bool picked;
  };
  const Case cases[] = {
      {"on the side", 0.0f, true, true},
      {"6 pixels off", 6.0f, true, true},
      {"7 pixels off", 7.0f, true, false},
      {"on the side while planes are hidden", 0.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.view.SetShowsSectionPlanes(c.shown);
    const auto hits = p.PickAt({side.x, side.y - c.offset});
    EXPECT_EQ(hits, c.picked ? std::vector<model::DrawingElement>{plane} : std::vector<model::DrawingElement>{});
  }
}

TEST(PickAnnotationsTest, RectanglesTakeLabelsByTheirBoxesAndLines) {
  model::Text text;
  model::Text leader;
  model::Text behind;
  model::LinearDimension dimension;
  Picking p = Build([&](model::ModelBuilder& b, const model::Entities& root) {
    text = AddText(b, root, "t", {-5, 5, 0});
    // Its box sits at (5, 5); its line runs down to (5, -5).
    leader = b.AddText(root, "l", {5, -5, 0}, {0, 10, 0}, std::nullopt, model::Visibility::Visible, kStyle);
    // Behind the eye: no screen rectangle.
    behind = AddText(b, root, "b", {0, 0, 20});
    // Its line and box at y = -8, its extension lines from y = -5.
    dimension = b.AddLinearDimension(root, {-2, -5, 0}, {2, -5, 0}, {0, -3, 0}, "", model::Visibility::Visible);
  });
  const cgmath::Point2<float> t = p.At({-5, 5, 0});
  struct Case {
    const char* name;
    ScreenRectangle rectangle;
    std::uint32_t mode;
    std::vector<model::DrawingElement> picked;
  };
  const std::vector<Case> cases = {
      {"window around a whole box", {t.x - 20, t.y - 20, 40, 40}, kWindow, {text}},
      {"window through a box", {t.x, t.y - 20, 40, 40}, kWindow, {}},
      {"crossing through a box", {t.x, t.y - 20, 40, 40}, kCrossing, {text}},
      {"crossing beside every label", {t.x + 20, t.y - 20, 10, 40}, kCrossing, {}},
      {"window around a leader's box but not its line", {130, 30, 40, 40}, kWindow, {}},
      {"window around a leader's box and line", {130, 30, 40, 130}, kWindow, {leader}},
      {"crossing its line only", {145, 110, 10, 10}, kCrossing, {leader}},
      {"window around the dimension", {60, 140, 80, 55}, kWindow, {dimension}},
      {"window around the dimension's box only", {60, 160, 80, 35}, kWindow, {}},
      {"crossing an extension line only", {76, 145, 8, 8}, kCrossing, {dimension}},
      {"window around the whole view", {0, 0, 200, 200}, kWindow, {text, leader, dimension}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.PickIn(c.rectangle, c.mode), c.picked);
  }
  // The text behind the eye is never window-selected.
  EXPECT_FALSE(Contains(p.PickIn({-1e6f, -1e6f, 2e6f, 2e6f}, kWindow), behind));
}

TEST(PickAnnotationsTest, AGroupIsWindowSelectedOnlyWithTheLabelsInside) {
  model::Group group;
  model::Text text;
  Picking p = Build([&](model::ModelBuilder& b, const model::Entities& root) {
    const model::ComponentDefinition definition = b.AddDefinition("Group", model::ContextReservation{});
    AddPolygonFace(b, definition.Entities(), Rectangle(-1, -1, 1, 1, 0));
    text = AddText(b, definition.Entities(), "far", {5, 0, 0});
    group = b.AddGroup(root, "Group", definition, cgmath::Affine3<double>::Identity(), std::nullopt,
                       model::Visibility::Visible);
  });
  // Screen x 80..120 holds the face; the text's box sits around x = 150.
  EXPECT_TRUE(p.PickIn({80, 80, 40, 40}, kWindow).empty());
  EXPECT_EQ(p.PickIn({80, 80, 100, 40}, kWindow), (std::vector<model::DrawingElement>{group}));
  // Crossing only the text's box takes the group, not the text.
  EXPECT_EQ(p.PickIn({148, 98, 4, 4}, kCrossing), (std::vector<model::DrawingElement>{group}));
  // A point pick inside the box gives the text, below the group.
  const auto hits = p.PickAt({150, 100});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], text);
}

TEST(PickAnnotationsTest, RectanglesTakePlanesByTheRectangleNotItsArrows) {
  model::SectionPlane plane;
  model::Face face;
  Picking p = Build([&](model::ModelBuilder& b, const model::Entities& root) {
    // The face sizes the context to 8 x 8: the outline's sides lie at +-4.8, its arrows stand
    // 0.96 towards the eye, so their tips project outside the sides.
    face = AddPolygonFace(b, root, Rectangle(-4, -4, 4, 4, 0));
    plane = b.AddSectionPlane(root, {{0, 0, 0}, {0, 0, 1}}, "A", "", model::SectionActivity::Inactive,
                              model::Visibility::Visible);
  });
  const cgmath::Point2<float> corner = p.At({4.8, 4.8, 0});
  const cgmath::Point2<float> tip = p.At({4.8, 4.8, 0.96});
  ASSERT_GT(tip.x, corner.x + 3.0f);
  struct Case {
    const char* name;
    ScreenRectangle rectangle;
    std::uint32_t mode;
    bool shown;
    bool picked;
  };
  const float inner = 200.0f - corner.x;
  const std::vector<Case> cases = {
      {"window around the sides, not the tips", {inner - 1, inner - 1, corner.x - inner + 2, corner.x - inner + 2},
       kWindow, true, true},
      {"window inside the sides", {inner + 1, inner + 1, corner.x - inner - 2, corner.x - inner - 2}, kWindow, true,
       false},
      {"crossing a side", {corner.x - 1, 100, 2, 2}, kCrossing, true, true},
      {"crossing only an arrow tip", {tip.x - 1, tip.y - 1, 2, 2}, kCrossing, true, false},
      {"crossing a side while planes are hidden", {corner.x - 1, 100, 2, 2}, kCrossing, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.view.SetShowsSectionPlanes(c.shown);
    const auto picked = p.PickIn(c.rectangle, c.mode);
    EXPECT_EQ(Contains(picked, plane), c.picked);
    // The face lies inside the sides: window-selected with them, never crossed by the side.
    EXPECT_EQ(Contains(picked, face), c.mode == kWindow);
  }
}

}  // namespace
}  // namespace viewport
