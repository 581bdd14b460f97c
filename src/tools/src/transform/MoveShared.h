// Constants the Move tool's sources share: the pick aperture, the shortest move and the
// preview colour.
#pragma once

namespace tools {

inline constexpr float kMovePickAperture = 6.0f;
inline constexpr double kMoveTiny = 1e-9;
inline constexpr float kMoveOrange[4] = {1.0f, 0.55f, 0.0f, 1.0f};

}  // namespace tools
