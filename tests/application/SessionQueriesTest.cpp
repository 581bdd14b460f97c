// The view's query scene through the session: built with each new or loaded document and
// rebuilt after every edit, undo and redo; a failed rebuild keeps the older scenes together.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "application/DocumentLoading.h"
#include "application/SessionDocument.h"
#include "application/support/SessionFixture.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "support/ScratchFolder.h"
#include "viewport/PickHelper.h"
#include "viewport/QueryValidation.h"

namespace application {
namespace {

using document::DocumentErrorCode;

// Checks that picking and drawing describe the same model revision. The fixture tests edit the
// model, run a Frame and compare three revisions: the model's, the presented scene's and that of
// the query scene bound to the view. Call counters and injected failures show when a scene is
// built, kept or dropped. The OpenedQueriesTest cases work without a session: they pass a pending
// document straight to OpenPendingDocument with this geometry and follow its query scene into the
// view.
const ViewGeometry kGeometry{{200, 100}, {200, 100}, 1.0f, {0, 0, 200, 100}};

// A root edge and a group holding a square face.
model::Model ModelWithGroup() {
  // The tests count on this content: one root edge and the four sides of the square make 5 edges,
  // with 1 face.
  model::ModelBuilder b = model::testing::MakeBuilder();
  (void)b.AddEdge(b.RootContext(), b.AddVertex(b.RootContext(), {0, 0, 0}), b.AddVertex(b.RootContext(), {1, 0, 0}),
                  std::nullopt, {});
  const model::ComponentDefinition d = b.AddDefinition("", {});
  (void)model::testing::AddPolygonFace(b, d.Entities(), model::testing::Rectangle(0, 0, 1, 1, 0));
  // The shift of 5 along x keeps the square clear of the root edge, which ends at x = 1, so picks
  // on that edge do not meet the group.
  cgmath::Affine3<double> placed = cgmath::Affine3<double>::Identity();
  placed.translation = {5, 0, 0};
  (void)b.AddGroup(b.RootContext(), "", d, placed, std::nullopt, model::Visibility::Visible);
  return std::move(*b.Finish());
}

class SessionQueriesTest : public SessionFixture {
 protected:
  // Returns the address itself, so that a test can tell a kept scene from an equal one built anew.
  // It is null after Shutdown.
  const viewport::detail::QueryScene* Bound() const { return viewport::detail::BoundQueryScene(session.View()); }

  // The view's scene was built for the open model as it is now, and shows the drawn scene's revision.
  void ExpectInStep() {
    const model::Model& model = session.GetModel();
    // Holds only once a Frame has followed the last edit, undo or redo, because the scenes are
    // rebuilt in the frame and not by the change.
    EXPECT_EQ(session.View().QuerySceneRevision(), model.GetRevision());
    ASSERT_TRUE(session.PresentedScene().has_value());
    EXPECT_EQ(session.PresentedScene()->modelRevision, model.GetRevision());
    EXPECT_TRUE(viewport::detail::ValidateQuery(session.View(), *model::InstancePath::Root(model)).has_value());
  }

  // A pick at the middle of the root edge from `a` to `b` hits that edge.
  void ExpectPickHitsEdge(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
    const model::Model& model = session.GetModel();
    std::optional<model::Edge> drawn;
    // The ends are compared in order, so callers must name them in the direction in which the edge
    // was added.
    for (const model::Edge& edge : model.RootContext().Edges()) {
      if (edge.Start().Position() == a && edge.End().Position() == b) drawn = edge;
    }
    ASSERT_TRUE(drawn.has_value());
    // The middle stays away from the ends, where edges can meet: the tests draw two edges from the
    // origin. For the edge to (0, 3, 0) the pick goes through (0, 1.5, 0).
    const auto screen = session.View().ProjectToScreen(a + (b - a) * 0.5);
    ASSERT_TRUE(screen.has_value());
    viewport::PickHelper picker = session.View().MakePickHelper(*model::InstancePath::Root(model));
    const auto picked = picker.PickPoint(*screen, 6.0f);
    ASSERT_TRUE(picked.has_value()) << picked.error().message;
    bool hit = false;
    // The edge may stand anywhere among the hits, so all of them are searched.
    for (std::uint64_t i = 0; i < *picked; ++i) hit = hit || picker.HitElement(i) == *drawn;
    EXPECT_TRUE(hit);
  }

  // The bound scene's block of the group's context.
  const viewport::detail::QueryGeometry* GroupBlock() const {
    // The root's occurrence has a path without steps, so the first path with steps belongs to the
    // group. The result is null when the model has no group, and a scene must be bound.
    for (const auto& occurrence : Bound()->occurrences) {
      if (!occurrence.path.Steps().empty()) return occurrence.geometry.get();
    }
    return nullptr;
  }
};

TEST_F(SessionQueriesTest, TheQuerySceneFollowsOpenedFilesEditsUndoAndRedo) {
  ExpectInStep();
  const testing_support::ScratchFolder folder("queries");
  const std::filesystem::path path = folder.path() / "group.plen";
  WriteProjectAt(path, ModelWithGroup(), std::nullopt);
  // Taken before Open, so a build made through the session's own query builder at any point of the
  // opening would show in the count.
  const int calls = queries.calls;
  ASSERT_TRUE(session.Open(path).has_value());
  ASSERT_TRUE(FinishLoad());
  Frame();
  EXPECT_EQ(queries.calls, calls) << "the window's thread built the opened file's queries";
  ExpectInStep();
  EXPECT_EQ(Bound()->edgeCount, 5u);
  EXPECT_EQ(Bound()->faceCount, 1u);
  ExpectPickHitsEdge({0, 0, 0}, {1, 0, 0});

  // An edit in the root rebuilds the root's block only: the group's block is the same one.
  const viewport::detail::QueryGeometry* group = GroupBlock();
  // The address is kept and compared after each later change. An unchanged address shows that the
  // block was reused and not copied.
  ASSERT_NE(group, nullptr);
  AddEdge({0, 0, 0}, {0, 3, 0});
  Frame();
  ExpectInStep();
  EXPECT_EQ(Bound()->edgeCount, 6u);
  EXPECT_EQ(GroupBlock(), group);
  ExpectPickHitsEdge({0, 0, 0}, {0, 3, 0});

  // Undo and Redo act on the model directly, and the session notices them in the next frame. The
  // edge count goes from 6 to 5 and back to 6.
  ASSERT_TRUE(session.GetModel().Undo().has_value());
  Frame();
  ExpectInStep();
  EXPECT_EQ(Bound()->edgeCount, 5u);
  ExpectPickHitsEdge({0, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(session.GetModel().Redo().has_value());
  Frame();
  ExpectInStep();
  EXPECT_EQ(Bound()->edgeCount, 6u);
  EXPECT_EQ(GroupBlock(), group);
  ExpectPickHitsEdge({0, 0, 0}, {0, 3, 0});
}

TEST_F(SessionQueriesTest, AFailedQueryRebuildIsShownOnceAndKeepsTheOlderScenesTogether) {
  AddEdge({0, 0, 0}, {1, 0, 0});
  Frame();
  // The last good state: this revision, scene address and number of offered scenes must all
  // survive the failed rebuild.
  const std::uint64_t shown = session.GetModel().GetRevision();
  const viewport::detail::QueryScene* older = Bound();
  const std::size_t offered = presenter.offered.size();

  // Set before the edit, so that the first rebuild for the new revision meets it. It stays in
  // force until it is reset.
  queries.failure = viewport::ViewportError{2, "the walk failed"};
  AddEdge({0, 0, 0}, {0, 1, 0});
  const std::uint64_t serial = session.MessageSerial();
  const int renderCalls = builder.calls;
  const int queryCalls = queries.calls;
  // Three frames but one call to each builder and one message: a failed revision is not tried
  // again in every frame.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(session.Message(), "Could not rebuild viewport queries: the walk failed");
  EXPECT_EQ(session.MessageSerial(), serial + 1);
  EXPECT_EQ(builder.calls, renderCalls + 1);
  EXPECT_EQ(queries.calls, queryCalls + 1);
  // The render scene built for the failed revision is dropped: screen and picking still agree.
  EXPECT_EQ(presenter.offered.size(), offered);
  EXPECT_EQ(session.PresentedScene()->modelRevision, shown);
  EXPECT_EQ(session.View().QuerySceneRevision(), shown);
  EXPECT_EQ(Bound(), older);
  // While the scenes lag behind the model, access for editing is refused. It returns once they are
  // in step again.
  EXPECT_EQ(session.CheckAccess(AccessKind::Editable).error().code, DocumentErrorCode::kUnavailable);

  queries.failure.reset();
  // Undo gives the model another change to follow, and the next frame builds scenes for it now
  // that the failure is gone.
  ASSERT_TRUE(session.GetModel().Undo().has_value());
  Frame();
  ExpectInStep();
  EXPECT_TRUE(session.CheckAccess(AccessKind::Editable).has_value());
}

TEST_F(SessionQueriesTest, ARefusedSceneKeepsItsQuerySceneUntilItIsShown) {
  const std::uint64_t shown = session.GetModel().GetRevision();
  // Here both scenes can be built and only the presenter says no, unlike the failed query build
  // above.
  presenter.refusal = "swap chain lost";
  AddEdge({0, 0, 0}, {1, 0, 0});
  const int calls = queries.calls;
  Frame();
  Frame();
  // Two refused frames share one query build, so the finished scene is held back and not built
  // again.
  EXPECT_EQ(queries.calls, calls + 1);
  EXPECT_EQ(session.View().QuerySceneRevision(), shown) << "picking ran ahead of the screen";

  presenter.refusal.reset();
  Frame();
  // Still a single build: once the presenter accepts, the scene held back is bound to the view
  // together with the drawn one.
  EXPECT_EQ(queries.calls, calls + 1);
  ExpectInStep();
}

TEST_F(SessionQueriesTest, ShutdownUnbindsTheView) {
  ASSERT_NE(Bound(), nullptr);
  // Set first so that Shutdown has a lock and a tooltip to clear.
  session.View().SetInferenceLock(viewport::InferenceLock::BlueAxis);
  session.View().SetCursorTooltip("Blue axis");
  session.Shutdown();
  EXPECT_EQ(Bound(), nullptr);
  // Revision 0 stands for a view without a query scene.
  EXPECT_EQ(session.View().QuerySceneRevision(), 0u);
  EXPECT_FALSE(session.View().IsInferenceLocked());
  EXPECT_TRUE(session.View().CursorTooltip().empty());
}

// The load task builds the query scene beside the render scene; opening only binds it.
TEST(OpenedQueriesTest, ALoadedFileBringsItsQuerySceneAndOpeningBindsThatOne) {
  const testing_support::ScratchFolder folder("queries");
  const std::filesystem::path path = folder.path() / "group.plen";
  WriteProjectAt(path, ModelWithGroup(), std::nullopt);
  auto pending = LoadDocumentFile(path);
  ASSERT_TRUE(pending.has_value());
  ASSERT_TRUE(pending->queries.has_value());
  // The address is taken before the pending document is moved. The move hands over ownership and
  // leaves the scene where it is, so the comparison below shows whether this very scene was bound.
  const viewport::detail::QueryScene* built = pending->queries->get();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->revision, pending->model.GetRevision());
  EXPECT_EQ(built->rootPath, *model::InstancePath::Root(pending->model));

  auto opened = OpenPendingDocument(std::move(*pending), kGeometry);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(viewport::detail::BoundQueryScene(opened->view), built);
  // The model has moved into the record by now, and the scene built before the move must still be
  // valid for it there.
  const model::Model& model = opened->record->document.Model();
  EXPECT_TRUE(viewport::detail::ValidateQuery(opened->view, *model::InstancePath::Root(model)).has_value());

  // A new document has no load task to bring a query scene, yet it too must come back with one
  // bound.
  auto fresh = NewDocument(kGeometry, model::UnitSettings{});
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->view.QuerySceneRevision(), fresh->record->document.Model().GetRevision());
  EXPECT_NE(viewport::detail::BoundQueryScene(fresh->view), nullptr);
}

TEST(OpenedQueriesTest, AQuerySceneThatCouldNotBeBuiltFailsTheOpening) {
  PendingDocument pending{ModelWithGroup(), {}, "/tmp/q.plen", {}, std::nullopt, false};
  // A stored error is not the same as an absent scene: the error ends the opening with its
  // message, while the absent scene in the second half is built during the opening.
  pending.queries = std::unexpected(viewport::ViewportError{2, "the walk failed"});
  const auto opened = OpenPendingDocument(std::move(pending), kGeometry);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "Could not build viewport queries: the walk failed");

  // A pending document made without one gets it built when it is opened.
  auto bare = OpenPendingDocument(PendingDocument{ModelWithGroup(), {}, {}, {}, std::nullopt, false}, kGeometry);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->view.QuerySceneRevision(), bare->record->document.Model().GetRevision());
}

}  // namespace
}  // namespace application
