// The kinds of model entities and their display names.
#pragma once

#include <cstdint>
#include <string_view>

namespace model {

enum class EntityKind : std::uint32_t {
  Vertex = 0,
  Edge = 1,
  Curve = 2,
  ArcCurve = 3,
  Loop = 4,
  EdgeUse = 5,
  Face = 6,
  ComponentDefinition = 7,
  ComponentInstance = 8,
  Group = 9,
  Material = 10,
  Guide = 11,
  Text = 12,
  LinearDimension = 13,
  Layer = 14,
  SectionPlane = 15,
};

/// "Vertex", "Edge", …; "Entity" for any value above 15.
std::string_view KindName(EntityKind kind);

/// Kinds 1, 6, 7, 8, 9, 11, 12, 13 and 15.
bool IsDrawingElementKind(EntityKind kind);

/// Kinds 11, 12, 13 and 15: guides, texts, dimensions and section planes.
constexpr bool IsAnnotationKind(EntityKind kind) {
  return kind == EntityKind::Guide || kind == EntityKind::Text || kind == EntityKind::LinearDimension ||
         kind == EntityKind::SectionPlane;
}

constexpr std::uint32_t ToIndex(EntityKind kind) { return static_cast<std::uint32_t>(kind); }

}  // namespace model
