// Plugin shapes drawn into the view's overlay: the item each kind gives in model and screen
// space, the style each carries and the style left afterwards, and their place in the frame.
#include "application/PluginToolShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/FrameRecording.h"
#include "model/Camera.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/framework/RecordingTool.h"
#include "viewport/View.h"

namespace application {
namespace {

using plugincontract::PluginShapeKind;
using plugincontract::PluginStipple;
using plugincontract::PluginToolShape;
using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

// Fields not set here keep their defaults, and the tests rely on them: a solid, opaque black line
// of width 1, and full opacity for images.
PluginToolShape Shape(PluginShapeKind kind, std::vector<P3> points, bool screen = false) {
  PluginToolShape shape;
  shape.kind = kind;
  shape.points = std::move(points);
  shape.screen = screen;
  return shape;
}

// Returns the overlay item at the index as type T. The reference points into the view's own list,
// so it holds only until that list changes.
template <typename T>
const T& ItemAt(const viewport::View& view, std::size_t index) {
  const std::vector<viewport::OverlayItem>& items = view.OverlayItems();
  EXPECT_LT(index, items.size());
  // EXPECT_LT records a failure but does not stop, so the index is tested again before it is used.
  const T* item = index < items.size() ? std::get_if<T>(&items[index]) : nullptr;
  EXPECT_NE(item, nullptr) << "item " << index << " is of another kind";
  // Being static, the empty item outlives the call. A wrong index or kind is then reported as a
  // failure and the test goes on with an empty item, without following a null pointer.
  static const T kNone{};
  return item != nullptr ? *item : kNone;
}

// Copies the shared points into a vector so that they can be compared with a shape's own points.
std::vector<P3> Points(const viewport::SharedPoints& points) { return {points.begin(), points.end()}; }

// A view of 200 x 100 pixels looking along +y from 10 units away.
struct PluginShapes : ::testing::Test {
  viewport::View view;

  PluginShapes() {
    // The eye is at y = -10 and looks at the origin, so anything with y below -10 is behind it.
    // The text test uses this.
    view.Camera() = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
    view.SetSize({200, 100}, {200, 100}, 1.0f);
  }
};

TEST_F(PluginShapes, AnEmptyListOnlyResetsStyleAndWidth) {
  // None of these three settings is what the call leaves behind for style and width, so the checks
  // below can tell a reset from no change. The colour is expected to survive.
  view.SetOverlayColor(0.1f, 0.2f, 0.3f, 0.4f);
  view.SetOverlayLineWidth(5);
  view.SetOverlayLineStyle(viewport::LineStyle::Dotted);
  RecordPluginToolShapes(view, {});
  EXPECT_TRUE(view.OverlayItems().empty());
  EXPECT_EQ(view.Overlay().GetLineStyle(), viewport::LineStyle::Solid);
  EXPECT_EQ(view.Overlay().LineWidth(), 1.0f);
  EXPECT_EQ(view.Overlay().Color(), (viewport::Rgba{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(PluginShapes, ModelSpaceShapesGiveWorldItemsInTheirOwnStyle) {
  std::vector<PluginToolShape> shapes;
  // Lines takes its points in pairs, so these four make two separate segments; a Polyline joins
  // each point to the next.
  shapes.push_back(Shape(PluginShapeKind::Lines, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}));
  shapes.back().stipple = PluginStipple::Dashed;
  shapes.back().color = {1, 0, 0, 0.5f};
  shapes.back().width = 3;
  // No style, width or colour is set here, right after a dashed red shape of width 3. Whatever
  // leaked from that shape would show in this one.
  shapes.push_back(Shape(PluginShapeKind::Polyline, {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}}));
  shapes.push_back(Shape(PluginShapeKind::Polygon, {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {1, 0, 2}, {0, 0, 1}}));
  shapes.back().stipple = PluginStipple::Dotted;
  shapes.push_back(Shape(PluginShapeKind::Points, {{0, 0, 0}, {1, 1, 1}}));
  shapes.back().width = 6;
  shapes.back().color = {0, 0, 1, 1};
  // Two corners are too few for a triangle. The shape is still recorded, as an item without
  // points, which lets the test see what becomes of its negative width.
  shapes.push_back(Shape(PluginShapeKind::Polygon, {{0, 0, 0}, {1, 0, 0}}));
  shapes.back().width = -2;
  shapes.back().color = {0, 1, 0, 1};
  RecordPluginToolShapes(view, shapes);

  ASSERT_EQ(view.OverlayItems().size(), 5u);
  const auto& lines = ItemAt<viewport::OverlayPrimitive>(view, 0);
  EXPECT_EQ(lines.kind, viewport::OverlayPrimitiveKind::Lines);
  // Model points are passed on unchanged, in their order; projecting them is left to whoever draws
  // the item.
  EXPECT_EQ(Points(lines.points), shapes[0].points);
  EXPECT_EQ(lines.lineStyle, viewport::LineStyle::Dashed);
  EXPECT_EQ(lines.lineWidth, 3.0f);
  EXPECT_EQ(lines.color, (viewport::Rgba{1, 0, 0, 0.5f}));

  const auto& strip = ItemAt<viewport::OverlayPrimitive>(view, 1);
  EXPECT_EQ(strip.kind, viewport::OverlayPrimitiveKind::LineStrip);
  EXPECT_EQ(Points(strip.points), shapes[1].points);
  EXPECT_EQ(strip.lineStyle, viewport::LineStyle::Solid) << "the next solid shape goes back to solid";
  EXPECT_EQ(strip.lineWidth, 1.0f);
  EXPECT_EQ(strip.color, (viewport::Rgba{0, 0, 0, 1}));

  // Five corners: the fan (0, 1, 2), (0, 2, 3), (0, 3, 4).
  const auto& fan = ItemAt<viewport::OverlayPrimitive>(view, 2);
  const std::vector<P3>& c = shapes[2].points;
  EXPECT_EQ(fan.kind, viewport::OverlayPrimitiveKind::Triangles);
  // Every triangle starts at corner 0, so n corners give n - 2 triangles: five corners make three
  // triangles, or nine points.
  EXPECT_EQ(Points(fan.points), (std::vector<P3>{c[0], c[1], c[2], c[0], c[2], c[3], c[0], c[3], c[4]}));
  EXPECT_EQ(fan.lineStyle, viewport::LineStyle::Dotted);

  const auto& points = ItemAt<viewport::OverlayPoints>(view, 3);
  EXPECT_EQ(Points(points.points), shapes[3].points);
  // For points the shape's width becomes the point size, not a line width.
  EXPECT_EQ(points.size, 6.0f);
  EXPECT_EQ(points.color, (viewport::Rgba{0, 0, 1, 1}));

  // Two corners make no triangle; the width -2 reaches the view, which keeps 0.
  const auto& none = ItemAt<viewport::OverlayPrimitive>(view, 4);
  EXPECT_EQ(none.points.size(), 0u);
  EXPECT_EQ(none.lineWidth, 0.0f);
  EXPECT_EQ(none.color, (viewport::Rgba{0, 1, 0, 1}));

  // Style and width are put back after the last shape, so what is drawn next does not inherit
  // them. The colour is not put back, so later drawing has to set its own.
  EXPECT_EQ(view.Overlay().GetLineStyle(), viewport::LineStyle::Solid);
  EXPECT_EQ(view.Overlay().LineWidth(), 1.0f);
  EXPECT_EQ(view.Overlay().Color(), (viewport::Rgba{0, 1, 0, 1})) << "the colour stays the last shape's";
}

TEST_F(PluginShapes, ScreenShapesGiveScreenItemsWithoutTheirZ) {
  std::vector<PluginToolShape> shapes;
  // The z of 9 must vanish: screen items hold two coordinates, taken from x and y as pixels.
  shapes.push_back(Shape(PluginShapeKind::Lines, {{1, 2, 9}, {3, 4, 9}}, true));
  shapes.back().stipple = PluginStipple::Dotted;
  shapes.push_back(Shape(PluginShapeKind::Polyline, {{5, 6, 0}, {7.5, 8, 0}, {9, 10, 0}}, true));
  shapes.push_back(Shape(PluginShapeKind::Polygon, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}}, true));
  // Screen points become filled squares centred on the point, with the width as their side: width
  // 6 reaches 3 px each way, from 97 to 103 in x and from 47 to 53 in y.
  shapes.push_back(Shape(PluginShapeKind::Points, {{100, 50, 0}}, true));
  shapes.back().width = 6;
  shapes.back().color = {1, 0, 0, 1};
  // Width 2 reaches 1 px each way. Two points give two squares of two triangles each, twelve
  // corners in a single item.
  shapes.push_back(Shape(PluginShapeKind::Points, {{10, 10, 0}, {20, 30, 0}}, true));
  shapes.back().width = 2;
  RecordPluginToolShapes(view, shapes);

  ASSERT_EQ(view.OverlayItems().size(), 5u);
  const auto& lines = ItemAt<viewport::OverlayScreenPrimitive>(view, 0);
  EXPECT_EQ(lines.kind, viewport::OverlayPrimitiveKind::Lines);
  EXPECT_EQ(lines.points, (std::vector<P2>{{1, 2}, {3, 4}}));
  EXPECT_EQ(lines.lineStyle, viewport::LineStyle::Dotted);
  const auto& strip = ItemAt<viewport::OverlayScreenPrimitive>(view, 1);
  EXPECT_EQ(strip.kind, viewport::OverlayPrimitiveKind::LineStrip);
  EXPECT_EQ(strip.points, (std::vector<P2>{{5, 6}, {7.5f, 8}, {9, 10}}));
  EXPECT_EQ(strip.lineStyle, viewport::LineStyle::Solid);
  const auto& fan = ItemAt<viewport::OverlayScreenPrimitive>(view, 2);
  EXPECT_EQ(fan.kind, viewport::OverlayPrimitiveKind::Triangles);
  // Four corners give the triangles (0, 1, 2) and (0, 2, 3), the same fan as in model space.
  EXPECT_EQ(fan.points, (std::vector<P2>{{0, 0}, {10, 0}, {10, 10}, {0, 0}, {10, 10}, {0, 10}}));

  // The square from (97, 47) to (103, 53) as two triangles.
  const auto& square = ItemAt<viewport::OverlayScreenPrimitive>(view, 3);
  EXPECT_EQ(square.kind, viewport::OverlayPrimitiveKind::Triangles);
  EXPECT_EQ(square.points, (std::vector<P2>{{97, 47}, {103, 47}, {103, 53}, {97, 47}, {103, 53}, {97, 53}}));
  EXPECT_EQ(square.color, (viewport::Rgba{1, 0, 0, 1}));
  // The square stands at plain pixel positions and is not tied to a model point.
  EXPECT_FALSE(square.anchor.anchored);
  // All squares of one shape in one list.
  const auto& squares = ItemAt<viewport::OverlayScreenPrimitive>(view, 4);
  EXPECT_EQ(squares.points, (std::vector<P2>{{9, 9}, {11, 9}, {11, 11}, {9, 9}, {11, 11}, {9, 11},
                                             {19, 29}, {21, 29}, {21, 31}, {19, 29}, {21, 31}, {19, 31}}));
}

TEST_F(PluginShapes, TextsSitAtTheirFirstPointWhereItShows) {
  const P3 shown{1, 0, 0.5};
  // Ten units behind the eye, so it has no screen position. The two assertions below make sure
  // that the camera really separates the two points.
  const P3 behind{0, -20, 0};
  ASSERT_TRUE(view.ProjectToScreen(shown).has_value());
  ASSERT_FALSE(view.ProjectToScreen(behind).has_value());
  std::vector<PluginToolShape> shapes;
  // Only the first point places a text; the second one here must have no effect.
  shapes.push_back(Shape(PluginShapeKind::Text, {{10, 20, 0}, {50, 50, 0}}, true));
  shapes.back().text = "screen";
  shapes.back().color = {0, 0.5f, 0, 1};
  // A text whose point cannot be projected is left out entirely, as is the next one, which has no
  // point at all.
  shapes.push_back(Shape(PluginShapeKind::Text, {behind}));
  shapes.back().text = "behind";
  shapes.push_back(Shape(PluginShapeKind::Text, {}, true));
  shapes.back().text = "nowhere";
  shapes.push_back(Shape(PluginShapeKind::Text, {shown, behind}));
  shapes.back().text = "model";
  shapes.back().color = {0, 0, 1, 1};
  RecordPluginToolShapes(view, shapes);

  // Two of the four texts remain, in the order of the shapes.
  ASSERT_EQ(view.OverlayItems().size(), 2u);
  const auto& screen = ItemAt<viewport::OverlayText>(view, 0);
  EXPECT_EQ(screen.position, (P2{10, 20}));
  EXPECT_EQ(screen.text, "screen");
  EXPECT_EQ(screen.color, (viewport::Rgba{0, 0.5f, 0, 1}));
  const auto& model = ItemAt<viewport::OverlayText>(view, 1);
  // A text in model space is projected while it is recorded, so its item holds a screen position
  // and would not follow a later camera change.
  EXPECT_EQ(model.position, *view.ProjectToScreen(shown));
  EXPECT_EQ(model.text, "model");
  EXPECT_EQ(model.color, (viewport::Rgba{0, 0, 1, 1}));
}

TEST_F(PluginShapes, ImagesNeedTheirBitmapAndFourCorners) {
  // One pixel is enough, as the test compares the bitmap pointer and never looks at the picture.
  auto bitmap = std::make_shared<drawing::ImageBitmap>(drawing::ImageBitmap{1, 1, {255, 0, 0, 255}});
  auto disposed = std::make_shared<drawing::ImageBitmap>(drawing::ImageBitmap{1, 1, {0, 0, 0, 255}});
  const std::vector<P3> corners{{0, 0, 5}, {40, 0, 5}, {40, 20, 5}, {0, 20, 5}};
  std::vector<PluginToolShape> shapes;
  shapes.push_back(Shape(PluginShapeKind::Image, corners, true));
  shapes.back().imageData = bitmap;
  shapes.back().opacity = 0.5f;
  shapes.push_back(Shape(PluginShapeKind::Image, corners));
  shapes.back().imageData = bitmap;
  shapes.push_back(Shape(PluginShapeKind::Image, corners));
  shapes.back().imageData = disposed;
  shapes.push_back(Shape(PluginShapeKind::Image, corners));  // never found
  // Three corners are not enough to place an image, even with a living bitmap.
  shapes.push_back(Shape(PluginShapeKind::Image, {corners[0], corners[1], corners[2]}));
  shapes.back().imageData = bitmap;
  // This drops the last owner of the bitmap. A shape does not keep its image alive, so the third
  // shape has nothing to draw by the time it is recorded.
  disposed.reset();
  RecordPluginToolShapes(view, shapes);

  // Only the first two shapes give items. The others lack a living bitmap or a fourth corner, and
  // are skipped without a placeholder.
  ASSERT_EQ(view.OverlayItems().size(), 2u);
  const auto& screen = ItemAt<viewport::OverlayImage>(view, 0);
  EXPECT_EQ(screen.image, bitmap) << "shared, not copied";
  EXPECT_TRUE(screen.screenSpace);
  EXPECT_EQ(screen.opacity, 0.5f);
  // In screen space the z of 5 is set to 0, while the same corners in model space keep it, as
  // checked below.
  EXPECT_EQ(screen.corners, (std::array<P3, 4>{P3{0, 0, 0}, P3{40, 0, 0}, P3{40, 20, 0}, P3{0, 20, 0}}));
  const auto& world = ItemAt<viewport::OverlayImage>(view, 1);
  EXPECT_EQ(world.image, bitmap);
  EXPECT_FALSE(world.screenSpace);
  EXPECT_EQ(world.opacity, 1.0f);
  EXPECT_EQ(world.corners, (std::array<P3, 4>{corners[0], corners[1], corners[2], corners[3]}));
}

// --- In the frame -------------------------------------------------------------------------------

/// Notes the style it is handed and draws one screen line.
class StyleNotingTool : public tools::testing::RecordingTool {
 public:
  using tools::testing::RecordingTool::RecordingTool;
  // Stays empty until Draw runs, so comparing it with a style also proves that the tool was drawn.
  std::optional<viewport::LineStyle> styleAtDraw;
  void Draw(const tools::ToolContext& context) override {
    // Read on entry, before the tool adds anything, so it is the style left by whatever was
    // recorded earlier in the frame.
    styleAtDraw = context.view.get().Overlay().GetLineStyle();
    const std::vector<P2> line{{1, 1}, {2, 2}};
    context.view.get().AddOverlayScreenPrimitive(viewport::OverlayPrimitiveKind::Lines, line);
  }
};

TEST_F(PluginShapes, TheFrameDrawsThemAfterTheLabelsBeforeTheSelectedPickables) {
  model::Model model = model::Model::CreateEmpty();
  const model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection{root};
  {
    // The text is added inside an operation that is committed, and the block ends it before the
    // frame is recorded.
    auto op = model.BeginOperation("note");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().AddText(*op, "note", {0, 0, 0}, {0, 0, 1}, {}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  tools::testing::CallLog log;
  tools::Tools tools;
  auto owned = std::make_unique<StyleNotingTool>("Noting", log);
  // The registry takes ownership below; this pointer remains for reading the noted style
  // afterwards.
  StyleNotingTool* tool = owned.get();
  tools::ToolDescriptor descriptor;
  descriptor.id = 4;
  ASSERT_TRUE(tools.Register(descriptor, std::move(owned)).has_value());
  const tools::ToolContext context{view, tools::EditBinding{model, selection, root}};
  ASSERT_TRUE(tools.Activate(context, 4).has_value());
  // A pickable line with the id "a", selected by that id on the next line. The selection is what
  // puts a highlight into the frame.
  view.SetPluginPickables({{"a", {{0, 0, 0}, {1, 0, 0}}, {}}});
  view.SetSelectedPickables({"a"});

  std::vector<PluginToolShape> shapes;
  shapes.push_back(Shape(PluginShapeKind::Points, {{100, 50, 0}}, true));
  shapes.back().width = 6;
  shapes.back().color = {1, 0, 0, 1};
  // The last shape is dashed and 5 wide, so a style or width that leaked out of the shapes would
  // show in the highlight, which is expected to be solid and 3 wide.
  shapes.push_back(Shape(PluginShapeKind::Lines, {{0, 0, 0}, {1, 0, 0}}));
  shapes.back().stipple = PluginStipple::Dashed;
  shapes.back().width = 5;
  const drawing::FrameSnapshot frame = RecordViewportFrame(tools, context, nullptr, shapes);

  EXPECT_FALSE(frame.label_items.empty()) << "the text's label";
  // The shapes, then the highlight, then the tool's line.
  ASSERT_EQ(frame.view_items.size(), 4u);
  const auto* square = std::get_if<viewport::OverlayScreenPrimitive>(&frame.view_items[0]);
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->points, (std::vector<P2>{{97, 47}, {103, 47}, {103, 53}, {97, 47}, {103, 53}, {97, 53}}));
  const auto* dashed = std::get_if<viewport::OverlayPrimitive>(&frame.view_items[1]);
  ASSERT_NE(dashed, nullptr);
  EXPECT_EQ(dashed->lineStyle, viewport::LineStyle::Dashed);
  EXPECT_EQ(dashed->lineWidth, 5.0f);
  const auto* highlight = std::get_if<viewport::OverlayScreenPrimitive>(&frame.view_items[2]);
  ASSERT_NE(highlight, nullptr);
  EXPECT_EQ(highlight->lineStyle, viewport::LineStyle::Solid) << "the shapes leave the style solid";
  EXPECT_EQ(highlight->lineWidth, 3.0f);
  // The tool is drawn last and must also start from a solid line, not from the dashes of the last
  // shape.
  EXPECT_EQ(tool->styleAtDraw, viewport::LineStyle::Solid);
  const auto* toolLine = std::get_if<viewport::OverlayScreenPrimitive>(&frame.view_items[3]);
  ASSERT_NE(toolLine, nullptr);
  EXPECT_EQ(toolLine->points, (std::vector<P2>{{1, 1}, {2, 2}}));
  // Clears the registry while the view, model and selection that the context refers to are still
  // alive.
  tools.Clear(context);
}

}  // namespace
}  // namespace application
