// Decodes the seven entity kinds of a drawing context into its raw geometry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "skpfile/Geometry.h"
#include "skpfile/TlvNode.h"

namespace skpfile {

namespace detail {
class TreeIndex;
}

/// Files vertices, edges, arc curves, faces, instances, construction lines and points of the
/// sibling records into `builder`, descending into records of other tags except definitions
/// ("7C15"), whose entities belong to the definition alone. A value wider than 8 bytes throws
/// std::overflow_error.
void walk_entities(const std::vector<TlvNode>& records, GeometryBuilder& builder);
void walk_entities(const detail::TreeIndex& index, const std::vector<TlvNode>& records,
                   GeometryBuilder& builder);

/// The entity id: a fitting "DE05" or "DC05" child of the first record, in pre-order from
/// `node` itself, that has one.
[[nodiscard]] std::optional<std::int64_t> find_entity_id(const TlvNode& node);
[[nodiscard]] std::optional<std::int64_t> find_entity_id(const detail::TreeIndex& index,
                                                         const TlvNode& node);

/// Appends every record of the subtrees with the tag, in pre-order.
void collect_descendants(const std::vector<TlvNode>& records, const std::string& tag,
                         std::vector<const TlvNode*>& out);

/// Nine doubles under tag → "1327" → "1527" (72 bytes), or none.
[[nodiscard]] std::optional<std::array<double, 9>> read_texture_matrix(
    const std::vector<TlvRecord>& records, const std::string& tag);

}  // namespace skpfile
