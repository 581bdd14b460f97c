// The animation export through the shell's frame steps on a real session drawn in a hidden
// window's context: a second start drops the first export unwritten, the export's clock gives
// way to the real one afterwards, and another model or a failed snapshot pass ends it with no
// file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppImpl.h"
#include "app/support/BoxProject.h"
#include "app/support/RecordedShellTest.h"
#include "render/SnapshotTarget.h"

namespace {

namespace fs = std::filesystem;

constexpr application::AnimationExportOptions kOptions{32, 24, 10};

class AppAnimationTest : public app_testing::RecordedShellTest {
 protected:
  AppAnimationTest() : RecordedShellTest("app-animation") {}

  void SetUp() override {
    RecordedShellTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(render::CreateSnapshotTarget(app_.snapshot_target, kOptions.width, kOptions.height, 1).has_value());
    // Three scenes round the origin, gliding 0.3 s and pausing 0.2 s.
    model::Model& model = app_.session.GetModel();
    auto op = model.BeginOperation("Scenes");
    ASSERT_TRUE(op.has_value());
    const auto scene = [](const char* name, cgmath::Point3<double> eye) {
      return model::Scene{name, model::Camera(eye, {0, 0, 0}, {0, 0, 1}, true, 45.0), std::nullopt, std::nullopt};
    };
    ASSERT_TRUE(
        model.SetScenes(*op, {scene("Front", {0, -10, 2}), scene("Side", {10, 0, 2}), scene("Back", {0, 10, 2})})
            .has_value());
    ASSERT_TRUE(model.SetSceneTransition(*op, model::SceneTransition{1, 0.3, 0.2}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  void TearDown() override {
    app_.snapshot_target.Release();
    RecordedShellTest::TearDown();
  }

  /// One frame of a running export as the window's frame takes it: the check, the session's
  /// update, and the snapshot pass's output step.
  void Frame(bool snapshotRendered = true) {
    app_.CheckAnimationExport();
    app_.session.Update(kOptions.width, kOptions.height, 1.0f);
    App::Impl::FramePlan plan;
    plan.animation_frame = app_.animation_export.has_value();
    plan.presentation = app_.session.GetPresentationState();
    App::Impl::CaptureResult result;
    result.rendered = snapshotRendered;
    app_.CompleteFrameOutputs(plan, result);
  }
  /// Frames until the export has ended (600 at most).
  void RunToTheEnd() {
    for (int i = 0; i < 600 && app_.animation_export; ++i) Frame();
    ASSERT_FALSE(app_.animation_export.has_value());
  }
};

TEST_F(AppAnimationTest, ASecondStartDropsTheFirstExportUnwritten) {
  const fs::path first = folder_ / "first.gif";
  const fs::path second = folder_ / "second.gif";
  app_.StartAnimation(kOptions, first);
  ASSERT_TRUE(app_.animation_export.has_value());
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_GT(app_.animation_export->frames_written, 0u);
  app_.StartAnimation(kOptions, second);
  ASSERT_TRUE(app_.animation_export.has_value());
  EXPECT_EQ(app_.animation_export->frames_written, 0u) << "the new export starts from the first scene";
  EXPECT_EQ(app_.animation_export->path, second);
  RunToTheEnd();
  EXPECT_EQ(app_.session.Message(), "");
  EXPECT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(first)) << "the dropped export is never written";
}

TEST_F(AppAnimationTest, ThePlaybackRunsOnTheExportsClockThenOnTheRealOne) {
  app_.StartAnimation(kOptions, folder_ / "tour.gif");
  // Into the first glide: the held frames, then two frames of the playback.
  while (app_.animation_export && app_.animation_export->frames_written < app_.animation_export->min_frames + 2) {
    Frame();
  }
  ASSERT_TRUE(app_.animation_export.has_value());
  ASSERT_TRUE(app_.session.GetPresentationState().sceneTransitionMoving);
  // Real time passing between frames moves nothing: the clock stands at the frames added.
  app_.session.Update(kOptions.width, kOptions.height, 1.0f);
  const model::Camera during = app_.session.GetCamera();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  app_.session.Update(kOptions.width, kOptions.height, 1.0f);
  EXPECT_TRUE(application::SameCamera(app_.session.GetCamera(), during));
  // Each added frame moves the glide on by one frame period.
  Frame();
  app_.session.Update(kOptions.width, kOptions.height, 1.0f);
  const model::Camera next = app_.session.GetCamera();
  EXPECT_FALSE(application::SameCamera(next, during));
  RunToTheEnd();
  ASSERT_TRUE(fs::exists(folder_ / "tour.gif"));

  // After the export the scenes play on the real clock.
  ASSERT_TRUE(app_.session.Execute(gui::AppRequest{application::PlayScenesAction{}}).has_value());
  app_.session.Update(kOptions.width, kOptions.height, 1.0f);
  const model::Camera started = app_.session.GetCamera();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  app_.session.Update(kOptions.width, kOptions.height, 1.0f);
  EXPECT_FALSE(application::SameCamera(app_.session.GetCamera(), started)) << "real time moves the glide";
}

TEST_F(AppAnimationTest, AnotherModelOrAFailedSnapshotEndsTheExportWithoutAFile) {
  const fs::path target = folder_ / "stopped.gif";
  // A failed snapshot pass has shown its own message; the export ends with only that one.
  app_.StartAnimation(kOptions, target);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_TRUE(app_.animation_export.has_value());
  app_.session.ShowMessage("Could not prepare snapshot: no room");
  const std::uint64_t serial = app_.session.MessageSerial();
  Frame(false);
  EXPECT_FALSE(app_.animation_export.has_value());
  EXPECT_EQ(app_.session.Message(), "Could not prepare snapshot: no room");
  EXPECT_EQ(app_.session.MessageSerial(), serial) << "no second message";
  EXPECT_FALSE(app_.session.GetPresentationState().scenesPlaying);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(fs::exists(target));

  // Another model opened while the tour plays stops it at the next frame.
  app_.StartAnimation(kOptions, target);
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_TRUE(app_.animation_export.has_value());
  const fs::path box = folder_ / "other.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
  ASSERT_TRUE(app_.OpenModel(box).has_value());
  if (app_.session.HasPendingReplacement()) ASSERT_TRUE(app_.session.ResolvePendingReplacement(true).has_value());
  FinishLoad();
  Frame();
  EXPECT_FALSE(app_.animation_export.has_value());
  EXPECT_EQ(app_.session.Message(), "The animation export stopped because another model was opened.");
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
