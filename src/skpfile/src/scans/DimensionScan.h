// Linear dimensions found by a byte search of the model data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "skpfile/Dimension.h"
#include "skpfile/src/scans/PositionScans.h"

namespace skpfile {

/// Dimensions whose two points resolve, in record order. The candidate parses read at most
/// 16 times the buffer's size in all; past that it throws detail::LimitError.
[[nodiscard]] std::vector<RawDimension> scan_dimensions(const std::vector<std::uint8_t>& bytes,
                                                        const VertexPositions& positions,
                                                        const InstanceTransforms& transforms);

[[nodiscard]] std::optional<std::array<double, 3>> resolve_dimension_point(
    const VertexPositions& positions, const InstanceTransforms& transforms,
    const std::optional<std::vector<std::uint8_t>>& value);

}  // namespace skpfile
