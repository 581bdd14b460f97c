// Scene synchronisation: full and incremental rebuilds, what a refusing presenter gets, the
// stale flag that withholds editing, and loaded scenes.
#include "application/SceneSync.h"

#include <gtest/gtest.h>

#include <vector>

#include "application/SessionDocument.h"
#include "application/support/RecordingPresenter.h"
#include "model/EdgeInsertion.h"
#include "model/ModelOperation.h"

namespace application {
namespace {

// Drives a SceneSync against a presenter that records the scenes it is offered and refuses them
// while its refusal text is set. Each test builds a model or a new document, offers scenes through
// Rebuild or PresentLoaded, and then checks the held scene, the stale flag and NeedsRebuild.
// Refused scenes are recorded too, so the tests can compare what was offered with what was kept.
// The change set from AddEdge belongs to the Rebuild that directly follows it; without one,
// Rebuild is given nothing to build on incrementally.
model::Model EmptyModel() { return std::move(*MakeEmptyModel(model::UnitSettings{})); }

// Commits one edge in the root context as a step of its own and hands out the change set of that
// commit. The checks are EXPECT because ASSERT returns without a value, which does not compile in
// a function that has a result.
model::ModelChangeSet AddEdge(model::Model& model, cgmath::Point3<double> a, cgmath::Point3<double> b) {
  auto op = model.BeginOperation("Line");
  EXPECT_TRUE(op.has_value());
  EXPECT_TRUE(model.RootContext().AddEdge(*op, a, b, std::nullopt, model::FaceFill{}).has_value());
  auto changes = op->Commit();
  EXPECT_TRUE(changes.has_value());
  return std::move(*changes);
}

TEST(SceneSyncTest, FullThenIncrementalRebuildsAreHeldAndPresented) {
  RecordingPresenter presenter;
  SceneSync sync(presenter);
  viewport::View view;
  model::Model model = EmptyModel();
  EXPECT_TRUE(sync.NeedsRebuild(model));

  // The null last argument means there is no change set, so the scene is built from the whole
  // model.
  ASSERT_TRUE(sync.Rebuild(model, view, nullptr, nullptr).has_value());
  ASSERT_EQ(presenter.offered.size(), 1u);
  ASSERT_TRUE(sync.HeldScene().has_value());
  EXPECT_EQ(sync.HeldScene()->modelId, model.GetId());
  EXPECT_FALSE(sync.IsStale());
  EXPECT_FALSE(sync.NeedsRebuild(model));

  const model::ModelChangeSet changes = AddEdge(model, {0, 0, 0}, {2, 0, 0});
  // The commit alone makes this true: nobody told the sync about the edit, so it must compare the
  // model with the scene it holds.
  EXPECT_TRUE(sync.NeedsRebuild(model));
  ASSERT_TRUE(sync.Rebuild(model, view, nullptr, &changes).has_value());
  EXPECT_EQ(sync.HeldScene()->modelRevision, model.GetRevision());
  EXPECT_EQ(presenter.offered.size(), 2u);
  ASSERT_TRUE(sync.HeldScene()->bounds.has_value());
  // The edge runs from x = 0 to x = 2, so a maximum of 2 shows that the box was taken from the
  // rebuilt scene and not from the empty one.
  EXPECT_EQ(sync.Box().max.x, 2.0);
  EXPECT_FALSE(sync.NeedsRebuild(model));
}

TEST(SceneSyncTest, ThePresenterGetsTheHeldScenesValuesWithoutCopies) {
  RecordingPresenter presenter;
  SceneSync sync(presenter);
  viewport::View view;
  model::Model model = EmptyModel();
  (void)AddEdge(model, {0, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(sync.Rebuild(model, view, nullptr, nullptr).has_value());
  const model::ModelChangeSet changes = AddEdge(model, {0, 0, 0}, {0, 3, 0});
  ASSERT_TRUE(sync.Rebuild(model, view, nullptr, &changes).has_value());
  // Both offers must have instances, since element 0 of each list is read below.
  for (const drawing::RenderScene& offered : presenter.offered) ASSERT_FALSE(offered.instances.empty());
  // Read through const lists: writing access would give the reader copies of its own.
  const drawing::RenderScene& held = *sync.HeldScene();
  const drawing::RenderScene& shown = presenter.offered.back();
  // Addresses are compared, not values: equal contents could also come from a copy, while equal
  // addresses prove that both scenes read the same storage.
  EXPECT_EQ(&shown.instances[0], &held.instances[0]);
  EXPECT_EQ(&shown.meshes[0], &held.meshes[0]);
  EXPECT_NE(&presenter.offered.front().instances[0], &held.instances[0]) << "the edit placed the root afresh";
}

TEST(SceneSyncTest, ARefusedSceneIsOfferedAgainWithoutARebuild) {
  RecordingPresenter presenter;
  SceneSync sync(presenter);
  viewport::View view;
  model::Model model = EmptyModel();
  (void)AddEdge(model, {0, 0, 0}, {1, 0, 0});

  presenter.refusal = "the window is gone";
  const auto refused = sync.Rebuild(model, view, nullptr, nullptr);
  ASSERT_FALSE(refused.has_value());
  // The error is the sync's own prefix followed by the presenter's refusal text.
  EXPECT_EQ(refused.error(), "Could not render the edited model: the window is gone");
  // A refusal leaves the scene stale although the model did not change, and NeedsRebuild stays
  // true so that the caller tries again. With no scene accepted before, none is held.
  EXPECT_TRUE(sync.IsStale());
  EXPECT_TRUE(sync.NeedsRebuild(model));
  EXPECT_FALSE(sync.HeldScene().has_value());

  ASSERT_FALSE(sync.Rebuild(model, view, nullptr, nullptr).has_value());
  ASSERT_EQ(presenter.offered.size(), 2u);
  // No previous scene is held, so a rebuild would have made new meshes: the same pointers
  // show the prepared scene was offered again.
  ASSERT_FALSE(presenter.offered[0].meshes.empty());
  EXPECT_EQ(presenter.offered[0].meshes, presenter.offered[1].meshes);

  presenter.refusal.reset();
  ASSERT_TRUE(sync.Rebuild(model, view, nullptr, nullptr).has_value());
  // The third offer is the first to be accepted, and it still carries the meshes prepared for the
  // first one.
  EXPECT_EQ(presenter.offered[2].meshes, presenter.offered[0].meshes);
  EXPECT_FALSE(sync.IsStale());
  EXPECT_FALSE(sync.NeedsRebuild(model));
}

TEST(SceneSyncTest, PresentLoadedKeepsAcceptedScenesOnly) {
  RecordingPresenter presenter;
  SceneSync sync(presenter);
  auto opened = NewDocument(ViewGeometry{{100, 100}, {100, 100}, 1.0f, {0, 0, 100, 100}}, model::UnitSettings{});
  ASSERT_TRUE(opened.has_value());
  // Read now, because the scene is moved away by the second attempt below.
  const std::uint64_t modelId = opened->scene.modelId;

  presenter.refusal = "no device";
  // Passed as an lvalue, so the scene is still there to be offered again once the presenter
  // accepts.
  const auto refused = sync.PresentLoaded(opened->scene);
  ASSERT_FALSE(refused.has_value());
  // The presenter's text arrives bare here, without the prefix that a refused Rebuild puts before
  // it.
  EXPECT_EQ(refused.error(), "no device");
  EXPECT_FALSE(sync.HeldScene().has_value());

  presenter.refusal.reset();
  ASSERT_TRUE(sync.PresentLoaded(std::move(opened->scene)).has_value());
  ASSERT_TRUE(sync.HeldScene().has_value());
  EXPECT_EQ(sync.HeldScene()->modelId, modelId);
  // An accepted loaded scene counts as current for its document's model, so loading is not
  // followed by a rebuild. Reset drops the scene, and the same unchanged model then needs one
  // again.
  EXPECT_FALSE(sync.NeedsRebuild(opened->record->document.Model()));

  sync.Reset();
  EXPECT_FALSE(sync.HeldScene().has_value());
  EXPECT_TRUE(sync.NeedsRebuild(opened->record->document.Model()));
}

TEST(SceneSyncTest, PresentLoadedGivesBackTheScenesItReplaces) {
  RecordingPresenter presenter;
  SceneSync sync(presenter);
  viewport::View view;
  model::Model model = EmptyModel();
  ASSERT_TRUE(sync.Rebuild(model, view, nullptr, nullptr).has_value());
  // Taken before the edit, whose commit moves the model to another revision. The two revisions
  // later tell the held scene from the prepared one.
  const std::uint64_t heldRevision = model.GetRevision();
  // A refused rebuild leaves its scenes prepared beside the held one.
  const model::ModelChangeSet changes = AddEdge(model, {0, 0, 0}, {1, 0, 0});
  presenter.refusal = "busy";
  ASSERT_FALSE(sync.Rebuild(model, view, nullptr, &changes).has_value());
  presenter.refusal.reset();

  auto opened = NewDocument(ViewGeometry{{100, 100}, {100, 100}, 1.0f, {0, 0, 100, 100}}, model::UnitSettings{});
  ASSERT_TRUE(opened.has_value());
  const std::uint64_t loadedId = opened->scene.modelId;
  // Two scenes come back from this one call: the accepted one at the revision before the edit, and
  // the refused one at the revision after it, together with its queries.
  auto retired = sync.PresentLoaded(std::move(opened->scene));
  ASSERT_TRUE(retired.has_value());
  ASSERT_TRUE(retired->scene.has_value());
  EXPECT_EQ(retired->scene->modelId, model.GetId());
  EXPECT_EQ(retired->scene->modelRevision, heldRevision);
  ASSERT_TRUE(retired->prepared.has_value());
  EXPECT_EQ(retired->prepared->scene.modelRevision, model.GetRevision());
  EXPECT_NE(retired->prepared->queries, nullptr);
  EXPECT_EQ(sync.HeldScene()->modelId, loadedId);
  // The refused rebuild had set the flag; accepting a loaded scene clears it.
  EXPECT_FALSE(sync.IsStale());

  // Nothing held, nothing given back.
  sync.Reset();
  auto second = NewDocument(ViewGeometry{{100, 100}, {100, 100}, 1.0f, {0, 0, 100, 100}}, model::UnitSettings{});
  ASSERT_TRUE(second.has_value());
  // The same variable is assigned anew, so both members must be empty in this result even though
  // the earlier one filled them.
  retired = sync.PresentLoaded(std::move(second->scene));
  ASSERT_TRUE(retired.has_value());
  EXPECT_FALSE(retired->scene.has_value());
  EXPECT_FALSE(retired->prepared.has_value());
}

}  // namespace
}  // namespace application
