// The two synchronisation steps: which changes are taken in each mode, the view reset for a
// different model, and which rebuild failures are shown.
#include "application/SceneSteps.h"

#include <gtest/gtest.h>

#include "application/support/RecordingPresenter.h"
#include "model/EdgeInsertion.h"
#include "model/ModelOperation.h"

namespace application {
namespace {

class SceneStepsTest : public ::testing::Test {
 protected:
  // The argument list is empty, so each test starts with its own fresh document.
  SceneStepsTest() : record(*CreateInitialDocument({})) {}

  model::Model& Model() { return record->document.Model(); }

  // Commits one operation per call, so two calls make two separate edits for the synchronisation
  // to gather.
  model::Edge AddEdge() {
    auto op = Model().BeginOperation("Line");
    EXPECT_TRUE(op.has_value());
    auto added = Model().RootContext().AddEdge(*op, {0, 0, 0}, {1, 0, 0}, std::nullopt, model::FaceFill{});
    EXPECT_TRUE(added.has_value());
    EXPECT_TRUE(op->Commit().has_value());
    return added->edges.front();
  }

  /// Shows the model's present revision, as after a synchronisation.
  void Present() {
    (void)record->document.TakeChanges();
    // The pending changes are dropped first and the whole scene is then built, so afterwards
    // nothing is pending and the held scene matches the model's revision. Tests that expect no
    // work depend on both.
    ASSERT_TRUE(sync.Rebuild(Model(), view, nullptr, nullptr).has_value());
  }

  // Has to stay above `sync`, which is constructed with it; members are built in the order they
  // are declared.
  RecordingPresenter presenter;
  SceneSync sync{presenter};
  viewport::View view;
  ContextNavigation navigation;
  std::unique_ptr<SessionDocument> record;
};

TEST_F(SceneStepsTest, EachModeTakesWhatItShould) {
  Present();
  EXPECT_FALSE(TakeModelChanges(*record, view, sync, SyncMode::Changes).has_value());
  EXPECT_FALSE(TakeModelChanges(*record, view, sync, SyncMode::Frame).has_value());
  // A full rebuild is due even though nothing changed. Leaving out the change set means that the
  // scene is built from the whole model.
  const auto full = TakeModelChanges(*record, view, sync, SyncMode::FullRebuild);
  ASSERT_TRUE(full.has_value());
  EXPECT_FALSE(full->changes.has_value());
  EXPECT_FALSE(full->retry);

  // Two edits between synchronisations arrive as one change set.
  const std::uint64_t before = Model().GetRevision();
  (void)AddEdge();
  const model::Edge edge = AddEdge();
  const auto taken = TakeModelChanges(*record, view, sync, SyncMode::Changes);
  ASSERT_TRUE(taken.has_value() && taken->changes.has_value());
  // The set runs from the revision before the first edit to the one after the second, so neither
  // is lost.
  EXPECT_EQ(taken->changes->RevisionBefore(), before);
  EXPECT_EQ(taken->changes->RevisionAfter(), Model().GetRevision());
  EXPECT_FALSE(taken->visibilityChanged);

  // Nothing pending, the held scene out of date: only the frame retries.
  EXPECT_FALSE(TakeModelChanges(*record, view, sync, SyncMode::Changes).has_value());
  // The changes were taken above but no rebuild followed, so the held scene is still at the
  // revision Present built. The frame mode notices that and asks again, without a change set
  // because it has already been used up.
  const auto retry = TakeModelChanges(*record, view, sync, SyncMode::Frame);
  ASSERT_TRUE(retry.has_value());
  EXPECT_TRUE(retry->retry);
  EXPECT_FALSE(retry->changes.has_value());

  // Softening counts as a visibility change.
  auto op = Model().BeginOperation("Soften");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(edge.SetSoft(*op, true).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  const auto softened = TakeModelChanges(*record, view, sync, SyncMode::Changes);
  ASSERT_TRUE(softened.has_value());
  EXPECT_TRUE(softened->visibilityChanged);
}

TEST_F(SceneStepsTest, ADifferentModelResetsTheViewAndRebuildsInFull) {
  // The flags are set opposite to what the reset gives, so the checks below can tell a reset from
  // a view left alone.
  view.SetShowsHiddenGeometry(true);
  view.SetShowsHiddenObjects(true);
  view.SetShowsGuides(false);
  view.SetShowsSectionPlanes(false);
  view.SetShowsSectionCuts(false);
  view.SetShowsSectionFill(false);
  // The axes are the exception: they are switched off here and must still be off afterwards, since
  // the reset does not touch them.
  view.SetShowsAxes(false);
  record->hideHistory.push_back(HideRecord{1, Model().RootContext(), {}});
  (void)AddEdge();
  // Only the id kept in the record is altered; the model itself stays the same. That mismatch is
  // what the step takes for a change of model.
  record->modelId = Model().GetId() + 1;  // the record last saw another model

  const auto taken = TakeModelChanges(*record, view, sync, SyncMode::Changes);
  ASSERT_TRUE(taken.has_value());
  // An edit is pending and the mode asks for changes, yet no change set is returned: changes are
  // no use against a scene built from another model.
  EXPECT_FALSE(taken->changes.has_value());
  EXPECT_EQ(record->modelId, Model().GetId());
  EXPECT_TRUE(record->hideHistory.empty());
  EXPECT_FALSE(view.ShowsHiddenGeometry());
  EXPECT_FALSE(view.ShowsHiddenObjects());
  EXPECT_TRUE(view.ShowsGuides());
  EXPECT_TRUE(view.ShowsSectionPlanes());
  EXPECT_TRUE(view.ShowsSectionCuts());
  EXPECT_TRUE(view.ShowsSectionFill());
  EXPECT_FALSE(view.ShowsAxes());
}

TEST_F(SceneStepsTest, ARetriedFailureAlreadyOnTheMessageLineIsNotShownAgain) {
  Present();
  (void)AddEdge();
  // Makes the presenter refuse with this text, which ends up behind the fixed opening of the
  // message.
  presenter.refusal = "lost";
  const std::string message = "Could not render the edited model: lost";
  struct Case {
    bool retry;
    std::string messageLine;
    std::optional<std::string> shown;
  };
  // A first failure is shown even when the line already reads the same. A retried one is shown
  // when the line holds something else, and left out only when its own message is still there, so
  // failing again in frame after frame does not repeat it.
  const std::vector<Case> cases = {
      {false, message, message},
      {true, "something else", message},
      {true, message, std::nullopt},
  };
  for (const Case& c : cases) {
    const SyncOutcome outcome = RebuildScenes(TakenChanges{std::nullopt, c.retry, false}, sync, *record, view,
                                              navigation, c.messageLine);
    // The outcome is a failure in all three cases, including the one that shows no message, so
    // callers must not take a missing message for success.
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, c.shown) << c.retry << " " << c.messageLine;
  }
  // Lets the presenter accept again: the same retry, with the old failure still on the message
  // line, then succeeds and has nothing to show.
  presenter.refusal.reset();
  const SyncOutcome shown = RebuildScenes(TakenChanges{std::nullopt, true, false}, sync, *record, view, navigation, message);
  EXPECT_TRUE(shown.ok);
  EXPECT_FALSE(shown.message.has_value());
}

}  // namespace
}  // namespace application
