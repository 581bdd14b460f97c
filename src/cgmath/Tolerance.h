// Geometric tolerances shared by every predicate and construction (lengths in metres).
#pragma once

namespace cgmath {

/// Two points closer than this count as one point; a point this close to a plane or
/// segment lies on it.
inline constexpr double kDistanceTolerance = 1e-9;

/// kDistanceTolerance squared, for comparisons of squared distances.
inline constexpr double kSquaredDistanceTolerance = 1e-18;

/// Padding added on every side of a query box so that entities within kDistanceTolerance of
/// it are found (twice the distance tolerance).
inline constexpr double kBoxPad = 2e-9;

/// A sample point offset from a boundary to one of its sides stays within this of it.
inline constexpr double kMaxSampleOffset = 1e-7;

/// Two unit normals are parallel when the magnitude of their dot product reaches this.
inline constexpr double kParallelCosine = 0.999999999;

}  // namespace cgmath
