// The scene player's state machine.
#include "application/ScenePlayer.h"

namespace application {
namespace {

/// Seconds as nanoseconds, truncated toward zero.
std::int64_t Nanoseconds(double seconds) { return static_cast<std::int64_t>(seconds * 1e9); }

bool SamePoint(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool SameVector(const cgmath::Vector3<double>& a, const cgmath::Vector3<double>& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

// Compares exactly, without a tolerance, so cameras that differ by a rounding error count as
// different.
bool SameCamera(const model::Camera& a, const model::Camera& b) {
  return SamePoint(a.GetEye(), b.GetEye()) && SamePoint(a.GetTarget(), b.GetTarget()) &&
         SameVector(a.GetUp(), b.GetUp()) && a.IsPerspective() == b.IsPerspective() &&
         a.GetFieldOfView() == b.GetFieldOfView();
}

// Clearing the playing flag first makes this a single glide: Advance stops at the target instead
// of going on to the next scene.
void ScenePlayer::GlideToScene(std::uint64_t index, const model::Camera& current, Scenes scenes,
                               const model::SceneTransition& transition, std::int64_t now) {
  playing_ = false;
  Start(index, current, scenes, transition, now);
}

// Shared by single glides and playback, so it leaves the playing flag alone unless the index is
// out of range, which stops the player. Target camera and transition are copied, so later edits to
// the scenes don't bend a glide under way.
void ScenePlayer::Start(std::uint64_t index, const model::Camera& from, Scenes scenes,
                        const model::SceneTransition& transition, std::int64_t now) {
  if (index >= scenes.size()) {
    Stop();
    return;
  }
  current_scene_ = index;
  reported_scene_ = index;
  deferred_scene_.reset();
  start_camera_ = from;
  target_camera_ = scenes[index].camera;
  transition_ = transition;
  view_camera_ = from;
  BeginMove(now);
}

void ScenePlayer::Play(const model::Camera& current, Scenes scenes, const model::SceneTransition& transition,
                       std::int64_t now) {
  Stop();
  if (scenes.empty()) return;
  std::uint64_t startIndex = 0;
  for (std::uint64_t i = 0; i < scenes.size(); ++i) {
    if (SameCamera(scenes[i].camera, current)) {
      // Playback starts after the first scene that matches the current camera. With three scenes,
      // a match at index 2 wraps to 0, and no match also starts at 0.
      startIndex = i + 1 < scenes.size() ? i + 1 : 0;
      break;
    }
  }
  playing_ = true;
  Start(startIndex, current, scenes, transition, now);
}

// The reported scene is kept on purpose of the caller: TakeReachedScene can still collect it after
// the player has stopped.
void ScenePlayer::Stop() {
  playing_ = false;
  moving_ = false;
  current_scene_.reset();
  deferred_scene_.reset();
}

// Leaves the current scene empty after Stop, so no new scene is reported, and the moving flag
// alone keeps Advance working.
void ScenePlayer::GlideFromView(const model::Camera& from, const model::Camera& to,
                                const model::SceneTransition& transition, std::int64_t now) {
  Stop();
  start_camera_ = from;
  target_camera_ = to;
  transition_ = transition;
  view_camera_ = from;
  BeginMove(now);
}

void ScenePlayer::BeginMove(std::int64_t now) {
  if (SameCamera(start_camera_, target_camera_)) {
    // Nothing to move: the transition counts as finished.
    moving_ = false;
    // Dating the start back makes the glide already complete while the pause still runs in full.
    // With a 2 s glide begun at 10 s the start is 8 s, so the elapsed time equals the duration at
    // once.
    start_time_ = now - Nanoseconds(transition_.glide_time);
  } else {
    moving_ = true;
    start_time_ = now;
  }
}

std::optional<model::Camera> ScenePlayer::Advance(const model::Camera& viewCamera, Scenes scenes,
                                                  const model::SceneTransition& transition,
                                                  std::int64_t now) {
  if (!current_scene_ && !moving_) return std::nullopt;
  if (!SameCamera(viewCamera, view_camera_)) {
    Stop();
    return std::nullopt;
  }
  if (deferred_scene_) {
    reported_scene_ = deferred_scene_;
    deferred_scene_.reset();
  }
  const std::int64_t elapsed = now - start_time_;
  const std::int64_t duration = Nanoseconds(transition_.glide_time);
  // With a zero glide time and a clock that doesn't run backwards this branch is skipped, and so
  // is its division by the duration.
  if (elapsed < duration) {
    const double t = static_cast<double>(elapsed) / static_cast<double>(duration);
    const std::int32_t mode = transition_.motion == 0 ? 1 : 0;
    return model::InterpolateCamera(start_camera_, target_camera_, t, mode);
  }

  moving_ = false;
  const model::Camera reached = target_camera_;
  if (playing_ && scenes.size() > 1) {
    // Pause time counts from the end of the glide: with a 2 s glide and a 1 s pause the next scene
    // starts once 3 s have elapsed.
    if (elapsed >= duration + Nanoseconds(transition_.pause_time)) {
      const std::optional<std::uint64_t> kept = reported_scene_;
      // The current scene has a value here, because playback sets it through Start and Stop clears
      // it together with the playing flag. The last scene is followed by the first.
      const std::uint64_t next = *current_scene_ + 1 < scenes.size() ? *current_scene_ + 1 : 0;
      Start(next, reached, scenes, transition, now);
      // Start has just reported the next scene, but this call still returns the camera of the old
      // one. The new report is therefore held back until the next Advance, and a report not yet
      // taken is put back.
      deferred_scene_ = reported_scene_;
      reported_scene_ = kept;
    }
    return reached;
  }
  Stop();
  return reached;
}

// Hands out each report once; a second call returns nothing until another scene is reported.
std::optional<std::uint64_t> ScenePlayer::TakeReachedScene() {
  std::optional<std::uint64_t> reached = reported_scene_;
  reported_scene_.reset();
  return reached;
}

}  // namespace application
