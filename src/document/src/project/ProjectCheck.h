// The first phase of reading a project: every check of the buffer, before anything is
// built. The writer runs the same phase on each buffer it returns.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/ProjectFormat.h"
#include "model/Camera.h"
#include "model/Scene.h"
#include "model/UnitSettings.h"

namespace document::detail {

/// What the checks read on the way: the root table inside the checked bytes, and the
/// values the build takes from it.
struct CheckedProject {
  const format::Project* root = nullptr;
  model::UnitSettings units;
  model::SceneTransition transition;
  std::optional<model::Camera> camera;
  /// Name and camera of each scene, in file order.
  std::vector<model::Scene> scenes;
};

/// Size and prefix, structure, version, units, materials, layers, the root context, the
/// definitions, nesting, model plugin data, camera, scenes and scene transition, in that
/// order; the first failure's sentence.
[[nodiscard]] std::expected<CheckedProject, std::string> CheckProject(
    std::span<const std::uint8_t> bytes);

/// A camera record with the defaults of absent fields.
[[nodiscard]] model::Camera CameraOf(const format::Camera& camera);

}  // namespace document::detail
