// The tolerances the inference stages share. A distance is compared with c × Relative(x), x being
// the distance from the point that anchors the test.
#pragma once

#include <algorithm>

namespace viewport::detail::tolerances {

inline double Relative(double x) { return std::max(x, 1.0); }

// A point on a line, and coincident points.
inline constexpr double kLineTolerance = 1e-7;
// A point on a plane.
inline constexpr double kPlaneTolerance = 1e-9;
inline constexpr double kDegenerateSquaredLength = 1e-14;
inline constexpr double kParallelTolerance = 1e-12;

}  // namespace viewport::detail::tolerances
