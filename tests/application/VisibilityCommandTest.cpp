// Hide, unhide last and unhide all through the request builders and the body, with the hide
// history's skipping of undone hides and its bound.
#include <gtest/gtest.h>

#include "application/VisibilityCommands.h"
#include "application/support/CommandSupport.h"

namespace application::testing {
namespace {

/// Hides `elements` at the root through the selection request and the body.
void Hide(CommandModel& doc, std::vector<HideRecord>& history, const std::vector<model::DrawingElement>& elements) {
  doc.Select(elements);
  const auto request = SelectionVisibilityRequest(doc.edit);
  ASSERT_TRUE(request.has_value());
  ASSERT_TRUE(SetElementsHidden(doc.Model(), history, *request).has_value());
}

void Unhide(CommandModel& doc, std::vector<HideRecord>& history, UnhideMode mode) {
  const auto request = UnhideVisibilityRequest(doc.Model(), doc.edit, history, static_cast<std::uint32_t>(mode));
  ASSERT_TRUE(request.has_value());
  ASSERT_FALSE(ElementsToChange(*request).empty());
  ASSERT_TRUE(SetElementsHidden(doc.Model(), history, *request).has_value());
}

std::vector<bool> HiddenFlags(const std::vector<model::DrawingElement>& elements) {
  std::vector<bool> flags;
  for (const model::DrawingElement& element : elements) flags.push_back(element.IsHidden());
  return flags;
}

TEST(Visibility, HideThreeTimesUnhideLastTwiceThenUnhideAll) {
  CommandModel doc;
  std::vector<HideRecord> history;
  const std::string before = doc.Dump();
  Hide(doc, history, {doc.box[0]});
  EXPECT_EQ(doc.Model().GetUndoName(), "Hide");
  Hide(doc, history, {doc.box[0], doc.box[1]});  // only the second one changes
  Hide(doc, history, {doc.box[2]});
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[1].elements, std::vector<model::DrawingElement>{doc.box[1]});
  EXPECT_EQ(HiddenFlags(doc.box), (std::vector<bool>{true, true, true, false, false, false}));

  doc.edit.selection.Clear();
  Unhide(doc, history, UnhideMode::Last);
  EXPECT_EQ(doc.Model().GetUndoName(), "Unhide");
  EXPECT_EQ(HiddenFlags(doc.box), (std::vector<bool>{true, true, false, false, false, false}));
  Unhide(doc, history, UnhideMode::Last);
  EXPECT_EQ(HiddenFlags(doc.box), (std::vector<bool>{true, false, false, false, false, false}));
  EXPECT_EQ(history.size(), 3u);  // unhiding records nothing

  // Undo the first hide's successors back to before the third: its record is skipped.
  Unhide(doc, history, UnhideMode::All);
  EXPECT_EQ(HiddenFlags(doc.box), std::vector<bool>(6, false));
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(doc.Model().Undo().has_value());
  EXPECT_EQ(HiddenFlags(doc.box), (std::vector<bool>{true, true, true, false, false, false}));
  ASSERT_TRUE(doc.Model().Undo().has_value());  // the third hide is undone
  const auto last = UnhideCandidates(doc.Model(), doc.edit, history, 1);
  EXPECT_EQ(last, std::vector<model::DrawingElement>{doc.box[1]});
  for (int step = 0; step < 2; ++step) ASSERT_TRUE(doc.Model().Undo().has_value());
  EXPECT_EQ(doc.Dump(), before);
  EXPECT_TRUE(UnhideCandidates(doc.Model(), doc.edit, history, 1).empty());
}

TEST(Visibility, NothingToChangeAndRefusedRequests) {
  CommandModel doc;
  std::vector<HideRecord> history;
  Hide(doc, history, {doc.box[0]});
  const std::uint64_t undoCount = doc.Model().GetUndoCount();
  doc.Select({doc.box[0]});
  const auto again = SelectionVisibilityRequest(doc.edit);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(ElementsToChange(*again).empty());
  EXPECT_EQ(doc.Model().GetUndoCount(), undoCount);

  // A selection left in another context, and targets that name nothing.
  const model::Group group = doc.GroupBox(Transform::Identity());
  doc.Select({group});
  doc.edit.path = *RootPath(doc.Model()).Append(group);
  ExpectRefused(SelectionVisibilityRequest(doc.edit), "Invalid selection");
  ExpectRefused(UnhideVisibilityRequest(doc.Model(), doc.edit, history, 0), "Invalid selection");
  EXPECT_TRUE(UnhideVisibilityRequest(doc.Model(), doc.edit, history, 2).has_value());
  ExpectRefused(TargetVisibilityRequest(doc.Model(), RootPath(doc.Model()), Visibility::Hidden),
                "Invalid visibility target");
  const model::InstancePath groupPath = *RootPath(doc.Model()).Append(group);
  const auto target = TargetVisibilityRequest(doc.Model(), groupPath, Visibility::Hidden);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->elements, std::vector<model::DrawingElement>{group});
  EXPECT_EQ(target->context.Context(), doc.Model().RootContext().Context());
  // A hidden group can be shown again from its path; an erased one is no target.
  doc.Setup([&](model::ModelOperation& operation) { return group.SetHidden(operation, true); });
  EXPECT_TRUE(TargetVisibilityRequest(doc.Model(), groupPath, Visibility::Shown).has_value());
  doc.Setup([&](model::ModelOperation& operation) { return doc.Model().RootContext().Erase(operation, group); });
  ExpectRefused(TargetVisibilityRequest(doc.Model(), groupPath, Visibility::Shown), "Invalid visibility target");
}

TEST(Visibility, UnhideAllStaysInTheOpenContextAndUnhideLastIgnoresOtherContexts) {
  CommandModel doc;
  std::vector<HideRecord> history;
  Hide(doc, history, {doc.box[0]});
  const model::Group group = doc.GroupBox(Transform::Identity());
  doc.Open(*RootPath(doc.Model()).Append(group));
  EXPECT_TRUE(UnhideCandidates(doc.Model(), doc.edit, history, 1).empty());
  doc.Open(RootPath(doc.Model()));
  Hide(doc, history, {group});
  const auto all = UnhideVisibilityRequest(doc.Model(), doc.edit, history, 2);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(ElementsToChange(*all), std::vector<model::DrawingElement>{group});
  EXPECT_TRUE(doc.box[0].IsHidden());  // inside the group, left alone
}

TEST(Visibility, HistoryHoldsAtMost1024RecordsDroppingUndoneOnesFirst) {
  CommandModel doc;
  std::vector<HideRecord> history;
  // Hide, then undo: a record that is no longer applied, the oldest still applied after it.
  Hide(doc, history, {doc.box[0]});
  ASSERT_TRUE(doc.Model().Undo().has_value());
  const std::uint64_t undone = history.front().revision;
  for (int i = 0; i < 1100; ++i) {
    const model::DrawingElement& face = doc.box[1 + i % 5];
    Hide(doc, history, {face});
    // Unhide again so that the next hide changes something.
    const VisibilityRequest show{{face}, Visibility::Shown, doc.Model().RootContext()};
    ASSERT_TRUE(SetElementsHidden(doc.Model(), history, show).has_value());
    ASSERT_LE(history.size(), kHideHistoryLimit);
  }
  EXPECT_EQ(history.size(), kHideHistoryLimit);
  EXPECT_NE(history.front().revision, undone);
  for (const HideRecord& record : history) EXPECT_TRUE(doc.Model().IsRevisionApplied(record.revision));
  // 1100 applied hides: the 76 oldest of them went once the undone one was gone.
  EXPECT_EQ(history.back().elements, std::vector<model::DrawingElement>{doc.box[1 + 1099 % 5]});
  EXPECT_EQ(history.front().elements, std::vector<model::DrawingElement>{doc.box[1 + 76 % 5]});
}

}  // namespace
}  // namespace application::testing
