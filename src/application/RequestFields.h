// Plain records that application requests carry: colours, new materials, 3D text and import
// settings, dialog previews, plugin widget events and context-menu hits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "import/ImportOptions.h"
#include "materialfile/ModelMaterials.h"
#include "model/Entity.h"

namespace application {

/// Red, green, blue and alpha, each meant to lie in 0..1.
using RgbaColor = std::array<float, 4>;

/// A material to create: name, image file bytes kept exactly, colour and credit JSON text.
using NewMaterial = materialfile::NewMaterial;

/// The settings of a 3D text as the dialog edits them.
struct Text3dPreview {
  std::string text;
  double height = 0.0;
  double depth = 0.0;
  std::uint8_t style = 0;
  std::string font;

  friend bool operator==(const Text3dPreview&, const Text3dPreview&) = default;
};


/// Where a viewport context menu was opened: the picked point (model coordinates) and the
/// screen point.
struct ContextMenuHit {
  std::array<double, 3> point{};
  std::array<float, 2> screen{};

  friend bool operator==(const ContextMenuHit&, const ContextMenuHit&) = default;
};

/// Previews of the open dialog drawn in the viewport.
struct DivisionPreview {
  std::uint32_t count = 0;
};
struct Text3dDialogPreview {
  Text3dPreview text;
  std::optional<model::DrawingElement> edited;
  std::optional<std::array<float, 2>> screenPoint;
};
struct ComponentDialogPreview {};
using DialogPreview = std::variant<DivisionPreview, Text3dDialogPreview, ComponentDialogPreview>;

}  // namespace application
