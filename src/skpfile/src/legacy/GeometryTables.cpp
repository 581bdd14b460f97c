// Edge registration into the walker's geometry tables.
#include "skpfile/src/legacy/GeometryTables.h"

namespace skpfile::detail {

// Files one edge into the tables under its slot, together with its vertex positions, flags and
// curve. The entry in edge_ends doubles as the mark that an edge is done, so a later call for the
// same slot returns before it writes anything.
void register_legacy_edge(GeometryTables& tables, std::uint64_t edge_slot, const V& edge,
                          const std::map<std::uint64_t, SlotEntry>& slots) {
  if (tables.edge_ends.contains(edge_slot)) return;
  for (const std::uint64_t vertex : edge.vertex_slots) {
    const auto found = slots.find(vertex);
    if (found != slots.end() && found->second.record && found->second.record->kind == "vertex") {
      tables.vertex_positions[vertex] = found->second.record->point;
    }
  }
  tables.edge_ends[edge_slot] = EdgeEnds{edge.vertex_slots[0], edge.vertex_slots[1]};
  std::uint32_t flags = 0;
  if (edge.flag_a != 0) flags |= kEdgeSoft;
  if (edge.flag_b != 0) flags |= kEdgeSmooth;
  if (edge.flag_c != 0) flags |= kEdgeHidden;
  // An edge with no flag set gets no entry; soft and hidden together give 1 | 16 = 17.
  if (flags != 0) tables.edge_flags[edge_slot] = flags;
  if (edge.curve_slot) {
    tables.edge_curves[edge_slot] = *edge.curve_slot;
    if (edge.curve && edge.curve->kind == "arccurve") tables.arcs[*edge.curve_slot] = edge.curve->arc;
  }
}

}  // namespace skpfile::detail
