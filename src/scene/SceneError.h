// The error value of the scene and mesh builders.
#pragma once

#include <cstdint>
#include <string>

namespace scene {

/// The numbers are stable: callers and peers see them.
enum class SceneErrorCode : std::uint32_t {
  kInvalidInput = 0,         // a face that cannot be set up, a model or traversal error, a mesh too large
  kTriangulationFailed = 1,  // triangulation gave nothing usable
};

struct SceneError {
  SceneErrorCode code = SceneErrorCode::kInvalidInput;
  std::string message;

  friend bool operator==(const SceneError&, const SceneError&) = default;
};

}  // namespace scene
