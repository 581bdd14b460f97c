// Dashed and dotted overlay lines cut into solid dashes on the CPU: world lines in screen
// space (perspective-correct back into the world), screen lines directly in view pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "render/FrameCamera.h"
#include "render/ViewOverlay.h"

namespace render::detail {

/// One visible world segment: its clipped ends, their clip w and its screen length.
struct DashRecord {
  cgmath::Point3<double> a{};
  cgmath::Point3<double> b{};
  double wa = 1.0;
  double wb = 1.0;
  double length = 0.0;  ///< view pixels
};

/// World points in pairs, cut into dashes of the style's pattern (solid: the input as it
/// stands). Segments clipped to the view; a pattern runs on across joined segments.
[[nodiscard]] std::vector<cgmath::Point3<double>> DashWorldSegments(std::span<const cgmath::Point3<double>> points,
                                                                    viewport::LineStyle style,
                                                                    const FrameCamera& camera, std::int32_t viewWidth,
                                                                    std::int32_t viewHeight);

/// The item's segments (pairs, or a strip) as dash end points in pairs.
[[nodiscard]] std::vector<cgmath::Point2<float>> DashScreenSegments(const viewport::OverlayScreenPrimitive& item);

}  // namespace render::detail
