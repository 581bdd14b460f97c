// The class-name table of the record layouts.
#include "skpfile/src/legacy/RecordLayouts.h"

#include <array>
#include <utility>

namespace skpfile::detail {

LegacyLayout FindLegacyLayout(std::string_view class_name) {
  static constexpr std::array<std::pair<std::string_view, LegacyLayout>, 7> kLayouts{{
      {"CVertex", &read_vertex},
      {"CEdge", &read_edge},
      {"CEdgeUse", &read_edge_use},
      {"CLoop", &read_loop},
      {"CFace", &read_face},
      {"CCurve", &read_curve},
      {"CArcCurve", &read_arc_curve},
  }};
  for (const auto& [name, layout] : kLayouts) {
    if (name == class_name) return layout;
  }
  return nullptr;
}

}  // namespace skpfile::detail
