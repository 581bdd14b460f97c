// The direction a solved point was snapped along (the edge or line of its first edge-like
// inference) and the directions perpendicular to such a reference that the axis pass offers.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Vector3.h"
#include "viewport/InputPoint.h"

namespace viewport::detail {

/// The direction of the first inference that has one, not normalised: an endpoint, midpoint or
/// on-edge inference and a perpendicular with an edge give their edge's direction through their
/// transform (nothing, and the search goes on, once the edge no longer resolves); an on-line
/// inference and a perpendicular without an edge give their stored direction. Every other
/// inference, and one left without a value, gives nothing.
[[nodiscard]] std::optional<cgmath::Vector3<double>> FirstInferenceDirection(std::span<const Inference> inferences);

/// Appends to `directions` at most two unit directions perpendicular to `direction`: first
/// `direction` × `normal`, then the blue axis (third column of `axes`) with its component along
/// `direction` taken out. A direction is left out when it is parallel to one of the three axis
/// columns or to one already in `directions` (|u × v|² ≤ 1e-12 |u|² |v|²), or when it is shorter
/// than 1e-7 × |direction| × |normal|. Nothing for a zero or non-finite `direction`.
void AddPerpendicularDirections(const cgmath::Vector3<double>& direction, const cgmath::Vector3<double>& normal,
                                const cgmath::Affine3<double>& axes, std::vector<cgmath::Vector3<double>>& directions);

}  // namespace viewport::detail
