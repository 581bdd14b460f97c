// The colour plugins write in their drawings and widgets: four floats kept as written.
#pragma once

namespace plugincontract {

/// A colour as the plugin wrote it: components stored unchanged, without clamping.
struct PluginColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  friend bool operator==(const PluginColor&, const PluginColor&) = default;
};

}  // namespace plugincontract
