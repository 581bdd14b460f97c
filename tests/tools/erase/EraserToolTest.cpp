// The Eraser: what a click or a stroke erases, hides, softens or unsoftens, the step it
// names, the modes Shift, Ctrl and Alt choose, the points a stroke samples, and the blue
// preview of what a release would change.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/support/DrawingChecks.h"
#include "tools/EraserTool.h"
#include "tools/HoverTarget.h"
#include "tools/erase/EraserSupport.h"

namespace tools {
namespace {

using erase_testing::EraserScene;
using erase_testing::P3;
using erase_testing::Pixel;

enum class Key { Shift, Ctrl, Alt };

ToolKey ToKey(Key key) {
  switch (key) {
    case Key::Shift:
      return ToolKey::Shift;
    case Key::Ctrl:
      return ToolKey::Ctrl;
    case Key::Alt:
      return ToolKey::Alt;
  }
  // The switch covers all three keys; this gives the function a result after it.
  return ToolKey::None;
}

// Presses and releases of latching keys made before the stroke, then the stroke through
// `points` (press at the first, release at the last) with `modifiers` held.
struct StrokeCase {
  std::string name;
  // Pressed and released before the stroke starts, so only what latches can still have an effect.
  std::vector<Key> keysBefore;
  Modifiers modifiers = 0;
  std::vector<P3> points;
  // Set in the cases that stroke the soft or the smooth edge.
  bool showHiddenGeometry = false;
  std::optional<std::string> step;  // no step when none
  // Runs after the release and before the undo, so it sees the changed model.
  std::function<void(EraserScene&)> check;
};

bool Valid(const model::Entity& e) { return e.IsValid(); }

// Each case runs one stroke and checks the flags or validity of what it touched, the name of the
// step and the way back. The name says what was gathered: edges, guides or annotations alone have
// names of their own, and a mixture or a group is plain "Erase".
TEST(EraserStroke, ChangesWhatTheStrokeGatheredInOneStepThatUndoTakesBack) {
  const std::vector<StrokeCase> cases = {
      {"one circle edge takes the whole curve and its face",
       {},
       0,
       {{-2, 5, 0}},
       false,
       "Erase edges",
       [](EraserScene& s) {
         // The press at (-2, 5) touches the end shared by edges 0 and 23. The other 22 go because
         // they belong to the same curve.
         for (const model::Edge& e : s.circle) EXPECT_FALSE(Valid(e));
         EXPECT_FALSE(Valid(s.circleFace));
         EXPECT_TRUE(Valid(s.under));
       }},
      {"a face shields the edge behind it",
       {},
       0,
       {{5, 5, 1}},
       false,
       std::nullopt,
       [](EraserScene& s) { EXPECT_TRUE(Valid(s.under)); }},
      {"an edge inside a group erases the group",
       {},
       0,
       {{-5, -3, 0}},
       false,
       "Erase",
       [](EraserScene& s) { EXPECT_FALSE(Valid(s.group)); }},
      {"a face of a group erases nothing",
       {},
       0,
       {{-5, -7, 0}},
       false,
       std::nullopt,
       [](EraserScene& s) { EXPECT_TRUE(Valid(s.group)); }},
      {"a guide line and a text",
       {},
       0,
       {{9.5, -7, 0}, {4, -7, 0}},
       false,
       "Erase",
       [](EraserScene& s) {
         EXPECT_FALSE(Valid(s.line));
         EXPECT_FALSE(Valid(s.text));
         // The stroke runs along y = -7, and the dimension at y = -9 is 20 pixels away from it.
         EXPECT_TRUE(Valid(s.dimension));
       }},
      {"two guide points",
       {},
       0,
       {{3, -3, 0}, {7, -3, 0}},
       false,
       "Erase guides",
       [](EraserScene& s) {
         EXPECT_FALSE(Valid(s.pointA));
         EXPECT_FALSE(Valid(s.pointB));
       }},
      {"a text and a dimension",
       {},
       0,
       {{4, -7, 0}, {4, -9, 0}},
       false,
       "Erase annotations",
       [](EraserScene& s) {
         EXPECT_FALSE(Valid(s.text));
         EXPECT_FALSE(Valid(s.dimension));
       }},
      {"Shift hides",
       {},
       kShift,
       {{-2, 5, 0}},
       false,
       "Hide edges",
       [](EraserScene& s) {
         // Hidden edges are still in the model, so the flag is checked here and not validity.
         for (const model::Edge& e : s.circle) EXPECT_TRUE(e.IsHidden());
       }},
      {"Ctrl softens and smooths",
       {Key::Ctrl},
       0,
       {{-2, 5, 0}},
       false,
       "Soften edges",
       [](EraserScene& s) {
         for (const model::Edge& e : s.circle) EXPECT_TRUE(e.IsSoft() && e.IsSmooth());
       }},
      {"Ctrl with Shift unsoftens",
       {Key::Ctrl},
       kShift,
       {{-5, 0, 0}},
       true,
       "Unsoften edges",
       [](EraserScene& s) { EXPECT_FALSE(s.soft.IsSoft() || s.soft.IsSmooth()); }},
      {"Ctrl twice erases again",
       {Key::Ctrl, Key::Ctrl},
       0,
       {{-2, 5, 0}},
       false,
       "Erase edges",
       [](EraserScene& s) { EXPECT_FALSE(Valid(s.circle[0])); }},
      {"Ctrl then Alt unsoftens",
       {Key::Ctrl, Key::Alt},
       0,
       {{-5, 0, 0}},
       true,
       "Unsoften edges",
       [](EraserScene& s) { EXPECT_FALSE(s.soft.IsSoft()); }},
      {"Ctrl, Alt, Alt softens",
       {Key::Ctrl, Key::Alt, Key::Alt},
       0,
       {{-5, 0, 0}},
       true,
       "Soften edges",
       [](EraserScene& s) { EXPECT_TRUE(s.soft.IsSoft() && s.soft.IsSmooth()); }},
      {"soften makes a soft edge smooth",
       {Key::Ctrl},
       0,
       {{-5, 0, 0}},
       true,
       "Soften edges",
       [](EraserScene& s) { EXPECT_TRUE(s.soft.IsSmooth()); }},
      {"soften on a soft smooth edge changes nothing",
       {Key::Ctrl},
       0,
       {{4, 0, 0}},
       true,
       std::nullopt,
       [](EraserScene& s) { EXPECT_TRUE(s.smooth.IsSoft() && s.smooth.IsSmooth()); }},
      {"hide mode leaves guides and labels",
       {},
       kShift,
       {{3, -3, 0}, {7, -3, 0}, {4, -7, 0}},
       false,
       std::nullopt,
       [](EraserScene& s) { EXPECT_TRUE(Valid(s.pointA) && Valid(s.pointB) && Valid(s.text)); }},
      {"empty space opens no step", {}, 0, {{-5, 9.5, 0}}, false, std::nullopt, [](EraserScene&) {}},
  };
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EraserScene s;
    s.view.SetShowsHiddenGeometry(c.showHiddenGeometry);
    EraserTool tool;
    tool.Activate(s.Bound());
    for (Key key : c.keysBefore) {
      // A key that fails gives a default result, so handled can be read without first testing for
      // an error.
      ASSERT_TRUE(tool.OnKeyDown(s.Bound(), ToKey(key), false, 0).value_or(ToolResult()).handled);
      ASSERT_TRUE(tool.OnKeyUp(s.Bound(), ToKey(key), 0).value_or(ToolResult()).handled);
    }
    const std::string before = s.Dump();
    const std::uint64_t tableEnd = s.State().EntityCount();
    ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), c.modifiers, s.At(c.points.front())).has_value());
    // Starts at 1, because the press has already picked the first point.
    for (std::size_t i = 1; i < c.points.size(); ++i) {
      ASSERT_TRUE(tool.OnPointerMove(s.Bound(), c.modifiers, s.At(c.points[i])).has_value());
    }
    // Released at the last point, which for a single click is also where the press was.
    const ToolAnswer released = tool.OnLeftButtonUp(s.Bound(), c.modifiers, s.At(c.points.back()));
    ASSERT_TRUE(released.has_value()) << released.error().message;
    EXPECT_TRUE(released->handled);
    // A change set must come back exactly when a step is expected.
    EXPECT_EQ(released->changeSet.has_value(), c.step.has_value());
    EXPECT_FALSE(tool.IsPressed());
    // The lists are emptied at release even when nothing was changed, so the next stroke starts
    // with none of these items.
    EXPECT_TRUE(tool.StrokeEdges().Empty() && tool.StrokeGuides().Empty() && tool.StrokeLabels().Empty() &&
                tool.StrokeContainers().Empty());
    c.check(s);
    model::testing::ExpectSound(s.State());
    // With no step expected, the full dump must match at once, without an undo.
    if (!c.step) {
      EXPECT_EQ(s.model.GetUndoCount(), 0u);
      EXPECT_EQ(s.Dump(), before);
      continue;
    }
    EXPECT_EQ(s.model.GetUndoCount(), 1u);
    EXPECT_EQ(s.model.GetUndoName(), c.step);
    ASSERT_TRUE(s.model.Undo().has_value());
    // The dump stops at the number of entities present before the stroke, to compare like with
    // like after the undo.
    EXPECT_EQ(model::edit_testing::ExactDump(s.State(), tableEnd), before);
  }
}

// The mode is taken when the button is released, not when it is pressed. Shift is down at the
// press (Hide) and up before the release, so the stroke erases.
TEST(EraserStroke, ReleasingShiftFirstCommitsInTheLatchedMode) {
  EraserScene s;
  EraserTool tool;
  tool.Activate(s.Bound());
  ASSERT_TRUE(tool.OnKeyDown(s.Bound(), ToolKey::Shift, false, kShift).has_value());
  EXPECT_EQ(tool.Mode(), EraserMode::Hide);
  ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), kShift, s.At({-2, 5, 0})).has_value());
  ASSERT_TRUE(tool.OnKeyUp(s.Bound(), ToolKey::Shift, 0).has_value());
  EXPECT_EQ(tool.Mode(), EraserMode::Erase);
  ASSERT_TRUE(tool.OnLeftButtonUp(s.Bound(), 0, s.At({-2, 5, 0})).has_value());
  EXPECT_EQ(s.model.GetUndoName(), "Erase edges");
}

TEST(EraserStroke, EscapeDropsTheStrokeAndItsHighlight) {
  EraserScene s;
  EraserTool tool;
  tool.Activate(s.Bound());
  const std::string before = s.Dump();
  ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), 0, s.At({-2, 5, 0})).has_value());
  // Makes sure the stroke had gathered something, or the checks after the cancel would prove
  // nothing.
  ASSERT_FALSE(tool.StrokeEdges().Empty());
  tool.Cancel(s.Bound(), CancelReason::Escape);
  s.view.ResetOverlay();
  tool.Draw(s.Bound());
  EXPECT_TRUE(s.view.OverlayItems().empty());
  // The button is still down after Escape. Its release belongs to no stroke and must be left
  // unhandled.
  EXPECT_FALSE(tool.OnLeftButtonUp(s.Bound(), 0, s.At({-2, 5, 0}))->handled);
  EXPECT_EQ(s.Dump(), before);
  EXPECT_EQ(s.model.GetUndoCount(), 0u);
}

// Guide points beside the stroke line along y = 9.5 show which points were picked: one
// lies 5.5 pixels off each expected sample, one 6.2 pixels off any sample between them.
TEST(EraserStroke, APointerStepIsPickedEverySixPixels) {
  struct Case {
    float step;
    std::vector<float> sampled;     // pixel offsets that must be picked
    std::vector<float> notSampled;  // pixel offsets no sample lands on
  };
  // The move is cut into equal parts of at most 6 pixels, and the end of each part is picked. 30
  // gives five parts of 6, 13 gives three of 4.33, and 4 stays whole. The unsampled offsets lie
  // midway between neighbouring samples.
  const std::vector<Case> cases = {{30.0f, {6, 12, 18, 24, 30}, {3, 9, 15, 21, 27}},
                                   {13.0f, {13.0f / 3, 26.0f / 3, 13}, {6.5f, 65.0f / 6}},
                                   {4.0f, {4}, {2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EraserScene s;
    EraserTool tool;
    tool.Activate(s.Bound());
    const Pixel start = s.At({-9.5, 9.5, 0});
    // The press is on empty space, so anything found later comes from the move.
    ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), 0, start).has_value());
    ASSERT_TRUE(tool.StrokeGuides().Empty());
    // The guides go in after the press, as another edit would put them.
    std::vector<model::Guide> expected;
    std::vector<model::Guide> decoys;
    {
      auto op = s.model.BeginOperation("Guides");
      ASSERT_TRUE(op.has_value());
      const auto add = [&](float offset, float across) {
        // Ten pixels make a unit, so pixel offsets are divided by 10. For example, offset 6 and
        // across 5.5 give (-8.9, 8.95).
        const P3 at{-9.5 + offset / 10.0, 9.5 - across / 10.0, 0};
        auto guide = s.model.RootContext().AddGuide(*op, at, {0, 0, 0});
        EXPECT_TRUE(guide.has_value());
        return *guide;
      };
      for (float x : c.sampled) expected.push_back(add(x, 5.5f));
      // These are 2 to 3 pixels along from the nearest sample and 5.9 across. The closest is √(2²
      // + 5.9²) ≈ 6.2 away, against 5.5 for a guide that must be found.
      for (float x : c.notSampled) decoys.push_back(add(x, 5.9f));
      ASSERT_TRUE(op->Commit().has_value());
      s.Rebind();
    }
    // A single event covers the whole distance, so the picks in between must come from the tool.
    ASSERT_TRUE(tool.OnPointerMove(s.Bound(), 0, {start.x + c.step, start.y}).has_value());
    std::vector<model::EntityId> picked;
    for (const auto& g : tool.StrokeGuides().Items()) picked.push_back(g.Id());
    std::vector<model::EntityId> wanted;
    for (const auto& g : expected) wanted.push_back(g.Id());
    // Compares the order as well: guides are listed as the stroke reaches them.
    EXPECT_EQ(picked, wanted);
  }
}

TEST(EraserStroke, AStrokeAlongACurveListsEachEdgeOnceInCurveOrder) {
  EraserScene s;
  EraserTool tool;
  tool.Activate(s.Bound());
  ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), 0, s.At({-2, 5, 0})).has_value());
  // Each move spans 2 × 30 × sin 7.5° ≈ 7.8 pixels, so edges are picked more than once on the way
  // round. The list must still hold 24 entries, in curve order.
  for (int i = 1; i <= 24; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 24.0;
    ASSERT_TRUE(tool.OnPointerMove(s.Bound(), 0, s.At({-5 + 3 * std::cos(a), 5 + 3 * std::sin(a), 0})).has_value());
  }
  std::vector<model::EntityId> listed;
  for (const auto& e : tool.StrokeEdges().Items()) listed.push_back(e.Id());
  std::vector<model::EntityId> curve;
  for (const auto& e : s.circle) curve.push_back(e.Id());
  EXPECT_EQ(listed, curve);
}

// The latched mode after a sequence of key presses (Ctrl and Alt latch, Shift is momentary).
TEST(EraserModes, CtrlAndAltLatchAndShiftTakesTheVariant) {
  struct Case {
    std::vector<Key> keys;
    Modifiers held;
    EraserMode mode;
  };
  // Ctrl switches between Erase and Soften, and Alt between Soften and Unsoften. Shift then turns
  // Erase into Hide and Soften into Unsoften for as long as it is held.
  const std::vector<Case> cases = {
      {{}, 0, EraserMode::Erase},
      {{}, kShift, EraserMode::Hide},
      {{Key::Ctrl}, 0, EraserMode::Soften},
      {{Key::Ctrl}, kShift, EraserMode::Unsoften},
      {{Key::Ctrl, Key::Ctrl}, 0, EraserMode::Erase},
      {{Key::Ctrl, Key::Alt}, 0, EraserMode::Unsoften},
      {{Key::Ctrl, Key::Alt, Key::Alt}, 0, EraserMode::Soften},
      {{Key::Alt}, kShift, EraserMode::Unsoften},
  };
  for (const Case& c : cases) {
    EraserScene s;
    EraserTool tool;
    tool.Activate(s.Bound());
    for (Key key : c.keys) {
      ASSERT_TRUE(tool.OnKeyDown(s.Bound(), ToKey(key), false, 0).has_value());
      ASSERT_TRUE(tool.OnKeyDown(s.Bound(), ToKey(key), true, 0).has_value());  // repeats latch nothing
      ASSERT_TRUE(tool.OnKeyUp(s.Bound(), ToKey(key), 0).has_value());
    }
    // Shift reaches the tool through the modifiers of this move, since the key events above carry
    // none. Pixel (1, 1) is an empty corner of the view.
    ASSERT_TRUE(tool.OnPointerMove(s.Bound(), c.held, {1, 1}).has_value());
    EXPECT_EQ(tool.Mode(), c.mode) << c.keys.size() << " keys, held " << c.held;
  }
}

TEST(EraserModes, OtherKeysPassAndActivateResetsTheLatch) {
  EraserScene s;
  EraserTool tool;
  tool.Activate(s.Bound());
  EXPECT_FALSE(tool.OnKeyDown(s.Bound(), ToolKey::E, false, 0)->handled);
  EXPECT_FALSE(tool.OnKeyDown(s.Bound(), ToolKey::Command, false, 0)->handled);
  ASSERT_TRUE(tool.OnKeyDown(s.Bound(), ToolKey::Ctrl, false, 0)->handled);
  tool.Suspend(s.Bound());
  // Suspending the tool keeps the latched mode. Only activating it again goes back to Erase.
  EXPECT_EQ(tool.Mode(), EraserMode::Soften);
  tool.Activate(s.Bound());
  EXPECT_EQ(tool.Mode(), EraserMode::Erase);
  ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), 0, s.At({-2, 5, 0})).has_value());
  ASSERT_TRUE(tool.OnKeyDown(s.Bound(), ToolKey::Ctrl, false, 0).has_value());  // no latch mid-stroke
  EXPECT_EQ(tool.Mode(), EraserMode::Erase);
}

TEST(EraserGuidance, TheEscapeHintShowsOnlyWhilePressed) {
  EraserScene s;
  EraserTool tool;
  tool.Activate(s.Bound());
  EXPECT_EQ(tool.Guidance().keyHints.size(), 3u);
  EXPECT_EQ(tool.Guidance().prompt, "Click an edge, guide, text or dimension, or drag to erase several.");
  // Nothing lies under this point, so the extra hint depends on the button being down and not on
  // anything gathered.
  ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), 0, s.At({-5, 9.5, 0})).has_value());
  const ToolGuidance pressed = tool.Guidance();
  ASSERT_EQ(pressed.keyHints.size(), 4u);
  EXPECT_EQ(pressed.keyHints[3].key, "ESC");
  EXPECT_EQ(pressed.keyHints[3].action, "Cancel");
  EXPECT_EQ(tool.StatusText(),
            "Drag across edges, guides, text and dimensions to erase them; release to finish. Esc cancels.");
  // The release carries Shift, so once the stroke is over the text and toggles already describe
  // hiding.
  ASSERT_TRUE(tool.OnLeftButtonUp(s.Bound(), kShift, s.At({-5, 9.5, 0})).has_value());
  EXPECT_EQ(tool.StatusText(), "Click or drag across edges to hide them.");
  EXPECT_TRUE(tool.Guidance().toggles[0].on);
  EXPECT_FALSE(tool.Guidance().toggles[1].on);
}

// The preview's blue lines, as line points.
std::vector<P3> HighlightLines(const viewport::View& view) {
  std::vector<P3> points;
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
    if (!primitive) continue;
    EXPECT_EQ(primitive->color, (viewport::Rgba{0.1f, 0.35f, 1.0f, 1.0f}));
    EXPECT_EQ(primitive->lineWidth, 3.0f);
    // Points of all strips go into one list, so an edge drawn as a line adds two entries to it.
    points.insert(points.end(), primitive->points.begin(), primitive->points.end());
  }
  return points;
}

std::size_t GuidePointCount(const viewport::View& view) {
  std::size_t count = 0;
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    // Adds up the points within each item, as one item can hold several.
    if (const auto* points = std::get_if<viewport::OverlayPoints>(&item)) count += points->points.size();
  }
  return count;
}

TEST(EraserPreview, HoverOutlinesTheCurveAndTheGroupWithItsGuidesWhenShown) {
  for (const bool guides : {true, false}) {
    SCOPED_TRACE(guides);
    EraserScene s;
    s.view.SetShowsGuides(guides);
    EraserTool tool;
    tool.Activate(s.Bound());
    ASSERT_TRUE(tool.OnPointerMove(s.Bound(), 0, s.At({-2, 5, 0})).has_value());
    s.view.ResetOverlay();
    tool.Draw(s.Bound());
    // 24 edges with two points each, although the pointer touches only one end of the curve.
    EXPECT_EQ(HighlightLines(s.view).size(), 48u);

    ASSERT_TRUE(tool.OnPointerMove(s.Bound(), 0, s.At({-5, -3, 0})).has_value());
    s.view.ResetOverlay();
    tool.Draw(s.Bound());
    // Resolved from scratch and compared point by point, which ties the preview to the shared
    // hover code.
    const HoverTarget fresh = ResolveHoverTarget({s.group}, s.root, s.view, std::nullopt);
    EXPECT_EQ(HighlightLines(s.view), fresh.outline);
    EXPECT_EQ(fresh.outline.size(), 2u + 8u);  // the edge and the face's four sides
    // The guide point in the group is drawn only while the view shows guides, and the lines stay
    // the same either way.
    EXPECT_EQ(GuidePointCount(s.view), guides ? 1u : 0u);
  }
}

TEST(EraserPreview, AHoveredLabelIsOutlinedInBlue) {
  EraserScene s;
  EraserTool tool;
  tool.Activate(s.Bound());
  ASSERT_TRUE(tool.OnPointerMove(s.Bound(), 0, s.At({4, -7, 0})).has_value());
  s.view.ResetOverlay();
  tool.Draw(s.Bound());
  std::size_t outlined = 0;
  for (const viewport::OverlayItem& item : s.view.OverlayItems()) {
    // A label's outline is drawn as screen primitives, a different item type from the edge
    // highlights, so HighlightLines would not find it.
    if (const auto* screen = std::get_if<viewport::OverlayScreenPrimitive>(&item)) {
      EXPECT_EQ(screen->color, (viewport::Rgba{0.1f, 0.35f, 1.0f, 1.0f}));
      ++outlined;
    }
  }
  EXPECT_GT(outlined, 0u);
}

TEST(EraserPreview, OtherModesHighlightEdgesOnly) {
  EraserScene s;
  EraserTool tool;
  tool.Activate(s.Bound());
  // Shift selects Hide, which leaves guides alone, so the guide under the pointer gets no
  // highlight. The same pixel without Shift shows it.
  ASSERT_TRUE(tool.OnPointerMove(s.Bound(), kShift, s.At({3, -3, 0})).has_value());
  s.view.ResetOverlay();
  tool.Draw(s.Bound());
  EXPECT_TRUE(s.view.OverlayItems().empty());
  ASSERT_TRUE(tool.OnPointerMove(s.Bound(), 0, s.At({3, -3, 0})).has_value());
  tool.Draw(s.Bound());
  EXPECT_EQ(GuidePointCount(s.view), 1u);
}

// The group outline is kept while nothing it is made from changes, and what is drawn is
// what a fresh resolution gives after each change.
TEST(EraserPreview, TheKeptOutlineFollowsEveryChangeItDependsOn) {
  EraserScene s;
  EraserTool tool;
  tool.Activate(s.Bound());
  // Compares what is drawn with a fresh resolution each time, so an outline kept too long would
  // show up as a difference.
  const auto hover = [&] {
    EXPECT_TRUE(tool.OnPointerMove(s.Bound(), 0, s.At({-5, -3, 0})).has_value());
    s.view.ResetOverlay();
    tool.Draw(s.Bound());
    EXPECT_EQ(HighlightLines(s.view), ResolveHoverTarget({s.group}, s.root, s.view, std::nullopt).outline);
  };
  hover();
  hover();
  // Two hovers over the same group with nothing changed in between need only one resolution.
  EXPECT_EQ(tool.OutlineCache().Resolutions(), 1u);

  struct Change {
    std::string name;
    std::function<void(EraserScene&)> apply;
  };
  // The changes build on each other in one scene, so the undo takes back the edge added just
  // before it.
  const std::vector<Change> changes = {
      {"hidden geometry shown", [](EraserScene& s) { s.view.SetShowsHiddenGeometry(true); }},
      {"hidden objects shown", [](EraserScene& s) { s.view.SetShowsHiddenObjects(true); }},
      {"an edge added inside the group",
       [](EraserScene& s) {
         // Edits the definition behind the group directly, without the tool, so the view has to be
         // bound again afterwards.
         auto op = s.model.BeginOperation("Line");
         ASSERT_TRUE(op.has_value());
         ASSERT_TRUE(s.group.Definition()
                         .Entities()
                         .AddEdge(*op, {-8, -4, 0}, {-2, -4.5, 0}, std::nullopt, model::FaceFill{})
                         .has_value());
         ASSERT_TRUE(op->Commit().has_value());
         s.Rebind();
       }},
      {"undo",
       [](EraserScene& s) {
         ASSERT_TRUE(s.model.Undo().has_value());
         s.Rebind();
       }},
  };
  std::uint64_t resolutions = 1;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply(s);
    hover();
    // Each change must cause exactly one new resolution, and the second hover below must reuse it.
    EXPECT_EQ(tool.OutlineCache().Resolutions(), ++resolutions);
    hover();
    EXPECT_EQ(tool.OutlineCache().Resolutions(), resolutions);
  }
}

}  // namespace
}  // namespace tools
