// The records plugins hand the viewport: snap targets and pickable items, in model
// (world) coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cgmath/Point3.h"

namespace plugincontract {

/// What a snap target is.
enum class PluginSnapKind : std::uint32_t {
  Point = 0,  ///< one point
  Line = 1,   ///< through two points; `infinite` says whether it runs on past them
  Plane = 2,  ///< through one point with a normal
};

/// One place the pointer may snap to.
struct PluginSnap {
  PluginSnapKind kind = PluginSnapKind::Point;
  cgmath::Point3<double> first{};
  /// Line only.
  cgmath::Point3<double> second{};
  bool infinite = false;
  /// Plane only: a direction.
  cgmath::Point3<double> normal{0.0, 0.0, 1.0};
  /// Shown in the pointer's tooltip.
  std::string label;
};

/// One item the Select tool may pick.
struct PluginPickable {
  std::string id;
  /// Elements 2k and 2k+1 are one segment; an odd last point is ignored.
  std::vector<cgmath::Point3<double>> segments;
  std::vector<cgmath::Point3<double>> points;
};

}  // namespace plugincontract
