// The Measure tool: guide points from point features, parallel guide lines from edges, the
// typed offset and the guide moved within its own step, the double-click window, held
// measurements, the Guides toggle, refusals that leave the model as it was, and the reset
// after the model changes under the tool.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "tools/MeasureTool.h"
#include "tools/measure/MeasureSupport.h"

namespace tools {
namespace {

using namespace measure_testing;
using Measuring = Drawing<MeasureTool>;

// Runs hover, first click and second click on the two ends of A–B. B.x - A.x = 3 - 1 gives the 2 m
// shown, and the guide point lands on B itself.
TEST(MeasureTool, TwoPointsPlaceAGuidePointAtTheMeasuredDistanceAsOneStep) {
  Measuring d;
  const std::string before = d.Dump();
  // Counted before the guide exists, because the dump after the undo takes this count as its
  // argument; that is what lets it be compared with the dump taken above.
  const std::uint64_t tableBefore = d.model.State()->EntityCount();
  const std::uint64_t undoBefore = d.model.GetUndoCount();
  ASSERT_TRUE(d.Move(kA).has_value());
  EXPECT_NE(d.view.CursorTooltip().find("Guide point"), std::string::npos) << d.view.CursorTooltip();
  ASSERT_TRUE(d.Click(kA).has_value());
  EXPECT_EQ(d.tool.StatusText(), "Click to place a guide point, or type an offset.");
  EXPECT_EQ(d.tool.ValueLabel(), "Guide offset");
  ASSERT_TRUE(d.Move(kB).has_value());
  EXPECT_EQ(d.tool.ValueText(), "2.000 m");
  const ToolAnswer placed = d.Click(kB);
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  // The change set in the answer is what the fixture's Synced hands to the query scene, so a
  // placement without one would leave the view behind the model.
  EXPECT_TRUE(placed->changeSet.has_value());
  EXPECT_FALSE(placed->inputPoint.has_value());
  ASSERT_EQ(d.Guides().size(), 1u);
  EXPECT_TRUE(d.Guides()[0].IsPoint());
  ExpectNear(d.Guides()[0].Position(), kB, 1e-12);
  EXPECT_TRUE(d.tool.GuidePlaced());
  EXPECT_EQ(d.tool.StatusText(), "Type an offset to move the guide, or click to start again.");
  // The measured value stays on show after placing, since a length typed now would still move this
  // guide.
  EXPECT_EQ(d.tool.ValueText(), "2.000 m");
  EXPECT_EQ(d.model.GetUndoCount(), undoBefore + 1);
  EXPECT_EQ(d.model.GetUndoName(), "Add guide");
  model::testing::ExpectSound(*d.model.State());
  d.Undo();
  EXPECT_EQ(model::edit_testing::ExactDump(*d.model.State(), tableBefore), before);
}

// A typed length places the guide towards the pointer; lengths typed after it move the same
// guide within the same step, a negative one to the other side, which later lengths keep.
TEST(MeasureTool, TypedLengthsPlaceAndThenMoveTheGuideInOneStep) {
  Measuring d;
  const std::string before = d.Dump();
  const std::uint64_t tableBefore = d.model.State()->EntityCount();
  const std::uint64_t undoBefore = d.model.GetUndoCount();
  ASSERT_TRUE(d.Click(kA).has_value());
  ASSERT_TRUE(d.Move(kB).has_value());
  // The pointer at B gives the direction and the text gives the length: 1 m from A (1, 1, 0)
  // towards B is (2, 1, 0), not B.
  const ToolAnswer placed = d.TypeAndEnter("1m");
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  ASSERT_TRUE(placed->changeSet.has_value());
  struct Step {
    const char* typed;
    P3 expected;
    const char* shown;
  };
  // One tool and one guide run through the rows, so their order matters. Measured from A at x = 1,
  // 50cm gives 1.5 and -50cm crosses over to 0.5. The unsigned 30cm then stays on that side, at 1
  // - 0.3 = 0.7. The shown text carries no sign.
  const Step steps[] = {{"", {2, 1, 0}, "1.000 m"},
                        {"50cm", {1.5, 1, 0}, "0.500 m"},
                        {"-50cm", {0.5, 1, 0}, "0.500 m"},
                        {"30cm", {0.7, 1, 0}, "0.300 m"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed);
    // The first row types nothing and checks the guide as the 1m placement left it.
    if (*step.typed != '\0') {
      const ToolAnswer moved = d.TypeAndEnter(step.typed);
      ASSERT_TRUE(moved.has_value()) << moved.error().message;
      EXPECT_TRUE(moved->changeSet.has_value());
    }
    ASSERT_EQ(d.Guides().size(), 1u);
    ExpectNear(d.Guides()[0].Position(), step.expected, 1e-12);
    EXPECT_EQ(d.tool.ValueText(), step.shown);
    // Checked after each move: the count stays one above the start, so a move joins the
    // placement's step instead of adding its own.
    EXPECT_EQ(d.model.GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(d.model.GetUndoName(), "Add guide");
    model::testing::ExpectSound(*d.model.State());
  }
  // A single undo has to take back the placement and the three moves together.
  d.Undo();
  EXPECT_TRUE(d.Guides().empty());
  EXPECT_EQ(model::edit_testing::ExactDump(*d.model.State(), tableBefore), before);
}

TEST(MeasureTool, AStartOnAnEdgePlacesAParallelGuideLineThroughThePointer) {
  Measuring d;
  // A start on a point feature such as A offers a guide point instead, so the spot has to lie
  // where the edge itself is picked.
  ASSERT_TRUE(d.Move(kOnCD).has_value());
  EXPECT_NE(d.view.CursorTooltip().find("Guide line"), std::string::npos) << d.view.CursorTooltip();
  ASSERT_TRUE(d.Click(kOnCD).has_value());
  EXPECT_EQ(d.tool.StatusText(), "Click to place a parallel guide, or type an offset.");
  // The pointer is 0.5 m along red and 2 m along green from the start. The straight distance would
  // be about 2.06 m, so the 2.000 m expected below shows that the offset is measured square to the
  // edge.
  const P3 pointer{1.5, 5, 0};
  ASSERT_TRUE(d.Move(pointer).has_value());
  EXPECT_EQ(d.tool.ValueLabel(), "Guide offset");
  EXPECT_EQ(d.tool.ValueText(), "2.000 m");
  const ToolAnswer placed = d.Click(pointer);
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  ASSERT_EQ(d.Guides().size(), 1u);
  const model::Guide guide = d.Guides()[0];
  EXPECT_FALSE(guide.IsPoint());
  const V3 direction = guide.Direction();
  // The line may point either way along red, hence the absolute value.
  EXPECT_NEAR(std::abs(direction.x), 1.0, 1e-12);
  EXPECT_NEAR(direction.y, 0.0, 1e-12);
  EXPECT_NEAR(direction.z, 0.0, 1e-12);
  // The line runs 2 m from C–D, through the pointer's offset.
  EXPECT_NEAR(guide.Position().y, 5.0, 1e-6);
  EXPECT_NEAR(guide.Position().z, 0.0, 1e-9);
  // Looser than the 1e-12 used for guides on vertices: this pointer is over empty space and
  // reaches the tool as float pixels, so some rounding is expected.
  EXPECT_NEAR(d.tool.LastGuide().distance, 2.0, 1e-6);
}

// Two clicks on an edge within 4 pixels: at most 0.5 s apart they put a guide line through
// the edge itself; a nanosecond later they are two clicks on one point, which holds.
TEST(MeasureTool, ADoubleClickOnAnEdgeWithinTheWindowPlacesAGuideThroughIt) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::chrono::nanoseconds gap;
    bool guide;
  };
  // The two gaps sit on either side of the limit: exactly 500 ms still counts as a double click, 1
  // ns more does not.
  for (const Case c : {Case{"0.5 s", 500ms, true}, Case{"0.5 s + 1 ns", 500ms + 1ns, false}}) {
    SCOPED_TRACE(c.name);
    Measuring d;
    const std::uint64_t undoBefore = d.model.GetUndoCount();
    const P2 at = d.Screen(kOnCD);
    ASSERT_TRUE(d.Move(kOnCD).has_value());
    ASSERT_TRUE(d.ClickAt(at, at).has_value());
    // The context's clock reads this field when it is called, so the tool sees the new time at its
    // next event.
    d.now += c.gap;
    // Three pixels off stays inside the 4 pixel limit, which leaves the time gap as the one thing
    // that decides the outcome.
    const P2 near{at.x + 3.0f, at.y};
    ASSERT_TRUE(d.ClickAt(near, near).has_value());
    // A late second click adds no step at all; it ends the measurement as held.
    EXPECT_EQ(d.model.GetUndoCount(), undoBefore + (c.guide ? 1 : 0));
    EXPECT_EQ(d.tool.IsHeld(), !c.guide);
    if (c.guide) {
      ASSERT_EQ(d.Guides().size(), 1u);
      // C–D lies at y = 3, so the guide has no offset from its edge.
      EXPECT_NEAR(d.Guides()[0].Position().y, 3.0, 1e-9);
      EXPECT_NEAR(std::abs(d.Guides()[0].Direction().x), 1.0, 1e-12);
    } else {
      EXPECT_TRUE(d.Guides().empty());
      EXPECT_EQ(d.tool.StatusText(), "Click to start another measurement.");
    }
  }
}

// Measurements that hold instead of placing a guide: the end on the start, guides switched
// off before the first click, a start inside a face, and an offset that does not parse.
TEST(MeasureTool, MeasurementsWithoutAGuideHoldTheDistance) {
  struct Case {
    const char* name;
    P3 start;
    P3 end;
    bool guidesOff;
    const char* typed;
    const char* held;
  };
  // The face row runs from y = 1 to y = 0.5, hence 0.500 m. In the last row 1m+ is not a length,
  // so the click holds the measured 2 m and not the typed 1 m.
  const Case cases[] = {
      {"zero distance", kA, kA, false, "", "0.000 m"},
      {"guides off", kA, kB, true, "", "2.000 m"},
      {"face interior", kInFace, {-3, 0.5, 0}, false, "", "0.500 m"},
      {"unparsable offset", kA, kB, false, "1m+", "2.000 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Measuring d;
    const std::string before = d.Dump();
    if (c.guidesOff) {
      // Ctrl comes before the first click, so the whole measurement runs with guides off and even
      // a start on a vertex places nothing.
      ASSERT_TRUE(d.Key(ToolKey::Ctrl).has_value());
      EXPECT_FALSE(d.tool.GuidesOn());
      EXPECT_EQ(d.tool.StatusText(), "Click to start measuring.");
    }
    ASSERT_TRUE(d.Click(c.start).has_value());
    EXPECT_TRUE(d.tool.HasStartPoint());
    ASSERT_TRUE(d.Move(c.end).has_value());
    if (*c.typed != '\0') d.Type(c.typed);
    ASSERT_TRUE(d.Click(c.end).has_value());
    EXPECT_TRUE(d.tool.IsHeld());
    EXPECT_EQ(d.tool.StatusText(), "Click to start another measurement.");
    EXPECT_EQ(d.tool.ValueLabel(), "Distance");
    EXPECT_EQ(d.tool.ValueText(), c.held);
    // Holding is a state of the tool alone; the model must dump exactly as before.
    EXPECT_EQ(d.Dump(), before);
    // The held end stays where it was while the pointer moves on.
    ASSERT_TRUE(d.Move({0, -1, 0}).has_value());
    // A tool that went on measuring would show the distance to the new pointer here.
    EXPECT_EQ(d.tool.ValueText(), c.held);
  }
}

TEST(MeasureTool, AFaceInteriorStartTakesNoTypedCharacters) {
  Measuring d;
  ASSERT_TRUE(d.Click(kInFace).has_value());
  EXPECT_EQ(d.tool.StatusText(), "Click to hold the distance.");
  // Sent directly because the fixture's Type expects each character to be taken, while here it
  // must be declined. A start inside a face leads to no guide, so there is no offset to type.
  const ToolAnswer typed = d.tool.OnCharacter(d.Context(), '1');
  ASSERT_TRUE(typed.has_value());
  EXPECT_FALSE(typed->handled);
  EXPECT_FALSE(d.tool.IsTypingValue());
}

TEST(MeasureTool, CtrlTogglesGuidesButNotOnARepeatOrWithTheButtonDown) {
  Measuring d;
  // The second argument marks a key repeat. Holding Ctrl down must not flip the toggle back and
  // forth.
  ASSERT_TRUE(d.Key(ToolKey::Ctrl, true).has_value());
  EXPECT_TRUE(d.tool.GuidesOn());
  ASSERT_TRUE(d.Move(kA).has_value());
  // Press and release are sent apart so that Ctrl arrives while the button is down.
  ASSERT_TRUE(d.tool.OnLeftButtonDown(d.Context(), 0, d.Screen(kA)).has_value());
  ASSERT_TRUE(d.Key(ToolKey::Ctrl).has_value());
  EXPECT_TRUE(d.tool.GuidesOn());
  // The release completes the click on A, so a measurement with a start point is under way for the
  // toggles that follow.
  ASSERT_TRUE(d.tool.OnLeftButtonUp(d.Context(), 0, d.Screen(kA)).has_value());
  // Typed text goes when guides go off; the toggle shows in the guidance.
  d.Type("5");
  ASSERT_TRUE(d.Key(ToolKey::Ctrl).has_value());
  EXPECT_FALSE(d.tool.GuidesOn());
  EXPECT_FALSE(d.tool.IsTypingValue());
  EXPECT_EQ(d.tool.Guidance().toggles[0].label, "Guides");
  EXPECT_FALSE(d.tool.Guidance().toggles[0].on);
  // With guides off, a start on a vertex prompts just like a start inside a face.
  EXPECT_EQ(d.tool.StatusText(), "Click to hold the distance.");
  ASSERT_TRUE(d.Key(ToolKey::Ctrl).has_value());
  EXPECT_TRUE(d.tool.GuidesOn());
  // The guide prompt is back without another click, so the start point outlived both toggles.
  EXPECT_EQ(d.tool.StatusText(), "Click to place a guide point, or type an offset.");
}

TEST(MeasureTool, TheValueBoxPreviewsATypedOffsetOrRefusesIt) {
  Measuring d;
  ASSERT_TRUE(d.Click(kA).has_value());
  ASSERT_TRUE(d.Move(kB).has_value());
  d.Type("-25cm");
  ValueBoxState box = d.tool.ValueBox();
  EXPECT_EQ(box.label, "Guide offset");
  EXPECT_EQ(box.text, "-25cm");
  EXPECT_EQ(box.state, ValueBoxState::kTyping);
  // The preview shows the length without its sign, although the minus still decides the side on
  // which the guide lands.
  EXPECT_EQ(box.message, "\u2192 0.250 m");
  // The text is now -25cm+, which does not parse.
  d.Type("+");
  box = d.tool.ValueBox();
  EXPECT_EQ(box.state, ValueBoxState::kRefused);
  EXPECT_EQ(box.message, "Not a length");
  // Enter with the unparsable text changes nothing; Backspace mends it.
  const std::string before = d.Dump();
  // Unparsable text is not an error of the tool: Enter still gives an answer with a value, and the
  // text stays to be mended.
  ASSERT_TRUE(d.Key(ToolKey::Enter).has_value());
  EXPECT_EQ(d.Dump(), before);
  // Removes the plus sign, leaving -25cm for the next Enter.
  ASSERT_TRUE(d.Key(ToolKey::Backspace).has_value());
  const ToolAnswer placed = d.Key(ToolKey::Enter);
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  ASSERT_EQ(d.Guides().size(), 1u);
  // A.x is 1 and the pointer is at larger x, so -25cm goes the other way: 1 - 0.25 = 0.75.
  ExpectNear(d.Guides()[0].Position(), {0.75, 1, 0}, 1e-12);
}

// A refused model call changes nothing and keeps the tool's state, so the user can retry.
TEST(MeasureTool, AFailedPlacementLeavesTheModelAndTheMeasurementAsTheyWere) {
  Measuring d;
  ASSERT_TRUE(d.Click(kA).has_value());
  ASSERT_TRUE(d.Move(kB).has_value());
  const std::string before = d.Dump();
  const std::uint64_t undoBefore = d.model.GetUndoCount();
  {
    // While this operation is open the tool's placement is refused, which brings about the failure
    // under test.
    auto other = d.model.BeginOperation("Other");
    ASSERT_TRUE(other.has_value());
    const ToolAnswer refused = d.ClickAt(d.Screen(kB), d.Screen(kB));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ToolError::kModelOperation);
    EXPECT_FALSE(refused.error().message.empty());
    // Closes the operation without a step, so the undo count stays put and the retry below can go
    // through.
    other->Abort();
  }
  EXPECT_EQ(d.Dump(), before);
  EXPECT_EQ(d.model.GetUndoCount(), undoBefore);
  EXPECT_TRUE(d.tool.HasStartPoint());
  EXPECT_FALSE(d.tool.GuidePlaced());
  // Just the end is clicked again. The guide appears because the start at A was kept through the
  // refusal.
  const ToolAnswer placed = d.Click(kB);
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  EXPECT_EQ(d.Guides().size(), 1u);
}

TEST(MeasureTool, AModelChangeUnderTheToolResetsItAtTheNextEvent) {
  struct Case {
    const char* name;
    // Decides what the undo takes back: the earlier step while measuring, or the tool's own guide
    // once it is placed.
    bool placeFirst;
  };
  for (const Case c : {Case{"measuring", false}, Case{"guide placed", true}}) {
    SCOPED_TRACE(c.name);
    Measuring d;
    {
      // An earlier step for the undo to take back while measuring.
      auto other = d.model.BeginOperation("Other");
      ASSERT_TRUE(other.has_value());
      ASSERT_TRUE(d.root.Context().AddGuide(*other, {5, 5, 0}, {}).has_value());
      auto committed = other->Commit();
      ASSERT_TRUE(committed.has_value());
      // This change was made without the tool, so the fixture's Synced did not see it and the
      // query scene has to be brought up to date by hand.
      d.Sync(*committed);
    }
    ASSERT_TRUE(d.Click(kA).has_value());
    if (c.placeFirst) {
      ASSERT_TRUE(d.Click(kB).has_value());
    }
    EXPECT_TRUE(c.placeFirst ? d.tool.GuidePlaced() : d.tool.HasStartPoint());
    // The tool is not told about the undo. It has to notice at its next event that the model has
    // changed.
    d.Undo();
    const ToolAnswer typed = d.tool.OnCharacter(d.Context(), '5');
    ASSERT_TRUE(typed.has_value());
    // A measurement from A would take a digit as an offset. The reset comes first, so the same
    // digit finds an idle tool and is declined.
    EXPECT_FALSE(typed->handled);
    EXPECT_FALSE(d.tool.HasStartPoint());
    EXPECT_FALSE(d.tool.GuidePlaced());
    EXPECT_EQ(d.tool.StatusText(), "Click an edge or point to start a guide, or elsewhere to measure.");
  }
}

// Inside the group the guide goes into the group's own context, in its own coordinates,
// and a typed length moves it there.
TEST(MeasureTool, AGuideInsideAGroupIsPlacedInTheGroupsCoordinates) {
  Measuring d;
  // Context() binds whatever this points to, so the tool now edits inside the group, while Click
  // and Move still take model coordinates.
  d.path = &d.inGroup;
  ASSERT_TRUE(d.Click(kF).has_value());
  ASSERT_TRUE(d.Move(kE).has_value());
  const ToolAnswer placed = d.TypeAndEnter("50cm");
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  // Guides() reads the root context, so a guide placed in the wrong context would show up here.
  EXPECT_TRUE(d.Guides().empty()) << "nothing in the root";
  const std::vector<model::Guide> inside = d.inGroup.Context().Guides();
  ASSERT_EQ(inside.size(), 1u);
  // F is (0, -1, 0) in the group's own coordinates, and E lies towards smaller x, so 50cm puts the
  // guide at (-0.5, -1, 0).
  ExpectNear(inside[0].Position(), kF - kGroupMove - V3{0.5, 0, 0}, 1e-12);
  const ToolAnswer moved = d.TypeAndEnter("2m");
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  ASSERT_EQ(d.inGroup.Context().Guides().size(), 1u);
  // E–F is 2 m long, so the typed 2m, measured from F again, lands on E: (-2, -1, 0) in the
  // group's own coordinates.
  ExpectNear(d.inGroup.Context().Guides()[0].Position(), kE - kGroupMove, 1e-12);
  model::testing::ExpectSound(*d.model.State());
}

// The guidance follows the state in its order of precedence: held, guide placed, a guide
// to place, measuring, idle.
TEST(MeasureTool, TheGuidanceStepsAndHintsFollowTheState) {
  struct Case {
    const char* name;
    std::function<void(Measuring&)> reach;
    const char* firstStep;
    std::uint64_t step;
    const char* firstKey;
    bool sample;
  };
  const Case cases[] = {
      {"idle", [](Measuring&) {}, "Start point", 0, "CTRL", false},
      {"measuring from a face", [](Measuring& d) { ASSERT_TRUE(d.Click(kInFace).has_value()); }, "Start point", 1,
       "CTRL", false},
      {"a guide to place", [](Measuring& d) { ASSERT_TRUE(d.Click(kA).has_value()); }, "Edge or point", 1, "ENTER",
       true},
      {"guide placed",
       [](Measuring& d) {
         ASSERT_TRUE(d.Click(kA).has_value());
         ASSERT_TRUE(d.Click(kB).has_value());
       },
       "Edge or point", 2, "ENTER", true},
      {"held",
       [](Measuring& d) {
         ASSERT_TRUE(d.Click(kA).has_value());
         // The clock stands still between the two clicks, so the double-click window is open. A is
         // a point and not an edge, so the result is a held zero distance and no guide.
         ASSERT_TRUE(d.Click(kA).has_value());
       },
       "Start point", 2, "CTRL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Measuring d;
    // A failed ASSERT in the lambda leaves just the lambda, so the checks below still run and the
    // trace names the case.
    c.reach(d);
    const ToolGuidance guidance = d.tool.Guidance();
    EXPECT_EQ(guidance.prompt, d.tool.StatusText());
    ASSERT_FALSE(guidance.stepNames.empty());
    EXPECT_EQ(guidance.stepNames[0], c.firstStep);
    EXPECT_EQ(guidance.currentStep, c.step);
    ASSERT_FALSE(guidance.keyHints.empty());
    EXPECT_EQ(guidance.keyHints[0].key, c.firstKey);
    EXPECT_EQ(guidance.sampleValues.empty(), !c.sample);
    EXPECT_EQ(guidance.toggles[0].label, "Guides");
    EXPECT_TRUE(guidance.toggles[0].on);
  }
}

TEST(MeasureTool, ADragFromTheStartFinishesAtTheRelease) {
  Measuring d;
  ASSERT_TRUE(d.Move(kA).has_value());
  // Pressed without a release: the pointer then travels to B with the button down, and letting go
  // there must act as the second click.
  ASSERT_TRUE(d.tool.OnLeftButtonDown(d.Context(), 0, d.Screen(kA)).has_value());
  ASSERT_TRUE(d.Move(kB).has_value());
  // Called directly and not through ClickAt, so Synced is needed here to pass the change set on to
  // the query scene.
  const ToolAnswer released = d.Synced(d.tool.OnLeftButtonUp(d.Context(), 0, d.Screen(kB)));
  ASSERT_TRUE(released.has_value()) << released.error().message;
  ASSERT_EQ(d.Guides().size(), 1u);
  ExpectNear(d.Guides()[0].Position(), kB, 1e-12);
}

TEST(MeasureTool, DrawsTheBandDashedInTheColourOfItsAxis) {
  Measuring d;
  ASSERT_TRUE(d.Click(kA).has_value());
  ASSERT_TRUE(d.Move(kB).has_value());
  // Makes sure the pointer has settled on B, so that the band drawn below runs along red.
  ASSERT_TRUE(d.tool.ValueText() == "2.000 m");
  // Clears what earlier events put in the overlay, so the items examined come from the Draw call
  // below.
  d.view.ResetOverlay();
  d.tool.Draw(d.Context());
  bool band = false;
  for (const viewport::OverlayItem& item : d.view.OverlayItems()) {
    const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
    if (primitive == nullptr || primitive->kind != viewport::OverlayPrimitiveKind::Lines) continue;
    // The band is a single segment from start to end; line primitives with another number of
    // points are passed over.
    if (primitive->points.size() != 2) continue;
    band = true;
    EXPECT_EQ(primitive->lineStyle, viewport::LineStyle::Dashed);
    EXPECT_FLOAT_EQ(primitive->lineWidth, 3.0f);
    // A strong first component and a weak second one are the red of the axis that A–B follows.
    EXPECT_FLOAT_EQ(primitive->color[0], 0.85f);
    EXPECT_FLOAT_EQ(primitive->color[1], 0.10f);
  }
  // Without this check, a draw that produced no band would pass, as the loop would have compared
  // nothing.
  EXPECT_TRUE(band);
}

}  // namespace
}  // namespace tools
