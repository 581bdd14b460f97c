// The Text tool on a small bound model seen from above: screen texts and leader texts with their
// proposed texts, typing that stays one undo step, the click and leader rules, labels in a
// moved group, and creations and amends that the model refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "tools/TextTool.h"
#include "tools/annotate/AnnotateSupport.h"
#include "viewport/QueryScene.h"

namespace tools {
namespace {

using annotate_testing::AnnotateScene;
using annotate_testing::P3;
using annotate_testing::Pixel;
using annotate_testing::V3;

/// Empty ground, away from every edge, face and axis.
constexpr P3 kEmpty{-5, 5, 0};

// Drives one text tool over the annotated scene. Positions can be given as pixels, for tests that
// measure screen distances, or as world points that At projects. Releases, keys and characters go
// through Synced because they can edit the model.
struct Texting : AnnotateScene {
  TextTool tool;

  ToolAnswer Move(Pixel p) { return tool.OnPointerMove(Context(), 0, p); }
  // Sends no pointer move between press and release, so a test can set the two pixels apart and
  // control the drag length exactly. A failed press is returned without a release.
  ToolAnswer PressRelease(Pixel press, Pixel release) {
    if (auto down = tool.OnLeftButtonDown(Context(), 0, press); !down) return down;
    return Synced(tool.OnLeftButtonUp(Context(), 0, release));
  }
  ToolAnswer Click(Pixel p) {
    if (auto moved = Move(p); !moved) return moved;
    return PressRelease(p, p);
  }
  ToolAnswer Click(const P3& p) { return Click(At(p)); }
  // Takes a whole code point, so tests can also send accented letters, control codes and values
  // that are not valid characters.
  ToolAnswer Char(std::uint32_t codePoint) { return Synced(tool.OnCharacter(Context(), codePoint)); }
  ToolAnswer Key(ToolKey key) { return Synced(tool.OnKeyDown(Context(), key, false, 0)); }
  // Feeds bytes as code points, so it suits ASCII text only; other characters go through Char. A
  // failed ASSERT ends this helper but not the test that called it.
  void Type(std::string_view text) {
    for (const char c : text) {
      const ToolAnswer typed = Char(static_cast<unsigned char>(c));
      ASSERT_TRUE(typed.has_value()) << typed.error().message;
      EXPECT_TRUE(typed->handled);
    }
  }
  // Lists the labels of the context being edited, which is the group's after EnterGroup and not
  // the root's.
  std::vector<model::Text> Texts() { return path.Context().Texts(); }
};

TEST(TextTool, EmptySpaceMakesAScreenTextAndTypingKeepsOneStep) {
  Texting t;
  const std::string before = t.Dump();
  const Pixel where = t.At(kEmpty);
  const ToolAnswer placed = t.Click(where);
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  EXPECT_TRUE(placed->changeSet.has_value());
  EXPECT_FALSE(placed->inputPoint.has_value());
  ASSERT_EQ(t.Texts().size(), 1u);
  const model::Text text = t.Texts().front();
  EXPECT_TRUE(text.IsScreenText());
  EXPECT_EQ(text.Content(), "Text");
  ASSERT_TRUE(text.ScreenPosition().has_value());
  // The position is stored as a fraction and not in pixels: a pixel at 50 becomes 0.25. The float
  // is widened before the division so that the expected value is computed in double and can match
  // to the last few bits.
  EXPECT_DOUBLE_EQ(text.ScreenPosition()->x, static_cast<double>(where.x) / 200.0);
  EXPECT_DOUBLE_EQ(text.ScreenPosition()->y, static_cast<double>(where.y) / 200.0);
  EXPECT_EQ(text.Style(), TextTool::LabelStyle());
  EXPECT_TRUE(t.tool.IsTypingValue());
  EXPECT_EQ(t.tool.ValueBox().message, "Type the label's text");

  // The first character replaces the proposed "Text" and does not extend it, so the result is "ab"
  // and not "Textab".
  t.Type("ab");
  ASSERT_EQ(t.Texts().size(), 1u);
  EXPECT_EQ(t.Texts().front().Content(), "ab");
  EXPECT_EQ(t.tool.ValueText(), "ab");
  EXPECT_EQ(t.model.GetUndoCount(), 1u);
  EXPECT_EQ(t.model.GetUndoName(), "Text");
  model::testing::ExpectSound(t.State());

  // Two Backspaces bring back the proposed text; a third changes nothing and is handled.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(t.Key(ToolKey::Backspace).has_value());
  EXPECT_EQ(t.Texts().front().Content(), "Text");
  // The revision shows whether the third Backspace touched the model at all; comparing the text
  // alone would miss an edit that wrote the same content again.
  const std::uint64_t revision = t.model.GetRevision();
  const ToolAnswer third = t.Key(ToolKey::Backspace);
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(third->handled);
  EXPECT_FALSE(third->changeSet.has_value());
  EXPECT_EQ(t.model.GetRevision(), revision);

  // Typing after the proposal has come back replaces it once more and still belongs to the step of
  // the click, so one Undo removes everything.
  t.Type("xy");
  EXPECT_EQ(t.model.GetUndoCount(), 1u);
  ASSERT_TRUE(t.model.Undo().has_value());
  EXPECT_EQ(t.Dump(), before);
}

/// The root context's geometry pages in the view's query scene: shared from scene to scene
/// while an edit leaves the root's edges and faces alone.
std::vector<const void*> RootPages(const viewport::View& view) {
  // A missing scene is recorded as a failure and gives an empty list, because ASSERT is not
  // allowed in a function that returns a value. The caller then stops on the empty list.
  const viewport::detail::QueryScene* scene = viewport::detail::BoundQueryScene(view);
  EXPECT_NE(scene, nullptr);
  std::vector<const void*> pages;
  if (scene == nullptr || scene->occurrences.size() == 0) return pages;
  const viewport::detail::QueryGeometry& root = *scene->occurrences[0].geometry;
  // Edge pages come first, then face pages. Two lists are equal only if the same page objects
  // stand in the same order, so a page that was copied with equal contents still counts as
  // rebuilt.
  for (std::size_t p = 0; p < root.edges.PageCount(); ++p) pages.push_back(root.edges.SharedPage(p).get());
  for (std::size_t p = 0; p < root.faces.PageCount(); ++p) pages.push_back(root.faces.SharedPage(p).get());
  return pages;
}

// Each typed character is a model edit, so the view's query scene has to reach the new revision
// every time. A label adds no edge or face, so the root's geometry pages must stay the same
// objects throughout.
TEST(TextTool, TypingAWordKeepsOneOpenLabelAndTheSceneCatchesUpWithoutRebuildingTheGeometry) {
  Texting t;
  ASSERT_TRUE(t.Click(kEmpty).has_value());
  // Taken after the label exists, so the comparison covers the typing and not the creation.
  const std::vector<const void*> pages = RootPages(t.view);
  ASSERT_FALSE(pages.empty());
  std::string word;
  for (const char c : std::string_view("word")) {
    word += c;
    SCOPED_TRACE(word);
    const ToolAnswer typed = t.Char(static_cast<unsigned char>(c));
    ASSERT_TRUE(typed.has_value()) << typed.error().message;
    ASSERT_TRUE(typed->changeSet.has_value());
    // Synced has run inside Char, so the scene must already match the model before the next
    // character arrives.
    EXPECT_EQ(t.view.QuerySceneRevision(), t.model.GetRevision());
    EXPECT_TRUE(t.tool.IsTypingValue());
    ASSERT_EQ(t.Texts().size(), 1u);
    EXPECT_EQ(t.Texts().front().Content(), word);
    EXPECT_EQ(RootPages(t.view), pages);
  }
  EXPECT_EQ(t.model.GetUndoCount(), 1u);
}

TEST(TextTool, TypedCharactersAreWholeUtf8CharactersAndControlsAreRefused) {
  Texting t;
  ASSERT_TRUE(t.Click(kEmpty).has_value());
  t.Type("a");
  ASSERT_TRUE(t.Char(0xE9).has_value());  // é: two bytes
  EXPECT_EQ(t.Texts().front().Content(), "a\xC3\xA9");
  // Code points above 0xFFFF take four bytes in UTF-8, so the value is now 1 + 2 + 4 = 7 bytes
  // long.
  ASSERT_TRUE(t.Char(0x1F600).has_value());  // four bytes
  EXPECT_EQ(t.tool.ValueText().size(), 7u);
  // Each Backspace removes a whole character: 7 bytes become 3, then 1. Cutting single bytes would
  // leave a broken sequence behind the "a".
  ASSERT_TRUE(t.Key(ToolKey::Backspace).has_value());
  ASSERT_TRUE(t.Key(ToolKey::Backspace).has_value());
  EXPECT_EQ(t.Texts().front().Content(), "a");

  const std::uint64_t revision = t.model.GetRevision();
  // Line feed, the last control code below the space, DEL, the first surrogate and the first value
  // past the Unicode range. The label stays open, so the refusal comes from the values themselves.
  for (const std::uint32_t refused : {0x0Au, 0x1Fu, 0x7Fu, 0xD800u, 0x110000u}) {
    SCOPED_TRACE(refused);
    const ToolAnswer answer = t.Char(refused);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->handled);
  }
  EXPECT_EQ(t.model.GetRevision(), revision);
  EXPECT_EQ(t.Texts().front().Content(), "a");

  // Enter closes the label: the next character is not handled and changes nothing.
  ASSERT_TRUE(t.Key(ToolKey::Enter).has_value());
  EXPECT_FALSE(t.tool.IsTypingValue());
  const ToolAnswer after = t.Char('z');
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->handled);
  EXPECT_EQ(t.Texts().front().Content(), "a");
}

// The most specific target under the pointer decides the proposal: a corner or a midpoint gives
// coordinates, another point on the edge its length, and the inside of a face its area.
TEST(TextTool, ProposesCoordinatesLengthOrAreaFromWhatWasClicked) {
  struct Case {
    const char* name;
    P3 click;
    const char* proposed;
  };
  // The edge along y = 1 runs from x = 1 to x = 9: its length is 8 and its midpoint lies at x = 5,
  // while x = 3 is just a point on it. The face is 8 by 8, hence 64.
  const Case cases[] = {
      {"a corner", {1, 1, 0}, "(1.000 m, 1.000 m, 0.000 m)"},
      {"an edge's midpoint", {5, 1, 0}, "(5.000 m, 1.000 m, 0.000 m)"},
      {"along an edge", {3, 1, 0}, "8.000 m"},
      {"inside the face", {4, 6, 0}, "64.000 m²"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs its own scene, because the click leaves an anchor and a second click would
    // place a label.
    Texting t;
    ASSERT_TRUE(t.Click(c.click).has_value());
    ASSERT_TRUE(t.tool.HasAnchor());
    EXPECT_EQ(t.tool.ProposedText(), c.proposed);
    EXPECT_EQ(t.tool.ValueText(), c.proposed);
    EXPECT_TRUE(t.Texts().empty());  // nothing is created before the second click
    // Characters are not taken while only the anchor is placed.
    const ToolAnswer typed = t.Char('a');
    ASSERT_TRUE(typed.has_value());
    EXPECT_FALSE(typed->handled);
  }
}

TEST(TextTool, TheSecondClickPlacesTheLeaderTextWhereThePointerLeftIt) {
  Texting t;
  const std::string before = t.Dump();
  ASSERT_TRUE(t.Click(P3{4, 6, 0}).has_value());
  // Press at one place, release at another: the label goes to the release.
  const ToolAnswer placed = t.PressRelease(t.At({6, 6, 0}), t.At({7, 8, 0}));
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  ASSERT_EQ(t.Texts().size(), 1u);
  const model::Text text = t.Texts().front();
  EXPECT_FALSE(text.IsScreenText());
  EXPECT_EQ(text.Content(), "64.000 m²");
  const P3 point = text.Point();
  EXPECT_NEAR(point.x, 4, 1e-6);
  EXPECT_NEAR(point.y, 6, 1e-6);
  // The leader is the offset from the anchor to the release, (7, 8) - (4, 6) = (3, 2). Measured to
  // the press at (6, 6) it would be (2, 0).
  EXPECT_NEAR(text.Leader().x, 3, 1e-3);
  EXPECT_NEAR(text.Leader().y, 2, 1e-3);
  EXPECT_NEAR(text.Leader().z, 0, 1e-9);
  EXPECT_FALSE(t.tool.HasAnchor());
  EXPECT_TRUE(t.tool.IsTypingValue());
  t.Type("Slab");
  EXPECT_EQ(t.Texts().front().Content(), "Slab");
  // The first click created nothing in the model, so the leader text and its typing make up one
  // step.
  EXPECT_EQ(t.model.GetUndoCount(), 1u);
  ASSERT_TRUE(t.model.Undo().has_value());
  EXPECT_EQ(t.Dump(), before);
}

// Both limits include their own value: a press and release 4 px apart still count as a click, and
// a second click 6 px from the anchor still gives no leader.
TEST(TextTool, ClicksAndDragsFollowThePixelThresholds) {
  struct Case {
    const char* name;
    float firstDrag;   ///< press-release distance of the first click
    float secondMiss;  ///< distance of the second click from the anchor's pixel
    bool anchored;
    bool leader;
  };
  // In the first two rows 30 px lies far beyond the leader limit, so only the drag decides. In the
  // last two the first click does not drag, so only the second distance decides.
  const Case cases[] = {
      {"4.0 px is a click", 4.0f, 30, true, true},
      {"4.1 px is a drag", 4.1f, 30, false, false},
      {"6 px from the anchor: no leader", 0, 6.0f, true, false},
      {"6.5 px from the anchor: a leader", 0, 6.5f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texting t;
    const Pixel anchor = t.At({4, 6, 0});
    ASSERT_TRUE(t.Move(anchor).has_value());
    ASSERT_TRUE(t.PressRelease(anchor, {anchor.x + c.firstDrag, anchor.y}).has_value());
    EXPECT_EQ(t.tool.HasAnchor(), c.anchored);
    // A drag places neither anchor nor text, so there is no second click to test.
    if (!c.anchored) {
      EXPECT_TRUE(t.Texts().empty());
      continue;
    }
    const Pixel second{anchor.x, anchor.y - c.secondMiss};
    ASSERT_TRUE(t.Move(second).has_value());
    ASSERT_TRUE(t.PressRelease(second, second).has_value());
    // A text is created on either side of the limit; below it the leader merely has zero length.
    ASSERT_EQ(t.Texts().size(), 1u);
    EXPECT_EQ(cgmath::LengthSquared(t.Texts().front().Leader()) > 0, c.leader);
  }
}

TEST(TextTool, UnitsAreTheOnesCopiedAtTheFirstClick) {
  Texting t;
  ASSERT_TRUE(t.Click(P3{1, 1, 0}).has_value());
  ASSERT_EQ(t.tool.ProposedText(), "(1.000 m, 1.000 m, 0.000 m)");
  // The model's units change under the placed anchor: a change the tool did not make, so the
  // next event resets; what the anchor proposed was formatted with the units of its click.
  auto operation = t.model.BeginOperation("Units");
  ASSERT_TRUE(operation.has_value());
  // Starts from the current settings so that only the unit and the decimals change. With these
  // values 1 m reads as "100 cm".
  model::UnitSettings centimetres = t.model.UnitSettings();
  centimetres.length_unit = 3;
  centimetres.decimals = 0;
  ASSERT_TRUE(t.model.SetUnitSettings(*operation, centimetres).has_value());
  auto committed = operation->Commit();
  ASSERT_TRUE(committed.has_value());
  // Read before any further event reaches the tool, so the proposal must still be the string made
  // at the click.
  EXPECT_EQ(t.tool.ProposedText(), "(1.000 m, 1.000 m, 0.000 m)");
  // The tool did not make this commit, so it is wrapped in a hand-built answer for Synced to bring
  // the view up to date.
  t.Synced(ToolResult(true, std::move(*committed)));
  // This click finds the foreign change, drops the old anchor and places a new one, now formatted
  // with the new units.
  ASSERT_TRUE(t.Click(P3{1, 1, 0}).has_value());
  EXPECT_EQ(t.tool.ProposedText(), "(100 cm, 100 cm, 0 cm)");
}

TEST(TextTool, ALabelInAMovedGroupIsStoredInTheGroupsCoordinates) {
  Texting t;
  t.EnterGroup();
  // The group's face lies at (-8, -9)-(-2, -3) in the world.
  ASSERT_TRUE(t.Click(P3{-5, -6, 0}).has_value());
  ASSERT_TRUE(t.tool.HasAnchor());
  // The face spans 6 by 6 in the world, from (-8, -9) to (-2, -3), which gives 36.
  EXPECT_EQ(t.tool.ProposedText(), "36.000 m²");
  ASSERT_TRUE(t.Click(P3{-3, -4, 0}).has_value());
  ASSERT_EQ(t.Texts().size(), 1u);
  EXPECT_TRUE(t.root.Context().Texts().empty());
  const model::Text text = t.Texts().front();
  // The group is shifted by 1 along x, so world x = -5 is stored as -6 and y stays. The leader is
  // a difference of two points, (-3, -4) - (-5, -6) = (2, 2), and the shift cancels out.
  EXPECT_NEAR(text.Point().x, -6, 1e-6);
  EXPECT_NEAR(text.Point().y, -6, 1e-6);
  EXPECT_NEAR(text.Leader().x, 2, 1e-3);
  EXPECT_NEAR(text.Leader().y, 2, 1e-3);
}

TEST(TextTool, AnUndoWhileALabelIsOpenClosesIt) {
  Texting t;
  const std::string before = t.Dump();
  ASSERT_TRUE(t.Click(kEmpty).has_value());
  t.Type("ab");
  // The registry cancels the tool for the history move; the undo takes the label and its text.
  t.tool.Cancel(t.Context(), CancelReason::History);
  ASSERT_TRUE(t.model.Undo().has_value());
  // The undo is called on the model directly and gives no tool answer to pass through Synced, so
  // the scene is brought up to date here.
  t.Resync();
  EXPECT_EQ(t.Dump(), before);
  EXPECT_FALSE(t.tool.IsTypingValue());
  // The label is gone from the model; a tool that still held it open would try to amend it or
  // create it again.
  const ToolAnswer typed = t.Char('c');
  ASSERT_TRUE(typed.has_value());
  EXPECT_FALSE(typed->handled);
  EXPECT_EQ(t.Dump(), before);
}

TEST(TextTool, AFailedCreationClosesTheLabelAndLeavesTheEarlierEditAlone) {
  for (const bool leader : {false, true}) {
    SCOPED_TRACE(leader ? "leader text" : "screen text");
    Texting t;
    t.DrawUnrelatedEdge();
    const std::string drawn = t.Dump();
    ASSERT_EQ(t.model.GetUndoCount(), 1u);
    // The anchor has to be placed before the operation is held, so that the refused click is the
    // second one, which creates the text.
    if (leader) ASSERT_TRUE(t.Click(P3{4, 6, 0}).has_value());
    // Kept in an optional outside the inner block so that the operation stays open during the
    // click and can be ended explicitly before typing.
    std::optional<model::ModelOperation> held;
    {
      auto opened = t.model.BeginOperation("Held");
      ASSERT_TRUE(opened.has_value());
      held.emplace(std::move(*opened));
    }
    const ToolAnswer failed = t.Click(leader ? P3{6, 8, 0} : kEmpty);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, ToolError::kModelOperation);
    EXPECT_EQ(failed.error().message, "model operations cannot be nested");
    held->Abort();
    held.reset();
    EXPECT_FALSE(t.tool.IsTypingValue());
    // Typing now must neither take back the drawn edge nor fold a label into its step.
    const ToolAnswer typed = t.Char('a');
    ASSERT_TRUE(typed.has_value());
    EXPECT_FALSE(typed->handled);
    EXPECT_EQ(t.Dump(), drawn);
    EXPECT_EQ(t.model.GetUndoCount(), 1u);
    EXPECT_EQ(t.model.GetUndoName(), "Draw line");
  }
}

TEST(TextTool, AFailedAmendKeepsTheLabelAndItsTextAsTheyWere) {
  Texting t;
  ASSERT_TRUE(t.Click(kEmpty).has_value());
  t.Type("a");
  const std::string typed = t.Dump();
  {
    auto held = t.model.BeginOperation("Held");
    ASSERT_TRUE(held.has_value());
    // Amending needs a model operation of its own, which the held one blocks. Unlike a failed
    // creation, this leaves the label open.
    const ToolAnswer refused = t.Char('b');
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ToolError::kModelOperation);
    held->Abort();
  }
  EXPECT_EQ(t.Dump(), typed);
  EXPECT_TRUE(t.tool.IsTypingValue());
  // The refused 'b' must not linger in the tool's text, or the next character would produce "abc"
  // instead of "ac".
  EXPECT_EQ(t.tool.ValueText(), "a");
  t.Type("c");
  EXPECT_EQ(t.Texts().front().Content(), "ac");
  // The later amend still folds into the step of the click, so the failure in between has not
  // split the label's history.
  EXPECT_EQ(t.model.GetUndoCount(), 1u);
}

TEST(TextTool, DrawsThePreviewThenAnOutlineAroundTheOpenLabel) {
  Texting t;
  const auto drawn = [&] {
    t.view.ResetOverlay();
    t.tool.Draw(t.Context());
    return t.view.OverlayItems().size();
  };
  ASSERT_TRUE(t.Click(P3{4, 6, 0}).has_value());
  // With only the anchor placed, the pointer has to move away from it to give the leader preview a
  // second end.
  ASSERT_TRUE(t.Move(t.At({6, 8, 0})).has_value());
  EXPECT_GT(drawn(), 0u);
  ASSERT_TRUE(t.Click(P3{6, 8, 0}).has_value());
  // The text now exists and is open for typing, so these items are its outline and no longer the
  // preview.
  EXPECT_GT(drawn(), 0u);
  ASSERT_TRUE(t.Key(ToolKey::Enter).has_value());
  EXPECT_EQ(t.tool.StatusText(), "Click geometry to label it, or empty space for screen text.");
}

}  // namespace
}  // namespace tools
