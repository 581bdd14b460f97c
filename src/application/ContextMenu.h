// The viewport context menu's target: what a right click (or the texture tool's pin mode)
// opened the menu for, kept by the session until the next request, cancel or focus change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/Entity.h"
#include "model/InstancePath.h"

namespace application {

struct ContextTarget {
  /// One more than the serial of the menu opened before.
  std::uint64_t serial = 0;
  /// Where the menu shows, in the interface's units (window pixels over the UI scale), as the
  /// interface places its windows.
  std::array<float, 2> point{};
  /// Empty when the menu opens; the presentation step fills its copy.
  std::optional<model::InstancePath> path;
  /// Where the pick ray meets a textured face's plane, world space; valid only then.
  std::array<double, 3> hitPoint{};
  bool hitValid = false;
  /// The Position Texture tool's mode when its pin mode opened the menu.
  std::optional<std::uint8_t> textureMode;
  /// The textured face the right click hit; set together with a valid hit point.
  std::optional<model::Face> texturedFace;
};

}  // namespace application
