// The entities of a legacy drawing context filed into the geometry builder that the zip
// path fills too: edges with their vertices and curves, faces, instances, images and
// annotations.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "skpfile/Attributes.h"
#include "skpfile/Geometry.h"
#include "skpfile/src/legacy/Archive.h"

namespace skpfile::detail {

using LegacySlots = SlotTable;

/// Edge flag bits as the model assembly reads them.
enum EdgeFlagBit : std::uint32_t { kEdgeHidden = 1, kEdgeSoft = 8, kEdgeSmooth = 16 };

/// Enters an edge record of the given slot once; a second registration changes nothing.
void register_legacy_edge(GeometryBuilder& geometry, std::uint64_t edge_slot, const V& edge, const LegacySlots& slots);

/// Files every entity with a record, in order; records of other kinds are passed over. A
/// face's loop without a use that names an edge record is left out; returns how many were.
std::uint64_t fill_geometry(GeometryBuilder& geometry, std::span<const ObjectRef> entities, const LegacySlots& slots);

/// The named dictionaries of the attribute container in slot `owner`.
[[nodiscard]] AttributeDictionaries attribute_dictionaries_of(std::optional<std::uint64_t> owner,
                                                              const LegacySlots& slots);

}  // namespace skpfile::detail
