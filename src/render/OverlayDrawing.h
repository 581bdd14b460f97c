// Drawing the frame's overlay items in their three passes: stippled (or all) world triangles,
// world lines, points and infinite lines, then items placed on the screen.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "cgmath/Point3.h"
#include "render/FrameCamera.h"
#include "render/FrameSnapshot.h"
#include "render/LineRendering.h"
#include "render/OverlayPipelines.h"
#include "render/ViewOverlay.h"

namespace render::detail {

/// Which items a call draws: stippled world triangles (all world triangles with
/// `TriangleSelection::All`), the other world items, or the screen items.
enum class OverlayPass { WorldTriangles = 0, World = 1, Screen = 2 };
enum class TriangleSelection { Stippled, All };

/// Draws the items of `pass` in list order, inside an open pass.
void DrawOverlay(const OverlayPipelines& overlay, const drawing::FrameSnapshot& frame, const FrameCamera& camera,
                 const LinePipelines& lines, std::span<const viewport::OverlayItem> items, OverlayPass pass,
                 TriangleSelection triangles);

/// World triangles (three points each) in one colour, unlit, through `pipeline`.
void DrawViewTriangles(std::span<const cgmath::Point3<double>> points, const std::array<float, 4>& color,
                       gpu::Pipeline pipeline, const FrameCamera& camera, gpu::View view, gpu::Sampler sampler);

/// Where a screen item's offsets start, in view pixels; none for an anchor at or behind the eye.
[[nodiscard]] std::optional<cgmath::Point2<float>> ResolveScreenAnchor(const drawing::FrameSnapshot& frame,
                                                                       const FrameCamera& camera,
                                                                       const viewport::OverlayAnchor& anchor);

/// Appends, in view pixels, the corners of the item's stamps whose shapes' bounds reach a view
/// of `width` by `height` (2 pixels of margin) when its anchor lies at `anchor`; stamps wholly
/// outside cannot show and are left out.
void AppendVisibleStamps(const viewport::OverlayScreenPrimitive& item, cgmath::Point2<float> anchor, float width,
                         float height, std::vector<cgmath::Point2<float>>& pixels);

/// The world point just beyond the near plane that shows at view pixel `pixel`.
[[nodiscard]] cgmath::Point3<double> ScreenToWorld(const drawing::FrameSnapshot& frame, const FrameCamera& camera,
                                                   cgmath::Point2<float> pixel);

}  // namespace render::detail
