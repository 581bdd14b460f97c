// One row per entity kind: its name, the id list that holds it, whether it also stands in the
// element list, is a drawing element or carries a layer, its payload alternative and the
// change categories a change to it reports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/ChangeCategories.h"
#include "model/EntityKind.h"

namespace model::detail {

/// The id lists of a drawing context (0 to 10) and of the model (11 to 13).
enum class ContextList : std::uint32_t {
  Elements = 0,  // edges, faces, component instances and groups
  Vertices = 1,
  Guides = 2,
  Annotations = 3,  // texts, linear dimensions, section planes
  Edges = 4,
  Curves = 5,  // curves and arc curves
  EdgeUses = 6,
  Loops = 7,
  Faces = 8,
  Instances = 9,
  Groups = 10,
  Definitions = 11,
  Materials = 12,
  Layers = 13,
};

struct KindRow {
  EntityKind kind;
  std::string_view name;
  /// The list that holds the kind (Edges for edges; the element list is extra).
  ContextList list;
  bool in_element_list;
  bool drawing_element;
  /// The payload carries a layer reference.
  bool has_layer;
  /// The alternative of EntityPayload a live record of the kind holds (checked beside it).
  std::size_t payload;
  /// What creating, deleting or listing an entity of the kind changes.
  ChangeCategories categories;
};

namespace kind_table {
using enum ContextList;
inline constexpr ChangeCategories kTopology = kGeometryChange | kTransformChange;
inline constexpr ChangeCategories kContainer = kContainerChange | kTransformChange;
}  // namespace kind_table

/// Rows in kind order (row i describes kind i). Columns: kind, name, list, in the element
/// list, drawing element, has a layer, payload alternative, change categories.
inline constexpr std::array<KindRow, 16> kKindTable = [] {
  using namespace kind_table;
  using K = EntityKind;
  return std::array<KindRow, 16>{{
      {K::Vertex, "Vertex", Vertices, false, false, false, 0, kTopology},
      {K::Edge, "Edge", Edges, true, true, true, 5, kTopology},
      {K::Curve, "Curve", Curves, false, false, false, 6, kTopology},
      {K::ArcCurve, "ArcCurve", Curves, false, false, false, 7, kTopology},
      {K::Loop, "Loop", Loops, false, false, false, 9, kTopology},
      {K::EdgeUse, "EdgeUse", EdgeUses, false, false, false, 8, kTopology},
      {K::Face, "Face", Faces, true, true, true, 10, kTopology},
      {K::ComponentDefinition, "ComponentDefinition", Definitions, false, true, false, 11,
       kNameChange},
      {K::ComponentInstance, "ComponentInstance", Instances, true, true, true, 12,
       kContainer},
      {K::Group, "Group", Groups, true, true, true, 12, kContainer},
      {K::Material, "Material", Materials, false, false, false, 13, kNameChange},
      {K::Guide, "Guide", Guides, false, true, true, 1, kGeometryChange},
      {K::Text, "Text", Annotations, false, true, true, 2, kGeometryChange},
      {K::LinearDimension, "LinearDimension", Annotations, false, true, true, 3,
       kGeometryChange},
      {K::Layer, "Layer", Layers, false, false, false, 14, kNameChange},
      {K::SectionPlane, "SectionPlane", Annotations, false, true, true, 4, kContainerChange},
  }};
}();

static_assert([] {
  for (std::size_t i = 0; i < kKindTable.size(); ++i) {
    if (ToIndex(kKindTable[i].kind) != i) return false;
  }
  return true;
}(), "kind table rows must stand in kind order");

/// The row of `kind`; null for a value past the last kind.
constexpr const KindRow* FindKindRow(EntityKind kind) {
  return ToIndex(kind) < kKindTable.size() ? &kKindTable[ToIndex(kind)] : nullptr;
}

/// Component instances and groups, the kinds that hold a ContainerData.
constexpr bool IsContainerKind(EntityKind kind) {
  return kind == EntityKind::ComponentInstance || kind == EntityKind::Group;
}

}  // namespace model::detail
