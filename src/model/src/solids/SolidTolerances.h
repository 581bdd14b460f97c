// The distances the solid tools measure with, beside the model's shared tolerances.
#pragma once

namespace model::detail {

/// A point this close to an operand polygon's plane (and inside it) lies on that polygon.
inline constexpr double kOnSurfaceDistance = 1e-7;

/// Operand polygon boxes are widened by this on every side, so that on-surface lookups
/// within kOnSurfaceDistance find them.
inline constexpr double kOperandBoxPad = 2e-7;

/// How far off a face the probe of a shell's orientation test lies, along the face normal.
inline constexpr double kShellProbeOffset = 1e-6;

/// A ray whose direction has a smaller dot product with a polygon's normal runs parallel to
/// it and never crosses it.
inline constexpr double kParallelRayDot = 1e-12;

/// Relative difference of areas within which a healed face counts as the two merged ones.
inline constexpr double kSeamAreaRatio = 1e-9;

}  // namespace model::detail
