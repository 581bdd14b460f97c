// The renderer's view of infinite overlay lines: clipped to the view and split at the frame
// camera's near and far depths.
#pragma once

#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "render/CameraProjection.h"
#include "render/FrameCamera.h"
#include "render/ViewOverlay.h"

namespace viewport::detail {

/// World points in pairs: each line clipped to the view (near depth 1e-9), then cut where it
/// crosses the frame camera's near and far depths, so that each pair lies wholly before
/// near, between near and far, or beyond far. Lines outside the view give nothing.
[[nodiscard]] std::vector<cgmath::Point3<double>> ClipOverlayLines(std::span<const OverlayLine> lines,
                                                                   const model::Camera& camera, ViewSize size,
                                                                   const render::detail::FrameCamera& frameCamera);

}  // namespace viewport::detail
