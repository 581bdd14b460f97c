// Labels of texts and dimensions: how they are built and sized, where their boxes land on the
// screen, and what drawing a label or its outline records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "model/DimensionText.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/Units.h"
#include "scene/AnnotationLabels.h"
#include "text/GlyphOutlines.h"
#include "text/TextLayout.h"

namespace scene {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;
using viewport::detail::ViewProjection;

/// Perspective, looking along +y at the origin with z up: x runs right, z up on the screen.
ViewProjection FrontProjection(std::int32_t width = 800, std::int32_t height = 600) {
  // The eye sits ten units in front of the origin, at y = -10. Points with y below -10 therefore
  // lie behind the camera, and a line parallel to y through the origin shrinks to one spot on the
  // screen. Several expectations below rest on these two facts.
  const model::Camera camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  auto projection = viewport::detail::MakeViewProjection(camera, {width, height});
  EXPECT_TRUE(projection.has_value());
  return *projection;
}

// Keeps just the pixel position of the projected point. What else ProjectPoint reports is dropped,
// so use this for points known to lie in front of the camera.
cgmath::Point2<float> Screen(const ViewProjection& projection, const Point& p) {
  return viewport::detail::ProjectPoint(projection, p).screen;
}

/// A model with one text or dimension in its root, made by `add`.
struct OneAnnotation {
  // The element refers to content of this model, so the two are kept in one object. A test holds
  // the whole object for as long as it lays out labels from the element.
  model::Model model = model::Model::CreateEmpty();
  model::DrawingElement element;

  // Add is called with the root context and an open operation and must return an expected element.
  // The operation is committed here, so a test sees the finished annotation and can open an
  // operation of its own afterwards, as the erase test does.
  template <typename Add>
  explicit OneAnnotation(Add add) {
    // The operation has to be open before the callable runs, because each Add function passes it
    // on to the model.
    auto op = model.BeginOperation("add");
    EXPECT_TRUE(op.has_value());
    auto made = add(model.RootContext(), *op);
    EXPECT_TRUE(made.has_value()) << made.error().message;
    element = *made;
    EXPECT_TRUE(op->Commit().has_value());
  }
};

// Size 14 is the size at which the box padding is unscaled: the tests compute the scale as size /
// 14, which gives 1 here.
const model::TextStyle kStyle{"", 14.0, {0.2f, 0.4f, 0.6f, 1.0f}};

// Runs the path from a model element to its label. Each case builds a fresh model, lays out its
// one annotation under a transformation and compares text, size, lines, symbols, anchor and box
// with the table.
TEST(AnnotationLabelsTest, LabelsFromTheModel) {
  const ViewProjection projection = FrontProjection();
  const model::UnitSettings units;
  // The expected lengths come from the same formatter and the same units that the layout receives,
  // so the cases stay right if the format of a length changes.
  const std::string measured2 = model::FormatLength(2.0, units);
  const std::string measured4 = model::FormatLength(4.0, units);
  using Add =
      std::function<std::expected<model::DrawingElement, model::ModelError>(model::Entities, model::ModelOperation&)>;
  // Returns a function that runs later, inside OneAnnotation. It captures by value, because the
  // parameters of this lambda are gone by then.
  const auto dimension = [](Point start, Point end, Vector offset, std::string text) -> Add {
    return [=](model::Entities root,
               model::ModelOperation& op) -> std::expected<model::DrawingElement, model::ModelError> {
      return root.AddLinearDimension(op, start, end, offset, text);
    };
  };
  // One row of the table. The segments are point pairs in world space after the transformation,
  // symbols is a count of dots or arrowheads, and centred tells whether the box is centred on its
  // anchor or starts there. With offset {0, 0, 1}, for example, the two extension lines come
  // first, then the line from {-1, 0, 1} to {1, 0, 1}, whose middle {0, 0, 1} is the anchor.
  struct Case {
    const char* name;
    Add add;
    Transform transformation;
    std::string text;
    float size;
    std::vector<Point> segments;
    std::size_t symbols;
    drawing::ScreenAnchor anchor;
    bool centred;
  };
  // The anchor of a label tied to a point of the world. The last pair, which places a screen text
  // as fractions of the view, stays zero.
  const auto world = [](Point p) { return drawing::ScreenAnchor{p, true, 0.0, {0.0f, 0.0f}}; };
  const model::TextStyle large{"", 28.0, {0, 0, 0, 1}};
  const std::vector<Case> cases = {
      {"text without leader: no line, no dot, box centred on the point",
       [&](model::Entities root, model::ModelOperation& op) -> std::expected<model::DrawingElement, model::ModelError> {
         return root.AddText(op, "note", {1, 0, 1}, {0, 0, 0}, kStyle);
       },
       Transform::Identity(),
       "note",
       14.0f,
       {},
       0,
       world({1, 0, 1}),
       true},
      {"text with leader: the line and the dot at the point, box at its end",
       [&](model::Entities root, model::ModelOperation& op) -> std::expected<model::DrawingElement, model::ModelError> {
         // The second vector is the leader, relative to the point. Moved by {1, 0, 0}, the point
         // {1, 0, 1} becomes {2, 0, 1} and the leader ends at {2, 0, 3}, which is where the box is
         // anchored.
         return root.AddText(op, "lead", {1, 0, 1}, {0, 0, 2}, kStyle);
       },
       Transform::Translation({1, 0, 0}),
       "lead",
       14.0f,
       {{2, 0, 1}, {2, 0, 3}},
       1,
       world({2, 0, 3}),
       true},
      {"size 28",
       [&](model::Entities root, model::ModelOperation& op) -> std::expected<model::DrawingElement, model::ModelError> {
         // Twice the base size doubles the padding too: s becomes 2, so the box is 16 pixels wider
         // and 4 pixels higher than the text.
         return root.AddText(op, "Wide", {0, 0, 0}, {0, 0, 0}, large);
       },
       Transform::Identity(),
       "Wide",
       28.0f,
       {},
       0,
       world({0, 0, 0}),
       true},
      {"screen text ignores the transformation, box from its corner",
       [&](model::Entities root, model::ModelOperation& op) -> std::expected<model::DrawingElement, model::ModelError> {
         // The position is given in fractions of the view, not in world units. The translation of
         // this case must therefore leave the anchor at {0.25, 0.5}.
         return root.AddScreenText(op, "corner", {0.25, 0.5}, kStyle);
       },
       Transform::Translation({5, 5, 5}),
       "corner",
       14.0f,
       {},
       0,
       drawing::ScreenAnchor{{}, false, 0.0, {0.25f, 0.5f}},
       false},
      {"dimension with zero offset: only the dimension line",
       dimension({-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, ""),
       Transform::Identity(),
       measured2,
       14.0f,
       {{-1, 0, 0}, {1, 0, 0}},
       2,
       world({0, 0, 0}),
       true},
      {"dimension with offset: extension lines first",
       dimension({-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, ""),
       Transform::Identity(),
       measured2,
       14.0f,
       {{-1, 0, 0}, {-1, 0, 1}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, 1}},
       2,
       world({0, 0, 1}),
       true},
      {"override without the marker is shown unchanged",
       dimension({-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, "wall"),
       Transform::Identity(),
       "wall",
       14.0f,
       {{-1, 0, 0}, {1, 0, 0}},
       2,
       world({0, 0, 0}),
       true},
      {"the marker twice shows the measured length twice",
       dimension({-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, "<> / <>"),
       Transform::Identity(),
       measured2 + " / " + measured2,
       14.0f,
       {{-1, 0, 0}, {1, 0, 0}},
       2,
       world({0, 0, 0}),
       true},
      {"inside a scaled instance the world length is measured",
       dimension({-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, ""),
       Transform::Scaling(2, 2, 2),
       measured4,
       14.0f,
       {{-2, 0, 0}, {2, 0, 0}},
       2,
       world({0, 0, 0}),
       true},
      {"a dimension seen end on has no arrowheads",
       dimension({0, -1, 0}, {0, 1, 0}, {0, 0, 0}, ""),
       Transform::Identity(),
       measured2,
       14.0f,
       {{0, -1, 0}, {0, 1, 0}},
       0,
       world({0, 0, 0}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneAnnotation annotation(c.add);
    // The projection matters for the arrowheads, whose direction is taken on the screen. In the
    // last case both ends of the dimension project to the same spot, so there is no direction and
    // the count is 0, while the segment itself stays.
    const auto label = LayoutAnnotationLabels(annotation.element, c.transformation, units, projection);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->text, c.text);
    EXPECT_EQ(label->size, c.size);
    // Exact comparison works because the inputs and transformations use small numbers that a
    // double holds without rounding.
    EXPECT_EQ(label->segments, c.segments);
    EXPECT_EQ(label->symbols.size(), c.symbols);
    EXPECT_EQ(label->anchor, c.anchor);
    const text::TextSize measured = text::MeasureText(c.text, c.size, "");
    // The padding grows with the text: 8 pixels in width and 2 in height at size 14, counted over
    // both sides together.
    const float s = c.size / 14.0f;
    EXPECT_FLOAT_EQ(label->boxSize.x, static_cast<float>(measured.width) + 8.0f * s);
    EXPECT_FLOAT_EQ(label->boxSize.y, static_cast<float>(measured.height) + 2.0f * s);
    if (c.centred) {
      // The offset runs from the anchor to the box's top-left corner, so minus half the size puts
      // the middle of the box on the anchor.
      EXPECT_EQ(label->boxOffset, (cgmath::Point2<float>{-label->boxSize.x / 2, -label->boxSize.y / 2}));
    } else {
      EXPECT_EQ(label->boxOffset, (cgmath::Point2<float>{0, 0}));
    }
    // A text brings the colour of its style with it. A dimension's label holds none, so code that
    // draws it must have a colour from elsewhere.
    const bool isText = annotation.element.Kind() == model::EntityKind::Text;
    EXPECT_EQ(label->color.has_value(), isText);
  }
}

// Checks the two ways to get no label: an element of another kind, and an element that no longer
// exists in its model.
TEST(AnnotationLabelsTest, OnlyValidTextsAndDimensionsHaveLabels) {
  const ViewProjection projection = FrontProjection();
  OneAnnotation plane(
      [](model::Entities root, model::ModelOperation& op) -> std::expected<model::DrawingElement, model::ModelError> {
        return root.AddSectionPlane(op, {0, 0, 0}, {0, 0, 1}, "A", "");
      });
  EXPECT_FALSE(LayoutAnnotationLabels(plane.element, Transform::Identity(), {}, projection).has_value());
  OneAnnotation text(
      [](model::Entities root, model::ModelOperation& op) -> std::expected<model::DrawingElement, model::ModelError> {
        return root.AddText(op, "gone", {0, 0, 0}, {0, 0, 0}, kStyle);
      });
  auto op = text.model.BeginOperation("erase");
  ASSERT_TRUE(op.has_value());
  // The handle in text.element is kept after the erase. The layout has to notice that it no longer
  // names a live text and return nothing.
  ASSERT_TRUE(text.model.RootContext().Erase(*op, text.element).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  EXPECT_FALSE(LayoutAnnotationLabels(text.element, Transform::Identity(), {}, projection).has_value());
}

// Symbols are triangles in pixels relative to their own anchor, so they keep their size on the
// screen at any distance. The test checks the direction of the arrowheads and the shape of the
// leader's dot.
TEST(AnnotationLabelsTest, SymbolsPointAlongTheirLines) {
  const ViewProjection projection = FrontProjection();
  const AnnotationLabel dimension = BuildDimensionLabel({-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, "d", projection);
  ASSERT_EQ(dimension.symbols.size(), 2u);
  // The line runs to the right on the screen: tips on the ends, bases 9 pixels further in.
  const std::vector<cgmath::Point2<float>> atStart = {{0, 0}, {9, -3}, {9, 3}};
  // This is the start arrowhead after a half turn: each coordinate changes its sign, so {9, -3}
  // becomes {-9, 3}. The order of the corners, and with it the winding, is kept.
  const std::vector<cgmath::Point2<float>> atEnd = {{0, 0}, {-9, 3}, {-9, -3}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(dimension.symbols[0].triangles[i].x, atStart[i].x, 1e-5);
    EXPECT_NEAR(dimension.symbols[0].triangles[i].y, atStart[i].y, 1e-5);
    EXPECT_NEAR(dimension.symbols[1].triangles[i].x, atEnd[i].x, 1e-5);
    EXPECT_NEAR(dimension.symbols[1].triangles[i].y, atEnd[i].y, 1e-5);
  }
  // The tips are the zero points of the triangles, so anchoring the symbols at the ends of the
  // dimension line puts the tips exactly there.
  EXPECT_EQ(dimension.symbols[0].anchor.point, (Point{-1, 0, 0}));
  EXPECT_EQ(dimension.symbols[1].anchor.point, (Point{1, 0, 0}));
  EXPECT_TRUE(dimension.symbols[0].anchor.anchored);

  const AnnotationLabel leader = BuildTextLabel("t", {0, 0, 0}, {0, 0, 1}, kStyle);
  ASSERT_EQ(leader.symbols.size(), 1u);
  const std::vector<cgmath::Point2<float>>& dot = leader.symbols[0].triangles;
  // Ten triangles of three points each, fanned around the centre.
  ASSERT_EQ(dot.size(), 30u);
  // Triangle k consists of the centre, the rim point at k times 36 degrees and the next rim point.
  // The rim has a radius of 2.5 pixels.
  for (std::size_t k = 0; k < 10; ++k) {
    EXPECT_EQ(dot[3 * k], (cgmath::Point2<float>{0, 0}));
    EXPECT_NEAR(std::hypot(dot[3 * k + 1].x, dot[3 * k + 1].y), 2.5, 1e-5);
    // atan2 answers between -pi and pi, so the expected angle is wrapped to the same range. For k
    // = 7, 1.4 pi becomes -0.6 pi.
    EXPECT_NEAR(std::atan2(dot[3 * k + 1].y, dot[3 * k + 1].x), std::remainder(0.2 * M_PI * k, 2 * M_PI), 1e-5);
    // Triangles join: each ends where the next begins, the last where the first begins.
    EXPECT_NEAR(dot[3 * k + 2].x, dot[(3 * k + 4) % 30].x, 1e-6);
    // For k = 9 the index 31 wraps to 1, the first rim point, which closes the circle.
    EXPECT_NEAR(dot[3 * k + 2].y, dot[(3 * k + 4) % 30].y, 1e-6);
  }
  // A NaN leader counts as a leader.
  EXPECT_EQ(BuildTextLabel("t", {0, 0, 0}, {std::nan(""), 0, 0}, kStyle).segments.size(), 2u);
}

// The hit rectangle must cover the same pixels as the drawn box: from the corner for a screen
// text, around the projected point for a text in the world, and nowhere for a point behind the
// camera.
TEST(AnnotationLabelsTest, ScreenRectangles) {
  const model::TextStyle style = kStyle;
  const AnnotationLabel screen = MakeAnnotationLabel("corner", {0.25f, 0.5f}, style);
  // Two view sizes show that the position follows the view while the box keeps its pixels: the
  // corner lies at {200, 300} in the first view and at {100, 100} in the second.
  for (const auto& [width, height] : {std::pair{800, 600}, std::pair{400, 200}}) {
    const auto rect = AnnotationHitScreenPoint(screen, FrontProjection(width, height));
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->topLeft, (cgmath::Point2<float>{0.25f * width, 0.5f * height}));
    EXPECT_EQ(rect->size, screen.boxSize);
  }

  const ViewProjection projection = FrontProjection();
  const AnnotationLabel text = BuildTextLabel("centre", {1, 0, 1}, {0, 0, 0}, style);
  const auto rect = AnnotationHitScreenPoint(text, projection);
  ASSERT_TRUE(rect.has_value());
  // The text has no leader, so its anchor is the point itself and the middle of the rectangle must
  // meet the point's projection.
  const cgmath::Point2<float> centre = Screen(projection, {1, 0, 1});
  EXPECT_FLOAT_EQ(rect->topLeft.x + rect->size.x / 2, centre.x);
  EXPECT_FLOAT_EQ(rect->topLeft.y + rect->size.y / 2, centre.y);

  // The point is ten units behind the camera. A projection that ignored this could still yield a
  // position on the screen, so the result has to be empty.
  const AnnotationLabel behind = BuildTextLabel("behind", {0, -20, 0}, {0, 0, 0}, style);
  EXPECT_FALSE(AnnotationHitScreenPoint(behind, projection).has_value());
}

// Fetches an overlay item of an expected type. A wrong index or another type throws, which
// GoogleTest reports as a failure of the running test.
template <typename Item>
const Item& ItemAt(const viewport::ViewOverlay& overlay, std::size_t i) {
  return std::get<Item>(overlay.Items().at(i));
}

// Fixes what drawing a label records, and in which order: lines, dot, background, glyphs. Later
// items have to cover earlier ones, otherwise the background would hide the text.
TEST(AnnotationLabelsTest, DrawingALabel) {
  const viewport::Rgba color{0.1f, 0.2f, 0.3f, 1.0f};
  AnnotationLabel label = BuildTextLabel("Ag", {0, 0, 0}, {0, 0, 1}, {"", 28.0, {0, 0, 0, 1}});
  viewport::ViewOverlay overlay;
  // The overlay starts with a foreign line width and style word. The checks for width 1 and word 0
  // below thus prove that the drawing sets its own style and does not inherit the caller's.
  overlay.SetLineWidth(5.0f);
  overlay.SetStyleWord(1);
  DrawAnnotationPreview(overlay, label, color);

  // The later checks index into the list, so a wrong count stops the test here.
  ASSERT_EQ(overlay.Items().size(), 4u);
  const auto& lines = ItemAt<viewport::OverlayPrimitive>(overlay, 0);
  EXPECT_EQ(lines.points, label.segments);
  EXPECT_EQ(lines.color, color);
  EXPECT_EQ(lines.lineWidth, 1.0f);
  EXPECT_EQ(lines.styleWord, 0u);
  const auto& dot = ItemAt<viewport::OverlayScreenPrimitive>(overlay, 1);
  EXPECT_EQ(dot.anchor, label.symbols[0].anchor);
  EXPECT_EQ(dot.points, label.symbols[0].triangles);

  const auto& box = ItemAt<viewport::OverlayScreenPrimitive>(overlay, 2);
  EXPECT_EQ(box.kind, viewport::OverlayPrimitiveKind::Triangles);
  EXPECT_EQ(box.anchor, label.anchor);
  // The background is a translucent white whatever colour the label is drawn in.
  EXPECT_EQ(box.color, (viewport::Rgba{1.0f, 1.0f, 1.0f, 0.85f}));
  const cgmath::Point2<float> o = label.boxOffset;
  const float w = label.boxSize.x;
  const float h = label.boxSize.y;
  // Two triangles share the diagonal from the top-left to the bottom-right corner and together
  // fill the box.
  EXPECT_EQ(box.points,
            (std::vector<cgmath::Point2<float>>{
                {o.x, o.y}, {o.x + w, o.y}, {o.x + w, o.y + h}, {o.x, o.y}, {o.x + w, o.y + h}, {o.x, o.y + h}}));

  // At size 28 the glyphs start 8 pixels right of and 2 pixels below the box's corner.
  const auto& glyphs = ItemAt<viewport::OverlayScreenPrimitive>(overlay, 3);
  EXPECT_EQ(glyphs.color, color);
  EXPECT_EQ(glyphs.anchor, label.anchor);
  // The outlines start at the text's own origin, so the recorded points must equal them after one
  // constant shift.
  const auto outlines = text::BuildTextOutlines("Ag", 28.0f, "");
  ASSERT_FALSE(outlines.empty());
  // The glyphs are recorded as stamps. ScreenPoints expands them to plain triangle points, which
  // can be compared with the outlines one by one.
  const std::vector<cgmath::Point2<float>> points = viewport::ScreenPoints(glyphs);
  ASSERT_EQ(points.size(), outlines.size());
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    EXPECT_FLOAT_EQ(points[i].x, outlines[i].first + o.x + 8.0f);
    EXPECT_FLOAT_EQ(points[i].y, outlines[i].second + o.y + 2.0f);
  }

  // The style stays; the anchor is back at the view's top-left corner.
  EXPECT_EQ(overlay.Color(), color);
  EXPECT_EQ(overlay.LineWidth(), 1.0f);
  // The current anchor shows only in an item added afterwards, so a line is added and its anchor
  // inspected. If the label's anchor stayed set, whatever is drawn next would stick to the label.
  overlay.AddScreen(viewport::OverlayPrimitiveKind::Lines, std::vector<cgmath::Point2<float>>{{1, 1}, {2, 2}});
  EXPECT_EQ(ItemAt<viewport::OverlayScreenPrimitive>(overlay, 4).anchor, drawing::ScreenAnchor{});
}

// A text is laid out once for every label and frame that shows it at one size and font; a
// changed text, size or font is laid out afresh.
TEST(AnnotationLabelsTest, LabelsShareTheLayoutOfTheirText) {
  const model::TextStyle style{"", 14.0, {0, 0, 0, 1}};
  const AnnotationLabel first = BuildTextLabel("Shared words", {0, 0, 0}, {0, 0, 1}, style);
  // Position and leader differ from the first label, which must not matter: the layout depends on
  // text, size and font alone.
  const AnnotationLabel again = BuildTextLabel("Shared words", {5, 0, 0}, {0, 0, 0}, style);
  ASSERT_TRUE(first.glyphs);
  EXPECT_EQ(first.glyphs, again.glyphs);
  const model::TextStyle larger{"", 20.0, {0, 0, 0, 1}};
  // The changed text has the same length and differs in its last letter, so a lookup that compared
  // less than the whole text would be caught.
  for (const AnnotationLabel& other : {BuildTextLabel("Shared wordz", {0, 0, 0}, {0, 0, 1}, style),
                                       BuildTextLabel("Shared words", {0, 0, 0}, {0, 0, 1}, larger)}) {
    ASSERT_TRUE(other.glyphs);
    EXPECT_NE(other.glyphs, first.glyphs);
  }

  // Each drawing hands the overlay the same run; only its glyphs with triangles are stamped.
  viewport::ViewOverlay overlay;
  DrawAnnotationPreview(overlay, first, {0, 0, 0, 1});
  DrawAnnotationPreview(overlay, again, {0, 0, 0, 1});
  std::vector<const viewport::OverlayScreenPrimitive*> runs;
  for (const viewport::OverlayItem& item : overlay.Items()) {
    const auto* screen = std::get_if<viewport::OverlayScreenPrimitive>(&item);
    // The dot and the background are screen primitives as well but carry no stamps, so this
    // condition leaves just the glyph runs.
    if (screen != nullptr && screen->stamps) runs.push_back(screen);
  }
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->stamps, runs[1]->stamps);
  // The space has no triangles and gets no stamp: 11 stamps for the 12 characters of the text.
  EXPECT_EQ(runs[0]->stamps->stamps.size(), std::string("Sharedwords").size());
}

// Labels of one text in a row at changing sizes each measure as MeasureText measures the text
// at their own size, and share a layout only with labels of their size, also when made on
// another thread.
TEST(AnnotationLabelsTest, LabelsOfOneTextInARowMeasureAtTheirOwnSize) {
  // The order covers a change of size, the same size twice in a row, a return to an earlier size
  // and a size not seen before.
  const std::vector<double> sizes = {12.0, 30.0, 30.0, 12.0, 20.0};
  std::vector<AnnotationLabel> labels;
  for (const double size : sizes) {
    // The labels are all made before the first MeasureText call, so no other layout work comes
    // between two labels of the row.
    labels.push_back(BuildTextLabel("Row of words", {0, 0, 0}, {0, 0, 0}, {"", size, {0, 0, 0, 1}}));
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    const text::TextSize measured = text::MeasureText("Row of words", sizes[i], "");
    // At size 30 the scale is about 2.143, which makes the padding about 17.14 by 4.29 pixels.
    const auto s = static_cast<float>(sizes[i] / 14.0);
    EXPECT_FLOAT_EQ(labels[i].boxSize.x, static_cast<float>(measured.width) + 8.0f * s);
    EXPECT_FLOAT_EQ(labels[i].boxSize.y, static_cast<float>(measured.height) + 2.0f * s);
    ASSERT_TRUE(labels[i].glyphs);
  }
  EXPECT_NE(labels[0].glyphs, labels[1].glyphs);
  EXPECT_EQ(labels[1].glyphs, labels[2].glyphs);
  // Two labels of size 30 were made in between, yet the second label of size 12 must still find
  // the layout of the first.
  EXPECT_EQ(labels[0].glyphs, labels[3].glyphs);
  EXPECT_NE(labels[3].glyphs, labels[4].glyphs);
  AnnotationLabel elsewhere;
  // The thread is joined at once, so its write to the label is finished before the checks read it.
  std::thread([&] {
    elsewhere = BuildTextLabel("Row of words", {0, 0, 0}, {0, 0, 0}, {"", 30.0, {0, 0, 0, 1}});
  }).join();
  EXPECT_EQ(elsewhere.glyphs, labels[1].glyphs);
  EXPECT_EQ(elsewhere.boxSize, labels[1].boxSize);
}

// A long text: one stamp per visible character, the triangles the outline builder gives, and
// the box measured as MeasureText measures.
TEST(AnnotationLabelsTest, ALongTextsLabelMatchesItsOutlinesAndMeasure) {
  std::string text;
  // Each line has its own number and ends with a line break, so the text also ends with an empty
  // line.
  for (int line = 0; line < 2000; ++line) text += "Line " + std::to_string(line) + " of a long text\n";
  const model::TextStyle style{"", 14.0, {0, 0, 0, 1}};
  const AnnotationLabel label = BuildTextLabel(text, {0, 0, 0}, {0, 0, 0}, style);
  const text::TextSize measured = text::MeasureText(text, 14.0, "");
  EXPECT_FLOAT_EQ(label.boxSize.x, static_cast<float>(measured.width) + 8.0f);
  EXPECT_FLOAT_EQ(label.boxSize.y, static_cast<float>(measured.height) + 2.0f);
  viewport::ViewOverlay overlay;
  DrawAnnotationPreview(overlay, label, {0, 0, 0, 1});
  // The glyph run is recorded last, after the background, so it is the back item.
  const auto& glyphs = std::get<viewport::OverlayScreenPrimitive>(overlay.Items().back());
  ASSERT_TRUE(glyphs.stamps);
  std::size_t visible = 0;
  // The text is plain ASCII, so one char is one character. Spaces and line breaks have no outline
  // and are not counted.
  for (char c : text) visible += c == ' ' || c == '\n' ? 0 : 1;
  EXPECT_EQ(glyphs.stamps->stamps.size(), visible);
  const auto outlines = text::BuildTextOutlines(text, 14.0f, "");
  const std::vector<cgmath::Point2<float>> points = viewport::ScreenPoints(glyphs);
  ASSERT_EQ(points.size(), outlines.size());
  // Checks a sample to keep the test short. The step 97 is not a multiple of 3, so the sample
  // visits all three corners of the triangles.
  for (std::size_t i = 0; i < outlines.size(); i += 97) {
    EXPECT_FLOAT_EQ(points[i].x, outlines[i].first + glyphs.stampOrigin.x);
    EXPECT_FLOAT_EQ(points[i].y, outlines[i].second + glyphs.stampOrigin.y);
  }
}

// A highlight traces the label without covering it. Lines and symbols are recorded as in a full
// drawing, but the box is an outline and the lines are 2 pixels wide instead of 1.
TEST(AnnotationLabelsTest, DrawingAnOutline) {
  const viewport::Rgba orange{1.0f, 0.45f, 0.0f, 1.0f};
  const AnnotationLabel label = BuildDimensionLabel({-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, "d", FrontProjection());
  viewport::ViewOverlay overlay;
  DrawHighlightOutline(overlay, label, orange);

  // Lines, two arrowheads and the box outline; no background, no text.
  ASSERT_EQ(overlay.Items().size(), 4u);
  EXPECT_EQ(ItemAt<viewport::OverlayPrimitive>(overlay, 0).points, label.segments);
  EXPECT_EQ(ItemAt<viewport::OverlayPrimitive>(overlay, 0).lineWidth, 2.0f);
  // Item 2 is the second arrowhead, so the symbols follow the lines in the order the label lists
  // them.
  EXPECT_EQ(ItemAt<viewport::OverlayScreenPrimitive>(overlay, 2).anchor, label.symbols[1].anchor);
  const auto& outline = ItemAt<viewport::OverlayScreenPrimitive>(overlay, 3);
  EXPECT_EQ(outline.kind, viewport::OverlayPrimitiveKind::Lines);
  EXPECT_EQ(outline.color, orange);
  EXPECT_EQ(outline.anchor, label.anchor);
  const cgmath::Point2<float> o = label.boxOffset;
  const cgmath::Point2<float> f{o.x + label.boxSize.x, o.y + label.boxSize.y};
  // Each pair of points is one edge: top, right, bottom, left. Inner corners therefore appear
  // twice.
  EXPECT_EQ(outline.points,
            (std::vector<cgmath::Point2<float>>{
                {o.x, o.y}, {f.x, o.y}, {f.x, o.y}, {f.x, f.y}, {f.x, f.y}, {o.x, f.y}, {o.x, f.y}, {o.x, o.y}}));

  // As after a full drawing, the anchor must be back at its default for the next caller.
  overlay.AddScreen(viewport::OverlayPrimitiveKind::Lines, std::vector<cgmath::Point2<float>>{{1, 1}, {2, 2}});
  EXPECT_EQ(ItemAt<viewport::OverlayScreenPrimitive>(overlay, 4).anchor, drawing::ScreenAnchor{});
}

// A label placed once draws, for any camera, what the label laid out for that camera draws.
TEST(AnnotationLabelsTest, APlacedLabelDrawsAsTheLabelLaidOutForTheCamera) {
  const model::UnitSettings units;
  using Add =
      std::function<std::expected<model::DrawingElement, model::ModelError>(model::Entities, model::ModelOperation&)>;
  const std::vector<std::pair<const char*, Add>> annotations = {
      {"text", [](model::Entities root, model::ModelOperation& op)
                   -> std::expected<model::DrawingElement, model::ModelError> {
         return root.AddText(op, "note", {1, 0, 1}, {0, 0, 0}, kStyle);
       }},
      {"text with leader", [](model::Entities root, model::ModelOperation& op)
                               -> std::expected<model::DrawingElement, model::ModelError> {
         return root.AddText(op, "lead", {1, 0, 1}, {0, 0, 2}, kStyle);
       }},
      {"screen text", [](model::Entities root, model::ModelOperation& op)
                          -> std::expected<model::DrawingElement, model::ModelError> {
         return root.AddScreenText(op, "corner", {0.25, 0.5}, kStyle);
       }},
      {"dimension with offset", [](model::Entities root, model::ModelOperation& op)
                                    -> std::expected<model::DrawingElement, model::ModelError> {
         return root.AddLinearDimension(op, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, "");
       }},
      {"dimension along y", [](model::Entities root, model::ModelOperation& op)
                                -> std::expected<model::DrawingElement, model::ModelError> {
         return root.AddLinearDimension(op, {0, -1, 0}, {0, 1, 0}, {0, 0, 0}, "<> m");
       }},
  };
  // From the front the dimension along y is seen end on, from the side along its length.
  std::vector<ViewProjection> projections = {FrontProjection()};
  // Two more views from other sides and with another viewport size. The second one turns off the
  // flag that the other cameras set for perspective.
  for (const model::Camera& camera : {model::Camera({10, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0),
                                      model::Camera({3, -4, 6}, {0, 0, 0}, {0, 0, 1}, false, 45.0)}) {
    auto projection = viewport::detail::MakeViewProjection(camera, {640, 480});
    ASSERT_TRUE(projection.has_value());
    projections.push_back(*projection);
  }
  // The translation must reach the placed label through PlaceAnnotationLabel, as the drawing call
  // takes no transformation.
  const Transform transformation = Transform::Translation({0.5, 0.25, 0});
  const viewport::Rgba color{0.1f, 0.2f, 0.3f, 1.0f};
  for (const auto& [name, add] : annotations) {
    SCOPED_TRACE(name);
    OneAnnotation annotation(add);
    // Placing needs no projection, so it happens once, outside the loop over the cameras. What
    // depends on the view, such as arrowheads, has to be worked out by DrawPlacedLabel.
    const std::optional<PlacedAnnotationLabel> placed = PlaceAnnotationLabel(annotation.element, transformation, units);
    ASSERT_TRUE(placed.has_value());
    for (const ViewProjection& projection : projections) {
      const auto label = LayoutAnnotationLabels(annotation.element, transformation, units, projection);
      ASSERT_TRUE(label.has_value());
      viewport::ViewOverlay expected;
      DrawAnnotationPreview(expected, *label, color);
      viewport::ViewOverlay drawn;
      DrawPlacedLabel(drawn, *placed, color, projection);
      // Both overlays start empty, so comparing the item lists covers order, style, anchors and
      // points at once.
      EXPECT_EQ(drawn.Items(), expected.Items());
    }
  }
}

}  // namespace
}  // namespace scene
