// The walker's geometry tables, filled from the edge records of a legacy archive.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "skpfile/src/legacy/Archive.h"

namespace skpfile::detail {

/// Edge flag bits: soft, smooth, hidden.
enum EdgeFlagBit : std::uint32_t { kEdgeSoft = 1, kEdgeSmooth = 8, kEdgeHidden = 16 };

struct EdgeEnds {
  std::optional<std::uint64_t> start;
  std::optional<std::uint64_t> end;
};

struct GeometryTables {
  std::map<std::uint64_t, std::array<double, 3>> vertex_positions;
  std::map<std::uint64_t, EdgeEnds> edge_ends;
  std::map<std::uint64_t, std::uint32_t> edge_flags;
  std::map<std::uint64_t, std::uint64_t> edge_curves;
  std::map<std::uint64_t, std::array<double, 14>> arcs;
};

/// Enters an edge record of the given slot once; a second registration changes nothing.
void register_legacy_edge(GeometryTables& tables, std::uint64_t edge_slot, const V& edge,
                          const std::map<std::uint64_t, SlotEntry>& slots);

}  // namespace skpfile::detail
