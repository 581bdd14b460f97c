// The widget gallery: every control of the widget kit once, on the sample data of a stair.
// Edited values stay in the gallery; nothing reaches the model.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "gui/MenuEntry.h"
#include "model/Entity.h"

namespace model {
class Model;
}  // namespace model

namespace gui {

class ImWidgetGallery {
 public:
  static constexpr const char* kWindowName = "Widget Gallery###Widget Gallery";

  bool open = false;
  std::string name = "Main stair";
  std::string notes = "Treads are oak; risers are painted.";
  double ratio = 0.65;
  std::int32_t steps = 14;
  double riserHeight = 0.18;
  double width = 1.1;
  double turn = std::numbers::pi / 2;
  double opacity = 80.0;
  std::int32_t segments = 24;
  bool addRailing = true;
  bool landing = false;
  std::int32_t shape = 0;
  std::int32_t finish = 1;
  ImVec4 accent{1.0f, 0.576f, 0.027f, 1.0f};
  std::optional<model::Material> treadMaterial;
  std::string selectedPart = "treads";
  std::vector<std::string> cutListSelection;
  ImVec2 landingPosition{140, 30};

  [[nodiscard]] MenuEntry GetMenuEntry();
  void Draw(const model::Model& model);
};

}  // namespace gui
