// The canvas driven headless: click and double click, dragging a keyed circle, the release
// in the frame of the last move, hit tests per shape, its size, a frame missed mid-drag, and
// shapes with non-finite numbers skipped.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gui/Canvas.h"
#include "gui/support/GuiHarness.h"

namespace {

using gui::CanvasEventKind;
using gui::CanvasShape;
using gui::CanvasShapeKind;
using gui_test::GuiHarness;
using platform::EventType;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sets a fill and leaves the stroke at its default; a test that needs a bare ring resets the fill
// itself.
CanvasShape Circle(std::string id, ImVec2 centre, float radius) {
  CanvasShape shape;
  shape.kind = CanvasShapeKind::Circle;
  shape.id = std::move(id);
  shape.points = {centre};
  shape.radius = radius;
  shape.fill = ImVec4{1, 0, 0, 1};
  return shape;
}

// The stroke is blue and the fill green, so a vertex's colour tells PolygonsFillByTriangles which
// of the two was drawn.
CanvasShape Polygon(std::string id, std::vector<ImVec2> points, bool filled) {
  CanvasShape shape;
  shape.kind = CanvasShapeKind::Polygon;
  shape.id = std::move(id);
  shape.points = std::move(points);
  shape.stroke = ImVec4{0, 0, 1, 1};
  if (filled) shape.fill = ImVec4{0, 1, 0, 1};
  return shape;
}

/// A canvas in its own window; each frame's event is kept.
struct CanvasRig {
  // The drawing callback captures this, so a rig must stay where it was built. Inside the
  // callback, this->height and this->shapes name the members; the parameters share those names,
  // and the shapes parameter is already moved from.
  explicit CanvasRig(std::vector<CanvasShape> shapes, float height = 300) : shapes(std::move(shapes)), height(height) {
    harness.extra = [this] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({500, 400});
      ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoSavedSettings);
      // With draw off, the window still opens and closes but Canvas is not called, and events gets
      // no entry for that frame.
      if (draw) {
        // Read before the canvas moves the cursor on: Send adds this origin to turn canvas points
        // into screen points.
        origin = ImGui::GetCursorScreenPos();
        events.push_back(gui::Canvas("plot", this->height, this->shapes));
        // Item rectangle queries answer for the last submitted item, so they must come straight
        // after Canvas.
        rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        drawList = ImGui::GetWindowDrawList();
      }
      ImGui::End();
    };
    // ImGui picks the hovered window from windows laid out in an earlier frame, so two frames pass
    // before any mouse input. Their events are dropped so that a test sees only its own.
    harness.Frame();
    harness.Frame();
    events.clear();
  }
  /// Sends one mouse event at canvas point `p` and runs a frame.
  void Send(EventType type, ImVec2 p) {
    (void)harness.Event(gui_test::MouseEvent(type, origin.x + p.x, origin.y + p.y));
    // One frame per event means events.back() is the canvas's answer to the event just sent. A
    // test that needs two events in one frame calls harness.Event itself.
    harness.Frame();
  }
  [[nodiscard]] std::vector<gui::CanvasEvent> Happened() const {
    std::vector<gui::CanvasEvent> kept;
    for (const auto& e : events) {
      if (e.kind != CanvasEventKind::None) kept.push_back(e);
    }
    return kept;
  }

  GuiHarness harness;
  std::vector<CanvasShape> shapes;
  float height;
  bool draw = true;
  ImVec2 origin{0, 0};
  std::pair<ImVec2, ImVec2> rect;
  ImDrawList* drawList = nullptr;
  std::vector<gui::CanvasEvent> events;
};

TEST(GuiCanvas, AClickWithinTheThresholdReportsTheShapeUnderThePress) {
  CanvasRig rig({Circle("dot", {100, 100}, 20)});
  rig.Send(EventType::MouseMove, {95, 100});
  rig.Send(EventType::MouseDown, {95, 100});
  // 4 px right and 2 px down is about 4.5 px from the press, so this stays a click.
  rig.Send(EventType::MouseMove, {99, 102});  // under the 6 px threshold
  rig.Send(EventType::MouseUp, {99, 102});
  const auto happened = rig.Happened();
  ASSERT_EQ(happened.size(), 1u);
  EXPECT_EQ(happened[0].kind, CanvasEventKind::Click);
  EXPECT_EQ(happened[0].shapeId, "dot");
  EXPECT_EQ(rig.events.back().kind, CanvasEventKind::Click) << "in the release frame";
}

TEST(GuiCanvas, ADoubleClickGivesClickThenDoubleClickAndNoClickAtTheSecondRelease) {
  CanvasRig rig({Circle("dot", {100, 100}, 20)});
  rig.Send(EventType::MouseMove, {100, 100});
  for (int i = 0; i < 2; ++i) {
    rig.Send(EventType::MouseDown, {100, 100});
    rig.Send(EventType::MouseUp, {100, 100});
  }
  rig.harness.Frame();
  const auto happened = rig.Happened();
  ASSERT_EQ(happened.size(), 2u);
  EXPECT_EQ(happened[0].kind, CanvasEventKind::Click);
  EXPECT_EQ(happened[1].kind, CanvasEventKind::DoubleClick);
  EXPECT_EQ(happened[1].shapeId, "dot");
}

TEST(GuiCanvas, DraggingAKeyedCircleSumsToThePointersMovement) {
  CanvasRig rig({Circle("handle", {100, 100}, 20)});
  rig.Send(EventType::MouseMove, {100, 100});
  rig.Send(EventType::MouseDown, {100, 100});
  // The press is at (100, 100). The 3 px move reports nothing, so the first Drag must cover it
  // too: the deltas (10, 4), (20, -14) and, from the move queued with the release, (10, 5) sum to
  // (40, -5).
  for (const ImVec2 p : {ImVec2{103, 100}, ImVec2{110, 104}, ImVec2{130, 90}}) rig.Send(EventType::MouseMove, p);
  // The release arrives together with the last move: DragEnd follows one frame later.
  (void)rig.harness.Event(gui_test::MouseEvent(EventType::MouseMove, rig.origin.x + 140, rig.origin.y + 95));
  (void)rig.harness.Event(gui_test::MouseEvent(EventType::MouseUp, rig.origin.x + 140, rig.origin.y + 95));
  rig.harness.Frame();
  EXPECT_EQ(rig.events.back().kind, CanvasEventKind::Drag);
  rig.harness.Frame();
  EXPECT_EQ(rig.events.back().kind, CanvasEventKind::DragEnd);
  EXPECT_EQ(rig.events.back().shapeId, "handle");
  EXPECT_FLOAT_EQ(rig.events.back().position.x, 140);

  ImVec2 sum{0, 0};
  int drags = 0;
  for (const auto& e : rig.Happened()) {
    if (e.kind != CanvasEventKind::Drag) continue;
    ++drags;
    EXPECT_EQ(e.shapeId, "handle");
    sum = {sum.x + e.delta.x, sum.y + e.delta.y};
  }
  EXPECT_EQ(drags, 3) << "the first move stays under the threshold";
  EXPECT_FLOAT_EQ(sum.x, 40);
  EXPECT_FLOAT_EQ(sum.y, -5);
  rig.harness.Frame();
  EXPECT_EQ(rig.events.back().kind, CanvasEventKind::None);
}

TEST(GuiCanvas, HitTestsPerShape) {
  CanvasShape line;
  line.kind = CanvasShapeKind::Polyline;
  line.id = "line";
  line.points = {{10, 10}, {60, 10}};
  line.stroke = ImVec4{1, 1, 1, 1};
  CanvasShape label;
  label.kind = CanvasShapeKind::Text;
  label.id = "label";
  label.points = {{200, 200}};
  label.text = "Hello";
  CanvasShape ring = Circle("ring", {300, 50}, 30);
  ring.fill.reset();
  ring.stroke = ImVec4{1, 1, 1, 1};
  CanvasShape unnamed = Circle("", {100, 300}, 30);
  const std::vector<CanvasShape> shapes{
      line,
      Polygon("outline", {{100, 100}, {180, 100}, {180, 180}, {100, 180}}, false),
      Polygon("filled", {{400, 100}, {480, 100}, {480, 180}, {400, 180}}, true),
      ring,
      label,
      Circle("below", {100, 300}, 10),
      unnamed,
  };
  GuiHarness harness;  // text sizes need the font
  // ImGui sets the current font when a frame begins, so CalcTextSize needs a frame to have run
  // first.
  harness.Frame();
  const ImVec2 textSize = ImGui::CalcTextSize("Hello");
  struct Row {
    const char* name;
    ImVec2 p;
    const char* hit;
  };
  // Edges have some reach: 3 px off the polyline, 2 px off the outline and 32 px from the centre
  // of the radius 30 ring still hit, while 10 px past the polyline's end does not. The closing
  // edge runs from (100, 180) back to (100, 100), though no point repeats the start. The last row
  // falls through the larger unnamed circle, later in the list, to the named one.
  const Row kRows[] = {
      {"near the polyline", {35, 13}, "line"},
      {"beyond the polyline's end", {70, 10}, ""},
      {"inside an unfilled polygon", {140, 140}, ""},
      {"on its outline", {102, 140}, "outline"},
      {"on its closing edge", {100, 150}, "outline"},
      {"inside a filled polygon", {440, 140}, "filled"},
      {"on a ring", {300, 82}, "ring"},
      {"inside a ring", {300, 50}, ""},
      {"on the text", {200 + textSize.x, 200 + textSize.y}, "label"},
      {"past the text", {201 + textSize.x, 200}, ""},
      {"an unnamed shape over a named one", {100, 300}, "below"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(gui::HitTestCanvas(shapes, row.p), row.hit);
  }
}

TEST(GuiCanvas, AZeroHeightCanvasIsOnePixelHigh) {
  CanvasRig rig({}, 0);
  EXPECT_FLOAT_EQ(rig.rect.second.y - rig.rect.first.y, 1.0f);
}

TEST(GuiCanvas, AFrameNotDrawnMidDragForgetsThePress) {
  CanvasRig rig({Circle("handle", {100, 100}, 20)});
  rig.Send(EventType::MouseMove, {100, 100});
  rig.Send(EventType::MouseDown, {100, 100});
  rig.Send(EventType::MouseMove, {120, 100});
  ASSERT_EQ(rig.events.back().kind, CanvasEventKind::Drag);
  rig.draw = false;
  rig.harness.Frame();
  rig.draw = true;
  // Drops the Drag already seen, so the final check covers only what follows the missed frame. The
  // next move is 30 px from the press, far enough to be a Drag if the press were still remembered.
  rig.events.clear();
  rig.Send(EventType::MouseMove, {130, 100});
  rig.Send(EventType::MouseUp, {130, 100});
  rig.harness.Frame();
  EXPECT_TRUE(rig.Happened().empty()) << "no Drag and no DragEnd after the missed frame";
}

TEST(GuiCanvas, AShapeWithANonFiniteNumberIsNeitherDrawnNorHit) {
  // Each shape has a single bad number: in a coordinate, the thickness or the radius. Both circles
  // are centred on (50, 50), the point tested below.
  CanvasShape broken = Polygon("broken", {{10, 10}, {kNaN, 50}, {90, 90}}, true);
  CanvasShape wide = Circle("wide", {50, 50}, 10);
  wide.thickness = std::numeric_limits<float>::infinity();
  CanvasShape huge = Circle("huge", {50, 50}, kNaN);
  EXPECT_FALSE(gui::IsDrawableShape(broken));
  EXPECT_FALSE(gui::IsDrawableShape(wide));
  EXPECT_FALSE(gui::IsDrawableShape(huge));
  const std::vector<CanvasShape> shapes{broken, wide, huge};
  EXPECT_EQ(gui::HitTestCanvas(shapes, {50, 50}), "");

  CanvasRig bad(shapes);
  const int badVertices = bad.drawList->VtxBuffer.Size;
  CanvasRig empty({});
  // The window has vertices of its own, so the yardstick is a canvas without shapes, not zero.
  EXPECT_EQ(badVertices, empty.drawList->VtxBuffer.Size) << "nothing drawn for the skipped shapes";
  for (const ImDrawVert& vertex : bad.drawList->VtxBuffer) {
    EXPECT_TRUE(std::isfinite(vertex.pos.x) && std::isfinite(vertex.pos.y));
  }
}

TEST(GuiCanvas, PolygonsFillByTriangles) {
  // A concave outline (an L): earcut gives four triangles over its six corners.
  CanvasRig filled({Polygon("l", {{10, 10}, {90, 10}, {90, 40}, {40, 40}, {40, 90}, {10, 90}}, true)});
  CanvasRig outline({Polygon("l", {{10, 10}, {90, 10}, {90, 40}, {40, 40}, {40, 90}, {10, 90}}, false)});
  CanvasRig none({});
  const ImU32 green = ImGui::ColorConvertFloat4ToU32({0, 1, 0, 1});
  int greenVertices = 0;
  for (const ImDrawVert& vertex : filled.drawList->VtxBuffer) greenVertices += vertex.col == green ? 1 : 0;
  // Four separate triangles would need 12 vertices; 6 means that the triangles share one vertex
  // per corner.
  EXPECT_EQ(greenVertices, 6);
  for (const ImDrawVert& vertex : outline.drawList->VtxBuffer) EXPECT_NE(vertex.col, green);
  EXPECT_GT(outline.drawList->VtxBuffer.Size, none.drawList->VtxBuffer.Size) << "the outline is drawn";
}

}  // namespace
