// The geometric core of a sweep: a profile's loops carried along a polyline path into
// sections, the side faces between them and the caps of an open path.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

/// Two sweep points closer than this (metres) are one point; a section point moved by less
/// stays where it is.
inline constexpr double kSweepPointTolerance = 1e-8;
/// Two consecutive path directions whose dot product is below minus this reverse the path.
inline constexpr double kSweepReverseCosine = 0.999999;
/// Side faces a sweep may make: profile points times path points stays at most this.
inline constexpr std::size_t kSweepSideFaceLimit = 100'000;

/// The faces of a swept surface in the order they were made: start cap or joining band, the
/// side faces segment by segment, then the end cap.
struct SweepSurface {
  std::vector<PolygonSet> polygons;
  /// The end cap's index when the profile is attached and the path leaves it against its
  /// normal (a candidate for a through-cut).
  std::optional<std::size_t> endCapIndex;
};

/// ValidateExtrusionPolygons with "Sweep" in place of the leading word "extrusion".
[[nodiscard]] std::expected<void, ModelError> ValidateSweepPolygons(const PolygonSet& polygons);

/// Appends the side faces joining sections `a` and `b` (equal loop structure), point k of a
/// loop to point k: corners within 1e-8 of the corner kept before them are dropped, faces of
/// fewer than three corners and straight runs make nothing. "Sweep would produce a folded
/// side face." for a face without a normal whose corners leave one line by 1e-9; a face's
/// validation refusal otherwise. Faces appended before a failure stay.
[[nodiscard]] std::expected<void, ModelError> CheckSweepSideFaces(std::vector<PolygonSet>& polygons,
                                                                 const PolygonSet& a, const PolygonSet& b);

/// Sweeps the loops of `profile` along `path` (2 to 4096 points, in the profile's context's
/// coordinates). An `attached` profile keeps its orientation, gets no start cap and is joined
/// to the first section by a band. A path whose ends lie within 1e-8 is closed: its sections
/// are mitred at its first point too and it has no caps. Reads the profile only; every
/// refusal is a code 1 sentence, or the error of FaceBoundary unchanged.
[[nodiscard]] std::expected<SweepSurface, ModelError> BuildSweepSurface(
    const Face& profile, std::span<const cgmath::Point3<double>> path, bool attached);

}  // namespace model::detail
