// The Circle and Polygon tools on an empty model seen at a slant: clicked and typed radii make
// one sound, undoable step; the polygon's side count from "+", "-" and a typed "Ns"; the
// characters, keys and clicks each state refuses; the preview's colours; a failed model call
// and a model changed under the tool; and the regular polygon's vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/DrawingChecks.h"
#include "model/support/EditSupport.h"
#include "tools/RadialDrawingTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Screen = cgmath::Point2<float>;

constexpr double kPi = std::numbers::pi;

double Distance(const P3& a, const P3& b) { return cgmath::Length(a - b); }

// GoogleTest builds a new fixture for each test, so model, selection, view and overlay start
// fresh. Tests that loop over cases share one fixture, and any case that changes the model must
// replace it and rebind the view itself.
class RadialTool : public ::testing::Test {
 protected:
  // The eye at (4, -12, 9) looks at the origin along none of the axes, so the ground plane and
  // both upright axis planes are seen at an angle. The axis lock test needs this, since its
  // pointers lie in the upright planes.
  void SetUp() override {
    view.Camera() = model::Camera({4, -12, 9}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
    view.SetSize({400, 400}, {400, 400}, 1.0f);
    ASSERT_TRUE(view.BindModel(model).has_value());
  }

  // Built anew for each event, so a test that assigns a new model or root needs no further step
  // for the tool to receive it.
  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }

  // Screen positions are floats, so a point sent through here comes back from the tool slightly
  // off; this is why pointer-placed results are compared at 1e-3. GoogleTest's fatal ASSERT macros
  // need a void function, hence EXPECT and a default position when the projection fails.
  Screen ScreenOf(const P3& p) {
    const std::optional<Screen> s = view.ProjectToScreen(p);
    EXPECT_TRUE(s.has_value());
    return s.value_or(Screen{});
  }

  /// The query scene follows a committed change, as the session does before the next event.
  void CatchUp(const ToolAnswer& answer) {
    // A failed answer, or one that changed nothing in the model, leaves the scene as it is, so
    // every answer can be passed in unchecked.
    if (!answer || !answer->changeSet) return;
    auto scene = view.PrepareQueryScene(model, &*answer->changeSet);
    ASSERT_TRUE(scene.has_value());
    view.InstallQueryScene(std::move(*scene));
  }

  // Move, press and release share one screen position, so the release counts as a click. Only the
  // release's answer is returned, because that is the event that can set a centre or commit a
  // shape; a failed move or press is reported here.
  ToolAnswer Click(RadialDrawingTool& tool, const P3& at) {
    const Screen s = ScreenOf(at);
    EXPECT_TRUE(tool.OnPointerMove(Context(), 0, s).has_value());
    EXPECT_TRUE(tool.OnLeftButtonDown(Context(), 0, s).has_value());
    ToolAnswer answer = tool.OnLeftButtonUp(Context(), 0, s);
    CatchUp(answer);
    return answer;
  }

  // The fatal assertion ends just this helper, not the calling test, which goes on after the
  // failure is recorded.
  void Move(RadialDrawingTool& tool, const P3& to) {
    const ToolAnswer moved = tool.OnPointerMove(Context(), 0, ScreenOf(to));
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
  }

  // For text the tool must accept: a character it leaves unhandled fails the test. Nothing is
  // applied until the caller sends Enter. The cast to unsigned char keeps a negative char from
  // turning into a huge character code.
  void Type(RadialDrawingTool& tool, const std::string& text) {
    for (const char c : text) {
      const ToolAnswer typed = tool.OnCharacter(Context(), static_cast<unsigned char>(c));
      ASSERT_TRUE(typed && typed->handled) << "character " << c;
    }
  }

  // Enter can commit a shape just as a click can, so the answer goes through CatchUp too. The
  // repeat flag stands for a key that is held down.
  ToolAnswer Key(RadialDrawingTool& tool, ToolKey key, bool repeat = false) {
    ToolAnswer answer = tool.OnKeyDown(Context(), key, repeat, 0);
    CatchUp(answer);
    return answer;
  }

  model::detail::ModelState& State() { return *model.State(); }

  // Members are initialised in this order and each needs the one before: root is made from model,
  // and selection from root. The view comes last and so is destroyed first, while the model it was
  // bound to still exists.
  model::Model model = model::Model::CreateEmpty();
  model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection{root};
  viewport::View view;
};

// Returns pointers into the view's overlay items in the order they were drawn, so use them before
// the overlay is reset or drawn again.
std::vector<const viewport::OverlayPrimitive*> Primitives(const viewport::View& view,
                                                          viewport::OverlayPrimitiveKind kind) {
  std::vector<const viewport::OverlayPrimitive*> found;
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
    if (primitive && primitive->kind == kind) found.push_back(primitive);
  }
  return found;
}

TEST_F(RadialTool, ClickedAndTypedRadiiMakeOneSoundStepThatUndoTakesBack) {
  // The circle has 24 segments, so its vertices are 360 / 24 = 15 degrees apart. At radius 2 the
  // second one lies at about (1.932, 0.518, 0).
  const double c15 = 2 * std::cos(kPi / 12), s15 = 2 * std::sin(kPi / 12);
  // The hexagon's first vertex points to the pointer on +y, at 90 degrees, and the next is 60
  // degrees further counter-clockwise, at 150. That is (-2 sin 60, 2 cos 60), about (-1.732, 1,
  // 0).
  const double s60 = 2 * std::sin(kPi / 3), c60 = 2 * std::cos(kPi / 3);
  struct Case {
    const char* name;
    bool polygon;
    std::string sides;  // typed and applied after the centre click
    // The typed cases leave the pointer 1 from the centre, so a radius of 2 in the result must
    // come from the text and not from the pointer.
    P3 pointer;
    std::string radius;  // typed radius; empty: a click at the pointer
    std::size_t count;
    P3 first, second;
    double tolerance;  // a clicked pointer lands within screen rounding of its target
  };
  // The typed circle can be held to 1e-12 because neither its radius nor its direction comes from
  // the pointer; this also demands an exact centre at the origin. The typed hexagon still takes
  // its direction from the pointer, so it keeps 1e-3. The pentagon steps by 72 degrees, from (2,
  // 0, 0) to about (0.618, 1.902, 0).
  const Case cases[] = {
      {"circle, clicked", false, "", {0, 2, 0}, "", 24, {2, 0, 0}, {c15, s15, 0}, 1e-3},
      {"hexagon, clicked", true, "", {0, 2, 0}, "", 6, {0, 2, 0}, {-s60, c60, 0}, 1e-3},
      {"circle, typed 2m", false, "", {0, 1, 0}, "2m", 24, {2, 0, 0}, {c15, s15, 0}, 1e-12},
      {"hexagon, typed 2m toward +y", true, "", {0, 1, 0}, "2m", 6, {0, 2, 0}, {-s60, c60, 0}, 1e-3},
      {"pentagon after 5s, clicked",
       true,
       "5s",
       {2, 0, 0},
       "",
       5,
       {2, 0, 0},
       {2 * std::cos(2 * kPi / 5), 2 * std::sin(2 * kPi / 5), 0},
       1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path and the view were made for the previous case's model, so both are renewed with it.
    model = model::Model::CreateEmpty();
    root = *model::InstancePath::Root(model);
    ASSERT_TRUE(view.BindModel(model).has_value());
    // Taken before anything is drawn and used for both dumps, so the state after the undo is
    // compared over the same range as the state before.
    const std::uint64_t tableEnd = State().EntityCount();
    const std::string before = model::edit_testing::ExactDump(State(), tableEnd);
    std::unique_ptr<RadialDrawingTool> tool;
    if (c.polygon) {
      tool = std::make_unique<PolygonTool>();
    } else {
      tool = std::make_unique<CircleTool>();
    }

    ASSERT_TRUE(Click(*tool, {0, 0, 0}).has_value());
    ASSERT_TRUE(tool->HasCentre());
    if (!c.sides.empty()) {
      Type(*tool, c.sides);
      // This Enter applies the side count and must leave the centre set and the model untouched;
      // the undo count of 1 further down would expose a stray step.
      ASSERT_TRUE(Key(*tool, ToolKey::Enter).has_value());
    }
    Move(*tool, c.pointer);
    if (!c.radius.empty()) {
      Type(*tool, c.radius);
      const ValueBoxState box = tool->ValueBox();
      EXPECT_EQ(box.label, "Radius");
      EXPECT_EQ(box.state, ValueBoxState::kTyping);
      EXPECT_EQ(box.message, "→ 2.000 m");
    }
    // Kept from before the commit, so that the stored vertices can be compared with what the user
    // was shown.
    const std::optional<std::vector<P3>> points = tool->PreviewPoints(Context());
    ASSERT_TRUE(points.has_value());
    ASSERT_EQ(points->size(), c.count);
    EXPECT_LT(Distance((*points)[0], c.first), c.tolerance);
    EXPECT_LT(Distance((*points)[1], c.second), c.tolerance);
    if (!c.polygon) EXPECT_EQ((*points)[0].y, 0.0);  // on the plane's first axis, wherever the pointer is
    for (const P3& p : *points) {
      EXPECT_EQ(p.z, 0.0);
      EXPECT_NEAR(Distance(p, {0, 0, 0}), Distance((*points)[0], {0, 0, 0}), 1e-12);
    }

    // Click sends its move to the position the pointer already has, so the preview captured above
    // still describes the shape being made.
    const ToolAnswer made = c.radius.empty() ? Click(*tool, c.pointer) : Key(*tool, ToolKey::Enter);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    ASSERT_TRUE(made->changeSet.has_value());
    ASSERT_TRUE(made->inputPoint.has_value());
    // The reported input point is the pointer's position after a click, but the shape's first
    // vertex after a typed radius, where the pointer plays no part in the length.
    EXPECT_LT(Distance(made->inputPoint->position, c.radius.empty() ? c.pointer : (*points)[0]), c.tolerance);
    EXPECT_FALSE(tool->HasCentre());
    EXPECT_FALSE(tool->IsTypingValue());
    EXPECT_EQ(tool->SegmentCount(), static_cast<int>(c.count));  // the count outlives the shape

    const std::vector<model::Edge> edges = model.RootContext().Edges();
    EXPECT_EQ(edges.size(), c.count);
    EXPECT_EQ(model.RootContext().Faces().size(), 1u);
    const std::vector<model::Vertex> vertices = model.RootContext().Vertices();
    ASSERT_EQ(vertices.size(), c.count);
    // Compared index by index, so the vertices must also be stored in the order of the preview.
    for (std::size_t k = 0; k < c.count; ++k) EXPECT_LT(Distance(vertices[k].Position(), (*points)[k]), 1e-12) << k;
    model::testing::ExpectSound(State());
    // All the edges and the face belong to one step: a circle's 24 edges must not leave 24 steps
    // behind.
    EXPECT_EQ(model.GetUndoCount(), 1u);
    EXPECT_EQ(model.GetUndoName(), c.polygon ? "Draw polygon" : "Draw circle");

    // Idle again: the next click starts another shape.
    ASSERT_TRUE(Click(*tool, {5, 5, 0}).has_value());
    EXPECT_TRUE(tool->HasCentre());

    // The tool holds a new centre at this point. Setting a centre adds no step, so a single undo
    // reaches the finished shape.
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_EQ(model::edit_testing::ExactDump(State(), tableEnd), before);
  }
}

TEST_F(RadialTool, PlusAndMinusStepThePolygonsSidesAndSwallowTheirCharacter) {
  struct Case {
    const char* name;
    std::string start;  // typed and applied before the keys; empty keeps 6
    ToolKey key;
    int presses;
    int expected;
  };
  // The count stops at both ends instead of wrapping or failing: from 358, five presses give 359,
  // 360, 360, 360, 360, and from 4, two presses give 3, 3.
  const Case cases[] = {
      {"358 plus five times", "358s", ToolKey::Plus, 5, 360},
      {"3 minus", "3s", ToolKey::Minus, 1, 3},
      {"4 minus twice", "4s", ToolKey::Minus, 2, 3},
      {"6 plus", "", ToolKey::Plus, 1, 7},
      {"6 minus", "", ToolKey::Minus, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonTool tool;
    if (!c.start.empty()) {
      Type(tool, c.start);
      ASSERT_TRUE(Key(tool, ToolKey::Enter).has_value());
    }
    // A press of the key produces both a key event and this character. The tool has to take the
    // character without acting on it, or "-" would step the sides and start a typed value as well.
    const char character = c.key == ToolKey::Plus ? '+' : '-';
    for (int i = 0; i < c.presses; ++i) {
      const ToolAnswer down = Key(tool, c.key);
      ASSERT_TRUE(down && down->handled);
      const ToolAnswer typed = tool.OnCharacter(Context(), static_cast<std::uint32_t>(character));
      ASSERT_TRUE(typed && typed->handled);
      EXPECT_FALSE(tool.IsTypingValue());
      // The release comes before the next press, so each round begins with the swallowing ended.
      ASSERT_TRUE(tool.OnKeyUp(Context(), c.key, 0).has_value());
    }
    EXPECT_EQ(tool.SegmentCount(), c.expected);
    EXPECT_EQ(tool.ValueText(), std::to_string(c.expected));
  }

  PolygonTool tool;
  // Held down, the key repeats its step.
  ASSERT_TRUE(Key(tool, ToolKey::Plus).has_value());
  // No key-up lies between the two events, and the repeat steps once more: 6, 7, 8.
  ASSERT_TRUE(Key(tool, ToolKey::Plus, true).has_value());
  EXPECT_EQ(tool.SegmentCount(), 8);
  // The key-up ends the swallowing: a '-' typed on its own starts a value.
  ASSERT_TRUE(tool.OnKeyUp(Context(), ToolKey::Plus, 0).has_value());
  Type(tool, "-");
  EXPECT_TRUE(tool.IsTypingValue());
  // While a value is typed, "+" is no side step.
  const ToolAnswer plus = Key(tool, ToolKey::Plus);
  ASSERT_TRUE(plus.has_value());
  EXPECT_FALSE(plus->handled);
  EXPECT_EQ(tool.SegmentCount(), 8);

  // A circle leaves "+" unhandled and its segment count stays at 24.
  CircleTool circle;
  const ToolAnswer circlePlus = Key(circle, ToolKey::Plus);
  ASSERT_TRUE(circlePlus.has_value());
  EXPECT_FALSE(circlePlus->handled);
  EXPECT_EQ(circle.SegmentCount(), 24);
}

TEST_F(RadialTool, ATypedSideCountAppliesOnEnterOnlyWithinThreeTo360) {
  struct Case {
    const char* name;
    std::string text;
    bool centre;
    std::string_view label;
    std::uint8_t state;
    std::string message;
    // A refused or incomplete text leaves the default of 6 in place.
    int sidesAfterEnter;
    // Empty when Enter took the value and ended typing; otherwise the text that stays in the box
    // to be corrected.
    std::string textAfterEnter;
  };
  // Before the centre a plain "2" counts as unfinished and not as refused, since an "s" may still
  // follow. After the centre the same box reads text without an "s" as a radius, which is why "2x"
  // is judged as a length.
  const Case cases[] = {
      {"5s before the centre", "5s", false, "Sides", ValueBoxState::kTyping, "→ 5 sides", 5, ""},
      {"5S after the centre", "5S", true, "Sides", ValueBoxState::kTyping, "→ 5 sides", 5, ""},
      {"2s", "2s", false, "Sides", ValueBoxState::kRefused, "Sides must be 3 to 360", 6, "2s"},
      {"361s", "361s", true, "Sides", ValueBoxState::kRefused, "Sides must be 3 to 360", 6, "361s"},
      {"a radius before the centre", "2", false, "Sides", ValueBoxState::kTyping, "Add s to set sides", 6, "2"},
      {"not a length after the centre", "2x", true, "Radius", ValueBoxState::kRefused, "Not a positive length", 6,
       "2x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonTool tool;
    if (c.centre) ASSERT_TRUE(Click(tool, {0, 0, 0}).has_value());
    // Puts the pointer off the centre, so that with a centre set there is a radius a click or
    // Enter could wrongly commit. The edge count at the end of the loop checks that neither did.
    Move(tool, {1, 1, 0});
    Type(tool, c.text);
    const ValueBoxState box = tool.ValueBox();
    EXPECT_EQ(box.label, c.label);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.state, c.state);
    EXPECT_EQ(box.message, c.message);
    // A click while a side count (or, without centre, any value) is typed does nothing.
    if (!c.centre || c.text.back() == 's' || c.text.back() == 'S') {
      ASSERT_TRUE(Click(tool, {1, 1, 0}).has_value());
      EXPECT_EQ(tool.HasCentre(), c.centre);
    }
    // A refused value is shown in the box and is not an error, so the call succeeds in every case.
    ASSERT_TRUE(Key(tool, ToolKey::Enter).has_value());
    EXPECT_EQ(tool.SegmentCount(), c.sidesAfterEnter);
    EXPECT_EQ(tool.IsTypingValue(), !c.textAfterEnter.empty());
    // Checked only during typing, because otherwise this text shows the current side count or
    // radius instead.
    if (tool.IsTypingValue()) EXPECT_EQ(tool.ValueText(), c.textAfterEnter);
    EXPECT_EQ(model.RootContext().Edges().size(), 0u);
  }
}

TEST_F(RadialTool, WhatEachToolTakesBeforeItsCentre) {
  struct Case {
    const char* name;
    bool polygon;
    bool handlesDigit, handlesBackspace, handlesEnter;
    std::string_view prompt, label, valueText;
  };
  const Case cases[] = {
      {"circle", false, false, false, false, "Click the circle center.", "Radius", ""},
      {"polygon", true, true, true, false, "Click the polygon center.", "Sides", "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RadialDrawingTool> tool;
    if (c.polygon) {
      tool = std::make_unique<PolygonTool>();
    } else {
      tool = std::make_unique<CircleTool>();
    }
    Move(*tool, {1, 1, 0});
    EXPECT_EQ(tool->StatusText(), c.prompt);
    EXPECT_EQ(tool->Guidance().prompt, c.prompt);
    EXPECT_EQ(tool->Guidance().currentStep, 0u);
    EXPECT_EQ(tool->ValueLabel(), c.label);
    EXPECT_EQ(tool->ValueText(), c.valueText);
    // Sent before any text is typed, when neither tool has a value to apply.
    const ToolAnswer enter = Key(*tool, ToolKey::Enter);
    ASSERT_TRUE(enter.has_value());
    EXPECT_EQ(enter->handled, c.handlesEnter);
    // The polygon takes digits this early because its side count can be set before the centre; the
    // circle has no value to type yet.
    const ToolAnswer digit = tool->OnCharacter(Context(), '2');
    ASSERT_TRUE(digit.has_value());
    EXPECT_EQ(digit->handled, c.handlesDigit);
    EXPECT_EQ(tool->IsTypingValue(), c.handlesDigit);
    // Removes the one digit typed above, and an empty text ends typing. The release that follows
    // is handled only by the tool that handled the press.
    const ToolAnswer backspace = Key(*tool, ToolKey::Backspace);
    ASSERT_TRUE(backspace.has_value());
    EXPECT_EQ(backspace->handled, c.handlesBackspace);
    EXPECT_FALSE(tool->IsTypingValue());
    const ToolAnswer up = tool->OnKeyUp(Context(), ToolKey::Backspace, 0);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->handled, c.handlesBackspace);
    EXPECT_FALSE(tool->HasCentre());
  }

  // With its centre set the circle takes a radius and prompts for it.
  CircleTool circle;
  ASSERT_TRUE(Click(circle, {0, 0, 0}).has_value());
  EXPECT_EQ(circle.StatusText(), "Click to set the radius.");
  EXPECT_EQ(circle.Guidance().currentStep, 1u);
  Move(circle, {1, 0, 0});
  // The live radius is rounded to millimetres, which hides the small error of the pointer
  // position. Once typing starts, the text is shown as typed.
  EXPECT_EQ(circle.ValueText(), "1.000 m");
  Type(circle, "3");
  EXPECT_EQ(circle.ValueText(), "3");
  ASSERT_TRUE(Key(circle, ToolKey::Backspace).has_value());
  EXPECT_FALSE(circle.IsTypingValue());
}

TEST_F(RadialTool, OnlyAReleaseWithinFourPixelsIsAClickAndAResetKeepsTheSides) {
  struct Case {
    const char* name;
    float dx, dy;
    bool suspended;  // a temporary tool came between press and release
    bool centre;
  };
  // The limit includes 4 pixels itself and is measured in a straight line: 3 across and 3 down is
  // about 4.24 pixels, so it is no click though each part is below 4.
  const Case cases[] = {
      {"in place", 0, 0, false, true},          {"4 px away", 4.0f, 0, false, true},
      {"4.01 px away", 4.01f, 0, false, false}, {"3 and 3 px away", 3.0f, 3.0f, false, false},
      {"suspended between", 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonTool tool;
    const Screen press = ScreenOf({1, 1, 0});
    // No pointer move comes first here, so the tool has to find the point from the press and
    // release alone.
    ASSERT_TRUE(tool.OnLeftButtonDown(Context(), 0, press).has_value());
    if (c.suspended) tool.Suspend(Context());
    const ToolAnswer up = tool.OnLeftButtonUp(Context(), 0, {press.x + c.dx, press.y + c.dy});
    ASSERT_TRUE(up.has_value());
    // A release too far away is still handled, as the end of the tool's own press. After a
    // suspension the press is forgotten, so the release is not the tool's to handle.
    EXPECT_EQ(up->handled, !c.suspended);
    EXPECT_EQ(tool.HasCentre(), c.centre);
  }

  PolygonTool tool;
  // Builds up everything a cancel could clear: 7 sides, an axis lock, a centre and a typed digit.
  // Only the side count may survive.
  ASSERT_TRUE(Key(tool, ToolKey::Plus).has_value());
  ASSERT_TRUE(Key(tool, ToolKey::Left).has_value());
  ASSERT_TRUE(Click(tool, {0, 0, 0}).has_value());
  Type(tool, "1");
  tool.Cancel(Context(), CancelReason::Escape);
  EXPECT_FALSE(tool.HasCentre());
  EXPECT_FALSE(tool.IsTypingValue());
  EXPECT_EQ(tool.AxisLock(), 0u);
  EXPECT_EQ(tool.SegmentCount(), 7);
  ASSERT_TRUE(Click(tool, {0, 0, 0}).has_value());
  tool.Deactivate(Context());
  EXPECT_FALSE(tool.HasCentre());
  EXPECT_EQ(tool.SegmentCount(), 7);
}

TEST_F(RadialTool, TheArrowLockedPlaneHoldsTheShapeAndColoursItsOutline) {
  struct Case {
    const char* name;
    ToolKey arrow;
    std::uint32_t lock;
    // Both points are 1.5 along each of the plane's axes, so the radius is about 2.12. They lie
    // above the ground, so a tool that ignored the lock and used the ground plane would miss them.
    P3 pointer;  // in the locked plane through the origin
    V3 normal;
    viewport::Rgba colour;
  };
  const Case cases[] = {
      {"green", ToolKey::Left, 2, {1.5, 0, 1.5}, {0, 1, 0}, {0.1f, 0.65f, 0.15f, 1}},
      {"red", ToolKey::Right, 1, {0, 1.5, 1.5}, {1, 0, 0}, {0.85f, 0.1f, 0.1f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CircleTool tool;
    ASSERT_TRUE(Key(tool, c.arrow).has_value());
    EXPECT_EQ(tool.AxisLock(), c.lock);
    ASSERT_TRUE(Click(tool, {0, 0, 0}).has_value());
    Move(tool, c.pointer);
    // Clears what was drawn before, so the single strip counted below comes from this Draw.
    view.ResetOverlay();
    tool.Draw(Context());
    const auto strips = Primitives(view, viewport::OverlayPrimitiveKind::LineStrip);
    ASSERT_EQ(strips.size(), 1u);
    const std::vector<P3>& outline = strips[0]->points;
    // The 24 vertices plus the first one repeated, which closes the strip.
    ASSERT_EQ(outline.size(), 25u);
    EXPECT_EQ(outline.front(), outline.back());
    // The centre is the origin, so a zero product with the normal means that the vertex lies in
    // the locked plane.
    for (const P3& p : outline) EXPECT_NEAR(cgmath::Dot(p - P3{0, 0, 0}, c.normal), 0.0, 1e-9);
    EXPECT_NEAR(Distance(outline[0], {0, 0, 0}), Distance(c.pointer, {0, 0, 0}), 1e-3);
    EXPECT_EQ(strips[0]->color, c.colour);
    EXPECT_EQ(strips[0]->lineWidth, 3.0f);
    EXPECT_EQ(tool.Guidance().toggles[0].label, c.lock == 2 ? "Green lock" : "Red lock");
    // The same arrow again unlocks.
    ASSERT_TRUE(Key(tool, c.arrow).has_value());
    EXPECT_EQ(tool.AxisLock(), 0u);
  }
}

TEST_F(RadialTool, TheRadiusLineTakesThePointersAxisColour) {
  struct Case {
    const char* name;
    P3 pointer;
    bool onRedAxis;
    viewport::Rgba colour;
    float width;
  };
  const Case cases[] = {
      {"on the red axis", {2, 0, 0}, true, {0.85f, 0.1f, 0.1f, 1}, 3.0f},
      {"off the axes", {1.5, 1.1, 0}, false, {0.1f, 0.1f, 0.1f, 1}, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonTool tool;
    ASSERT_TRUE(Click(tool, {0, 0, 0}).has_value());
    Move(tool, c.pointer);
    EXPECT_EQ(tool.CurrentPoint().HasInference(viewport::InferenceKind::RedAxis), c.onRedAxis);
    view.ResetOverlay();
    tool.Draw(Context());
    const auto lines = Primitives(view, viewport::OverlayPrimitiveKind::Lines);
    ASSERT_FALSE(lines.empty());
    // Relies on the radius line being the first Lines primitive the tool draws; any other drawn
    // ahead of it would be checked in its place.
    const viewport::OverlayPrimitive& radius = *lines.front();
    ASSERT_EQ(radius.points.size(), 2u);
    EXPECT_EQ(radius.points[0], (P3{0, 0, 0}));
    EXPECT_LT(Distance(radius.points[1], c.pointer), 1e-3);
    EXPECT_EQ(radius.color, c.colour);
    EXPECT_EQ(radius.lineWidth, c.width);
    const auto strips = Primitives(view, viewport::OverlayPrimitiveKind::LineStrip);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->lineWidth, 1.5f);  // no plane lock: a neutral outline
  }
}

TEST_F(RadialTool, AFailedModelCallKeepsTheCentreAndTheTypedRadius) {
  CircleTool tool;
  ASSERT_TRUE(Click(tool, {0, 0, 0}).has_value());
  Move(tool, {1, 0, 0});
  Type(tool, "2m");
  // Holds the operation beyond the block below. While it is open the tool cannot begin its own,
  // which is how the model call is made to fail.
  std::optional<model::ModelOperation> held;
  {
    auto open = model.BeginOperation("elsewhere");
    ASSERT_TRUE(open.has_value());
    held.emplace(std::move(*open));
  }
  const ToolAnswer refused = Key(tool, ToolKey::Enter);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ToolError::kModelOperation);
  EXPECT_FALSE(refused.error().message.empty());
  EXPECT_TRUE(tool.HasCentre());
  EXPECT_EQ(tool.ValueText(), "2m");
  // Frees the model. The second Enter then succeeds with no new click or typing, which proves that
  // the centre and the text were still usable.
  held->Abort();
  const ToolAnswer made = Key(tool, ToolKey::Enter);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_TRUE(made->changeSet.has_value());
  EXPECT_EQ(model.RootContext().Edges().size(), 24u);
}

TEST_F(RadialTool, AModelChangedUnderTheToolDropsTheCentre) {
  PolygonTool tool;
  ASSERT_TRUE(Click(tool, {0, 0, 0}).has_value());
  Type(tool, "2");
  // Wraps the foreign change set in a tool result, so that CatchUp can bring the scene up to date
  // later.
  ToolResult edited;
  {
    auto operation = model.BeginOperation("elsewhere");
    ASSERT_TRUE(operation.has_value());
    // The edge lies well away from the centre at the origin: any change to the model drops the
    // centre, not just one that touches it.
    ASSERT_TRUE(model.RootContext().AddEdge(*operation, {5, 5, 0}, {6, 5, 0}, std::nullopt, {}).has_value());
    auto committed = operation->Commit();
    ASSERT_TRUE(committed.has_value());
    edited.changeSet = std::move(*committed);
  }
  // While the query scene lags the edit, and after it caught up, the stamp fails.
  const ToolAnswer lagging = tool.OnCharacter(Context(), 'm');
  ASSERT_TRUE(lagging.has_value());
  EXPECT_FALSE(lagging->handled);
  EXPECT_FALSE(tool.HasCentre());
  EXPECT_FALSE(tool.IsTypingValue());
  CatchUp(edited);
  // Had the old centre survived, this click would have been taken as the radius click instead of
  // setting a new centre.
  ASSERT_TRUE(Click(tool, {0, 0, 0}).has_value());
  EXPECT_TRUE(tool.HasCentre());
}

TEST_F(RadialTool, InsideARotatedGroupTheShapeFollowsTheGroupsAxesAndIsStoredInItsCoordinates) {
  // A group placed at (10, 0, 0) and turned 90 degrees about z, holding a square off to the side.
  model::Group group;
  {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::ComponentDefinition own = b.AddDefinition("", {});
    // Under the placement the square covers x 5 to 6 and y 4 to 5 in the model, clear of the
    // circle of radius 2 around (10, 0, 0), so the two share no edges or vertices.
    model::testing::AddPolygonFace(b, own.Entities(), model::testing::Rectangle(4, 4, 5, 5, 0));
    // The rotation applies first and then the translation, so the group's x axis points along the
    // model's y: local (2, 0, 0) becomes (10, 2, 0).
    const cgmath::Affine3<double> placement =
        cgmath::Affine3<double>::Translation({10, 0, 0}) * cgmath::Affine3<double>::Rotation({0, 0, 1}, kPi / 2);
    group = b.AddGroup(b.RootContext(), "", own, placement, std::nullopt, model::Visibility::Visible);
    auto built = b.Finish();
    ASSERT_TRUE(built.has_value()) << built.error().message;
    model = std::move(*built);
  }
  root = *model::InstancePath::Root(model);
  const model::InstancePath inGroup = *root.Append(group);
  // The fixture's camera moved by 10 along x, which keeps the same slant with the group's origin
  // in the middle.
  view.Camera() = model::Camera({14, -12, 9}, {10, 0, 0}, {0, 0, 1}, true, 45.0);
  ASSERT_TRUE(view.BindModel(model).has_value());
  // The Click, Move, Type and Key helpers bind to the root, so this test sends its events by hand
  // with a context bound to the group.
  const auto context = [&] { return ToolContext{view, EditBinding{model, selection, inGroup}}; };

  CircleTool tool;
  const Screen at = ScreenOf({10, 0, 0});
  ASSERT_TRUE(tool.OnPointerMove(context(), 0, at).has_value());
  ASSERT_TRUE(tool.OnLeftButtonDown(context(), 0, at).has_value());
  ASSERT_TRUE(tool.OnLeftButtonUp(context(), 0, at).has_value());
  ASSERT_TRUE(tool.HasCentre());
  // The pointer lies diagonally off the group's axes and about 1.41 away, so neither the direction
  // nor the length of the first vertex can come from it.
  ASSERT_TRUE(tool.OnPointerMove(context(), 0, ScreenOf({9, 1, 0})).has_value());
  for (const char c : std::string{"2m"}) ASSERT_TRUE(tool.OnCharacter(context(), c).has_value());
  const std::optional<std::vector<P3>> points = tool.TypedPoints();
  ASSERT_TRUE(points.has_value());
  // The mean of a regular polygon's vertices is its centre. Measuring from this actual centre, and
  // not from the (10, 0, 0) aimed at, lets the next check use 1e-9 despite the rounding of the
  // click.
  V3 sum{};
  for (const P3& p : *points) sum = sum + (p - P3{0, 0, 0});
  const P3 centre = P3{0, 0, 0} + sum / static_cast<double>(points->size());
  EXPECT_LT(Distance(centre, {10, 0, 0}), 1e-3);
  // The first vertex lies along the group's red axis, which points along the model's y.
  EXPECT_LT(Distance((*points)[0], centre + V3{0, 2, 0}), 1e-9);
  const ToolAnswer made = tool.OnKeyDown(context(), ToolKey::Enter, false, 0);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  ASSERT_TRUE(made->changeSet.has_value());
  EXPECT_TRUE(model.RootContext().Edges().empty());
  const model::Entities entities = inGroup.Context();
  EXPECT_EQ(entities.Edges().size(), 4u + 24u);
  // The tool's points are in model coordinates while the group's entities keep their own, so (10,
  // 2, 0) must be found stored as (2, 0, 0).
  const cgmath::Affine3<double> toGroup = inGroup.Transformation().Inverse();
  for (const P3& p : *points) {
    const P3 local = toGroup.ApplyPoint(p);
    bool stored = false;
    for (const model::Vertex& v : entities.Vertices()) stored = stored || Distance(v.Position(), local) < 1e-9;
    EXPECT_TRUE(stored) << local.x << " " << local.y << " " << local.z;
  }
  model::testing::ExpectSound(State());
}

// The reference must point to the value inside the optional, whether it held a point or was empty,
// so that a caller filling it in fills the optional.
TEST(ResetInputPoint, LeavesAFreshEmptyPointInTheOptional) {
  std::optional<viewport::InputPoint> held = viewport::InputPoint(P3{1, 2, 3});
  viewport::InputPoint& fresh = RadialDrawingTool::ResetInputPoint(held);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(&fresh, &*held);
  EXPECT_FALSE(fresh.IsValid());
  std::optional<viewport::InputPoint> none;
  EXPECT_FALSE(RadialDrawingTool::ResetInputPoint(none).IsValid());
  EXPECT_TRUE(none.has_value());
}

TEST(RegularPolygonPoints, RunCounterClockwiseFromTheFirstAxisAndRefuseDegenerateShapes) {
  const V3 x{1, 0, 0}, y{0, 1, 0};
  struct Case {
    const char* name;
    V3 u, v;
    double radius;
    int count;
    bool made;
  };
  const double nan = std::nan("");
  // The limit of 1e-9 is itself refused as a radius, and it applies to the side length too: at
  // radius 1e-8 with 360 sides a side is 2 * 1e-8 * sin(0.5 degrees), about 1.7e-10, so the shape
  // is refused although its radius passes. Zero axes would put every vertex on the centre.
  const Case cases[] = {
      {"triangle", x, y, 1.0, 3, true},
      {"360 sides", x, y, 2.0, 360, true},
      {"radius at the tolerance", x, y, 1e-9, 6, false},
      {"radius not a number", x, y, nan, 6, false},
      {"infinite radius", x, y, INFINITY, 6, false},
      {"one vertex", x, y, 1.0, 1, false},
      {"no vertices", x, y, 1.0, 0, false},
      {"negative count", x, y, 1.0, -3, false},
      {"zero axes", {}, {}, 1.0, 6, false},
      {"sides below the tolerance", x, y, 1e-8, 360, false},
  };
  const P3 centre{1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = RegularPolygonPoints(centre, c.u, c.v, c.radius, c.count);
    ASSERT_EQ(points.has_value(), c.made);
    if (!points) continue;
    ASSERT_EQ(points->size(), static_cast<std::size_t>(c.count));
    // Compared exactly: the first vertex has to be the centre plus the first axis times the
    // radius, with no rounding from the angle.
    EXPECT_EQ((*points)[0], (centre + c.u * c.radius));
    // Sums the cross products of neighbouring vertices seen from the centre, which is positive for
    // a counter-clockwise run. The triangle of radius 1 gives about 2.6, and the reverse order
    // would give the same with a minus sign.
    double twiceArea = 0;  // about +z, seen from the side u x v points to
    for (std::size_t k = 0; k < points->size(); ++k) {
      const P3& a = (*points)[k];
      // The modulo pairs the last vertex with the first, so the closing side is counted too.
      const P3& b = (*points)[(k + 1) % points->size()];
      twiceArea += (a.x - centre.x) * (b.y - centre.y) - (b.x - centre.x) * (a.y - centre.y);
      EXPECT_NEAR(Distance(a, centre), c.radius, 1e-12);
    }
    EXPECT_GT(twiceArea, 0.0);
  }
}

}  // namespace
}  // namespace tools
