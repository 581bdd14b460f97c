// Keeping the scene in step with edits through the session: a failed rebuild is shown once
// and withholds editing, a refused scene is offered again, and edits are counted.
#include <gtest/gtest.h>

#include "application/support/SessionFixture.h"

namespace application {
namespace {

using document::DocumentErrorCode;

using SessionSyncTest = SessionFixture;

TEST_F(SessionSyncTest, AnEditIsRebuiltAndPresentedOnTheNextFrame) {
  // Calls are counted from here, because the builder may already have run while the fixture was
  // set up.
  const int calls = builder.calls;
  AddEdge({0, 0, 0}, {1, 0, 0});
  Frame();
  EXPECT_EQ(builder.calls, calls + 1);
  ASSERT_TRUE(session.PresentedScene().has_value());
  EXPECT_EQ(session.PresentedScene()->modelRevision, session.GetModel().GetRevision());
  EXPECT_EQ(session.UsageCounters().edits, 1u);
  Frame();  // nothing new: nothing built
  EXPECT_EQ(builder.calls, calls + 1);

  // The operation name is what marks this edit as an import.
  AddEdge({0, 0, 0}, {0, 1, 0}, "Import chair");
  // Synchronising through the host does at once what the next frame would do, so no Frame() is
  // needed before the check.
  ASSERT_TRUE(session.Host().Synchronize().has_value());
  EXPECT_EQ(session.PresentedScene()->modelRevision, session.GetModel().GetRevision());
  EXPECT_EQ(session.UsageCounters().edits, 1u);  // imports are not counted as edits
}

TEST_F(SessionSyncTest, AFailedRebuildIsShownOnceAndWithholdsEditingUntilTheModelMovesOn) {
  // The revision is copied before the edit, to show later that the old scene stays on screen.
  const std::uint64_t shownRevision = session.PresentedScene()->modelRevision;
  // The builder fails with this text, and the session puts its own words in front of it.
  builder.failure = "out of memory";
  AddEdge({0, 0, 0}, {1, 0, 0});
  // Taken after the edit, so that only messages shown by the frame are counted.
  const std::uint64_t serial = session.MessageSerial();
  const int calls = builder.calls;
  Frame();
  EXPECT_EQ(session.Message(), "Could not rebuild the edited model: out of memory");
  EXPECT_EQ(session.MessageSerial(), serial + 1);
  EXPECT_EQ(builder.calls, calls + 1);
  // The last good scene remains presented when its successor cannot be built.
  EXPECT_EQ(session.PresentedScene()->modelRevision, shownRevision);
  // Editing is withheld; undo and redo (a ready document) still run.
  EXPECT_EQ(session.CheckAccess(AccessKind::Editable).error().code, DocumentErrorCode::kUnavailable);
  // Undo asks for less than Editable access. If it did not, a model that cannot be built could not
  // be taken back through the session.
  EXPECT_TRUE(session.CheckAccess(RequiredAccess(UndoAction{})).has_value());

  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(builder.calls, calls + 1);  // not rebuilt again for this revision
  EXPECT_EQ(session.MessageSerial(), serial + 1);
  // This succeeds although the model is still not shown: the failure was reported for this
  // revision, and the same revision is not tried again.
  const auto host = session.Host().Synchronize();  // nothing pending: nothing to do
  EXPECT_TRUE(host.has_value());

  // Undo moves the model on: it is rebuilt, and editing comes back.
  builder.failure.reset();
  ASSERT_TRUE(session.GetModel().Undo().has_value());
  Frame();
  // Two builds since the count was taken: the failed one and the one after the undo.
  EXPECT_EQ(builder.calls, calls + 2);
  EXPECT_TRUE(session.CheckAccess(AccessKind::Editable).has_value());
  EXPECT_EQ(session.PresentedScene()->modelRevision, session.GetModel().GetRevision());
}

TEST_F(SessionSyncTest, TheNextEditRebuildsAndShowsTheSameFailureAgain) {
  builder.failure = "out of memory";
  AddEdge({0, 0, 0}, {1, 0, 0});
  Frame();
  const std::uint64_t serial = session.MessageSerial();
  const int calls = builder.calls;

  // The edit reaches the model although the session withholds Editable access, so that refusal
  // does not lock the model itself.
  AddEdge({0, 0, 0}, {0, 1, 0});
  // The model has a new revision, so the rebuild is tried again, and its failure goes back to the
  // caller as well as to the message.
  const auto synced = session.Host().Synchronize();
  ASSERT_FALSE(synced.has_value());
  EXPECT_EQ(synced.error(), (document::DocumentError{DocumentErrorCode::kSyncFailed,
                                                     "Could not rebuild the edited model: out of memory"}));
  EXPECT_EQ(builder.calls, calls + 1);
  EXPECT_EQ(session.MessageSerial(), serial + 1);  // new changes: shown although the text is the same

  builder.failure.reset();
  AddEdge({0, 0, 0}, {0, 0, 1});
  Frame();
  EXPECT_EQ(builder.calls, calls + 2);
  EXPECT_TRUE(session.CheckAccess(AccessKind::Editable).has_value());
  // All three lines are there: a failed rebuild does not take back the edit that led to it.
  EXPECT_EQ(session.GetModel().RootContext().Edges().size(), 3u);
  EXPECT_EQ(session.PresentedScene()->modelRevision, session.GetModel().GetRevision());
}

TEST_F(SessionSyncTest, ARefusedSceneIsOfferedEachFrameWithoutRebuildOrRepeatedMessage) {
  // Here building works and presenting fails, so the finished scene can be kept and only the offer
  // has to be repeated.
  presenter.refusal = "swap chain lost";
  AddEdge({0, 0, 0}, {1, 0, 0});
  const std::uint64_t serial = session.MessageSerial();
  const int calls = builder.calls;
  // The size before the frame is also the index of the first scene offered after it, and is used
  // that way below.
  const std::size_t offered = presenter.offered.size();
  Frame();
  EXPECT_EQ(session.Message(), "Could not render the edited model: swap chain lost");
  EXPECT_EQ(session.MessageSerial(), serial + 1);
  EXPECT_FALSE(session.Availability().editable);

  for (int i = 1; i <= 3; ++i) {
    Frame();
    // One offer came from the first frame and one from each pass, so for i = 1 the size is offered
    // + 2.
    EXPECT_EQ(presenter.offered.size(), offered + 1 + i);
    // The same meshes each time show that the kept scene is offered again.
    EXPECT_EQ(presenter.offered.back().meshes, presenter.offered[offered].meshes);
  }
  EXPECT_EQ(builder.calls, calls + 1);
  EXPECT_EQ(session.MessageSerial(), serial + 1);

  presenter.refusal.reset();
  // No new edit is needed; the next frame offers the kept scene, and editing returns once it is
  // accepted.
  Frame();
  EXPECT_EQ(builder.calls, calls + 1);
  EXPECT_TRUE(session.Availability().editable);
  EXPECT_EQ(session.PresentedScene()->modelRevision, session.GetModel().GetRevision());
}

// Calls back into the session while a scene is being presented.
class ReentrantPresenter : public ScenePresenter {
 public:
  std::expected<void, std::string> PresentScene(drawing::RenderScene) override {
    // The pointer is null until the test sets it, so scenes presented before that do not call
    // back.
    if (session) {
      // This runs while the outer synchronisation is still waiting for PresentScene to return.
      inner = session->Host().Synchronize();
      // The flags are copied here because they change again once the outer call ends.
      flags = session->Flags();
    }
    // The scene is accepted whatever the inner call returned, so the outer synchronisation can
    // succeed.
    return {};
  }

  // Not owned. It is set after construction, since the session needs the presenter first.
  DocumentSession* session = nullptr;
  // Empty means the callback never ran, which is different from a call that returned an error.
  std::optional<std::expected<void, document::DocumentError>> inner;
  SessionFlags flags;
};

TEST(SessionReentryTest, ASynchronisationInsideASynchronisationIsRefused) {
  ReentrantPresenter presenter;
  // Declared after the presenter and therefore destroyed before it, so the session's reference
  // stays valid.
  DocumentSession session(presenter);
  ASSERT_TRUE(session.Initialize().has_value());
  presenter.session = &session;
  // The refused inner call returns the message currently shown, so a known text is put there
  // first.
  session.ShowMessage("earlier");
  {
    model::Model& model = session.GetModel();
    auto op = model.BeginOperation("Line");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().AddEdge(*op, {0, 0, 0}, {1, 0, 0}, std::nullopt, model::FaceFill{}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  session.Update(100, 100, 1.0f);
  ASSERT_TRUE(presenter.inner.has_value());
  EXPECT_EQ(*presenter.inner, std::unexpected(document::DocumentError{DocumentErrorCode::kSyncFailed, "earlier"}));
  EXPECT_TRUE(presenter.flags.synchronizing);
  EXPECT_FALSE(session.Flags().synchronizing);
  // The outer synchronisation still completes, and the edited revision is presented.
  EXPECT_EQ(session.PresentedScene()->modelRevision, session.GetModel().GetRevision());
}

TEST_F(SessionSyncTest, AnUnregisteredToolAndAPasteOfNothingAreRefused) {
  const document::DocumentError expected{DocumentErrorCode::kInvalidArgument, "Tool is not registered"};
  EXPECT_EQ(session.Host().ActivateTool(99).error(), expected);
  EXPECT_TRUE(session.Host().ActivateTool(3).has_value()) << "Select is registered";
  // Content without a payload never reaches the Paste tool, and Select stays.
  const document::DocumentError noPaste{DocumentErrorCode::kInvalidArgument, "Nothing to paste"};
  EXPECT_EQ(session.Host().BeginPaste(ClipboardContent{}).error(), noPaste);
  // A paste without a source gets the same refusal as empty clipboard content.
  EXPECT_EQ(session.Host().BeginPasteAt(nullptr, PasteRequest{}).error(), noPaste);
  EXPECT_EQ(session.CurrentToolId(), 3u);
  session.View().SetShowsGuides(false);
  session.View().SetShowsHiddenObjects(true);
  EXPECT_FALSE(session.Host().ShowsGuides());
  // Hidden geometry has a switch of its own: showing hidden objects must not turn it on.
  EXPECT_FALSE(session.Host().HiddenDisplay().hiddenGeometry);
  EXPECT_TRUE(session.Host().HiddenDisplay().hiddenObjects);
}

}  // namespace
}  // namespace application
