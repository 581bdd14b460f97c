// Display names of entity kinds.
#include "model/EntityKind.h"

#include <array>

namespace model {

std::string_view KindName(EntityKind kind) {
  static constexpr std::array<std::string_view, 16> kNames{
      "Vertex", "Edge",  "Curve",    "ArcCurve", "Loop", "EdgeUse",         "Face",  "ComponentDefinition",
      "ComponentInstance", "Group", "Material", "Guide", "Text", "LinearDimension", "Layer", "SectionPlane"};
  const auto index = ToIndex(kind);
  return index < kNames.size() ? kNames[index] : std::string_view("Entity");
}

bool IsDrawingElementKind(EntityKind kind) {
  switch (kind) {
    case EntityKind::Edge:
    case EntityKind::Face:
    case EntityKind::ComponentDefinition:
    case EntityKind::ComponentInstance:
    case EntityKind::Group:
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::SectionPlane: return true;
    default: return false;
  }
}

}  // namespace model
