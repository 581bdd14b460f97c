// The Move tool through its slots: a clicked move and a typed length in one "Move" step that
// undo restores exactly; copies and typed copy arrays amending one "Move Copy" step; what the
// first click takes when nothing is selected, a lone vertex included; clicks, drags and keys;
// typed values and the value box; and the guards: a stale selection, a copy array too large
// for the selection, and a selection that refuses the copies after the commit.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "tools/CopyArray.h"
#include "tools/MoveTool.h"
#include "tools/transform/MoveSupport.h"

namespace tools {
namespace {

using namespace transform_testing;
using State = MoveTool::State;

// Where the scene's group starts out. The tests compute expected origins from it, so it must agree
// with the group's placement in the scene.
const P3 kGroupOrigin{6, -8, 0};
const P3 kReference{-4, -4, 0};

/// The group selected, the reference fixed in empty space and the pointer moved to `toward`.
void StartGroupMove(MoveRig& r, const P3& toward) {
  r.s.Select({r.s.group});
  const ToolAnswer first = r.d.ClickAt(kReference);
  // A failed ASSERT leaves just this helper, and it needs a void function for that; the calling
  // test runs on.
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_EQ(r.tool.CurrentState(), State::Destination);
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf(toward)).has_value());
}

TEST(MoveTool, AClickedMoveIsOneMoveStepThatUndoRestoresExactly) {
  MoveRig r;
  // Taken before the first event. The count limits the dump made after the undo to the entities
  // that existed at this moment.
  const std::uint64_t tableEnd = r.s.TableEnd();
  const std::string before = r.s.Dump();
  StartGroupMove(r, kReference + V3{3, 1, 0});
  // The tool's own point is used from here on, since projecting to a pixel and picking again moves
  // the clicked point slightly.
  const P3 reference = r.tool.ReferencePoint()->Position();
  ExpectNear(reference, kReference, 1e-6);
  const ToolAnswer committed = r.d.ClickAt(kReference + V3{3, 1, 0});
  ASSERT_TRUE(committed.has_value()) << committed.error().message;
  ASSERT_TRUE(committed->changeSet.has_value());
  ASSERT_TRUE(committed->inputPoint.has_value());
  // Measures the move from the point the commit reports. The pixel error is then in both sides of
  // the comparison, and the group's origin can be checked to 1e-9 although the click is good to
  // only 1e-4.
  const V3 moved = committed->inputPoint->position - reference;
  ExpectNear(AsPoint(moved), {3, 1, 0}, 1e-4);  // a click lands within a pixel
  ExpectNear(OriginOf(r.s.group), kGroupOrigin + moved);
  // A plain move goes back to waiting for a reference, unlike a copy, which stays in Copies.
  EXPECT_EQ(r.tool.CurrentState(), State::Reference);
  EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
  EXPECT_EQ(r.s.model.GetUndoName(), "Move");
  model::topology_testing::ExpectValid(*r.s.model.State());
  ASSERT_TRUE(r.s.model.Undo().has_value());
  EXPECT_EQ(r.s.DumpTo(tableEnd), before);
}

TEST(MoveTool, ATypedLengthMovesAlongTheDirectionTakenAtTheFirstCharacter) {
  MoveRig r;
  const std::uint64_t tableEnd = r.s.TableEnd();
  const std::string before = r.s.Dump();
  // The pointer goes along +x before any text, which gives the direction the typed length will
  // follow.
  StartGroupMove(r, kReference + V3{3, 0, 0});
  ASSERT_TRUE(r.d.Type("2").has_value());
  ExpectNear(AsPoint(r.tool.TypedDirection()), {1, 0, 0}, 1e-6);
  // Kept before the pointer turns toward +y, so the final check would notice a direction that
  // changed after the first character.
  const V3 direction = r.tool.TypedDirection();
  // Later pointer moves change nothing while text is pending.
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf(kReference + V3{0, 3, 0})).has_value());
  ASSERT_TRUE(r.d.Type("m").has_value());
  EXPECT_EQ(r.tool.ValueBox().state, ValueBoxState::kTyping);
  // The characters "2" and "m" arrive in separate Type calls and must join to "2m".
  EXPECT_EQ(r.tool.ValueBox().message, "→ 2.000 m");
  const ToolAnswer committed = r.d.Key(ToolKey::Enter);
  ASSERT_TRUE(committed.has_value()) << committed.error().message;
  ASSERT_TRUE(committed->changeSet.has_value());
  // With the direction close to (1, 0, 0) the origin goes from (6, -8, 0) to about (8, -8, 0). No
  // click is involved in the length, which allows the tight tolerance.
  ExpectNear(OriginOf(r.s.group), kGroupOrigin + direction * 2.0, 1e-12);
  EXPECT_EQ(r.s.model.GetUndoName(), "Move");
  EXPECT_EQ(r.tool.CurrentState(), State::Reference);
  ASSERT_TRUE(r.s.model.Undo().has_value());
  EXPECT_EQ(r.s.DumpTo(tableEnd), before);
}

TEST(MoveTool, ADragIsNoClickAndASecondClickOnTheReferenceKeepsWaiting) {
  MoveRig r;
  r.s.Select({r.s.group});
  const Pixel at = r.s.ScreenOf(kReference);
  ASSERT_TRUE(r.d.Move(at).has_value());
  ASSERT_TRUE(r.d.Press(at).has_value());
  // Five pixels is past the click limit of four, so the release counts as the end of a drag: it is
  // handled but fixes no reference.
  const ToolAnswer dragged = r.d.Release({at.x + 5.0f, at.y});
  ASSERT_TRUE(dragged.has_value());
  EXPECT_TRUE(dragged->handled);
  EXPECT_EQ(r.tool.CurrentState(), State::Reference);

  // Within 4 pixels the press and release are a click.
  ASSERT_TRUE(r.d.Press(at).has_value());
  // Exactly four pixels still makes a click, which pins the limit as inclusive.
  ASSERT_TRUE(r.d.Release({at.x + 4.0f, at.y}).has_value());
  ASSERT_EQ(r.tool.CurrentState(), State::Destination);
  // Clicks the point the tool holds, not kReference, so the displacement is nothing; the tool
  // neither commits an empty move nor gives up the reference.
  const ToolAnswer again = r.d.Click(r.s.ScreenOf(r.tool.ReferencePoint()->Position()));
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->changeSet.has_value());
  EXPECT_EQ(r.tool.CurrentState(), State::Destination);
  EXPECT_EQ(r.s.model.GetUndoCount(), 0u);
}

TEST(MoveTool, WithNothingSelectedTheFirstClickTakesTheObjectTheElementOrALoneVertex) {
  // Names what the first click should take; both the selection check and the check after the
  // commit branch on it.
  enum class Takes { Group, Square, Vertex, Edge };
  const struct {
    const char* name;
    P3 at;
    bool copyFirst;
    Takes takes;
  } cases[] = {
      {"a face in a closed group", {6.5, -7.5, 0}, false, Takes::Group},
      {"a loose face", {1.2, 0.8, 0}, false, Takes::Square},
      {"an endpoint of a loose edge", {-8, 8, 0}, false, Takes::Vertex},
      {"the endpoint with copy mode on", {-8, 8, 0}, true, Takes::Edge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MoveRig r;
    // Copy mode has to be on before the first click, because it decides whether an endpoint yields
    // the vertex or its edge.
    if (c.copyFirst) {
      ASSERT_TRUE(r.d.Key(ToolKey::Ctrl).has_value());
    }
    const std::uint64_t tableEnd = r.s.TableEnd();
    const std::string before = r.s.Dump();
    const ToolAnswer first = r.d.ClickAt(c.at);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    ASSERT_EQ(r.tool.CurrentState(), State::Destination);
    // A reference to the selection's own list, so it shows the selection as it is when read, not
    // as it was before.
    const std::vector<model::DrawingElement>& selected = r.s.selection.Elements();
    if (c.takes != Takes::Vertex) {
      const model::DrawingElement expected = c.takes == Takes::Group    ? model::DrawingElement(r.s.group)
                                             : c.takes == Takes::Square ? model::DrawingElement(r.s.square)
                                                                        : model::DrawingElement(r.s.loose);
      ASSERT_EQ(selected.size(), 1u);
      EXPECT_TRUE(selected[0] == expected);
      EXPECT_FALSE(r.tool.VertexTarget().has_value());
    }
    // With each enumerator named and no default, compilers can warn when a new one is added and
    // forgotten.
    switch (c.takes) {
      case Takes::Group:
      case Takes::Square:
      case Takes::Edge:
        break;
      case Takes::Vertex:
        // A vertex is no drawing element here: the selection stays empty and the tool keeps the
        // vertex as its own target.
        EXPECT_TRUE(selected.empty());
        ASSERT_TRUE(r.tool.VertexTarget().has_value());
        ExpectNear(r.tool.VertexTarget()->Position(), {-8, 8, 0}, 0.0);
        // A lone vertex cannot be copied.
        ASSERT_TRUE(r.d.Key(ToolKey::Ctrl).has_value());
        EXPECT_FALSE(r.tool.IsCopyMode());
        EXPECT_EQ(r.tool.Guidance().prompt,
                  "Select an edge, face, group, or component to copy; a single vertex can only be moved.");
        // The refusal replaces the usual prompt and is marked as a message, while the move of the
        // vertex goes on.
        EXPECT_TRUE(r.tool.Guidance().promptIsMessage);
        break;
    }
    // The same offset serves the four cases, so the expected positions below differ only by what
    // was taken.
    const V3 offset{0, -1.5, 0};
    const ToolAnswer committed = r.d.ClickAt(r.tool.ReferencePoint()->Position() + offset);
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    ASSERT_TRUE(committed->changeSet.has_value());
    model::topology_testing::ExpectValid(*r.s.model.State());
    switch (c.takes) {
      case Takes::Group:
        // The group's origin goes from (6, -8, 0) to (6, -9.5, 0); the tolerance allows for the
        // click landing on a pixel.
        ExpectNear(OriginOf(r.s.group), kGroupOrigin + offset, 1e-6);
        break;
      case Takes::Square:
        ExpectNear(r.s.squareEdges[0].Start().Position(), P3{0, 0, 0} + offset, 1e-6);
        ExpectNear(r.s.spur.End().Position(), {4, 4, 0}, 0.0);  // the spur's far end stays
        break;
      case Takes::Vertex:
        // Moving a lone vertex must not select anything as a side effect.
        EXPECT_TRUE(r.s.selection.Elements().empty());
        // The grabbed end goes to (-8, 6.5, 0) while the other end stays exactly at (-6, 8, 0), so
        // the edge stretches instead of moving whole.
        ExpectNear(r.s.loose.Start().Position(), P3{-8, 8, 0} + offset, 1e-6);
        ExpectNear(r.s.loose.End().Position(), {-6, 8, 0}, 0.0);
        break;
      case Takes::Edge:
        EXPECT_EQ(r.s.model.GetUndoName(), "Move Copy");
        // With copying on the original stays put, and the displacement shows up in a single new
        // copy.
        ExpectNear(r.s.loose.Start().Position(), {-8, 8, 0}, 0.0);
        ASSERT_EQ(r.tool.LastCopies().size(), 1u);
        break;
    }
    // A single undo must be enough in each case, whether a group, a face, a vertex or a copy was
    // involved.
    ASSERT_TRUE(r.s.model.Undo().has_value());
    EXPECT_EQ(r.s.DumpTo(tableEnd), before);
  }
}

TEST(MoveTool, AClickOutsideTheOpenGroupSelectsNothing) {
  MoveRig r;
  // Opens the group for editing, so clicks are judged against its contents.
  r.s.EditIn(r.s.inGroup);
  const ToolAnswer outside = r.d.ClickAt({1, 1, 0});  // the root square, outside the group
  ASSERT_TRUE(outside.has_value()) << outside.error().message;
  // The click is used up even though it takes nothing; the prompt then tells the user what can be
  // clicked.
  EXPECT_TRUE(outside->handled);
  EXPECT_TRUE(r.s.selection.Elements().empty());
  EXPECT_EQ(r.tool.CurrentState(), State::Reference);
  EXPECT_EQ(r.tool.Guidance().prompt, "Click a vertex, edge, face, group, or component to move.");
  EXPECT_TRUE(r.tool.Guidance().promptIsMessage);

  // The group's own face is inside the context and is taken.
  ASSERT_TRUE(r.d.ClickAt({6.5, -7.5, 0}).has_value());
  ASSERT_EQ(r.s.selection.Elements().size(), 1u);
  // With the group open, its face is taken by itself; from the root the same spot would give the
  // group.
  EXPECT_TRUE(r.s.selection.Elements()[0] == r.s.groupFace);
}

TEST(MoveTool, CopiesAndTypedArraysAmendOneMoveCopyStep) {
  MoveRig r;
  const std::uint64_t tableEnd = r.s.TableEnd();
  const std::string before = r.s.Dump();
  r.s.Select({r.s.group});
  // Turns copying on before the reference is set, so the second click commits a copy instead of a
  // move.
  ASSERT_TRUE(r.d.Key(ToolKey::Ctrl).has_value());
  ASSERT_TRUE(r.d.ClickAt(kReference).has_value());
  const ToolAnswer first = r.d.ClickAt(kReference + V3{0, 2, 0});
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(first->changeSet.has_value());
  EXPECT_EQ(r.tool.CurrentState(), State::Copies);
  EXPECT_EQ(r.s.model.GetUndoName(), "Move Copy");
  const P3 reference = r.tool.ReferencePoint()->Position();
  // The offset as the tool recorded it. The expected positions are built from it, which keeps the
  // pixel error of the clicks out of the checks.
  const V3 d = r.tool.CopyOffset();
  ExpectNear(AsPoint(d), {0, 2, 0}, 1e-6);
  ASSERT_EQ(r.tool.LastCopies().size(), 1u);
  // With d close to (0, 2, 0) the copy's origin is near (6, -6, 0).
  ExpectNear(OriginOf(r.tool.LastCopies()[0]), kGroupOrigin + d);
  ASSERT_EQ(r.s.selection.Elements().size(), 1u);
  // The selection has moved from the original to the copy.
  EXPECT_TRUE(r.s.selection.Elements()[0] == r.tool.LastCopies()[0]);
  ExpectNear(OriginOf(r.s.group), kGroupOrigin, 0.0);

  // A typed length replaces the distance but keeps the direction, so "2m" is expected along this
  // unit vector.
  const V3 unit = d * (1.0 / cgmath::Length(d));
  // The steps build on one another and cannot be reordered. "x3" sets copies at 1, 2 and 3 times
  // the offset; "/4" puts four copies within it, at quarters; "2m" changes the length but keeps
  // the quarters; "x2" returns to whole multiples at the new length.
  const struct {
    const char* text;
    V3 spacing;                  // the displacement the copies follow
    std::vector<double> along;   // copy i's share of it
    // With "80%" each copy is 0.8 times the one before: scales 0.8 and 0.8² = 0.64. The gaps
    // shrink as well, so the second copy sits at 1 + 0.8 = 1.8 spacings. Entering the same
    // percentage again changes nothing and must not amend.
    std::vector<double> scales;  // copy i's scale about the reference
    bool amends;
  } steps[] = {
      {"x3", d, {1, 2, 3}, {1, 1, 1}, true},
      {"/4", d, {0.25, 0.5, 0.75, 1}, {1, 1, 1, 1}, true},
      {"2m", unit * 2.0, {0.25, 0.5, 0.75, 1}, {1, 1, 1, 1}, true},
      {"x2", unit * 2.0, {1, 2}, {1, 1}, true},
      {"80%", unit * 2.0, {1, 1.8}, {0.8, 0.64}, true},
      {"80%", unit * 2.0, {1, 1.8}, {0.8, 0.64}, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    // Taken before typing, for the step that is expected to leave the model as it is.
    const std::string priorDump = r.s.Dump();
    ASSERT_TRUE(r.d.Type(step.text).has_value());
    EXPECT_EQ(r.tool.ValueBox().state, ValueBoxState::kTyping);
    const ToolAnswer redone = r.d.Key(ToolKey::Enter);
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    // A change set comes back just when the copies were really redone.
    EXPECT_EQ(redone->changeSet.has_value(), step.amends);
    EXPECT_FALSE(r.tool.ValueText().empty());
    EXPECT_FALSE(r.tool.IsTypingValue());
    // The count stays at 1 through the six entries, because each amends the existing step instead
    // of adding one.
    EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
    EXPECT_EQ(r.tool.CurrentState(), State::Copies);
    if (!step.amends) {
      EXPECT_EQ(r.s.Dump(), priorDump);
    }
    const std::vector<model::DrawingElement>& copies = r.tool.LastCopies();
    ASSERT_EQ(copies.size(), step.along.size());
    ASSERT_EQ(r.s.selection.Elements().size(), copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
      SCOPED_TRACE(i);
      // The selection must list the same copies in the same order, not merely as many.
      EXPECT_TRUE(r.s.selection.Elements()[i] == copies[i]);
      // For the second copy at 80%: the group lies (10, -4, 0) from the reference; times 0.64 that
      // is (6.4, -2.56, 0). Adding 1.8 spacings of (0, 2, 0) to it and to the reference (-4, -4,
      // 0) gives about (2.4, -2.96, 0).
      const P3 expected = reference + (kGroupOrigin - reference) * step.scales[i] + step.spacing * step.along[i];
      ExpectNear(OriginOf(copies[i]), expected, 1e-9);
      const Affine placed = model::Group(copies[i].State(), copies[i].Id()).Transformation();
      // The group starts out unscaled, so the length of its x axis is the copy's scale itself.
      EXPECT_NEAR(cgmath::Length(placed.x_axis), step.scales[i], 1e-12);
    }
    model::topology_testing::ExpectValid(*r.s.model.State());
  }
  // One undo takes away the copies of the last entry and leaves none from the earlier ones.
  ASSERT_TRUE(r.s.model.Undo().has_value());
  EXPECT_EQ(r.s.DumpTo(tableEnd), before);
}

TEST(MoveTool, ASelectionChangedInCopiesResetsTheToolAndAmendsNothing) {
  MoveRig r;
  r.s.Select({r.s.group});
  ASSERT_TRUE(r.d.Key(ToolKey::Ctrl).has_value());
  ASSERT_TRUE(r.d.ClickAt(kReference).has_value());
  ASSERT_TRUE(r.d.ClickAt(kReference + V3{0, 2, 0})->changeSet.has_value());
  ASSERT_EQ(r.tool.CurrentState(), State::Copies);
  // Taken after the commit, since the copy itself must survive the reset.
  const std::string afterCopy = r.s.Dump();
  // Changes the selection behind the tool's back, as a command from elsewhere might.
  r.s.Select({r.s.loose});
  const ToolAnswer typed = r.d.Type("x3");
  ASSERT_TRUE(typed.has_value());
  // The answer is the one for the last character. The copies the text would have applied to are no
  // longer what is selected, so the characters are not taken.
  EXPECT_FALSE(typed->handled);
  EXPECT_EQ(r.tool.CurrentState(), State::Reference);
  const ToolAnswer entered = r.d.Key(ToolKey::Enter);
  ASSERT_TRUE(entered.has_value());
  // The text was never stored, so Enter finds nothing to apply.
  EXPECT_FALSE(entered->changeSet.has_value());
  EXPECT_EQ(r.s.Dump(), afterCopy);
  EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
}

TEST(MoveTool, TypedValuesThatGiveNoDestinationAreRefused) {
  const struct {
    const char* name;
    bool copies;     // typed in Copies after one copy
    bool moveFirst;  // the pointer left the reference before typing
    const char* text;
    // Empty when the tool refuses the character outright and holds no text. The branch below uses
    // it to tell a refused character from refused text.
    std::string_view kept;  // the typed text the tool holds
    std::string_view boxMessage;
    std::string_view prompt;
  } cases[] = {
      {"a digit before the pointer moved", false, false, "2", "", "",
       "Move the pointer to indicate a direction before typing a length."},
      {"a negative length", false, true, "-2m", "-2m", "Not a positive length", "Click the destination."},
      {"zero", false, true, "0", "0", "Not a positive length", "Click the destination."},
      {"a length below the geometry range", false, true, "0.0000000001m", "0.0000000001m", "Length out of range",
       "Click the destination."},
      {"a lone plus in Copies", true, true, "+", "+", "Not a length or count", "Type a count to add copies."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MoveRig r;
    r.s.Select({r.s.group});
    if (c.copies) {
      ASSERT_TRUE(r.d.Key(ToolKey::Ctrl).has_value());
    }
    ASSERT_TRUE(r.d.ClickAt(kReference).has_value());
    if (c.copies) {
      ASSERT_TRUE(r.d.ClickAt(kReference + V3{0, 2, 0})->changeSet.has_value());
    }
    // Two cases need no move here: the digit typed too early, which is about the missing
    // direction, and the one in Copies, which already has an offset.
    if (c.moveFirst && !c.copies) {
      ASSERT_TRUE(r.d.Move(r.s.ScreenOf(kReference + V3{2, 1, 0})).has_value());
    }
    // In the Copies case the first copy is already part of this dump and the undo count is 1,
    // otherwise 0; the refused text must leave both as they are.
    const std::string before = r.s.Dump();
    const std::uint64_t undoCount = r.s.model.GetUndoCount();
    const ToolAnswer typed = r.d.Type(c.text);
    ASSERT_TRUE(typed.has_value());
    // Refused text still counts as handled, for the tool has reacted to it with a message.
    EXPECT_TRUE(typed->handled);
    EXPECT_EQ(r.tool.IsTypingValue(), !c.kept.empty());
    if (!c.kept.empty()) {
      EXPECT_EQ(r.tool.ValueText(), c.kept);
      // Text that was taken but gives no usable value is reported in the value box; the prompt
      // keeps its normal wording.
      EXPECT_EQ(r.tool.ValueBox().state, ValueBoxState::kRefused);
      EXPECT_EQ(r.tool.ValueBox().message, c.boxMessage);
      EXPECT_FALSE(r.tool.Guidance().promptIsMessage);
    } else {
      // Nothing was stored in this case, so there is no text for the value box to judge and the
      // prompt carries the refusal.
      EXPECT_TRUE(r.tool.Guidance().promptIsMessage);
    }
    EXPECT_EQ(r.tool.Guidance().prompt, c.prompt);
    const ToolAnswer entered = r.d.Key(ToolKey::Enter);
    ASSERT_TRUE(entered.has_value());
    // Enter on refused text is answered without an error and without a change.
    EXPECT_FALSE(entered->changeSet.has_value());
    EXPECT_EQ(r.s.Dump(), before);
    EXPECT_EQ(r.s.model.GetUndoCount(), undoCount);
  }
  // A first character that cannot start a length is not taken.
  MoveRig r;
  r.s.Select({r.s.group});
  ASSERT_TRUE(r.d.ClickAt(kReference).has_value());
  // A direction is known by now, so the letter is turned down for what it is and not for want of a
  // pointer move.
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf(kReference + V3{2, 0, 0})).has_value());
  const ToolAnswer letter = r.d.Type("m");
  ASSERT_TRUE(letter.has_value());
  // Unlike the digit typed too early, the letter is reported as not handled, so the caller learns
  // that the tool did not use it.
  EXPECT_FALSE(letter->handled);
  EXPECT_FALSE(r.tool.IsTypingValue());
}

TEST(MoveTool, GuidanceAndValueBoxFollowTheStateAndCopyMode) {
  MoveRig r;
  r.s.Select({r.s.group});
  EXPECT_EQ(r.tool.Guidance().prompt, "Click a reference point to move; drag a red grip to rotate.");
  // Two steps while moving; copy mode adds the third, "Copies".
  EXPECT_EQ(r.tool.Guidance().stepNames.size(), 2u);
  EXPECT_EQ(r.tool.ValueLabel(), "Distance");
  EXPECT_EQ(r.tool.ValueBox().state, ValueBoxState::kEmpty);
  ASSERT_TRUE(r.d.ClickAt(kReference).has_value());
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf(kReference + V3{3, 0, 0})).has_value());
  EXPECT_EQ(r.tool.Guidance().prompt, "Click the destination.");
  // Steps count from 0, so 1 is the destination.
  EXPECT_EQ(r.tool.Guidance().currentStep, 1u);
  EXPECT_EQ(r.tool.Guidance().keyHints.size(), 5u);
  EXPECT_EQ(r.tool.ValueText(), "3.000 m");  // the live distance in the model's units
  EXPECT_EQ(r.tool.ValueBox().state, ValueBoxState::kShowing);

  // Copy mode can still be switched on after the reference is fixed; label and steps follow at
  // once.
  ASSERT_TRUE(r.d.Key(ToolKey::Ctrl).has_value());
  EXPECT_TRUE(r.tool.IsCopyMode());
  EXPECT_EQ(r.tool.ValueLabel(), "Copy distance");
  ASSERT_EQ(r.tool.Guidance().stepNames.size(), 3u);
  EXPECT_EQ(r.tool.Guidance().stepNames[2], "Copies");
  EXPECT_EQ(r.tool.Guidance().toggles[0].label, "Copy");
  EXPECT_TRUE(r.tool.Guidance().toggles[0].on);

  ASSERT_TRUE(r.d.ClickAt(kReference + V3{3, 0, 0})->changeSet.has_value());
  EXPECT_EQ(r.tool.Guidance().prompt, "Type a count to add copies.");
  EXPECT_EQ(r.tool.Guidance().currentStep, 2u);
  EXPECT_EQ(r.tool.ValueText(), "3.000 m");
  // Ctrl, Shift and the arrows are ignored in Copies; Enter with nothing typed does nothing.
  for (const ToolKey key : {ToolKey::Ctrl, ToolKey::Shift, ToolKey::Right}) {
    const ToolAnswer ignored = r.d.Key(key);
    ASSERT_TRUE(ignored.has_value());
    EXPECT_FALSE(ignored->handled);
  }
  // Ctrl among the ignored keys has not switched the mode off.
  EXPECT_TRUE(r.tool.IsCopyMode());
  const ToolAnswer enter = r.d.Key(ToolKey::Enter);
  ASSERT_TRUE(enter.has_value());
  EXPECT_FALSE(enter->changeSet.has_value());
  ASSERT_TRUE(r.d.Type("x7").has_value());
  // The label follows what the text means: "x7" is a count, so the box speaks of copies and not of
  // a distance.
  EXPECT_EQ(r.tool.ValueBox().label, "Copies");
  EXPECT_EQ(r.tool.ValueBox().message, "→ 7 copies");
  // Two presses, one for each character of "x7", empty the text before a length is typed.
  ASSERT_TRUE(r.d.Key(ToolKey::Backspace).has_value());
  ASSERT_TRUE(r.d.Key(ToolKey::Backspace).has_value());
  ASSERT_TRUE(r.d.Type("2m").has_value());
  // "2m" reads as a length, so the label goes back to the distance although the tool is still in
  // Copies.
  EXPECT_EQ(r.tool.ValueBox().label, "Copy distance");
  EXPECT_EQ(r.tool.ValueBox().message, "→ 2.000 m");
  // Escape finishes: the copies stay.
  r.tool.Cancel(r.s.Context(), CancelReason{});
  EXPECT_EQ(r.tool.CurrentState(), State::Reference);
  EXPECT_FALSE(r.tool.IsCopyMode());
  // The copy was committed on the click, so cancelling leaves its undo step alone; it ends just
  // the chance to amend.
  EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
}

TEST(MoveTool, ArrowsLockAnAxisAtOnceAndBackspaceFollowsThePointerAgain) {
  MoveRig r;
  r.s.Select({r.s.group});
  ASSERT_TRUE(r.d.ClickAt(kReference).has_value());
  // The pointer is off both axes, so locking has a visible effect on the point.
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf(kReference + V3{3, 2, 0})).has_value());
  const ToolAnswer locked = r.d.Key(ToolKey::Right);
  ASSERT_TRUE(locked.has_value());
  EXPECT_TRUE(locked->handled);
  EXPECT_EQ(r.s.view.InferenceLockKind(), viewport::InferenceLock::RedAxis);
  // The key's own answer carries the new point, so the lock acts without waiting for a pointer
  // move.
  ASSERT_TRUE(locked->inputPoint.has_value());
  // The pointer stood about 2 beyond the reference in y; on the red axis the point falls back to
  // the reference's own y.
  EXPECT_NEAR(locked->inputPoint->position.y, r.tool.ReferencePoint()->Position().y, 1e-9);
  ASSERT_TRUE(r.d.Key(ToolKey::Right).has_value());
  // The same arrow a second time releases the lock.
  EXPECT_EQ(r.s.view.InferenceLockKind(), viewport::InferenceLock::None);

  // Pending text has fixed the direction, so the arrow that follows must not set a lock.
  ASSERT_TRUE(r.d.Type("5").has_value());
  const ToolAnswer ignored = r.d.Key(ToolKey::Up);  // ignored while text is typed
  ASSERT_TRUE(ignored.has_value());
  EXPECT_FALSE(ignored->handled);
  // Removing the one typed character ends typing and gives the distance back to the pointer.
  ASSERT_TRUE(r.d.Key(ToolKey::Backspace).has_value());
  EXPECT_FALSE(r.tool.IsTypingValue());
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf(kReference + V3{0, 3, 0})).has_value());
  // The live value follows the pointer again: 3 along y in place of the typed 5.
  EXPECT_EQ(r.tool.ValueText(), "3.000 m");
}

TEST(MoveTool, AnUndoWhileWaitingForTheDestinationEndsTheMoveWithoutAChange) {
  MoveRig r;
  // The edited edge is not the selected one, so the selected edge itself is the same before and
  // after the undo.
  r.s.Select({r.s.loose});
  {
    auto operation = r.s.model.BeginOperation("Nudge");
    ASSERT_TRUE(operation.has_value());
    const std::vector<model::DrawingElement> edge{r.s.spur};
    ASSERT_TRUE(
        r.s.model.RootContext().TransformEntities(*operation, edge, Affine::Translation({0, 0, 1})).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  // Edit and undo both go round the driver, so each is followed by a CatchUp of its own; otherwise
  // the clicks would pick from the earlier scene.
  r.s.CatchUp();
  ASSERT_TRUE(r.d.ClickAt(kReference).has_value());
  ASSERT_EQ(r.tool.CurrentState(), State::Destination);
  ASSERT_TRUE(r.s.model.Undo().has_value());
  r.s.CatchUp();
  // Taken after the undo, since the click must leave exactly this state.
  const std::string undone = r.s.Dump();
  const ToolAnswer click = r.d.ClickAt(kReference + V3{1, 0, 0});
  ASSERT_TRUE(click.has_value());
  // The model is no longer the one the reference was fixed in, so the click must not commit the
  // move.
  EXPECT_FALSE(click->changeSet.has_value());
  EXPECT_EQ(r.s.Dump(), undone);
  // The nudge has been undone and nothing has taken its place.
  EXPECT_EQ(r.s.model.GetUndoCount(), 0u);
}

/// The overlay's world primitives of one colour.
std::vector<viewport::OverlayPrimitive> PrimitivesIn(const viewport::View& view, const viewport::Rgba& color) {
  // Holds copies, so a result stays usable after the overlay is reset and drawn again; the test
  // below compares an early preview with later ones.
  std::vector<viewport::OverlayPrimitive> found;
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
    // Other kinds of item give a null pointer and are passed over. Colours are compared exactly.
    if (primitive && primitive->color == color) found.push_back(*primitive);
  }
  return found;
}

TEST(MoveTool, DrawShowsTheBandInTheAxisColourAndOnePreviewPerTypedCopy) {
  // These must equal the tool's colours component by component, or the lookups find nothing.
  const viewport::Rgba red{0.85f, 0.1f, 0.1f, 1.0f};
  const viewport::Rgba orange{1.0f, 0.55f, 0.0f, 1.0f};
  MoveRig r;
  r.s.Select({r.s.group});
  ASSERT_TRUE(r.d.Key(ToolKey::Ctrl).has_value());
  ASSERT_TRUE(r.d.ClickAt(kReference).has_value());
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf(kReference + V3{3, 1, 0})).has_value());
  // Locks the red axis, which gives the band its colour and pulls the point off the pointer's +1
  // in y.
  ASSERT_TRUE(r.d.Key(ToolKey::Right).has_value());
  r.d.Draw();
  const P3 reference = r.tool.ReferencePoint()->Position();
  const std::vector<viewport::OverlayPrimitive> band = PrimitivesIn(r.s.view, red);
  ASSERT_EQ(band.size(), 1u);
  ASSERT_EQ(band[0].points.size(), 2u);
  EXPECT_EQ(band[0].points[0], reference);
  // Exact equality: on the locked axis the band's end takes over the reference's y without
  // rounding.
  EXPECT_EQ(band[0].points[1].y, reference.y);
  EXPECT_GT(band[0].points[1].x, reference.x + 1);
  const std::vector<viewport::OverlayPrimitive> preview = PrimitivesIn(r.s.view, orange);
  ASSERT_FALSE(preview.empty());
  // The dashed outline of the group is kept as the pattern that each copy's preview must match in
  // point count.
  EXPECT_EQ(preview[0].lineStyle, viewport::LineStyle::Dashed);

  // Enter with nothing typed takes the pointer's point, locked on the red axis.
  ASSERT_TRUE(r.d.Key(ToolKey::Enter)->changeSet.has_value());
  ASSERT_EQ(r.tool.CurrentState(), State::Copies);
  r.d.Draw();
  EXPECT_TRUE(PrimitivesIn(r.s.view, orange).empty());  // nothing typed yet
  ASSERT_TRUE(r.d.Type("x3").has_value());
  r.d.Draw();
  const std::vector<viewport::OverlayPrimitive> copies = PrimitivesIn(r.s.view, orange);
  ASSERT_EQ(copies.size(), 3u);
  // The offset of the committed copy, which the typed count multiplies.
  const V3 d = r.tool.CopyOffset();
  for (std::size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(copies[i].points.size(), preview[0].points.size());
    // Copy i + 1 lies i·d past the first.
    const V3 shift = copies[i].points[0] - copies[0].points[0];
    ExpectNear(AsPoint(shift), AsPoint(d * double(i)), 1e-9);
  }
}

/// `count` instances of one short edge in a column, all selected.
struct Instances {
  explicit Instances(int count) : model(Build(count)), root(*model::InstancePath::Root(model)), selection(root) {
    view.Camera() = model::Camera({0, 0, 20}, {0, 0, 0}, {0, 1, 0}, true, 60.0);
    view.SetSize({800, 800}, {800, 800}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    (void)model.TakeChanges();
    // The changes pending from the build are dropped before this, and selecting the root's
    // elements takes each instance the model holds.
    EXPECT_TRUE(selection.Apply(model.RootContext().Elements(), model::SelectionMode::Replace).has_value());
  }
  static model::Model Build(int count) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::ComponentDefinition part = b.AddDefinition("part", {});
    b.AddEdge(part.Entities(), b.AddVertex(part.Entities(), {0, 0, 0}), b.AddVertex(part.Entities(), {0.5, 0, 0}),
              std::nullopt, {});
    for (int i = 0; i < count; ++i) {
      // The column starts at y = -2 and stops short of 2: four instances would stand at -2, -1, 0
      // and 1. The factor 4.0 makes the division a floating-point one. At x = 1 the column keeps
      // clear of the clicks at x = -5.
      b.AddComponentInstance(b.RootContext(), "", part, Affine::Translation({1, -2 + 4.0 * i / count, 0}), std::nullopt,
                             model::Visibility::Visible);
    }
    return std::move(*b.Finish());
  }
  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }
  Pixel ScreenOf(const P3& p) const { return *view.ProjectToScreen(p); }
  void CatchUp() {
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    if (!changes) return;
    auto next = view.PrepareQueryScene(model, &*changes);
    ASSERT_TRUE(next.has_value());
    view.InstallQueryScene(std::move(*next));
  }

  // Declared in the order they depend on one another: the path and the selection are made from the
  // model.
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;
};

// Counts the points of world primitives and point items; items fixed to the screen are left out.
std::uint64_t OverlayPointCount(const viewport::View& view) {
  std::uint64_t count = 0;
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) count += primitive->points.size();
    if (const auto* points = std::get_if<viewport::OverlayPoints>(&item)) count += points->points.size();
  }
  return count;
}

TEST(MoveTool, ACopyArrayTooLargeForTheSelectionIsRefusedAndItsPreviewStaysInBudget) {
  // Integer division rounds down, so one more is the least number whose product with the largest
  // copy count passes the bound. With a bound of 100 and 30 copies it would be 4, since 4 · 30 =
  // 120.
  const int instances = static_cast<int>(kCopyEntityBound / CopyArray::kMaxCopies) + 1;
  Instances m(instances);
  MoveTool tool;
  MoveDriver<Instances> d{m, tool};
  ASSERT_TRUE(d.Key(ToolKey::Ctrl).has_value());
  // Empty space beside the column, so the click adds no pick of its own and the instances stay
  // selected.
  ASSERT_TRUE(d.ClickAt({-5, -5, 0}).has_value());
  ASSERT_TRUE(d.ClickAt({-5, -3, 0})->changeSet.has_value());
  ASSERT_EQ(tool.CurrentState(), State::Copies);
  // Taken after the first copy, which is allowed; the refused array is measured against this
  // state.
  const std::uint64_t tableEnd = m.model.State()->EntityCount();
  const std::string afterFirst = model::edit_testing::ExactDump(*m.model.State());

  ASSERT_TRUE(d.Type("x1000").has_value());
  // The count itself is a valid one and is shown as such; the refusal comes on Enter, when the
  // size of the selection is weighed as well.
  EXPECT_EQ(tool.ValueBox().message, "→ 1000 copies");
  d.Draw();
  const std::uint64_t drawn = OverlayPointCount(m.view);
  EXPECT_LE(drawn, kCopyPreviewPointBudget);
  // More points than the targets' own preview has, so staying in budget was not achieved by
  // drawing next to nothing.
  EXPECT_GT(drawn, tool.Targets().PreviewPointCount(true));

  const ToolAnswer refused = d.Key(ToolKey::Enter);
  // The refusal is an ordinary answer without a change set, not an error; the reason appears in
  // the prompt.
  ASSERT_TRUE(refused.has_value()) << refused.error().message;
  EXPECT_FALSE(refused->changeSet.has_value());
  EXPECT_EQ(tool.Guidance().prompt, kTooManyCopiesMessage);
  EXPECT_EQ(model::edit_testing::ExactDump(*m.model.State(), tableEnd), afterFirst);
  EXPECT_EQ(m.model.GetUndoCount(), 1u);
  // The copies from the first commit are still the current ones, one for each instance.
  EXPECT_EQ(tool.LastCopies().size(), static_cast<std::size_t>(instances));
}

}  // namespace
}  // namespace tools
