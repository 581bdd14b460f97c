// What the session hands finished render scenes to: the application's renderer.
#pragma once

#include <expected>
#include <string>

#include "render/RenderScene.h"

namespace application {

class ScenePresenter {
 public:
  virtual ~ScenePresenter() = default;
  /// Takes the scene for drawing from the next frame on; a refusal leaves the shown scene and
  /// says why in a sentence.
  [[nodiscard]] virtual std::expected<void, std::string> PresentScene(drawing::RenderScene scene) = 0;
};

}  // namespace application
