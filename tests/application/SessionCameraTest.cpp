// Camera requests and scene playback through the session, on a clock the test drives.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "application/ScenePlayer.h"
#include "application/support/SessionFixture.h"
#include "model/Scene.h"

namespace application {
namespace {

using document::DocumentError;
using document::DocumentErrorCode;
using Clock = std::chrono::steady_clock;

// Exercises the session's camera: setting, gliding, framing, showing and playing scenes, and the
// view requests. The test clock reads nowNs, and AdvanceSeconds moves it on and then runs a frame,
// so glides progress only when a test says so and take no real time. Scenes are written to the
// model in one operation and then reached through requests by index. Refused requests are compared
// by code and message, and the camera or the player is checked afterwards.
const std::string kInvalidCamera = "Camera must have a valid direction, up vector, and field of view.";

// Cameras that differ only in x, for eye and target alike, so one number tells which one the view
// has reached: 10 units back, 3 up, looking along +y.
model::Camera Looking(double x) {
  return model::Camera({x, -10.0, 3.0}, {x, 0.0, 0.0}, {0.0, 0.0, 1.0}, true, 40.0);
}

class SessionCameraTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // The lambda reads nowNs at each call, so changing the field is enough to move the session's
    // time.
    session.SetClock([this] { return Clock::time_point(std::chrono::nanoseconds(nowNs)); });
  }

  void AdvanceSeconds(double seconds) {
    // Time moves before the frame is run, so that frame already sees the new time. The cast cuts
    // off fractions of a nanosecond; the steps used here, such as 0.25 s, come out whole.
    nowNs += static_cast<std::int64_t>(seconds * 1e9);
    Frame();
  }

  /// Three scenes looking at x = 0, 10 and 20 and the given transition, in one operation.
  void AddThreeScenes(const model::SceneTransition& transition) {
    model::Model& model = session.GetModel();
    std::vector<model::Scene> scenes(3);
    // Indices count from 0 while the names count from 1: index 1 is "Scene 2" and looks at x = 10.
    for (int i = 0; i < 3; ++i) {
      scenes[i].name = "Scene " + std::to_string(i + 1);
      scenes[i].camera = Looking(10.0 * i);
    }
    // Scenes and transition share one operation, so a single undo takes back both.
    auto op = model.BeginOperation("Scenes");
    // A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.SetScenes(*op, scenes).has_value());
    ASSERT_TRUE(model.SetSceneTransition(*op, transition).has_value());
    ASSERT_TRUE(op->Commit().has_value());
    Frame();
  }

  std::int64_t nowNs = 1'000'000'000;
};

TEST_F(SessionCameraTest, CamerasThatFailTheCheckNeverReachTheView) {
  struct Row {
    const char* name;
    model::Camera camera;
    std::string message;
  };
  // The first row looks straight down with its up vector on the same line, which leaves no
  // sideways direction. Both ends of the field of view, 0 and 180, are refused. A value that is
  // not finite gets its own message.
  const std::vector<Row> rows = {
      {"up along the view", model::Camera({0, 0, 10}, {0, 0, 0}, {0, 0, 1}, true, 45.0), kInvalidCamera},
      {"field of view 0", model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 0.0), kInvalidCamera},
      {"field of view 180", model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 180.0), kInvalidCamera},
      {"eye on the target", model::Camera({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, true, 45.0), kInvalidCamera},
      {"infinite eye", model::Camera({INFINITY, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0),
       "Camera values must be finite."},
  };
  const model::Camera before = session.GetCamera();
  for (const Row& row : rows) {
    EXPECT_EQ(session.SetCamera(row.camera).error(), (DocumentError{DocumentErrorCode::kInvalidArgument, row.message}))
        << row.name;
    // One second is a valid glide time, so the error can come only from the camera.
    EXPECT_EQ(session.GlideCamera(row.camera, 1.0).error().message, row.message) << row.name;
    // Checked for each row after both calls, so neither the refused set nor the refused glide may
    // have touched the view.
    EXPECT_TRUE(SameCamera(session.GetCamera(), before)) << row.name;
  }
  ASSERT_TRUE(session.SetCamera(Looking(5.0)).has_value());
  EXPECT_TRUE(SameCamera(session.GetCamera(), Looking(5.0)));
}

TEST_F(SessionCameraTest, AGlideChecksItsTimeAndEndsOnItsCameraAtTheEndTime) {
  const DocumentError outOfRange{DocumentErrorCode::kInvalidArgument, "The glide time is out of range"};
  // Just over the limit is refused while exactly 60 is accepted below, so the bound is inclusive.
  // NaN compares false with everything, so a check that only looked for values below 0 or above 60
  // would miss it.
  EXPECT_EQ(session.GlideCamera(Looking(5.0), 60.000001).error(), outOfRange);
  EXPECT_EQ(session.GlideCamera(Looking(5.0), -0.5).error(), outOfRange);
  EXPECT_EQ(session.GlideCamera(Looking(5.0), NAN).error(), outOfRange);
  EXPECT_FALSE(session.Player().IsMoving());

  const model::Camera start = session.GetCamera();
  ASSERT_TRUE(session.GlideCamera(Looking(5.0), 60.0).has_value());
  EXPECT_TRUE(session.Player().IsMoving());
  AdvanceSeconds(30.0);
  EXPECT_FALSE(SameCamera(session.GetCamera(), start));
  EXPECT_FALSE(SameCamera(session.GetCamera(), Looking(5.0))) << "half way it is still on its way";
  // 30 + 30 reaches the end time exactly. The camera must then be the requested one, and the
  // player must have stopped in that same frame.
  AdvanceSeconds(30.0);
  EXPECT_TRUE(SameCamera(session.GetCamera(), Looking(5.0)));
  EXPECT_FALSE(session.Player().IsMoving());
}

TEST_F(SessionCameraTest, FramingChecksThePaddingAndNeedsSomethingToFrame) {
  FrameRequest request;
  request.padding = 0.41;
  EXPECT_EQ(session.FrameBounds(request).error(),
            (DocumentError{DocumentErrorCode::kInvalidArgument, "The padding is out of range."}));
  // 0.4 is the largest padding allowed: the request passes that check and gets as far as the next
  // error, the missing bounds.
  request.padding = 0.4;
  EXPECT_EQ(session.FrameBounds(request).error(),
            (DocumentError{DocumentErrorCode::kInvalidArgument, "There is nothing to frame."}))
      << "the empty model has no bounds";

  cgmath::BBox3<double> box;
  box.Extend(cgmath::Point3<double>{-1, -1, -1});
  box.Extend(cgmath::Point3<double>{1, 1, 1});
  // A box in the request is framed in place of the model's bounds, which are still empty.
  request.box = box;
  const model::Camera before = session.GetCamera();
  ASSERT_TRUE(session.FrameBounds(request).has_value());
  EXPECT_FALSE(SameCamera(session.GetCamera(), before)) << "a zero glide lands at once";
  const cgmath::Point3<double> target = session.GetCamera().GetTarget();
  // The sum of absolute values is 0 only if each coordinate is 0, the middle of a box from -1 to
  // 1.
  EXPECT_NEAR(std::abs(target.x) + std::abs(target.y) + std::abs(target.z), 0.0, 1e-9) << "centred on the box";
}

TEST_F(SessionCameraTest, PlayingFromSceneOnesCameraShowsTheFollowingScenesInTurn) {
  AddThreeScenes(model::SceneTransition{1, 2.0, 1.0});
  // This is the camera of the scene at index 1. Playback recognises it and begins with the
  // following scene, index 2, instead of starting from 0.
  ASSERT_TRUE(session.SetCamera(Looking(10.0)).has_value());
  ASSERT_TRUE(session.Execute(PlayScenesAction{}).has_value());

  std::vector<std::uint64_t> order;
  // At most 40 frames of half a second, so a player that hangs fails the comparison after 20
  // simulated seconds instead of looping for ever.
  for (int frame = 0; frame < 40 && order.size() < 5; ++frame) {
    const std::optional<std::uint64_t> scene = session.Player().CurrentScene();
    // A scene stays current over several frames, so it is noted only when it differs from the last
    // one noted.
    if (scene && (order.empty() || order.back() != *scene)) order.push_back(*scene);
    AdvanceSeconds(0.5);
  }
  // After index 2 the player wraps round to 0, and the second round repeats the first.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 0, 1, 2, 0}));
  EXPECT_TRUE(session.Player().IsPlaying());

  // Mid-glide the user moves the camera: the player stops and leaves the camera alone.
  AdvanceSeconds(0.25);
  // Makes sure the step above landed inside a glide; during a pause the rest of the test would
  // prove less.
  ASSERT_TRUE(session.Player().IsMoving());
  ASSERT_TRUE(session.SetCamera(Looking(-7.0)).has_value());
  // A frame is needed for the player to notice that the camera is no longer where it put it. Had
  // it carried on, this step would have overwritten the user's camera.
  AdvanceSeconds(0.5);
  EXPECT_FALSE(session.Player().IsPlaying());
  EXPECT_FALSE(session.Player().IsMoving());
  EXPECT_TRUE(SameCamera(session.GetCamera(), Looking(-7.0)));
}

TEST_F(SessionCameraTest, ShowingAScene) {
  AddThreeScenes(model::SceneTransition{0, 1.0, 1.0});
  // Valid indices are 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(session.Execute(ShowSceneAction{3, std::nullopt}).error(),
            (DocumentError{DocumentErrorCode::kFailed, "There is no such scene"}));
  // The scene exists, so it is the time that is refused: the limit of 60 seconds holds here too.
  EXPECT_EQ(session.Execute(ShowSceneAction{1, 61.0}).error(),
            (DocumentError{DocumentErrorCode::kInvalidArgument, "The glide time is out of range"}));
  // Four seconds against the model's one: after two seconds a glide with the model's time would
  // have ended, so still moving shows which one was used.
  ASSERT_TRUE(session.Execute(ShowSceneAction{1, 4.0}).has_value());
  AdvanceSeconds(2.0);
  EXPECT_TRUE(session.Player().IsMoving()) << "the given glide time replaces the model's second";
  AdvanceSeconds(2.0);
  EXPECT_TRUE(SameCamera(session.GetCamera(), Looking(10.0)));
}

TEST_F(SessionCameraTest, UndoAndANewDocumentStopAGlide) {
  AddThreeScenes(model::SceneTransition{1, 2.0, 1.0});
  ASSERT_TRUE(session.Execute(ShowSceneAction{2, std::nullopt}).has_value());
  ASSERT_TRUE(session.Player().IsMoving());
  // Takes back the operation that made the scenes, so the glide's goal is gone from the model and
  // no scene is current any more.
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
  EXPECT_FALSE(session.Player().IsMoving());
  EXPECT_EQ(session.Player().CurrentScene(), std::nullopt);

  ASSERT_TRUE(session.GlideCamera(Looking(3.0), 5.0).has_value());
  ASSERT_TRUE(session.Player().IsMoving());
  ASSERT_TRUE(session.Execute(NewDocumentAction{}).has_value());
  // The request only leaves a replacement pending; the document changes once that has been
  // resolved.
  ASSERT_TRUE(session.ResolvePendingReplacement(true).has_value());
  EXPECT_FALSE(session.Player().IsMoving()) << "the new document stops the glide of the old one";
}

TEST_F(SessionCameraTest, ZoomToSelectionNeedsASelectionWithBounds) {
  EXPECT_EQ(session.Execute(ZoomSelectionAction{}).error(),
            (DocumentError{DocumentErrorCode::kInvalidArgument, "Select something to zoom to."}));
  AddEdge({10, 10, 0}, {12, 10, 0});
  Frame();
  // Added directly to the session's selection, with no pick or tool involved.
  ASSERT_TRUE(session.GetSelection().Add(session.GetModel().RootContext().Edges().front()).has_value());
  const std::optional<cgmath::BBox3<double>> bounds = session.SelectionBounds();
  ASSERT_TRUE(bounds.has_value());
  EXPECT_EQ(bounds->min, (cgmath::Point3<double>{10, 10, 0}));
  EXPECT_EQ(bounds->max, (cgmath::Point3<double>{12, 10, 0}));
  ASSERT_TRUE(session.Execute(ZoomSelectionAction{}).has_value());
  // The edge spans x from 10 to 12, so its middle is 11.
  EXPECT_NEAR(session.GetCamera().GetTarget().x, 11.0, 1e-9);
}

TEST_F(SessionCameraTest, ViewRequestsSetTheViewAndFitTheModel) {
  AddEdge({-4, 2, 0}, {6, 2, 0});
  Frame();
  ASSERT_TRUE(session.Execute(SetProjectionAction{false}).has_value());
  EXPECT_FALSE(session.GetCamera().IsPerspective());
  ASSERT_TRUE(session.Execute(ShowAxesAction{false}).has_value());
  EXPECT_FALSE(session.View().ShowsAxes());
  // The three flags stand for hidden geometry, hidden objects and guides, in the order in which
  // they are checked below.
  ASSERT_TRUE(session.Execute(RevealHiddenAction{true, true, false}).has_value());
  EXPECT_TRUE(session.View().ShowsHiddenGeometry());
  EXPECT_TRUE(session.View().ShowsHiddenObjects());
  EXPECT_FALSE(session.View().ShowsGuides());
  ASSERT_TRUE(session.Execute(ShowSectionDisplayAction{false, true, false}).has_value());
  EXPECT_FALSE(session.View().ShowsSectionPlanes());
  EXPECT_TRUE(session.View().ShowsSectionCuts());
  EXPECT_FALSE(session.View().ShowsSectionFill());

  ASSERT_TRUE(session.Execute(SetStandardViewAction{1}).has_value());  // top
  const model::Camera top = session.GetCamera();
  // The line runs from x = -4 to 6, so its middle is 1, and it lies at y = 2 throughout. Choosing
  // a standard view therefore fits the model as well as turning the camera.
  EXPECT_NEAR(top.GetTarget().x, 1.0, 1e-9) << "fitted to the line's middle";
  EXPECT_NEAR(top.GetTarget().y, 2.0, 1e-9);
  EXPECT_GT(top.GetEye().z, top.GetTarget().z);
  EXPECT_NEAR(top.GetEye().x, top.GetTarget().x, 1e-9) << "looking straight down";

  // Moves the view far off to x = 50 first, so that finding it at 1 again must be the work of the
  // zoom.
  ASSERT_TRUE(session.SetCamera(Looking(50.0)).has_value());
  ASSERT_TRUE(session.Execute(ZoomExtentsAction{}).has_value());
  EXPECT_NEAR(session.GetCamera().GetTarget().x, 1.0, 1e-9);
}

}  // namespace
}  // namespace application
