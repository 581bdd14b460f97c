// Saved views of a model and the settings for playing them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Camera.h"
#include "model/Id.h"

namespace model {

/// A scene's section display: the section planes active when it was saved and the view's
/// three section display flags, carried as they are.
struct SceneSections {
  std::vector<EntityId> active_planes;
  bool show_section_planes = true;
  bool section_flag_2 = true;
  bool section_flag_3 = true;
};

struct Scene {
  std::string name;
  Camera camera;
  /// Engaged when the scene saves layers: showing it hides exactly these and shows the rest.
  std::optional<std::vector<EntityId>> hidden_layers;
  /// Engaged when the scene saves its section display.
  std::optional<SceneSections> sections;

  /// The name is not empty and the camera is valid.
  bool IsValid() const;
};

/// Names byte for byte, cameras as doubles (a NaN never compares equal), and both optional
/// blocks present-and-equal or both absent.
bool operator==(const Scene& a, const Scene& b);

/// `motion` 0 orbits around the model, 1 moves in a line; times in seconds.
struct SceneTransition {
  std::uint32_t motion = 0;
  double glide_time = 1.0;
  double pause_time = 1.0;

  /// Motion 0 or 1 and both times within 0 to 60 inclusive.
  bool IsValid() const;

  friend bool operator==(const SceneTransition&, const SceneTransition&) = default;
};

}  // namespace model
