// The wrappers' shape on a recording host: nothing to do leaves the tool operation running
// and skips synchronising; the outcome flags; the clipboard kept by an empty copy; the paint
// requests' cancelling and activation.
#include <gtest/gtest.h>

#include <vector>

#include "application/EditState.h"
#include "application/support/CommandSupport.h"
#include "document/Document.h"

namespace application::testing {
namespace {

// Stands in for the application behind the edit state: each call that matters leaves a trace in a
// list or a counter, so a test reads off which host calls a request made and how often. Nothing
// here touches the document, so a change to the model comes from the edit state itself.
struct RecordingHost final : EditHost {
  using Result = std::expected<void, document::DocumentError>;

  std::vector<tools::CancelReason> cancels;
  std::vector<tools::ToolId> activations;
  int synchronizations = 0;
  int pastes = 0;
  bool toolsRegistered = true;
  bool guidesShown = false;

  void CancelToolOperation(tools::CancelReason reason) override { cancels.push_back(reason); }
  Result Synchronize() override {
    ++synchronizations;
    return {};
  }
  Result ActivateTool(tools::ToolId id) override {
    // Recorded before the registration check, so a refused activation still appears in the list as
    // an attempt.
    activations.push_back(id);
    if (!toolsRegistered) {
      return std::unexpected(
          document::DocumentError{document::DocumentErrorCode::kInvalidArgument, "Tool is not registered"});
    }
    return {};
  }
  Result BeginPaste(const ClipboardContent&) override {
    ++pastes;
    return {};
  }
  Result BeginPasteAt(std::shared_ptr<const model::EntitySnapshot::Data>, PasteRequest) override { return {}; }
  bool ShowsGuides() const override { return guidesShown; }
  HiddenShown HiddenDisplay() const override { return {}; }
};

/// A document around the command model's box, with an edit state and a command context.
struct Wrapped {
  // The order of the members matters: `document` takes the model out of `source`, and `edit`
  // refers to the edit context that stays inside it. `source` is therefore constructed first and
  // destroyed last.
  CommandModel source;
  document::Document document{std::move(source.Model()), {}};
  document::EditContext& edit = source.edit;
  EditState state;
  InputOutcome outcome;
  // Holds the addresses of the sibling members, so a copied Wrapped would still report into the
  // first one's document and outcome.
  CommandContext context{&document, &outcome, 0};
  RecordingHost host;
};

// Eight requests run with an empty selection and an empty clipboard. Each has to succeed rather
// than report an error, and the checks after them cover the sum of their effects: a single stray
// cancel or synchronisation from one of them fails the test.
TEST(EditWrappers, NothingToDoKeepsTheToolOperationAndSkipsSynchronising) {
  Wrapped w;
  EXPECT_TRUE(w.state.DeleteSelectionRequest(w.edit, w.context, w.host).has_value());
  EXPECT_TRUE(w.state.MakeGroup(w.edit, w.context, w.host).has_value());
  EXPECT_TRUE(w.state.Explode(w.edit, w.context, w.host).has_value());
  EXPECT_TRUE(w.state.CopySelection(w.edit, w.context, w.host).has_value());
  EXPECT_TRUE(w.state.PasteInPlace(w.edit, w.context, w.host).has_value());
  EXPECT_TRUE(w.state.DeleteGuides(w.edit, w.context, w.host).has_value());
  EXPECT_TRUE(w.state.SelectNone(w.edit, w.host).has_value());
  EXPECT_TRUE(w.state.RemoveUnusedMaterials(w.context, w.host).has_value());
  EXPECT_TRUE(w.host.cancels.empty());
  EXPECT_EQ(w.host.synchronizations, 0);
  EXPECT_FALSE(w.outcome.handled || w.outcome.committed);
  EXPECT_FALSE(w.state.HasClipboard());
}

TEST(EditWrappers, CopyAndCutSetTheOutcomeAndAnEmptyCopyKeepsTheClipboard) {
  Wrapped w;
  ASSERT_TRUE(w.edit.selection.Apply({w.source.box[0]}, model::SelectionMode::Replace).has_value());
  ASSERT_TRUE(w.state.CopySelection(w.edit, w.context, w.host).has_value());
  EXPECT_TRUE(w.outcome.handled);
  EXPECT_FALSE(w.outcome.committed);
  EXPECT_TRUE(w.state.HasClipboard());
  // A copy changes nothing in the document, so it neither interrupts the running tool nor
  // synchronises.
  EXPECT_TRUE(w.host.cancels.empty());
  EXPECT_EQ(w.host.synchronizations, 0);

  ASSERT_TRUE(w.state.CutSelection(w.edit, w.context, w.host).has_value());
  // `handled` is still set from the copy above, because the outcome is not reset in between;
  // `committed` is the flag that tells the cut apart.
  EXPECT_TRUE(w.outcome.handled && w.outcome.committed);
  EXPECT_EQ(w.document.Model().GetUndoName(), "Cut");
  EXPECT_EQ(w.host.cancels, std::vector<tools::CancelReason>{tools::CancelReason::History});
  EXPECT_EQ(w.host.synchronizations, 1);

  // Nothing selected now: the copy leaves the cut content for paste.
  const auto payload = w.state.clipboard->payload;
  ASSERT_TRUE(w.state.CopySelection(w.edit, w.context, w.host).has_value());
  EXPECT_EQ(w.state.clipboard->payload, payload);
  // Both flags are still true from the cut. Without the reset the check below for an uncommitted
  // paste would fail.
  w.outcome = {};
  ASSERT_TRUE(w.state.Paste(w.context, w.host).has_value());
  EXPECT_EQ(w.host.pastes, 1);
  EXPECT_TRUE(w.outcome.handled);
  EXPECT_FALSE(w.outcome.committed);
  // Paste hands over to an interactive placement and cancels with FocusLost, whereas the cut,
  // which changes the model at once, cancelled with History.
  EXPECT_EQ(w.host.cancels.back(), tools::CancelReason::FocusLost);

  // Unlike Paste, this commits an undo step of its own. The single activation recorded below also
  // shows that neither the cut nor the paste before it switched tools through the host.
  ASSERT_TRUE(w.state.PasteInPlace(w.edit, w.context, w.host).has_value());
  EXPECT_EQ(w.document.Model().GetUndoName(), "Paste in Place");
  EXPECT_EQ(w.host.activations, std::vector<tools::ToolId>{3});  // the Select tool
  EXPECT_EQ(w.edit.selection.Elements().size(), 5u);

  w.state.Reset();
  EXPECT_FALSE(w.state.HasClipboard());
}

TEST(EditWrappers, AFailedBodyStillSynchronisesAndReportsNothingCommitted) {
  Wrapped w;
  ASSERT_TRUE(w.edit.selection.Apply({w.source.box[0]}, model::SelectionMode::Replace).has_value());
  // The open operation is what makes the grouping fail, so it has to stay alive across the call.
  // Being declared after `w`, it is also destroyed before the document it belongs to.
  auto open = w.document.Model().BeginOperation("other");
  ASSERT_TRUE(open.has_value());
  const auto made = w.state.MakeGroup(w.edit, w.context, w.host);
  ASSERT_FALSE(made.has_value());
  // Only the prefix is compared; the text after it comes from the underlying failure.
  EXPECT_TRUE(made.error().message.starts_with("Could not make group: "));
  EXPECT_EQ(w.host.synchronizations, 1);
  EXPECT_FALSE(w.outcome.handled || w.outcome.committed);
}

TEST(EditWrappers, PaintRequestsCancelOnlyThePaintToolAndActivateItForAMaterial) {
  Wrapped w;
  const RgbaColor red{1, 0, 0, 1};
  ASSERT_TRUE(w.state.SetPaintColor({red}, w.context, w.host).has_value());
  EXPECT_TRUE(w.host.cancels.empty());  // another tool is current
  // The paint tool's id, the same one CreateMaterial activates further down. The call before this
  // line left the cancel list empty because the context then named tool 0.
  w.context.currentTool = 17;
  ASSERT_TRUE(w.state.SetPaintColor({red}, w.context, w.host).has_value());
  EXPECT_EQ(w.host.cancels, std::vector<tools::CancelReason>{tools::CancelReason::FocusLost});
  ExpectRefused(w.state.SetPaintColor({RgbaColor{2, 0, 0, 1}}, w.context, w.host), "Invalid paint color");
  // Still the one cancel from before: the red component of 2 is refused before the running paint
  // tool is touched.
  EXPECT_EQ(w.host.cancels.size(), 1u);

  // Created in the colour the request carries, not in the paint colour, which follows it.
  const RgbaColor clay{0.75f, 0.5f, 0.25f, 1};
  ASSERT_TRUE(w.state.CreateMaterial({{"Brick", std::nullopt, clay, "Credit"}}, w.context, w.host).has_value());
  ASSERT_EQ(w.document.Model().Materials().size(), 1u);
  const model::Material brick = w.document.Model().Materials()[0];
  EXPECT_EQ(w.state.paint.CurrentMaterial(), brick);
  // 0.75, 0.5 and 0.25 are exact in binary floating point, so the colour can be compared with
  // plain equality.
  EXPECT_EQ(brick.Color(), (model::Color{0.75f, 0.5f, 0.25f, 1}));
  EXPECT_EQ(w.state.paint.CurrentPaint(), clay);
  // Exactly one entry: the colour requests above did not activate the tool, the new material did.
  EXPECT_EQ(w.host.activations, std::vector<tools::ToolId>{17});
  EXPECT_TRUE(w.outcome.committed);

  // Drops the current material first, so that the refused request below would be noticed if it
  // stored the brick anyway.
  ASSERT_TRUE(w.state.SetPaintColor({std::nullopt}, w.context, w.host).has_value());
  w.host.toolsRegistered = false;
  EXPECT_FALSE(w.state.PaintWithMaterial({brick}, w.context, w.host).has_value());
  EXPECT_FALSE(w.state.paint.CurrentMaterial().has_value());  // unchanged on refusal
  w.host.toolsRegistered = true;
  ASSERT_TRUE(w.state.PaintWithMaterial({brick}, w.context, w.host).has_value());
  EXPECT_EQ(w.state.paint.CurrentMaterial(), brick);

  // Recolouring keeps the stored colour in step; deleting falls back to it.
  ASSERT_TRUE(w.state.EditMaterialColor({brick, {0, 0, 1, 1}}, w.context, w.host).has_value());
  ASSERT_TRUE(w.state.DeleteMaterial({brick}, w.context, w.host).has_value());
  EXPECT_FALSE(w.state.paint.CurrentMaterial().has_value());
  EXPECT_EQ(w.state.paint.CurrentPaint(), (RgbaColor{0, 0, 1, 1}));
  // Reset empties the clipboard, as the copy test shows, but the paint colour outlives it.
  w.state.Reset();
  EXPECT_EQ(w.state.paint.CurrentPaint(), (RgbaColor{0, 0, 1, 1}));
}

}  // namespace
}  // namespace application::testing
