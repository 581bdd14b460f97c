// The dialog previews: the Divide points, the Create Component box and the 3D text wireframe
// as model-space shapes, how they are drawn, the point cap, and the per-frame cache that
// rebuilds a shape only when what it is made from changes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "application/Text3d.h"
#include "application/TextOutlineCache.h"
#include "application/src/session/DialogPreviews.h"
#include "application/support/Text3dSupport.h"
#include "model/Entities.h"
#include "model/Selection.h"
#include "viewport/View.h"

namespace application::testing {
namespace {

using detail::DialogPreviewShape;
using Points = std::vector<Point>;

// The tolerance allows for rounding in coordinates that went through a transform. The text names
// the case, since a failure in here reports the helper's own line.
void ExpectNear(const Point& actual, const Point& expected, const std::string& what = {}) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-9) << what;
}

// The sizes are checked first so that the loop cannot read past the shorter list. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void ExpectPoints(const Points& actual, const Points& expected, const std::string& what = {}) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) ExpectNear(actual[i], expected[i], what + " #" + std::to_string(i));
}

/// A model with a loose edge (0,0,0)-(2,0,0), a filled unit square at x 5..6 and a group
/// moved by (10, 20, 0) and scaled by 2 holding the edge (0,0,0)-(1,0,0); a 200 by 200 view
/// looking straight down on the origin.
struct DialogPreviewTest : ::testing::Test {
  model::Model document = model::Model::CreateEmpty();
  model::Edge edge;
  model::Face square;
  model::Group group;
  model::Edge groupEdge;
  viewport::View view;
  TextOutlineCache outlines;
  const cgmath::Point2<float> centre{100.0f, 100.0f};
  // The product applies the right factor first: (1, 0, 0) is scaled to (2, 0, 0) and then moved to
  // (12, 20, 0). In the other order the offset would be doubled too.
  const Transform groupPlacement = Transform::Translation({10, 20, 0}) * Transform::Scaling(2, 2, 2);

  void SetUp() override {
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    // The camera looks along z, so z cannot serve as the up direction; y is up instead.
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    auto op = document.BeginOperation("Build");
    ASSERT_TRUE(op.has_value());
    model::Entities root = document.RootContext();
    edge = AddEdge(root, *op, {0, 0, 0}, {2, 0, 0});
    const Points corners{{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
    // The remainder closes the loop: the fourth edge runs from (5, 1, 0) back to (5, 0, 0). The
    // face can exist only once that edge is in, and it is checked after the loop.
    for (std::size_t i = 0; i < corners.size(); ++i) {
      model::FaceFill fill;
      fill.fill = true;
      ASSERT_TRUE(root.AddEdge(*op, corners[i], corners[(i + 1) % 4], std::nullopt, fill).has_value());
    }
    ASSERT_EQ(root.Faces().size(), 1u);
    square = root.Faces().front();
    auto added = root.AddGroup(*op);
    ASSERT_TRUE(added.has_value());
    group = *added;
    ASSERT_TRUE(group.SetTransformation(*op, groupPlacement).has_value());
    model::Entities inside = group.Definition().Entities();
    groupEdge = AddEdge(inside, *op, {0, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(op->Commit().has_value());
  }

  // Demands exactly one resulting edge, since an insertion can also yield several. On failure an
  // empty handle is returned and the setup goes on, because a function with a return value cannot
  // use ASSERT.
  static model::Edge AddEdge(model::Entities& context, model::ModelOperation& op, const Point& a, const Point& b) {
    auto inserted = context.AddEdge(op, a, b, std::nullopt, model::FaceFill{});
    EXPECT_TRUE(inserted.has_value() && inserted->edges.size() == 1u);
    return inserted ? inserted->edges.front() : model::Edge{};
  }

  model::InstancePath Root() const { return *model::InstancePath::Root(document); }

  // The elements must be given together with the context they lie in: the edge inside the group
  // goes with the group's path and not with the root.
  model::Selection Select(const model::InstancePath& context, const std::vector<model::DrawingElement>& elements) {
    model::Selection selection(context);
    EXPECT_TRUE(selection.Apply(elements, model::SelectionMode::Replace).has_value());
    return selection;
  }

  // Calls the shape builder directly, without the per-frame cache. The shape starts with leftover
  // lines, so each test also shows that old contents are cleared before building.
  DialogPreviewShape Build(const DialogPreview& preview, const model::Selection& selection) {
    DialogPreviewShape shape;
    shape.lines = {{9, 9, 9}, {9, 9, 9}};  // emptied first
    detail::AddDialogPreview(shape, preview, document, selection, view, centre, outlines);
    return shape;
  }
};

// The square comes first in the selection, so an element that cannot be divided must be passed
// over without ending the walk. An edge of length 2 in n segments gets n - 1 points at 2k/n; for n
// = 4 these are 0.5, 1 and 1.5. The row with 0 segments matters because 0 - 1 in unsigned
// arithmetic is a huge count.
TEST_F(DialogPreviewTest, DividePointsSplitEachSelectedEdgeAndSkipOtherElements) {
  const model::Selection selection = Select(Root(), {square, edge});
  struct Case {
    std::uint32_t segments;
    Points points;
  };
  const Case cases[] = {
      {2, {{1, 0, 0}}},
      {4, {{0.5, 0, 0}, {1, 0, 0}, {1.5, 0, 0}}},
      {1, {}},
      {0, {}},
  };
  for (const Case& c : cases) {
    const DialogPreviewShape shape = Build(DivisionPreview{c.segments}, selection);
    const std::string what = std::to_string(c.segments) + " segments";
    ExpectPoints(shape.points, c.points, what);
    EXPECT_TRUE(shape.lines.empty() && shape.dashedLines.empty()) << what;
  }
}

// The edge's midpoint (0.5, 0, 0) is scaled to (1, 0, 0) and moved to (11, 20, 0). The second
// check uses plain numbers, so a mistake in the placement itself cannot hide in both sides of the
// comparison.
TEST_F(DialogPreviewTest, DividePointsInsideAnOpenGroupAreInModelCoordinates) {
  const model::InstancePath inGroup = *Root().Append(group);
  const DialogPreviewShape shape = Build(DivisionPreview{2}, Select(inGroup, {groupEdge}));
  ExpectPoints(shape.points, {groupPlacement * Point{0.5, 0, 0}});
  ExpectNear(shape.points.at(0), {11, 20, 0});
}

TEST_F(DialogPreviewTest, ComponentBoxIsTwelveDashedEdgesOfTheSelectionBounds) {
  // An empty selection has no bounds, and the result must equal a default shape, with the leftover
  // lines gone too.
  EXPECT_EQ(Build(ComponentDialogPreview{}, Select(Root(), {})), DialogPreviewShape{});

  const DialogPreviewShape single = Build(ComponentDialogPreview{}, Select(Root(), {edge}));
  ASSERT_EQ(single.dashedLines.size(), 24u);
  EXPECT_TRUE(single.lines.empty() && single.points.empty());
  // The edge's bounds are 2 long in x and flat in y and z. Four box edges keep the length 2 and
  // the other eight collapse to points. They are still stored, so the list has 24 points for a
  // flat box as well.
  int alongEdge = 0;
  int zeroLength = 0;
  for (std::size_t i = 0; i < single.dashedLines.size(); i += 2) {
    const Point& a = single.dashedLines[i];
    const Point& b = single.dashedLines[i + 1];
    if (a == b) {
      ++zeroLength;
    } else if (a.y == b.y && a.z == b.z && std::abs(b.x - a.x) == 2.0) {
      ++alongEdge;
    }
  }
  EXPECT_EQ(alongEdge, 4);
  EXPECT_EQ(zeroLength, 8);

  // Inside the group the box goes through the group's placement: corner 0 to corner 1 first.
  const DialogPreviewShape inGroup = Build(ComponentDialogPreview{}, Select(*Root().Append(group), {groupEdge}));
  ASSERT_EQ(inGroup.dashedLines.size(), 24u);
  ExpectNear(inGroup.dashedLines[0], {10, 20, 0});
  ExpectNear(inGroup.dashedLines[1], {12, 20, 0});
}

TEST(LoopWireframe, SideSegmentsStandOnlyAtSharpCorners) {
  const std::vector<cgmath::Point2<double>> rectangle{{0, 0}, {2, 0}, {2, 1}, {0, 1}};
  // With 64 points the direction turns by 360/64 = 5.625 degrees at each corner, against 90
  // degrees for the rectangle. That is too little for a side segment.
  std::vector<cgmath::Point2<double>> circle;
  for (int i = 0; i < 64; ++i) {
    const double a = 2.0 * std::acos(-1.0) * i / 64.0;
    circle.push_back({std::cos(a), std::sin(a)});
  }
  struct Case {
    const char* name;
    const std::vector<cgmath::Point2<double>>* loop;
    bool upright;
    double depth;
    // Counted in segments; the wireframe holds two points for each.
    std::size_t front, back, sides;
  };
  // With depth 0 the back would coincide with the front and the sides would have no length, so
  // only the front is made.
  const Case cases[] = {
      {"flat rectangle, depth 0", &rectangle, false, 0.0, 4, 0, 0},
      {"flat rectangle, depth 0.5", &rectangle, false, 0.5, 4, 4, 4},
      {"upright rectangle, depth 0.5", &rectangle, true, 0.5, 4, 4, 4},
      {"fine circle, depth 0.5", &circle, false, 0.5, 64, 64, 0},
  };
  for (const Case& c : cases) {
    Points wireframe;
    detail::AddLoopWireframe(wireframe, *c.loop, c.upright, c.depth);
    ASSERT_EQ(wireframe.size(), 2 * (c.front + c.back + c.sides)) << c.name;
    // Upright text puts the loop's second coordinate on z and leaves y for the depth; flat text
    // stays in the xy plane and takes its depth along z.
    const auto map = [&](const cgmath::Point2<double>& p) {
      return c.upright ? Point{p.x, 0, p.y} : Point{p.x, p.y, 0};
    };
    const cgmath::Vector3<double> offset = c.upright ? cgmath::Vector3<double>{0, c.depth, 0}
                                                     : cgmath::Vector3<double>{0, 0, c.depth};
    std::size_t front = 0, back = 0, sides = 0;
    for (std::size_t i = 0; i < wireframe.size(); i += 2) {
      const Point& a = wireframe[i];
      const Point& b = wireframe[i + 1];
      // Sides are looked for first, because they start in the front plane and would otherwise
      // count as front segments. The test for a positive depth is needed as well: at depth 0 the
      // front plane equals the back plane, and every front segment would be counted as back.
      if (c.depth > 0 && b == a + offset) {
        ++sides;
      } else if (c.depth > 0 && (c.upright ? a.y : a.z) == c.depth) {
        ++back;
      } else {
        ++front;
        EXPECT_EQ(c.upright ? a.y : a.z, 0.0) << c.name;
      }
    }
    EXPECT_EQ(front, c.front) << c.name;
    EXPECT_EQ(back, c.back) << c.name;
    EXPECT_EQ(sides, c.sides) << c.name;
    // The first segment runs from the loop's first point to its second, in the text's plane.
    EXPECT_EQ(wireframe[0], map((*c.loop)[0])) << c.name;
    EXPECT_EQ(wireframe[1], map((*c.loop)[1])) << c.name;
  }
  Points empty;
  // A loop without points adds nothing, even with a depth.
  detail::AddLoopWireframe(empty, {}, false, 1.0);
  EXPECT_TRUE(empty.empty());
}

TEST(ValidateText3dOptions, RefusesBadSizesAndTurnsOutlinesIntoSegments) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  const std::string kRange = "3D text needs a height greater than zero and a depth of zero or more";
  // NaN and infinity have their own rows because simple comparisons let them through: NaN <= 0 is
  // false, and infinity is not below zero.
  for (const Text3dOptions& bad : {Options("I", 0.0, 0.1, false, *font), Options("I", NAN, 0.1, false, *font),
                                   Options("I", 1.0, -0.1, false, *font), Options("I", 1.0, INFINITY, false, *font)}) {
    const auto refused = ValidateText3dOptions(bad);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, document::DocumentErrorCode{5});
    EXPECT_EQ(refused.error().message, kRange);
  }
  // A font that cannot be found is a separate failure, and its message has to name the font.
  const auto missing = ValidateText3dOptions(Options("I", 1.0, 0.1, false, "No Such Font"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("No Such Font"), std::string::npos) << missing.error().message;

  // A space has no outline. That is a valid text with an empty wireframe and not an error.
  const auto blank = ValidateText3dOptions(Options(" ", 1.0, 0.1, false, *font));
  ASSERT_TRUE(blank.has_value()) << blank.error().message;
  EXPECT_TRUE(blank->empty());

  // "I" is one rectangle: 4 front segments, and with a depth 4 back and 4 side segments.
  const auto flat = ValidateText3dOptions(Options("I", 1.0, 0.0, false, *font));
  ASSERT_TRUE(flat.has_value()) << flat.error().message;
  EXPECT_EQ(flat->size(), 8u);
  for (const Point& p : *flat) EXPECT_EQ(p.z, 0.0);
  const auto deep = ValidateText3dOptions(Options("I", 1.0, 0.25, true, *font));
  ASSERT_TRUE(deep.has_value()) << deep.error().message;
  // Twelve segments with two points each: front, back and sides.
  EXPECT_EQ(deep->size(), 24u);
  // Upright text has its depth along y, so each point lies either in the front plane or in the
  // back plane. The exact comparison holds because 0.25 has an exact binary form.
  for (const Point& p : *deep) EXPECT_TRUE(p.y == 0.0 || p.y == 0.25) << p.y;
}

TEST_F(DialogPreviewTest, NewTextStandsWhereTheRayMeetsTheGroundElseAtTheTarget) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  const Text3dPreview options{"I", 1.0, 0.0, 0, *font};
  // The same text where the validation leaves it, at the origin. The preview must be this
  // wireframe moved as a whole.
  const TextOutlineCache::Wireframe wireframe = *ValidateText3dOptions(Text3dOptionsOf(options));
  const model::Selection none = Select(Root(), {});
  struct Case {
    const char* name;
    model::Camera camera;
    std::optional<std::array<float, 2>> anchor;
    std::optional<Point> base;  ///< none: where the anchor's ray meets the ground
  };
  // Without an anchor the ray goes through the view's centre. In the level view it runs at height
  // 1, parallel to the ground, and in the upward view it meets the ground only behind the eye;
  // both fall back to the camera's target. For the row with an anchor the ground point is found by
  // projection below and not written out.
  const Case cases[] = {
      {"looking down, at the centre", model::Camera({1, 2, 10}, {1, 2, 0}, {0, 1, 0}, true, 90.0), std::nullopt,
       Point{1, 2, 0}},
      {"looking down, at the anchor", model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0),
       std::array<float, 2>{150.0f, 60.0f}, std::nullopt},
      {"looking level", model::Camera({0, -10, 1}, {0, 0, 1}, {0, 0, 1}, true, 60.0), std::nullopt, Point{0, 0, 1}},
      {"looking upward", model::Camera({0, -10, 1}, {0, 0, 4}, {0, 0, 1}, true, 60.0), std::nullopt, Point{0, 0, 4}},
  };
  for (const Case& c : cases) {
    view.Camera() = c.camera;
    const DialogPreviewShape shape = Build(Text3dDialogPreview{options, std::nullopt, c.anchor}, none);
    ASSERT_EQ(shape.lines.size(), wireframe.size()) << c.name;
    EXPECT_TRUE(shape.points.empty() && shape.dashedLines.empty()) << c.name;
    const cgmath::Vector3<double> moved = shape.lines[0] - wireframe[0];
    // Applying the first point's offset to every point shows that the text is only moved, not
    // turned or scaled.
    for (std::size_t i = 0; i < wireframe.size(); ++i) ExpectNear(shape.lines[i], wireframe[i] + moved, c.name);
    const Point base = Point{0, 0, 0} + moved;
    if (c.base) {
      ExpectNear(base, *c.base, c.name);
    } else {
      EXPECT_NEAR(base.z, 0.0, 1e-9) << c.name;
      // Checked backwards: a base at z = 0 that projects onto the anchor is the point where the
      // anchor's ray meets the ground. The tolerance is in pixels and wider than elsewhere,
      // because screen positions are floats.
      const auto seen = view.ProjectToScreen(base);
      ASSERT_TRUE(seen.has_value()) << c.name;
      EXPECT_NEAR(seen->x, (*c.anchor)[0], 1e-3) << c.name;
      EXPECT_NEAR(seen->y, (*c.anchor)[1], 1e-3) << c.name;
    }
  }
}

TEST_F(DialogPreviewTest, EditedTextShowsOverEveryVisibleInstance) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  const auto built = PlaceText3d(Options("I", 1.0, 0.1, false, *font), document, Text3dForm::Component);
  ASSERT_TRUE(built.has_value()) << built.error().message;
  const std::vector<model::DrawingElement> pasted = PasteIntoRoot(document, *built, Transform::Translation({3, 0, 0}));
  // Pasting gives general elements, so the typed handle is made from the element's state and id.
  const model::ComponentInstance first(pasted.at(0).State(), pasted.at(0).Id(), model::EntityKind::ComponentInstance);
  const Transform secondPlacement = Transform::Translation({0, 5, 0});
  {
    // Adds one visible and one hidden copy beside the pasted text. The hidden one must be left out
    // until hidden objects are shown.
    auto op = document.BeginOperation("Copies");
    auto second = document.RootContext().AddInstance(*op, first.Definition(), secondPlacement);
    auto hidden = document.RootContext().AddInstance(*op, first.Definition(), Transform::Translation({0, -5, 0}));
    ASSERT_TRUE(second && hidden);
    ASSERT_TRUE(hidden->SetHidden(*op, true).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  // The new wording, not the stored one, shows in each instance's placement.
  const Text3dPreview options{"II", 1.0, 0.0, 0, *font};
  const TextOutlineCache::Wireframe wireframe = *ValidateText3dOptions(Text3dOptionsOf(options));
  // An empty wireframe would let the size comparisons below pass with zero on both sides.
  ASSERT_FALSE(wireframe.empty());
  // Only the first instance is selected, yet the second must show the new wording too: they share
  // a definition, and editing the text changes both.
  const model::Selection selection = Select(Root(), {first});
  // The dialog may name the instance or its definition.
  for (const model::DrawingElement& edited :
       {model::DrawingElement(first), model::DrawingElement(first.Definition())}) {
    const DialogPreviewShape shape = Build(Text3dDialogPreview{options, edited, std::nullopt}, selection);
    ASSERT_EQ(shape.lines.size(), 2 * wireframe.size());
    for (std::size_t i = 0; i < wireframe.size(); ++i) {
      // The first half of the lines belongs to the first instance and the second half to the copy,
      // each in its own placement.
      ExpectNear(shape.lines[i], first.Transformation() * wireframe[i]);
      ExpectNear(shape.lines[wireframe.size() + i], secondPlacement * wireframe[i]);
    }
  }
  view.SetShowsHiddenObjects(true);
  // The hidden instance now counts as well, which makes three wireframes.
  EXPECT_EQ(Build(Text3dDialogPreview{options, first, std::nullopt}, selection).lines.size(), 3 * wireframe.size());
  // An edge is no text to edit.
  EXPECT_TRUE(Build(Text3dDialogPreview{options, edge, std::nullopt}, selection).lines.empty());
}

TEST_F(DialogPreviewTest, APreviewOfMoreThanAMillionPointsIsLeftOut) {
  model::Edge second;
  {
    auto op = document.BeginOperation("Second edge");
    model::Entities root = document.RootContext();
    second = AddEdge(root, *op, {0, 3, 0}, {2, 3, 0});
    ASSERT_TRUE(op->Commit().has_value());
  }
  const model::Selection selection = Select(Root(), {edge, second});
  struct Case {
    std::uint32_t segments;
    std::size_t points;
  };
  // Two edges: 2 × (segments − 1) points.
  for (const Case c : {Case{500'001, 1'000'000}, Case{500'002, 0}, Case{4'000'000'000u, 0}}) {
    // Two edges in 500,001 segments give exactly 1,000,000 points, which is still allowed. One
    // segment more gives 1,000,002, and the preview is left out whole instead of being cut short.
    // For 4,000,000,000 segments the total of 7,999,999,998 no longer fits in 32 bits, so it has
    // to be counted in a wider type, and before any point is made.
    EXPECT_EQ(Build(DivisionPreview{c.segments}, selection).points.size(), c.points) << c.segments;
  }

  // A text wireframe of 600,000 points shows over one instance but not over two.
  TextOutlineCache large([](const Text3dOptions&) { return TextOutlineCache::Wireframe(600'000, Point{0, 0, 0}); });
  auto op = document.BeginOperation("Text");
  auto wrapped = document.RootContext().AddComponent(*op, std::vector<model::DrawingElement>{edge}, "3D Text");
  ASSERT_TRUE(wrapped.has_value());
  ASSERT_TRUE(op->Commit().has_value());
  const Text3dDialogPreview text{{"I", 1.0, 0.0, 0, ""}, *wrapped, std::nullopt};
  // Used for both calls below, so the second one must also clear the 600,000 points left by the
  // first.
  DialogPreviewShape shape;
  detail::AddDialogPreview(shape, text, document, selection, view, centre, large);
  EXPECT_EQ(shape.lines.size(), 600'000u);
  op = document.BeginOperation("Copy");
  // A second instance doubles the points to 1,200,000, over the cap, although the text's own
  // wireframe is within it.
  ASSERT_TRUE(document.RootContext().AddInstance(*op, wrapped->Definition(), Transform::Identity()).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  detail::AddDialogPreview(shape, text, document, selection, view, centre, large);
  EXPECT_TRUE(shape.lines.empty());
}

TEST_F(DialogPreviewTest, DrawingAddsVioletLinesDashesAndSquaresThenRestoresTheWidth) {
  DialogPreviewShape shape;
  shape.lines = {{0, 0, 0}, {1, 0, 0}};
  shape.dashedLines = {{0, 0, 0}, {0, 1, 0}};
  shape.points = {{0, 0, 0}, {0, 0, 20}};  // the second lies behind the eye
  viewport::ViewOverlay overlay;
  // Set to a style that drawing does not use, so the checks at the end can tell a reset to fixed
  // values from a return to the earlier state.
  overlay.SetLineStyle(viewport::LineStyle::Dotted);
  detail::DrawPreviewShape(overlay, shape, view);

  const viewport::Rgba violet{0.47f, 0.40f, 0.96f, 1.0f};
  // One item for each kind of content: lines, dashed lines and squares.
  ASSERT_EQ(overlay.Items().size(), 3u);
  const auto& lines = std::get<viewport::OverlayPrimitive>(overlay.Items()[0]);
  EXPECT_EQ(lines.points, shape.lines);
  EXPECT_EQ(lines.color, violet);
  EXPECT_EQ(lines.lineWidth, 2.0f);
  EXPECT_EQ(lines.lineStyle, viewport::LineStyle::Solid);
  const auto& dashed = std::get<viewport::OverlayPrimitive>(overlay.Items()[1]);
  EXPECT_EQ(dashed.points, shape.dashedLines);
  EXPECT_EQ(dashed.lineStyle, viewport::LineStyle::Dashed);
  // The squares are screen primitives, so they keep their size in pixels at any distance from the
  // camera.
  const auto& squares = std::get<viewport::OverlayScreenPrimitive>(overlay.Items()[2]);
  EXPECT_EQ(squares.kind, viewport::OverlayPrimitiveKind::Triangles);
  EXPECT_EQ(squares.color, violet);
  const auto at = view.ProjectToScreen({0, 0, 0});
  ASSERT_TRUE(at.has_value());
  // A half width of 3.5 makes a square 7 pixels wide around the projected point. It is drawn as
  // two triangles that share the diagonal from top left to bottom right. Six points in all also
  // show that the point behind the eye added nothing.
  const float l = at->x - 3.5f, r = at->x + 3.5f, t = at->y - 3.5f, b = at->y + 3.5f;
  EXPECT_EQ(squares.points,
            (std::vector<cgmath::Point2<float>>{{l, t}, {r, t}, {r, b}, {l, t}, {r, b}, {l, b}}));
  // Width and style end at 1 and solid, not at the dotted style set before, and the colour stays
  // violet. Whoever draws on the same overlay afterwards has to set what it needs.
  EXPECT_EQ(overlay.LineWidth(), 1.0f);
  EXPECT_EQ(overlay.GetLineStyle(), viewport::LineStyle::Solid);
  EXPECT_EQ(overlay.Color(), violet);

  viewport::ViewOverlay nothing;
  // When no point can be projected, no item is added at all, not even one without points.
  detail::DrawPreviewShape(nothing, DialogPreviewShape{{}, {}, {{0, 0, 20}}}, view);
  EXPECT_TRUE(nothing.Items().empty());
}

TEST_F(DialogPreviewTest, TheCachedShapeIsRebuiltOnlyWhenItsInputsChange) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  model::Selection selection = Select(Root(), {edge});
  DialogPreview preview = DivisionPreview{2};
  detail::DialogPreviewCache cache;
  // Captures by reference, so each call sees the preview, selection, view and model as the latest
  // step left them. The overlay is new on each call, as it would be for a new frame.
  const auto frame = [&] {
    viewport::ViewOverlay overlay;
    cache.AppendTo(overlay, preview, document, selection, view, centre, outlines);
    return overlay.Items().size();
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool rebuilds;
    std::size_t points;  ///< of the shape afterwards
  };
  const Text3dPreview newText{"I", 1.0, 0.0, 0, *font};
  // The steps build on each other, so their order matters. Divide points lie in model space and
  // ignore the camera and the view size; new text depends on both, because it stands where a ray
  // through the view meets the ground. The second selection step swaps the square for the group
  // and keeps two elements, so comparing counts would miss it. Several steps rebuild a shape with
  // the same number of points: the inputs decide, not the outcome.
  const Step steps[] = {
      {"first frame", [] {}, true, 1},
      {"same frame", [] {}, false, 1},
      {"camera, dividing", [&] { view.Camera().SetEye({0, 1, 10}); }, false, 1},
      {"view size, dividing", [&] { view.SetSize({300, 200}, {300, 200}, 1.0f); }, false, 1},
      {"selection", [&] { ASSERT_TRUE(selection.Add(square).has_value()); }, true, 1},
      {"selection again",
       [&] { ASSERT_TRUE(selection.Apply({edge, group}, model::SelectionMode::Replace).has_value()); }, true, 1},
      {"preview", [&] { preview = DivisionPreview{3}; }, true, 2},
      {"display flag", [&] { view.SetShowsHiddenGeometry(true); }, true, 2},
      {"model revision",
       [&] {
         auto op = document.BeginOperation("Move");
         ASSERT_TRUE(group.SetTransformation(*op, Transform::Identity()).has_value());
         ASSERT_TRUE(op->Commit().has_value());
       },
       true, 2},
      {"new text", [&] { preview = Text3dDialogPreview{newText, std::nullopt, std::nullopt}; }, true, 8},
      {"same text", [] {}, false, 8},
      {"camera, new text", [&] { view.Camera().SetEye({0, 2, 10}); }, true, 8},
      {"centre's view size, new text", [&] { view.SetSize({200, 200}, {200, 200}, 1.0f); }, true, 8},
  };
  std::uint64_t builds = 0;
  for (const Step& step : steps) {
    step.change();
    frame();
    // The expected count only grows, so a missing or an extra rebuild shows at the step where it
    // happens.
    if (step.rebuilds) ++builds;
    EXPECT_EQ(cache.BuildCount(), builds) << step.name;
    EXPECT_EQ(cache.Shape().PointCount(), step.points) << step.name;
  }
}

// A height of 0 is refused by the validation, and the preview turns that into an empty shape. The
// same cache is then used with the corrected height: the empty result must not be kept, and the
// text appears with its 12 segments, since it has a depth.
TEST_F(DialogPreviewTest, TextWithHeightZeroShowsNothingUntilTheHeightIsCorrected) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  const model::Selection none = Select(Root(), {});
  detail::DialogPreviewCache cache;
  Text3dPreview options{"I", 0.0, 0.1, 0, *font};
  viewport::ViewOverlay first;
  cache.AppendTo(first, Text3dDialogPreview{options, std::nullopt, std::nullopt}, document, none, view, centre,
                 outlines);
  EXPECT_TRUE(first.Items().empty());
  options.height = 1.0;
  viewport::ViewOverlay corrected;
  cache.AppendTo(corrected, Text3dDialogPreview{options, std::nullopt, std::nullopt}, document, none, view, centre,
                 outlines);
  ASSERT_EQ(corrected.Items().size(), 1u);
  EXPECT_EQ(std::get<viewport::OverlayPrimitive>(corrected.Items()[0]).points.size(), 24u);
}

TEST_F(DialogPreviewTest, TheSessionSlotDropsAPreviewSetForAnotherModel) {
  const model::Selection selection = Select(Root(), {edge});
  detail::DialogPreviewCache cache;
  // Handed over as the slot itself and not as a copy, because the call empties it when the model
  // does not match.
  std::optional<DialogPreview> preview = DivisionPreview{2};
  drawing::FrameSnapshot frame;
  // An item already in the frame must stay, and stay in front of the preview in the list.
  frame.view_items.push_back(viewport::OverlayText{{1, 1}, "tool", {}});
  detail::AppendDialogPreview(frame, preview, document.GetId(), document, selection, view, centre, cache, outlines);
  ASSERT_EQ(frame.view_items.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<viewport::OverlayText>(frame.view_items[0]));
  // One edge in two segments has one dividing point, drawn as a square of two triangles.
  EXPECT_EQ(std::get<viewport::OverlayScreenPrimitive>(frame.view_items[1]).points.size(), 6u);
  EXPECT_TRUE(preview.has_value());

  drawing::FrameSnapshot later;
  // The document passed is the same as before and only the stored id differs, so the id alone
  // decides that the preview belongs elsewhere.
  detail::AppendDialogPreview(later, preview, document.GetId() + 1, document, selection, view, centre, cache,
                              outlines);
  EXPECT_TRUE(later.view_items.empty());
  // Emptying the slot, and not just skipping the frame, keeps the old preview from coming back in
  // a later one.
  EXPECT_FALSE(preview.has_value());
}

}  // namespace
}  // namespace application::testing
