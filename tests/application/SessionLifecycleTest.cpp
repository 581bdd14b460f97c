// The session's lifecycle: initialisation, shutdown, the new-model units, the message line
// and the guard on the model without a document.
#include "application/DocumentSession.h"

#include <gtest/gtest.h>

#include <cmath>

#include "application/SessionDocument.h"
#include "application/support/RecordingPresenter.h"
#include "model/support/DeathSupport.h"

namespace application {
namespace {

using document::DocumentErrorCode;

double Distance(const cgmath::Point3<double>& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

TEST(SessionLifecycleTest, BeforeInitializeNothingButAlwaysPasses) {
  RecordingPresenter presenter;
  DocumentSession session(presenter);
  EXPECT_FALSE(session.HasDocument());
  EXPECT_TRUE(session.CheckAccess(AccessKind::Always).has_value());
  // The error is about the session and not about the file, so access is checked before the path
  // can matter.
  const auto refused = session.Open("/tmp/none.plen");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (document::DocumentError{DocumentErrorCode::kNotInitialized, "Session is not initialized"}));
  // These queries have harmless answers without a document: an error, an empty path, false.
  // GetModel and GetSelection stop the program instead, as the death test at the end shows.
  EXPECT_FALSE(session.EncodeRecovery().has_value());
  EXPECT_TRUE(session.DocumentPath().empty());
  EXPECT_FALSE(session.IsModified());
}

TEST(SessionLifecycleTest, InitializeTwiceKeepsTheFirstDocument) {
  RecordingPresenter presenter;
  DocumentSession session(presenter);
  ASSERT_TRUE(session.Initialize().has_value());
  const std::uint64_t firstId = session.GetModel().GetId();
  EXPECT_EQ(presenter.offered.size(), 1u);

  const auto again = session.Initialize();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(),
            (document::DocumentError{DocumentErrorCode::kAlreadyInitialized, "Session is already initialized"}));
  EXPECT_EQ(session.GetModel().GetId(), firstId);
  // The count is still one, so the refused call presented no second scene and left the first
  // document in place.
  EXPECT_EQ(presenter.offered.size(), 1u);
}

TEST(SessionLifecycleTest, ShutdownThenInitializeMakesAnEmptyModelInTheNewModelUnits) {
  RecordingPresenter presenter;
  DocumentSession session(presenter);
  ASSERT_TRUE(session.Initialize().has_value());
  EXPECT_EQ(session.GetModel().UnitSettings(), (model::UnitSettings{4, 3, true}));
  const std::uint64_t firstId = session.GetModel().GetId();
  session.ShowMessage("kept");

  // Sets the units for models made later. The current model keeps its own, and the value is used
  // by the Initialize call after Shutdown.
  session.SetNewModelUnits({2, 1, false});
  // The two refused values must leave {2, 1, false} in force. Each has one bad field, so the unit
  // code and the decimals are checked separately.
  session.SetNewModelUnits({6, 1, false});  // no such unit: ignored
  session.SetNewModelUnits({2, 7, false});  // too many decimals: ignored
  session.Shutdown();
  EXPECT_FALSE(session.HasDocument());
  EXPECT_TRUE(session.DocumentPath().empty());
  EXPECT_TRUE(session.OpenedDocumentPath().empty());
  EXPECT_FALSE(session.Availability().initialized);
  EXPECT_FALSE(session.PresentedScene().has_value());

  ASSERT_TRUE(session.Initialize().has_value());
  model::Model& model = session.GetModel();
  // A new id shows that the model was made afresh and not kept from before the shutdown.
  EXPECT_NE(model.GetId(), firstId);
  EXPECT_EQ(model.UnitSettings(), (model::UnitSettings{2, 1, false}));
  EXPECT_TRUE(model.RootContext().Edges().empty());
  EXPECT_TRUE(model.RootContext().Faces().empty());
  EXPECT_FALSE(session.IsModified());
  EXPECT_TRUE(session.DocumentPath().empty());
  EXPECT_TRUE(session.GetSelection().Elements().empty());
  // The message line belongs to the session and not to the document, so it outlives Shutdown and
  // the next Initialize.
  EXPECT_EQ(session.Message(), "kept");
  EXPECT_EQ(session.Availability(), (SessionAvailability{true, true, true, true, true}));
  ASSERT_TRUE(session.PresentedScene().has_value());
  EXPECT_EQ(session.PresentedScene()->modelId, model.GetId());
  EXPECT_EQ(session.CurrentToolId(), 3u) << "the session starts with Select";

  // The default camera of an empty model: radius 5 seen through 45 degrees with a 15 % margin.
  const model::Camera& camera = session.View().Camera();
  EXPECT_NEAR(Distance(camera.GetEye()), 5.0 / std::sin(0.39269908169872414) * 1.15, 1e-9);
  EXPECT_NEAR(camera.GetEye().x, -camera.GetEye().y, 1e-9);
  EXPECT_TRUE(camera.IsPerspective());
}

TEST(SessionLifecycleTest, AFirstSceneThatCannotBeShownLeavesTheSessionShutDown) {
  RecordingPresenter presenter;
  // Set before Initialize, so the very first scene is refused and the session has no earlier one
  // to fall back on.
  presenter.refusal = "no device";
  DocumentSession session(presenter);
  const auto failed = session.Initialize();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, DocumentErrorCode::kNotInitialized);
  EXPECT_EQ(failed.error().message, "Could not render the edited model: no device");
  // The same text goes to the caller and to the message line.
  EXPECT_EQ(session.Message(), failed.error().message);
  EXPECT_FALSE(session.HasDocument());
  EXPECT_FALSE(session.Availability().initialized);

  // With the refusal lifted the same session can be initialized. If the failed attempt had left it
  // marked as initialized, this call would be refused as a second one.
  presenter.refusal.reset();
  EXPECT_TRUE(session.Initialize().has_value());
}

TEST(SessionLifecycleTest, EveryMessageAdvancesTheSerial) {
  RecordingPresenter presenter;
  DocumentSession session(presenter);
  const std::uint64_t before = session.MessageSerial();
  session.ShowMessage("same");
  session.ShowMessage("same");
  // Two equal texts count as two messages, so a reader that watches the serial notices a repeat
  // that comparing texts would miss.
  EXPECT_EQ(session.MessageSerial(), before + 2);
  EXPECT_EQ(session.Message(), "same");
}

TEST(SessionLifecycleTest, TheFrameSizesTheViewInLogicalUnits) {
  RecordingPresenter presenter;
  DocumentSession session(presenter);
  ASSERT_TRUE(session.Initialize().has_value());
  session.Update(1000, 501, 2.0f);
  // The height is 501 / 2 = 250.5 and becomes 250, while the framebuffer size keeps the exact 501
  // pixels.
  EXPECT_EQ(session.View().Size(), (viewport::PixelSize{500, 250}));
  EXPECT_EQ(session.View().FramebufferSize(), (viewport::PixelSize{1000, 501}));
  // The lower limit avoids a division by zero: 3 / 0.01 gives 300 and 2 / 0.01 gives 200.
  session.Update(3, 2, 0.0f);  // a scale of 0 counts as 0.01
  EXPECT_EQ(session.View().Size(), (viewport::PixelSize{300, 200}));
  EXPECT_FLOAT_EQ(session.View().PixelScale(), 0.01f);
}

TEST(SessionLifecycleDeathTest, TheModelWithoutADocumentIsAFailedCheck) {
  RecordingPresenter presenter;
  DocumentSession session(presenter);
  // EXPECT_DEATH matches its pattern against the standard error of the dying process, so logging
  // is sent there first, within the same statement. The outer parentheses keep the comma
  // expression together as one macro argument.
  EXPECT_DEATH((model::testing::LogToStderr(), (void)session.GetModel()), "CHECK FAILED");
  EXPECT_DEATH((model::testing::LogToStderr(), (void)session.GetSelection()), "CHECK FAILED");
}

}  // namespace
}  // namespace application
