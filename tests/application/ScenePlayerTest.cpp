// The scene player driven frame by frame as the session drives it, on a clock the test moves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "application/ScenePlayer.h"

namespace application {
namespace {

// The player's clock counts in whole nanoseconds, while the transition times are in seconds.
constexpr std::int64_t kSecond = 1'000'000'000;

// These cameras differ only in x, so a straight glide between two of them must leave the eye's y
// at -10.
model::Camera CameraAt(double x) {
  return model::Camera({x, -10.0, 3.0}, {x, 0.0, 0.0}, {0.0, 0.0, 1.0}, true, 40.0);
}

std::vector<model::Scene> ThreeScenes() {
  std::vector<model::Scene> scenes(3);
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    scenes[i].name = "Scene " + std::to_string(i + 1);
    // The eyes lie at x = 0, 10 and 20, so a view starting at x = -5 matches none of them.
    scenes[i].camera = CameraAt(10.0 * static_cast<double>(i));
  }
  return scenes;
}

/// The session's frame step: the player's camera goes on the view, the view's camera back to
/// the player, and the reached scene is taken.
struct Session {
  ScenePlayer player;
  model::Camera view;
  std::vector<model::Scene> scenes;
  model::SceneTransition transition{1, 2.0, 1.0};
  std::int64_t now = 0;

  std::optional<std::uint64_t> Frame(std::int64_t step) {
    now += step;
    if (const std::optional<model::Camera> camera = player.Advance(view, scenes, transition, now)) {
      view = *camera;
    }
    // Handed back in every frame, even when Advance gave no camera. It tells the player what the
    // view showed last, so a camera that differs at the next Advance can be taken as moved by the
    // user.
    player.SetViewCamera(view);
    return player.TakeReachedScene();
  }
};

TEST(ScenePlayer, ShowingASceneGlidesAndEndsOnItsCamera) {
  Session s{.view = CameraAt(-5.0), .scenes = ThreeScenes()};
  // The clock stands at 0 and the glide takes 2 s, so it ends when `now` reaches 2 s.
  s.player.GlideToScene(2, s.view, s.scenes, s.transition, s.now);
  EXPECT_TRUE(s.player.IsMoving());
  EXPECT_EQ(s.player.TransitionSeconds(), 2.0);
  EXPECT_EQ(s.player.CurrentScene(), 2u);

  // The scene is reported in the first frame, long before the camera gets there, and taking it
  // clears it: the next frame returns nothing.
  EXPECT_EQ(s.Frame(kSecond / 2), 2u);
  const double quarter = s.view.GetEye().x;
  // Asks only that the eye has left the start and not yet reached the target, so the pace of the
  // glide stays open.
  EXPECT_GT(quarter, -5.0);
  EXPECT_LT(quarter, 20.0);
  EXPECT_EQ(s.Frame(kSecond / 2), std::nullopt);
  EXPECT_GT(s.view.GetEye().x, quarter);
  // Straight motion: the eye moves along the line between the two eyes.
  EXPECT_NEAR(s.view.GetEye().y, -10.0, 1e-12);

  // Half a second twice and then one second make the full 2 s, so this frame must land on the
  // target exactly.
  s.Frame(kSecond);  // the clock's end time
  EXPECT_TRUE(SameCamera(s.view, s.scenes[2].camera));
  EXPECT_FALSE(s.player.IsMoving());
  EXPECT_EQ(s.player.CurrentScene(), std::nullopt);
  EXPECT_EQ(s.player.TransitionSeconds(), 0.0);
  // A finished player gives no camera, which leaves the view to the user.
  EXPECT_EQ(s.player.Advance(s.view, s.scenes, s.transition, s.now + kSecond), std::nullopt);
}

TEST(ScenePlayer, ShowingTheSceneAlreadyInViewMovesNothing) {
  Session s{.scenes = ThreeScenes()};
  s.view = s.scenes[1].camera;
  s.player.GlideToScene(1, s.view, s.scenes, s.transition, s.now);
  EXPECT_FALSE(s.player.IsMoving());
  // Nothing moves, yet the first Advance still returns the target camera. After it there is no
  // current scene.
  const std::optional<model::Camera> camera = s.player.Advance(s.view, s.scenes, s.transition, s.now);
  ASSERT_TRUE(camera.has_value());
  EXPECT_TRUE(SameCamera(*camera, s.scenes[1].camera));
  EXPECT_EQ(s.player.CurrentScene(), std::nullopt);
}

TEST(ScenePlayer, PlayingStartsAfterTheSceneInViewWrapsAroundAndReportsOneFrameLate) {
  Session s{.scenes = ThreeScenes(), .transition = {0, 1.0, 0.5}};
  s.view = s.scenes[1].camera;
  s.player.Play(s.view, s.scenes, s.transition, s.now);
  EXPECT_TRUE(s.player.IsPlaying());
  // The view shows scene 1, so playing begins with the one after it.
  EXPECT_EQ(s.player.CurrentScene(), 2u);

  // Frames of 0.25 s: each scene takes 1 s to reach and pauses 0.5 s, six frames a scene.
  std::vector<std::uint64_t> shown;
  std::vector<std::uint64_t> reported;
  std::vector<int> reportFrames;
  std::vector<int> startFrames;
  std::optional<std::uint64_t> lastCurrent = s.player.CurrentScene();
  // Play has already started scene 2, so it is recorded before the first frame; the loop sees only
  // the changes that follow.
  shown.push_back(*lastCurrent);
  // At six frames a scene, new scenes start in frames 6, 12, 18 and 24. The last one is reported
  // in frame 25, which is why the loop runs that far.
  for (int frame = 1; frame <= 25; ++frame) {
    if (const std::optional<std::uint64_t> reached = s.Frame(kSecond / 4)) {
      reported.push_back(*reached);
      reportFrames.push_back(frame);
    }
    if (s.player.CurrentScene() != lastCurrent) {
      lastCurrent = s.player.CurrentScene();
      shown.push_back(*lastCurrent);
      startFrames.push_back(frame);
      // `shown` already ends with the new scene, so the one before it, at size - 2, is the target
      // just left.
      EXPECT_TRUE(SameCamera(s.view, s.scenes[shown[shown.size() - 2]].camera))
          << "the frame that starts the next scene shows the previous target";
      EXPECT_EQ(s.player.TransitionSeconds(), 1.0);
    }
    if (s.player.IsPlaying() && !s.player.IsMoving()) {
      EXPECT_EQ(s.player.TransitionSeconds(), 0.0) << "paused between scenes";
    }
  }
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{2, 0, 1, 2, 0}));
  EXPECT_EQ(reported, (std::vector<std::uint64_t>{2, 0, 1, 2, 0}));
  ASSERT_EQ(startFrames.size() + 1, reportFrames.size());
  for (std::size_t i = 0; i < startFrames.size(); ++i) {
    // The first report belongs to the scene Play started before the loop, so report i + 1 goes
    // with start i: a start in frame 6 is reported in frame 7.
    EXPECT_EQ(reportFrames[i + 1], startFrames[i] + 1) << "a scene is reported one Advance late";
  }
  EXPECT_TRUE(s.player.IsPlaying());
}

TEST(ScenePlayer, ACameraMovedByTheUserStopsTheTransition) {
  Session s{.view = CameraAt(-5.0), .scenes = ThreeScenes()};
  s.player.Play(s.view, s.scenes, s.transition, s.now);
  s.Frame(kSecond / 2);
  ASSERT_TRUE(s.player.IsMoving());
  s.view.SetEye({1.0, 2.0, 3.0});  // the user orbits
  // Only a nanosecond has passed, so the glide has not run out; the changed eye is what stops it.
  // No camera is returned, so the user's move is not overwritten.
  EXPECT_EQ(s.player.Advance(s.view, s.scenes, s.transition, s.now + 1), std::nullopt);
  EXPECT_FALSE(s.player.IsPlaying());
  EXPECT_FALSE(s.player.IsMoving());
  EXPECT_EQ(s.player.CurrentScene(), std::nullopt);
}

TEST(ScenePlayer, PlayingOneSceneShowsItOnceAndStops) {
  Session s{.view = CameraAt(-5.0), .scenes = ThreeScenes()};
  s.scenes.resize(1);
  s.player.Play(s.view, s.scenes, s.transition, s.now);
  EXPECT_EQ(s.player.CurrentScene(), 0u);
  // The frame jumps past the end of the 2 s glide and must still land on the scene's camera, not
  // beyond it.
  s.Frame(3 * kSecond);
  EXPECT_TRUE(SameCamera(s.view, s.scenes[0].camera));
  EXPECT_FALSE(s.player.IsPlaying());
  EXPECT_EQ(s.Frame(10 * kSecond), std::nullopt);
}

TEST(ScenePlayer, EdgesOfStartAndGlide) {
  Session s{.view = CameraAt(-5.0), .scenes = ThreeScenes()};
  // A start past the scenes stops everything but keeps an unreported scene.
  s.player.GlideToScene(0, s.view, s.scenes, s.transition, s.now);
  // Index 3 is one past the last of the three scenes.
  s.player.Start(3, s.view, s.scenes, s.transition, s.now);
  EXPECT_FALSE(s.player.IsMoving());
  EXPECT_EQ(s.player.CurrentScene(), std::nullopt);
  // The scene from the glide is still waiting although Start dropped the glide itself. Taking it
  // here also clears it for the checks below.
  EXPECT_EQ(s.player.TakeReachedScene(), 0u);
  // Playing no scenes does nothing.
  s.player.Play(s.view, {}, s.transition, s.now);
  EXPECT_FALSE(s.player.IsPlaying());
  // A zero-second glide ends in the frame that starts it.
  s.transition.glide_time = 0.0;
  s.player.GlideFromView(s.view, CameraAt(7.0), s.transition, s.now);
  // Even a glide of no length counts as moving until the next Advance, which puts the target
  // camera on the view.
  EXPECT_TRUE(s.player.IsMoving());
  s.Frame(0);
  EXPECT_TRUE(SameCamera(s.view, CameraAt(7.0)));
  EXPECT_FALSE(s.player.IsMoving());
  // A glide without a scene reports none.
  EXPECT_EQ(s.player.TakeReachedScene(), std::nullopt);
}

TEST(ScenePlayer, CamerasCompareByTheirValues) {
  const model::Camera a = CameraAt(1.0);
  model::Camera b = a;
  EXPECT_TRUE(SameCamera(a, b));
  b.SetPerspective(false);
  EXPECT_FALSE(SameCamera(a, b));
  b = a;
  // Points the same way as before but with another length: the values are compared, not the
  // directions.
  b.SetUp({0.0, 0.0, 2.0});
  EXPECT_FALSE(SameCamera(a, b));
  b = a;
  b.SetFieldOfView(std::numeric_limits<double>::quiet_NaN());
  // NaN is not equal to itself, so a camera holding one differs even from itself.
  EXPECT_FALSE(SameCamera(b, b));
}

}  // namespace
}  // namespace application
