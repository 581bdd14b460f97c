// Replacing the document: a modified document parks the request until the user answers; a
// new document is installed at once.
#include <gtest/gtest.h>

#include "application/SessionDocument.h"
#include "application/support/SessionFixture.h"
#include "document/ExternalTool.h"

namespace application {
namespace {

using document::DocumentErrorCode;

// Checks when a request to replace the document is parked, carried out or refused. An unmodified
// document lets Open start its load at once, while a modified one holds the request until
// ResolvePendingReplacement answers it. A new document is installed inside the request itself and
// needs no frames. If the presenter refuses the new scene, the old document stays, and the failure
// reaches the caller as an error or, after a load, as the session's message.
class SessionReplacementTest : public SessionFixture {
 protected:
  void SetUp() override {
    // The base class must prepare the session first; the file written afterwards is the one that
    // the tests open.
    SessionFixture::SetUp();
    model::Model other = std::move(*MakeEmptyModel({}));
    WriteProjectAt(Other(), other, std::nullopt);
  }
  std::filesystem::path Other() const { return folder.Path() / "other.plen"; }

  testing_support::TempDir folder;
};

TEST_F(SessionReplacementTest, AnOpenOnAModifiedDocumentIsParkedUntilAnswered) {
  AddEdge({0, 0, 0}, {1, 0, 0});
  Frame();
  ASSERT_TRUE(session.IsModified());
  const std::uint64_t editedId = session.GetModel().GetId();

  // Success means only that the request was accepted. HasPendingReplacement and IsLoading tell
  // whether it was parked or started.
  ASSERT_TRUE(session.Open(Other()).has_value());
  EXPECT_TRUE(session.HasPendingReplacement());
  EXPECT_FALSE(session.IsLoading());
  // A parked replacement is not a pending load: the document stays editable.
  EXPECT_EQ(session.Availability(), (SessionAvailability{true, true, true, true, true}));

  // The parked request is neither overwritten nor joined by a second one. The sentence differs
  // from the refusal during a load, although the code is the same, and a request for a new
  // document is refused likewise.
  const auto second = session.Open(Other());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), (document::DocumentError{DocumentErrorCode::kUnavailable,
                                                     "Resolve the pending document replacement first"}));
  EXPECT_EQ(session.RequestReplacement(NewDocumentReplacement{}).error().code, DocumentErrorCode::kUnavailable);

  // Keeping the document drops the request.
  ASSERT_TRUE(session.ResolvePendingReplacement(false).has_value());
  EXPECT_FALSE(session.HasPendingReplacement());
  // A dropped request must not come back in a later frame: the edited model keeps its id and its
  // changes.
  Frame();
  EXPECT_EQ(session.GetModel().GetId(), editedId);
  EXPECT_TRUE(session.IsModified());

  // Proceeding loads the file and discards the edits.
  ASSERT_TRUE(session.Open(Other()).has_value());
  // The same Open is parked afresh, which shows that the earlier answer left nothing behind.
  ASSERT_TRUE(session.HasPendingReplacement());
  ASSERT_TRUE(session.ResolvePendingReplacement(true).has_value());
  EXPECT_FALSE(session.HasPendingReplacement());
  // The answer only starts the load; the edited document is replaced when FinishLoad has run the
  // frames.
  EXPECT_TRUE(session.IsLoading());
  ASSERT_TRUE(FinishLoad());
  EXPECT_NE(session.GetModel().GetId(), editedId);
  EXPECT_EQ(session.DocumentPath(), Other());
  EXPECT_FALSE(session.IsModified());
}

TEST_F(SessionReplacementTest, ResolvingWithoutAParkedReplacementDoesNothing) {
  const std::uint64_t id = session.GetModel().GetId();
  // Even the answer to proceed succeeds here without starting a load, so callers need not check
  // for a parked request first.
  EXPECT_TRUE(session.ResolvePendingReplacement(true).has_value());
  EXPECT_FALSE(session.IsLoading());
  EXPECT_EQ(session.GetModel().GetId(), id);
}

TEST_F(SessionReplacementTest, AnUnmodifiedDocumentLoadsAtOnce) {
  ASSERT_TRUE(session.Open(Other()).has_value());
  EXPECT_FALSE(session.HasPendingReplacement());
  EXPECT_TRUE(session.IsLoading());
  ASSERT_TRUE(FinishLoad());
  EXPECT_EQ(session.DocumentPath(), Other());
}

TEST_F(SessionReplacementTest, ANewDocumentIsInstalledWithoutALoad) {
  // The units must be set before the request, since the new model takes them when it is made.
  session.SetNewModelUnits({1, 2, true});
  const std::uint64_t id = session.GetModel().GetId();
  const std::size_t offered = presenter.offered.size();
  ASSERT_TRUE(session.RequestReplacement(NewDocumentReplacement{}).has_value());
  EXPECT_FALSE(session.IsLoading());
  // No frame runs between the request and these checks, so the install is complete when the call
  // returns, and no load status is left.
  EXPECT_EQ(session.LoadStatus(), LoadStatus::None);
  EXPECT_NE(session.GetModel().GetId(), id);
  EXPECT_EQ(session.GetModel().UnitSettings(), (model::UnitSettings{1, 2, true}));
  // Exactly one scene is offered, so the new document is drawn once for its install.
  EXPECT_EQ(presenter.offered.size(), offered + 1);
  EXPECT_EQ(session.PresentedScene()->modelId, session.GetModel().GetId());
}

TEST_F(SessionReplacementTest, ANewDocumentThePresenterRefusesKeepsTheOldOne) {
  const std::uint64_t id = session.GetModel().GetId();
  // The presenter is asked before the old document is given up, so its refusal leaves the old
  // model and its scene in place.
  presenter.refusal = "device lost";
  const auto refused = session.RequestReplacement(NewDocumentReplacement{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (document::DocumentError{DocumentErrorCode::kSyncFailed,
                                                      "Could not render the model: device lost"}));
  EXPECT_EQ(session.GetModel().GetId(), id);
  EXPECT_EQ(session.PresentedScene()->modelId, id);
}

TEST_F(SessionReplacementTest, ALoadedFileThePresenterRefusesIsNotInstalled) {
  const std::uint64_t id = session.GetModel().GetId();
  ASSERT_TRUE(session.Open(Other()).has_value());
  // Set after Open and before any frame, so the file itself loads well and only the install meets
  // the refusal.
  presenter.refusal = "device lost";
  ASSERT_TRUE(FinishLoad());
  // The request returned long ago, so the failure appears in the message and the status, not as a
  // returned error.
  EXPECT_EQ(session.Message(), "Could not render the model: device lost");
  EXPECT_EQ(session.LoadStatus(), LoadStatus::Failed);
  EXPECT_EQ(session.GetModel().GetId(), id);
  EXPECT_TRUE(session.DocumentPath().empty());
}

}  // namespace
}  // namespace application
