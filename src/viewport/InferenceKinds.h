// The display labels of the inference kinds, which kinds pin a point, and the on-screen markers an
// input point's inferences draw into the view's overlay.
#pragma once

#include <string>

#include "render/ViewOverlay.h"
#include "viewport/InputPoint.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

/// @name Marker colours
/// @{
inline constexpr Rgba kMarkerRing{0.08f, 0.08f, 0.08f, 1.0f};
inline constexpr Rgba kMarkerNearWhite{0.95f, 0.95f, 0.95f, 1.0f};
inline constexpr Rgba kMarkerGreen{0.0f, 0.72f, 0.18f, 1.0f};
inline constexpr Rgba kMarkerCyan{0.0f, 0.78f, 0.88f, 1.0f};
inline constexpr Rgba kMarkerRed{0.9f, 0.05f, 0.05f, 1.0f};
inline constexpr Rgba kMarkerBlue{0.1f, 0.35f, 0.95f, 1.0f};
inline constexpr Rgba kMarkerOrange{1.0f, 0.5f, 0.0f, 1.0f};
inline constexpr Rgba kMarkerMagenta{0.78f, 0.1f, 0.72f, 1.0f};
inline constexpr Rgba kMarkerAxisRed{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Rgba kMarkerAxisGreen{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Rgba kMarkerAxisBlue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Rgba kMarkerGrey{0.5f, 0.5f, 0.5f, 1.0f};
/// @}

/// The text shown for a kind ("On Red Axis", "Snap" for Custom); empty for None, Free and any value
/// above 35.
[[nodiscard]] std::string InferenceKindLabel(InferenceKind kind);

/// Kinds that pin the position to one point: Origin, Endpoint, Intersection, Midpoint, On Edge, On
/// Face, Guide Point, On Section, Perpendicular and Custom.
[[nodiscard]] bool IsPointInference(InferenceKind kind);

/// Appends the point's markers to the view's overlay: the dotted guide line from a From Point
/// reference and the reference's own marker, then the marker of the first point inference at the
/// projected position (a green disc for a fixed point, a square outline for a bare From Point).
/// Nothing for a point that is not valid; nothing at the position when it does not project. Leaves
/// the overlay's colour and line width as it set them.
void DrawInferenceMarkers(View& view, const InputPointData& point);

}  // namespace viewport::detail
