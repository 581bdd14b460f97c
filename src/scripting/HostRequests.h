// What the plugin host and the application hand each other every frame besides the big steps:
// the plugin items picked in the viewport, the camera move a plugin asked for, and the origin
// that tells whether deferred plugin work is still current.
#pragma once

#include <cstdint>
#include <string>

#include "model/Camera.h"

namespace scripting {

/// Marks deferred work: current while that plugin runs in that generation and that model is
/// open. Generation 0 is never current.
struct PluginOrigin {
  std::string pluginId;
  std::uint64_t generation = 0;
  std::uint64_t modelId = 0;

  bool operator==(const PluginOrigin&) const = default;
};

/// One plugin item the user picked in the viewport.
struct PickedItem {
  std::string pluginId;  ///< the plugin that drew it
  std::string itemId;  ///< the id the plugin gave it

  bool operator==(const PickedItem&) const = default;
};

/// A camera move a plugin asked for.
struct PluginCameraRequest {
  model::Camera camera;
  std::int64_t duration = 0;  ///< milliseconds, 0 to 60000
  PluginOrigin origin;
};

}  // namespace scripting
