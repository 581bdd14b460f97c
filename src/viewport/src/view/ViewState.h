// The state a view owns behind its pointer, shared by the files that implement the view.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewport/QueryScene.h"
#include "viewport/View.h"

namespace viewport {

struct View::State {
  model::Camera camera;
  PixelSize size;
  PixelSize framebufferSize;
  float pixelScale = 1.0f;
  detail::InferenceState inference;
  ViewOverlay overlay;
  std::string cursorTooltip;
  bool showsHiddenGeometry = false;
  bool showsHiddenObjects = false;
  bool showsGuides = true;
  bool showsAxes = true;
  bool showsSectionPlanes = true;
  bool showsSectionCuts = true;
  bool showsSectionFill = true;
  std::optional<model::InstancePath> activePath;
  /// The bound query scene; none while no model is bound.
  std::unique_ptr<detail::QueryScene> queryScene;
  // Plugin items (ViewQueries.cpp).
  std::vector<plugincontract::PluginSnap> pluginSnaps;
  std::vector<plugincontract::PluginPickable> pluginPickables;
  /// Ids of pickables, in selection order.
  std::vector<std::string> selectedPickables;
};

}  // namespace viewport
