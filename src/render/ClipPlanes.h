// Section planes as the shaders read them: four plane vectors that keep a point while
// a·x + b·y + c·z + d is not negative.
#pragma once

#include <array>
#include <span>

#include "render/RenderScene.h"

namespace render::detail {

/// Four (a, b, c, d) vectors; an all-zero one keeps everything.
using ClipPlaneVectors = std::array<std::array<float, 4>, 4>;

/// The first four planes as (n, 1e-5 − n·p + 1e-6·|n·p|), the tolerance keeping what lies in
/// a plane itself; the other slots zero.
[[nodiscard]] ClipPlaneVectors ClipPlaneBlock(std::span<const drawing::ClipPlane> planes);

}  // namespace render::detail
