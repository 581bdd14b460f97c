// The session's frame: labels and the selection's highlight of the open document, a fresh
// highlight for a new document, and the view's own frame before the session starts.
#include <gtest/gtest.h>

#include <string>

#include "application/DocumentSession.h"
#include "application/support/SessionFixture.h"
#include "model/Model.h"

namespace application {
namespace {

using FrameSession = SessionFixture;

TEST_F(FrameSession, TheFrameShowsTheDocumentsLabelsAndSelectionUntilAnotherDocumentOpens) {
  AddEdge({0, 0, 0}, {1, 0, 0});
  {
    model::Model& model = session.GetModel();
    auto op = model.BeginOperation("Text");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().AddText(*op, "note", {0, 0, 0}, {0, 0, 1}, {}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  Frame();
  // Taken while nothing is selected, so the highlight that appears after Select All can come from
  // the selection alone.
  const drawing::FrameSnapshot plain = session.BuildFrameSnapshot();
  EXPECT_FALSE(plain.label_items.empty());
  EXPECT_TRUE(plain.frame_annotation_items.empty());
  EXPECT_TRUE(plain.edit_path_ids.empty());

  ASSERT_TRUE(session.Execute(SelectAllAction{}).has_value());
  EXPECT_FALSE(session.BuildFrameSnapshot().frame_annotation_items.empty());

  ASSERT_TRUE(session.RequestReplacement(NewDocumentReplacement{}).has_value());
  // Asking for a new document does not replace an edited one at once. The request stays pending
  // until it is answered, and the load must then be finished before the session shows the new
  // model.
  ASSERT_TRUE(session.HasPendingReplacement()) << "the edited document waits for the answer";
  ASSERT_TRUE(session.ResolvePendingReplacement(true).has_value());
  ASSERT_TRUE(FinishLoad());
  // With no texts in the new model, any label or highlight found below would be left over from the
  // previous document.
  ASSERT_TRUE(session.GetModel().RootContext().Texts().empty());
  const drawing::FrameSnapshot fresh = session.BuildFrameSnapshot();
  EXPECT_TRUE(fresh.frame_annotation_items.empty());
  EXPECT_TRUE(fresh.label_items.empty());
}

TEST(FrameSessionLifecycle, BeforeInitialisingAndAfterShutdownTheFrameIsTheViewsOwn) {
  RecordingPresenter presenter;
  DocumentSession session{presenter};
  session.View().AddOverlayText({1, 2}, "kept");
  EXPECT_EQ(session.BuildFrameSnapshot().view_items.size(), 1u);
  ASSERT_TRUE(session.Initialize().has_value());
  session.Shutdown();
  session.View().AddOverlayText({3, 4}, "kept too");
  const drawing::FrameSnapshot frame = session.BuildFrameSnapshot();
  // Compared with the view's own list, which shows that nothing was added after shutdown; the
  // check that follows keeps two empty lists from passing as equal.
  EXPECT_EQ(frame.view_items, session.View().OverlayItems());
  EXPECT_FALSE(frame.view_items.empty());
  EXPECT_TRUE(frame.label_items.empty());
}

}  // namespace
}  // namespace application
