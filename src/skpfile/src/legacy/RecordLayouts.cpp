// The class-name table of the record layouts.
#include "skpfile/src/legacy/RecordLayouts.h"

#include <array>
#include <utility>

namespace skpfile::detail {

// Names map to readers many to one: CComponentInstance and CGroup share read_instance, so a change
// to that reader affects both.
LegacyLayout FindLegacyLayout(std::string_view class_name) {
  // The size is written out and must grow with each new row, or the table does not compile. Too
  // large a size would compile and leave rows with an empty name and a null reader.
  static constexpr std::array<std::pair<std::string_view, LegacyLayout>, 26> kLayouts{{
      {"CVertex", &read_vertex},
      {"CEdge", &read_edge},
      {"CEdgeUse", &read_edge_use},
      {"CLoop", &read_loop},
      {"CFace", &read_face},
      {"CCurve", &read_curve},
      {"CArcCurve", &read_arc_curve},
      {"CAttributeContainer", &read_attribute_container},
      {"CAttributeNamed", &read_attribute_dictionary},
      {"CLayer", &read_layer},
      {"CMaterial", &read_material},
      {"CDib", &read_dib},
      {"CFaceTextureCoords", &read_face_texture_coords},
      {"CCamera", &read_camera},
      {"CThumbnail", &read_thumbnail},
      {"CImage", &read_image},
      {"CRelationship", &read_relationship},
      {"CConstructionLine", &read_construction_line},
      {"CConstructionPoint", &read_construction_point},
      {"CSectionPlane", &read_section_plane},
      {"CSkFont", &read_font},
      {"CDimensionLinear", &read_dimension},
      {"CText", &read_text},
      {"CComponentDefinition", &read_definition},
      {"CComponentInstance", &read_instance},
      {"CGroup", &read_instance},
  }};
  // A linear scan over whole names, so CCurve does not match CArcCurve. The order of the rows does
  // not matter while the names are unique.
  for (const auto& [name, layout] : kLayouts) {
    if (name == class_name) return layout;
  }
  return nullptr;
}

}  // namespace skpfile::detail
