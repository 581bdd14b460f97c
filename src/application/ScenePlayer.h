// The scene player: camera transitions to a scene, playing the scenes in turn, and camera glides.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/Camera.h"
#include "model/Scene.h"

namespace application {

/// Eye, target and up compared as doubles with ==, the projection and the field of view
/// (a NaN field of view never compares equal).
[[nodiscard]] bool SameCamera(const model::Camera& a, const model::Camera& b);

/// The session asks it each frame for the camera to show and hands back the camera the view
/// then shows, so that a camera moved by anyone else stops the transition. Times are
/// steady-clock nanoseconds supplied by the caller. It never fails.
class ScenePlayer {
 public:
  using Scenes = std::span<const model::Scene>;

  /// Shows scene `index` from `current`, not playing.
  void GlideToScene(std::uint64_t index, const model::Camera& current, Scenes scenes,
                    const model::SceneTransition& transition, std::int64_t now);
  /// Starts the transition to scene `index`; an index past the scenes stops everything.
  void Start(std::uint64_t index, const model::Camera& from, Scenes scenes,
             const model::SceneTransition& transition, std::int64_t now);
  /// Plays the scenes from the one after the scene whose camera is `current` (else the first).
  void Play(const model::Camera& current, Scenes scenes, const model::SceneTransition& transition,
            std::int64_t now);
  void Stop();
  /// A glide between two cameras without a scene.
  void GlideFromView(const model::Camera& from, const model::Camera& to,
                     const model::SceneTransition& transition, std::int64_t now);

  /// The camera to show this frame, or none when nothing plays or the view's camera was moved.
  [[nodiscard]] std::optional<model::Camera> Advance(const model::Camera& viewCamera, Scenes scenes,
                                                     const model::SceneTransition& transition,
                                                     std::int64_t now);
  void SetViewCamera(const model::Camera& camera) { view_camera_ = camera; }
  /// The scene reached since the last call, once.
  [[nodiscard]] std::optional<std::uint64_t> TakeReachedScene();

  [[nodiscard]] bool IsPlaying() const { return playing_; }
  [[nodiscard]] bool IsMoving() const { return moving_; }
  [[nodiscard]] std::optional<std::uint64_t> CurrentScene() const { return current_scene_; }
  /// The transition's seconds while moving, else 0.
  [[nodiscard]] double TransitionSeconds() const { return moving_ ? transition_.glide_time : 0.0; }

 private:
  void BeginMove(std::int64_t now);

  bool playing_ = false;
  bool moving_ = false;
  std::optional<std::uint64_t> current_scene_;
  std::optional<std::uint64_t> reported_scene_;
  std::optional<std::uint64_t> deferred_scene_;
  model::Camera start_camera_;
  model::Camera target_camera_;
  model::SceneTransition transition_;
  std::int64_t start_time_ = 0;
  model::Camera view_camera_;
};

}  // namespace application
