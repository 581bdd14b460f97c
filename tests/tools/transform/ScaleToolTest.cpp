// The Scale tool's grips and pointer, driven through its slots: the grips a box, a flat face
// and a segment get; which grip the pointer takes; the uniform and per-axis rules with the
// Center and Uniform toggles; click, move, click against a drag; the factor an inferred point
// gives against the pick ray's; typed factors, percentages, sizes and per-axis lists with
// their refusals; and what a first click takes when nothing is selected.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/ScaleTool.h"
#include "tools/ViewPixels.h"
#include "tools/transform/GripSupport.h"

namespace tools {
namespace {

using namespace grip_testing;
using Triple = ScaleTool::Triple;
using Rig = GripRig<ScaleTool>;

int GripIndex(const ScaleTool& tool, const Triple& g) {
  const std::vector<Triple>& grips = tool.Grips();
  for (std::size_t i = 0; i < grips.size(); ++i) {
    if (grips[i] == g) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no grip " << g[0] << " " << g[1] << " " << g[2];
  return -1;
}

Pixel PixelOf(const viewport::View& view, const P3& p) {
  const auto at = ProjectToViewPixels(view, p);
  EXPECT_TRUE(at.has_value());
  return at.value_or(Pixel{});
}

/// Takes the selection's grips (one move is enough) and clicks grip `g`: the tool then scales
/// with it, following the pointer.
void StartScaling(Rig& r, const Triple& g) {
  ASSERT_TRUE(r.Move({1, 1}).has_value());
  const int index = GripIndex(r.tool, g);
  ASSERT_GE(index, 0);
  const Pixel at = PixelOf(r.s.view, r.tool.GripPosition(static_cast<std::size_t>(index)));
  ASSERT_TRUE(r.Click(at).has_value());
  ASSERT_EQ(r.tool.CurrentState(), ScaleTool::State::Scaling);
  ASSERT_EQ(r.tool.ActiveGrip(), g);
}

void ExpectScale(const ScaleTool& tool, const Triple& expected, double tolerance = 1e-9) {
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(tool.Scale()[axis], expected[axis], tolerance) << "axis " << axis;
}

TEST(ScaleTool, FlatFacesBoxesAndSegmentsGetTheirGrips) {
  const struct {
    const char* name;
    std::vector<model::DrawingElement> (*targets)(const GripScene&);
    std::size_t grips;
  } cases[] = {
      {"flat rectangle", [](const GripScene& s) { return s.flat; }, 8},
      {"box", [](const GripScene& s) { return s.box; }, 26},
      {"group", [](const GripScene& s) { return std::vector<model::DrawingElement>{s.crate}; }, 26},
      {"segment", [](const GripScene& s) { return std::vector<model::DrawingElement>{s.segment}; }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.s.Select(c.targets(r.s));
    ASSERT_TRUE(r.Move({1, 1}).has_value());
    EXPECT_EQ(r.tool.Grips().size(), c.grips);
    EXPECT_EQ(r.tool.Guidance().prompt, "Choose a grip to scale.");
  }
  Rig flat;
  flat.s.Select(flat.s.flat);
  ASSERT_TRUE(flat.Move({1, 1}).has_value());
  for (const Triple& g : flat.tool.Grips()) EXPECT_EQ(g[2], 0.0);  // none along the normal
  Rig none;
  ASSERT_TRUE(none.Move({1, 1}).has_value());
  EXPECT_TRUE(none.tool.Grips().empty());
  EXPECT_EQ(none.tool.Guidance().prompt, "Click an object to scale.");
}

TEST(ScaleTool, TheGripUnderThePointerIsTakenWithinElevenPixelsAndTheNearerOneWinsATie) {
  Rig r;
  r.s.Select({r.s.segment});
  ASSERT_TRUE(r.Move({1, 1}).has_value());
  ASSERT_EQ(r.tool.Grips().size(), 2u);
  const Pixel a = PixelOf(r.s.view, r.tool.GripPosition(0));
  const Pixel b = PixelOf(r.s.view, r.tool.GripPosition(1));
  const float length = std::hypot(a.x - b.x, a.y - b.y);
  ASSERT_GT(length, 40.0f);
  const float ux = (a.x - b.x) / length;
  const float uy = (a.y - b.y) / length;
  for (const auto& [offset, taken] : {std::pair{0.0f, true}, std::pair{11.05f, true}, std::pair{11.2f, false}}) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(r.Move({a.x + ux * offset, a.y + uy * offset}).has_value());
    EXPECT_EQ(r.tool.HoveredGrip(), taken ? 0 : -1);
  }

  // Seen straight down without perspective, the grips above each other coincide on the
  // screen: the one nearest the eye is taken, though the lower ones come first.
  Rig top;
  top.s.view.Camera() = model::Camera({0.5, 0.5, 20}, {0.5, 0.5, 0}, {0, 1, 0}, false, 30.0);
  top.s.Select(top.s.box);
  ASSERT_TRUE(top.Move({1, 1}).has_value());
  const int upper = GripIndex(top.tool, {1, 1, 1});
  const Pixel corner = PixelOf(top.s.view, top.tool.GripPosition(static_cast<std::size_t>(upper)));
  EXPECT_EQ(corner,
            PixelOf(top.s.view, top.tool.GripPosition(static_cast<std::size_t>(GripIndex(top.tool, {1, 1, -1})))));
  ASSERT_TRUE(top.Move(corner).has_value());
  EXPECT_EQ(top.tool.HoveredGrip(), upper);
}

TEST(ScaleTool, GripsScaleTheirAxesAboutTheOppositeGripOrTheCentreAndTheToggleInvertsTheUniformRule) {
  const struct {
    const char* name;
    bool flat;
    Triple grip;
    bool center;
    bool shift;
    Triple expected;  // for a pointer at factor 1.5 along the grip's line
    bool uniform;
  } cases[] = {
      {"face grip", false, {1, 0, 0}, false, false, {1.5, 1, 1}, false},
      {"face grip about the centre", false, {1, 0, 0}, true, false, {1.5, 1, 1}, false},
      {"corner of a flat face", true, {1, 1, 0}, false, false, {1.5, 1.5, 1.5}, true},
      {"corner of a flat face, Shift", true, {1, 1, 0}, false, true, {1.5, 1.5, 1}, false},
      {"edge grip of a box", false, {1, 1, 0}, false, false, {1.5, 1.5, 1}, false},
      {"edge grip of a box, Shift", false, {1, 1, 0}, false, true, {1.5, 1.5, 1.5}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.s.Select(c.flat ? r.s.flat : r.s.box);
    if (c.center) ASSERT_TRUE(r.Key(ToolKey::Ctrl)->handled);
    StartScaling(r, c.grip);
    if (c.shift) ASSERT_TRUE(r.Key(ToolKey::Shift)->handled);
    EXPECT_EQ(r.tool.IsUniform(), c.uniform);
    const cgmath::BBox3<double> box = r.tool.Targets().frameBox;
    const P3 centre = AsPoint((box.min.AsVector() + box.max.AsVector()) * 0.5);
    const V3 half = (box.max - box.min) * 0.5;
    P3 grip = centre;
    P3 anchor = centre;
    for (int axis = 0; axis < 3; ++axis) {
      grip[axis] += half[axis] * c.grip[axis];
      if (!c.center) anchor[axis] -= half[axis] * c.grip[axis];
    }
    // Well off the geometry, so that nothing is inferred: the factor comes from the ray.
    const P3 target = anchor + (grip - anchor) * 1.5;
    ASSERT_TRUE(r.Move(PixelOf(r.s.view, target)).has_value());
    ExpectScale(r.tool, c.expected, 2e-3);
    if (c.flat) continue;
    const std::uint64_t tableEnd = r.s.TableEnd();
    const std::string before = r.s.Dump();
    const ToolAnswer committed = r.Click(PixelOf(r.s.view, target));
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    ASSERT_TRUE(committed->changeSet.has_value());
    EXPECT_EQ(r.tool.CurrentState(), ScaleTool::State::Scaled);
    const cgmath::BBox3<double> bounds = r.s.BoxBounds();
    EXPECT_NEAR(bounds.min.x, c.center ? 0.5 - 0.5 * r.tool.Scale()[0] : 0.0, 1e-9);
    EXPECT_NEAR(bounds.max.x - bounds.min.x, r.tool.Scale()[0], 1e-9);
    EXPECT_NEAR(bounds.max.y - bounds.min.y, r.tool.Scale()[1], 1e-9);
    EXPECT_NEAR(bounds.max.z - bounds.min.z, r.tool.Scale()[2], 1e-9);
    r.s.ExpectSound();
    ASSERT_TRUE(r.s.model.Undo().has_value());
    EXPECT_EQ(r.s.DumpTo(tableEnd), before);
  }
}

TEST(ScaleTool, AClickOnAGripStartsAScaleThatTheNextClickFinishesWhileADragCommitsOnRelease) {
  Rig clicked;
  clicked.s.Select(clicked.s.box);
  StartScaling(clicked, {1, 0, 0});
  EXPECT_EQ(clicked.tool.Guidance().prompt, "Click to finish the scale.");
  const Pixel far = PixelOf(clicked.s.view, {2, 0.5, 0.5});
  ASSERT_TRUE(clicked.Move(far).has_value());
  ExpectScale(clicked.tool, {2, 1, 1}, 2e-3);
  EXPECT_EQ(clicked.s.model.GetUndoCount(), 0u);
  const ToolAnswer finished = clicked.Click(far);
  ASSERT_TRUE(finished.has_value());
  EXPECT_TRUE(finished->changeSet.has_value());
  EXPECT_EQ(clicked.s.model.GetUndoName(), "Scale");

  // Released 3 pixels from the press: still a click. Released 5 pixels away: a drag.
  for (const auto& [distance, commits] : {std::pair{3.0f, false}, std::pair{5.0f, true}}) {
    SCOPED_TRACE(distance);
    Rig r;
    r.s.Select(r.s.box);
    ASSERT_TRUE(r.Move({1, 1}).has_value());
    const Pixel grip = PixelOf(r.s.view, r.tool.GripPosition(static_cast<std::size_t>(GripIndex(r.tool, {1, 0, 0}))));
    const ToolAnswer released = r.Drag(grip, {grip.x + distance, grip.y});
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(released->changeSet.has_value(), commits);
    EXPECT_EQ(r.tool.CurrentState(), commits ? ScaleTool::State::Scaled : ScaleTool::State::Scaling);
  }
}

TEST(ScaleTool, AnInferredPointSetsTheFactorByItsProjectionAndAnEdgePointByTheRay) {
  Rig r;
  r.s.Select(r.s.box);
  StartScaling(r, {1, 0, 0});  // anchor (0, 0.5, 0.5), grip (1, 0.5, 0.5)
  // The flat face's corner (-2, 1, 0) is an endpoint: its projection on the line is at -2.
  ASSERT_TRUE(r.Move(r.s.ScreenOf({-2, 1, 0})).has_value());
  ExpectScale(r.tool, {-2, 1, 1});

  // A point on the segment, away from its ends and middle, is only on an edge: the factor is
  // where the grip's line comes nearest the pick ray.
  const Pixel onEdge = r.s.ScreenOf({0.3, 3, 0});
  ASSERT_TRUE(r.Move(onEdge).has_value());
  const auto ray = r.s.view.PickRay(onEdge);
  ASSERT_TRUE(ray.has_value());
  const V3 d{1, 0, 0};
  const V3 dir = *cgmath::Normalized(ray->direction);
  const V3 w = ray->origin - P3{0, 0.5, 0.5};
  const double dr = cgmath::Dot(d, dir);
  const double expected = (cgmath::Dot(d, w) - dr * cgmath::Dot(dir, w)) / (1.0 - dr * dr);
  EXPECT_GT(std::abs(expected - 0.3), 0.05);
  ExpectScale(r.tool, {expected, 1, 1}, 1e-9);
}

TEST(ScaleTool, TypedFactorsPercentagesSizesAndAxisListsSetTheScaleOrAreRefused) {
  constexpr std::string_view kRefusal =
      "Enter a nonzero scale, percentage, or dimension with units; separate axis values with commas.";
  const Triple face{1, 0, 0};
  const Triple edge{1, 1, 0};
  const Triple corner{1, 1, 1};
  const struct {
    Triple grip;
    bool shift;
    const char* text;
    std::optional<Triple> scale;  // none: refused
    const char* preview;
  } cases[] = {
      {corner, false, "150%", Triple{1.5, 1.5, 1.5}, "→ ×1.500"},
      {corner, false, "50%", Triple{0.5, 0.5, 0.5}, "→ ×0.500"},
      {corner, false, "50 %", std::nullopt, ""},
      {corner, false, "+2", Triple{2, 2, 2}, "→ ×2.000"},
      {face, false, "-1", Triple{-1, 1, 1}, "→ -1.000"},
      {face, false, "0", std::nullopt, ""},
      {face, false, "1e-10", std::nullopt, ""},
      {face, false, "1e9", Triple{1e9, 1, 1}, "→ 1000000000.000"},
      {face, false, "1.1e9", std::nullopt, ""},
      {edge, false, "2, 1.5", Triple{2, 1.5, 1}, "→ 2.000, 1.500"},
      {edge, false, "2", Triple{2, 2, 1}, "→ 2.000, 2.000"},
      {corner, false, "2, 1.5", std::nullopt, ""},
      {corner, true, "2, 1.5", std::nullopt, ""},
      {corner, true, "2, 1.5, 1", Triple{2, 1.5, 1}, "→ 2.000, 1.500, 1.000"},
      {face, false, "2m", Triple{2, 1, 1}, "→ 2.000"},
      {face, false, "50cm", Triple{0.5, 1, 1}, "→ 0.500"},
      {edge, false, "1, 2m", Triple{1, 2, 1}, "→ 1.000, 2.000"},
      {face, false, "2m%", std::nullopt, ""},
      {face, false, "2, 3", std::nullopt, ""},
      {face, false, "2q", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rig r;
    r.s.Select(r.s.box);
    StartScaling(r, c.grip);
    if (c.shift) ASSERT_TRUE(r.Key(ToolKey::Shift)->handled);
    const std::string_view text = c.text;
    ASSERT_TRUE(r.Type(text.substr(0, text.size() - 1)).has_value());
    const Triple before = r.tool.Scale();  // a refusal keeps the scale in force
    const ToolAnswer typed = r.Type(text.substr(text.size() - 1));
    ASSERT_TRUE(typed.has_value());
    EXPECT_TRUE(typed->handled);
    EXPECT_TRUE(r.tool.IsTypingValue());
    const ValueBoxState box = r.tool.ValueBox();
    EXPECT_EQ(box.label, "Scale");
    EXPECT_EQ(box.text, c.text);
    if (c.scale) {
      ExpectScale(r.tool, *c.scale);
      EXPECT_EQ(box.state, ValueBoxState::kTyping);
      EXPECT_EQ(box.message, c.preview);
    } else {
      EXPECT_EQ(r.tool.Scale(), before);
      EXPECT_EQ(box.state, ValueBoxState::kRefused);
      EXPECT_EQ(box.message, "Not a scale or size");
      EXPECT_EQ(r.tool.Message(), kRefusal);
      // While the refused text stands, the value box shows the error and the prompt stays.
      EXPECT_EQ(r.tool.Guidance().prompt, "Click to finish the scale.");
      const ToolAnswer entered = r.Key(ToolKey::Enter);
      ASSERT_TRUE(entered.has_value());
      EXPECT_FALSE(entered->changeSet.has_value());
      EXPECT_EQ(r.s.model.GetUndoCount(), 0u);
    }
  }
}

TEST(ScaleTool, TypingTakesOnlyValueCharactersFirstAndBackspaceReturnsToThePointer) {
  Rig r;
  r.s.Select(r.s.box);
  ASSERT_TRUE(r.Move({1, 1}).has_value());
  EXPECT_FALSE(r.Type("2")->handled);  // nothing typed in Idle
  StartScaling(r, {1, 0, 0});
  for (const char* refused : {"x", " ", "/", "a"}) EXPECT_FALSE(r.Type(refused)->handled) << refused;
  EXPECT_FALSE(r.tool.IsTypingValue());
  const Pixel far = PixelOf(r.s.view, {2, 0.5, 0.5});
  ASSERT_TRUE(r.Move(far).has_value());
  ASSERT_TRUE(r.Type("3")->handled);
  ExpectScale(r.tool, {3, 1, 1});
  ASSERT_TRUE(r.Move(PixelOf(r.s.view, {2.5, 0.5, 0.5})).has_value());
  ExpectScale(r.tool, {3, 1, 1});  // the pointer no longer changes a typed scale
  EXPECT_FALSE(r.Key(ToolKey::Ctrl)->handled);
  ASSERT_TRUE(r.Key(ToolKey::Backspace)->handled);
  EXPECT_FALSE(r.tool.IsTypingValue());
  ExpectScale(r.tool, {2.5, 1, 1}, 2e-3);
  EXPECT_EQ(r.tool.ValueText(), r.tool.ValueBox().text);
}

TEST(ScaleTool, WithNothingSelectedAClickTakesTheObjectInsideTheEditContextOnly) {
  Rig r;
  const ToolAnswer clicked = r.Click(r.s.ScreenOf(kCratePlacement.ApplyPoint({0.5, 0.5, 1})));
  ASSERT_TRUE(clicked.has_value()) << clicked.error().message;
  ASSERT_EQ(r.s.selection.Elements().size(), 1u);
  EXPECT_TRUE(r.s.selection.Elements()[0] == r.s.crate);
  EXPECT_EQ(r.tool.Grips().size(), 26u);

  // Inside the open group the root box lies outside the edit context: nothing is taken and
  // no error comes back.
  Rig inside;
  inside.s.EditIn(inside.s.inCrate);
  const Pixel onBox = inside.s.ScreenOf({0.5, 0.5, 1});
  ASSERT_TRUE(inside.Move(onBox).has_value());
  const ToolAnswer outside = inside.Press(onBox);
  ASSERT_TRUE(outside.has_value()) << outside.error().message;
  EXPECT_TRUE(outside->handled);
  ASSERT_TRUE(inside.Release(onBox).has_value());
  EXPECT_TRUE(inside.s.selection.Elements().empty());
  EXPECT_TRUE(inside.tool.Grips().empty());
}

}  // namespace
}  // namespace tools
