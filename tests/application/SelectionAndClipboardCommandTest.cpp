// The selection checks, deleting and cutting the selection, clipboard capture and paste in
// place across contexts, with the refusals that leave everything as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "application/ClipboardCommands.h"
#include "application/SelectionChecks.h"
#include "application/SelectionQueries.h"
#include "application/support/CommandSupport.h"

namespace application::testing {
namespace {

// Checks the commands that work on a selection: whether it lies in the edit path's context,
// whether it has bounds, and what erasing, capturing and pasting do with it. The tests set
// doc.edit, run a command, and compare the model's dump, its undo steps and the selection with
// what they were before. Selection and edit path are separate state, so many cases change one and
// leave the other behind. Content is captured before the cut and pasted after another context has
// been opened. A refused command must leave model and selection as they were.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(SelectionChecks, SelectionMustLieInTheEditPathsContext) {
  CommandModel doc;
  // With nothing selected the plain query says no, while the check below succeeds with the value
  // false. An error is kept for a selection in the wrong context, so callers must look at both
  // levels.
  EXPECT_FALSE(SelectionInEditPath(doc.edit));
  const auto empty = CheckEditSelection(doc.edit);
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(*empty);

  doc.Select({doc.box[0]});
  EXPECT_TRUE(SelectionInEditPath(doc.edit));
  const auto selected = CheckEditSelection(doc.edit);
  ASSERT_TRUE(selected.has_value());
  EXPECT_TRUE(*selected);

  // A navigation that left the selection in the root: the edit path is the group now.
  const model::Group group = doc.GroupBox(Transform::Translation({10, 0, 0}));
  doc.Select({group});
  const model::InstancePath inside = *RootPath(doc.Model()).Append(group);
  // Only the path moves; the selection made above still belongs to the root context.
  doc.edit.path = inside;
  EXPECT_FALSE(SelectionInEditPath(doc.edit));
  ExpectRefused(CheckEditSelection(doc.edit), "Selection is outside the active drawing context");
}

// Each check reads the fact its own edit context's selection keeps: a copy of the selection in
// another edit path is refused, and an edit that moves the selected elements out of the
// context (with no pruning between) makes the kept fact stale.
TEST(SelectionChecks, EachCheckAnswersForItsOwnSelectionAndTheModelAsItIsNow) {
  CommandModel doc;
  doc.Select({doc.box[0], doc.box[1]});
  const auto before = CheckEditSelection(doc.edit);
  ASSERT_TRUE(before.has_value());
  EXPECT_TRUE(*before);

  // Grouping takes the selected faces out of the root context, while doc.edit keeps its selection
  // and its path. Only the model has changed since the check that passed.
  const model::Group group = doc.GroupBox(Transform::Translation({10, 0, 0}));
  EXPECT_FALSE(SelectionInEditPath(doc.edit));
  ExpectRefused(CheckEditSelection(doc.edit), "Selection is outside the active drawing context");
  // Undo puts the faces back into the root and the untouched selection passes again; redo makes it
  // fail once more. An answer remembered from an earlier call would be wrong at one of these
  // points.
  ASSERT_TRUE(doc.Model().Undo().has_value());
  const auto undone = CheckEditSelection(doc.edit);
  ASSERT_TRUE(undone.has_value());
  EXPECT_TRUE(*undone);
  ASSERT_TRUE(doc.Model().Redo().has_value());
  ExpectRefused(CheckEditSelection(doc.edit), "Selection is outside the active drawing context");

  doc.Select({group});
  const model::InstancePath inside = *RootPath(doc.Model()).Append(group);
  document::EditContext elsewhere(inside);
  // The copy brings along whatever its source has recorded about its context, which is true for
  // the root path but not for this one.
  elsewhere.selection = doc.edit.selection;
  ExpectRefused(CheckEditSelection(elsewhere), "Selection is outside the active drawing context");
  // The refusal of the copy must not rub off on the original, which still matches its own path.
  const auto checked = CheckEditSelection(doc.edit);
  ASSERT_TRUE(checked.has_value());
  EXPECT_TRUE(*checked);
  // The same selection object now fails as well, because its path was changed under it.
  doc.edit.path = inside;
  ExpectRefused(CheckEditSelection(doc.edit), "Selection is outside the active drawing context");
}

// The early-stopping test for bounds answers as the bounds themselves do, stale elements first
// or alone included.
TEST(SelectionQueries, HasBoundsAnswersAsTheBoundsDo) {
  CommandModel doc;
  const std::vector<model::DrawingElement> erased{doc.box[0], doc.box[1]};
  doc.Select({doc.box[0], doc.box[1], doc.box[2]});
  // Both selections are copied while the faces are still alive; the erase below turns their
  // elements stale without touching the copies.
  const model::Selection staleFirst = doc.edit.selection;
  doc.Select(erased);
  const model::Selection staleOnly = doc.edit.selection;
  // Erases faces 0 and 1 only. Face 2 stays alive, and it stands last in the first selection, so a
  // test that gave up at the first stale element would wrongly find no bounds.
  doc.Setup([&](model::ModelOperation& operation) {
    EXPECT_TRUE(doc.Model().RootContext().EraseElements(operation, erased).has_value());
    return 0;
  });
  struct Case {
    const char* name;
    model::Selection selection;
    bool bounded;
  };
  const model::InstancePath root = RootPath(doc.Model());
  const std::vector<Case> cases = {
      {"empty", model::Selection(root), false},
      {"only erased faces", staleOnly, false},
      {"erased faces before a live one", staleFirst, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Selection selection = c.selection;
    const EditBinding binding{doc.Model(), selection, root};
    // The quick test and the full computation run on the same binding and must agree, since
    // callers may use the first to decide whether the second is worth asking for.
    EXPECT_EQ(SelectionHasBounds(binding), c.bounded);
    EXPECT_EQ(SelectionBounds(binding).has_value(), c.bounded);
  }
}

TEST(DeleteSelection, PartOfABoxIsOneNamedStepThatUndoRestores) {
  CommandModel doc;
  doc.Select({doc.box[0], doc.box[1]});
  // The dump and the table end describe the model before the step; both must be read before the
  // erase, as ExpectStepUndoes compares against them.
  const std::string before = doc.Dump();
  const std::uint64_t table = doc.TableEnd();
  // A list of its own, so that clearing doc.edit's selection during the call cannot affect the
  // elements being erased.
  const std::vector<model::DrawingElement> copied = doc.edit.selection.Elements();
  ASSERT_TRUE(EraseSelection(doc.Model(), doc.edit, copied, "Delete selection").has_value());
  EXPECT_TRUE(doc.edit.selection.Elements().empty());
  // The selection is emptied but stays tied to the context being edited, so it passes as an empty
  // selection and not as one from elsewhere.
  EXPECT_TRUE(doc.edit.selection.Context() == doc.edit.path);
  EXPECT_FALSE(doc.box[0].IsValid());
  EXPECT_EQ(doc.Model().RootContext().Faces().size(), 4u);
  doc.ExpectStepUndoes(before, table, "Delete selection");
}

TEST(DeleteSelection, AnOpenOperationRefusesWithThePrefixAndKeepsTheSelection) {
  CommandModel doc;
  doc.Select({doc.box[0]});
  // Held open until the test ends. The model does not start a second operation meanwhile, so the
  // erase fails before it changes anything.
  auto open = doc.Model().BeginOperation("other");
  ASSERT_TRUE(open.has_value());
  const std::vector<model::DrawingElement> copied = doc.edit.selection.Elements();
  const auto erased = EraseSelection(doc.Model(), doc.edit, copied, "Cut");
  ASSERT_FALSE(erased.has_value());
  EXPECT_EQ(erased.error().code, document::DocumentErrorCode::kFailed);
  // The prefix is fixed: it speaks of deleting even though the step was to be named "Cut".
  EXPECT_TRUE(erased.error().message.starts_with("Could not delete selection: ")) << erased.error().message;
  EXPECT_EQ(doc.edit.selection.Elements().size(), 1u);
  EXPECT_TRUE(doc.box[0].IsValid());
}

TEST(Clipboard, CaptureRefusesASelectionOutsideTheContextAndIsEmptyForNoSelection) {
  CommandModel doc;
  const auto nothing = CaptureClipboard(doc.edit);
  ASSERT_TRUE(nothing.has_value());
  // The outer result reports whether capturing was allowed, the inner optional whether there was
  // anything to capture.
  EXPECT_FALSE(nothing->has_value());
  const model::Group group = doc.GroupBox(Transform::Identity());
  doc.Select({group});
  doc.edit.path = *RootPath(doc.Model()).Append(group);
  ExpectRefused(CaptureClipboard(doc.edit), "Selection is outside the active context");
}

TEST(Clipboard, CutThenPasteInPlaceInsideAGroupMovedTenMetresKeepsTheWorldPosition) {
  CommandModel doc;
  // A second box to cut, at the root; the first one grouped and moved 10 m along x.
  const std::vector<model::DrawingElement> loose =
      model::edit_testing::Elements(doc.topology, model::edit_testing::AddBox(doc.topology, {3, 0, 0}, {4, 1, 1}));
  // Groups the first box only. The loose one stays in the root, where it is selected and captured
  // next.
  const model::Group group = doc.GroupBox(Transform::Translation({10, 0, 0}));
  doc.Select(loose);
  const auto captured = CaptureClipboard(doc.edit);
  ASSERT_TRUE(captured.has_value() && captured->has_value());
  // Copied out by value, so the content no longer depends on the elements that the cut is about to
  // erase.
  const ClipboardContent content = **captured;

  std::string before = doc.Dump();
  std::uint64_t table = doc.TableEnd();
  const std::vector<model::DrawingElement> copied = doc.edit.selection.Elements();
  ASSERT_TRUE(EraseSelection(doc.Model(), doc.edit, copied, "Cut").has_value());
  doc.ExpectStepUndoes(before, table, "Cut");
  // The root is still empty after the helper has undone the step, so the helper also redoes it and
  // leaves the cut in force.
  EXPECT_TRUE(doc.Model().RootContext().Faces().empty());

  doc.Open(*RootPath(doc.Model()).Append(group));
  // Both reference values are taken again, because the cut has changed the model since they were
  // first read.
  before = doc.Dump();
  table = doc.TableEnd();
  ASSERT_TRUE(PasteInPlaceBody(doc.Model(), doc.edit, content).has_value());
  const model::Entities inside = group.Definition().Entities();
  // Six faces of the grouped box and six pasted ones. The selection holds only the pasted box, 6
  // faces + 12 edges = 18.
  EXPECT_EQ(inside.Faces().size(), 12u);
  // The selection is the pasted faces and their edges.
  ASSERT_EQ(doc.edit.selection.Elements().size(), 18u);
  for (const model::DrawingElement& element : doc.edit.selection.Elements()) {
    ASSERT_TRUE(inside.Contains(element));
    // Edges have no outer loop; their positions are covered through the faces they bound.
    if (element.Kind() != model::EntityKind::Face) continue;
    // Group-local x from 3 - 10 to 4 - 10: world x from 3 to 4, where the cut box was.
    for (const model::EdgeUse& use : model::Face(element.State(), element.Id()).OuterLoop().EdgeUses()) {
      const double x = use.Start().Position().x;
      // Local x must be -7 or -6. Had the paste ignored the group's move, x would still be 3 or 4,
      // and 3 + 7 = 10 is far outside the tolerance.
      EXPECT_TRUE(std::abs(x + 7.0) < 1e-9 || std::abs(x + 6.0) < 1e-9) << x;
    }
  }
  doc.ExpectStepUndoes(before, table, "Paste in Place");
}

TEST(Clipboard, PasteInPlaceRefusesAPlacementThatCannotBeInvertedBeforeAnyChange) {
  constexpr const char* kRefusal = "Cannot paste in place: the open context's placement cannot be inverted";
  struct Case {
    Transform target;
    Transform source;
    bool pastes;
  };
  // A zero z scale flattens space onto a plane, so the determinant is 0 and no inverse exists.
  const Transform flat = Transform::Scaling(1, 1, 0);
  Transform notFinite = Transform::Identity();
  // Only the translation is broken while the linear part stays the identity, so looking at the
  // determinant alone would let this case through.
  notFinite.translation.y = kNan;
  // Despite its name this scale is tiny. Each factor is an ordinary double, but their product,
  // 1e-600, lies below the smallest double and becomes 0, so the determinant cannot be used.
  Transform huge = Transform::Scaling(1e-200, 1e-200, 1e-200);
  const Case cases[] = {
      {Transform::Translation({10, 0, 0}), Transform::Identity(), true},
      {Transform::Scaling(-1, 1, 1), Transform::Translation({1, 2, 3}), true},
      {flat, Transform::Identity(), false},
      {notFinite, Transform::Identity(), false},
      {Transform::Identity(), notFinite, false},
      {huge, Transform::Identity(), false},
  };
  for (const Case& c : cases) {
    // For the first case the target moves by +10 and the source is the identity, so the placement
    // moves by -10. The mirrored target has determinant -1 and must pass: a negative determinant
    // can still be inverted.
    const auto placement = PasteInPlacePlacement(c.target, c.source);
    if (!c.pastes) {
      ExpectRefused(placement, kRefusal);
      continue;
    }
    ASSERT_TRUE(placement.has_value());
    // The target placement undoes itself: target · placement is the source.
    const Transform world = c.target * *placement;
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(world.ToArray()[i], c.source.ToArray()[i], 1e-12);
  }

  CommandModel doc;
  doc.Select({doc.box[0]});
  auto captured = CaptureClipboard(doc.edit);
  ASSERT_TRUE(captured.has_value() && captured->has_value());
  ClipboardContent content = **captured;
  // The edit path is the root here, so the bad matrix comes in from the source side, as clipboard
  // content would bring it.
  content.transform = notFinite;
  const std::string before = doc.Dump();
  // The undo count is compared besides the dump, because a step that was begun and left empty
  // would not show in the dump.
  const std::uint64_t undoCount = doc.Model().GetUndoCount();
  ExpectRefused(PasteInPlaceBody(doc.Model(), doc.edit, content), kRefusal);
  EXPECT_EQ(doc.Dump(), before);
  EXPECT_EQ(doc.Model().GetUndoCount(), undoCount);
  EXPECT_EQ(doc.edit.selection.Elements().size(), 1u);
}

}  // namespace
}  // namespace application::testing
