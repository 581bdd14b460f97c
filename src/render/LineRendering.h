// Lines of any width: the model's edges and the frame's overlay lines, expanded on the GPU
// from one 64-byte record per segment, or from two bare 12-byte ends, into native lines or
// screen-space quads.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "cgmath/Point3.h"
#include "document/DocumentError.h"
#include "render/FrameCamera.h"
#include "render/FrameSnapshot.h"
#include "render/MeshResource.h"
#include "render/RenderScene.h"
#include "render/gpu/Gpu.h"

namespace render::detail {

struct LinePipelines {
  gpu::Shader lines_shader;
  gpu::Shader native_lines_shader;
  gpu::Pipeline native_world_pipeline;  ///< one-pixel lines, depth-tested, pulled 1e-6 of w towards the eye
  gpu::Pipeline world_pipeline;         ///< quads, depth-tested with a bias towards the eye
  gpu::Pipeline screen_pipeline;        ///< quads without depth test
  /// Native lines without clip planes, for draws whose planes are all zero.
  gpu::Shader unclipped_native_lines_shader;
  gpu::Pipeline unclipped_native_world_pipeline;
  /// The same for bare ends (`LineLayout::Ends`).
  gpu::Shader end_lines_shader;
  gpu::Shader end_native_lines_shader;
  gpu::Shader end_unclipped_native_lines_shader;
  gpu::Pipeline end_native_world_pipeline;
  gpu::Pipeline end_unclipped_native_world_pipeline;
  /// Bare-ended native lines without blending, for a colour of alpha 1, which blending would
  /// write unchanged.
  gpu::Pipeline end_opaque_native_world_pipeline;
  gpu::Pipeline end_opaque_unclipped_native_world_pipeline;
  gpu::Pipeline end_world_pipeline;
  gpu::Pipeline end_screen_pipeline;
};

/// One end of a segment: its point, with the segment's colour and flag on both ends.
struct LineEnd {
  std::array<float, 3> position;
  std::array<float, 4> color;
  float explicit_color;  ///< 1: keeps `color`; 0: takes an inherited colour when one is given
};
static_assert(sizeof(LineEnd) == 32);

/// One segment as the vertex shaders read it: native lines take the ends as the vertices of
/// one draw (stride 32), quads a segment per instance (stride 64), so a segment list is drawn
/// either way from one buffer.
struct EdgeSegment {
  LineEnd start;
  LineEnd end;
};
static_assert(sizeof(EdgeSegment) == 64);

[[nodiscard]] inline EdgeSegment MakeSegment(const std::array<float, 3>& start, const std::array<float, 3>& end,
                                             const std::array<float, 4>& color, float explicitColor) {
  return {{start, color, explicitColor}, {end, color, explicitColor}};
}

/// The colour taken by segments whose `explicit_color` is 0, when `use` is set.
struct InheritedColor {
  std::array<float, 4> color{};
  bool use = false;
};

/// A section plane through `point`, keeping the side `normal` points to.
using SectionPlane = drawing::ClipPlane;

enum class LineSpace { Screen, World };
enum class LinePattern { Solid, Dotted };
enum class LinePrimitive { Quads, Native };
enum class DepthClamp { Off, On };
/// What a buffer holds: `EdgeSegment` records, or `drawing::EdgeEnd` pairs (start then end,
/// 24 bytes a segment) drawn in the inherited colour, black when none is given.
enum class LineLayout { Segments, Ends };

/// How one batch of segments is drawn.
struct LineDrawStyle {
  float width = 1.0f;  ///< view pixels
  LineSpace space = LineSpace::World;
  float fade = 0.0f;   ///< 1 turns every line light grey (0.8), alpha kept
  LinePattern pattern = LinePattern::Solid;  ///< dotted: 2 pixels drawn, 4 skipped from each start
  LinePrimitive primitive = LinePrimitive::Quads;
  DepthClamp clampDepth = DepthClamp::Off;   ///< keeps points beyond the far plane drawable
  LineLayout layout = LineLayout::Segments;
};

/// Code 2 with "failed to create the line shader", "failed to create the native line shader"
/// (either for either layout) or "failed to create a line render pipeline"; nothing stays behind after a failure.
[[nodiscard]] std::expected<void, document::DocumentError> CreateLinePipelines(LinePipelines& lines,
                                                                              int sampleCount);
void ReleaseLinePipelines(LinePipelines& lines);

/// Draws `count` segments of `buffer` inside an open pass; nothing for no segments, no width
/// or an empty view. The first four of `sections` clip the lines while the frame shows
/// section cuts.
void DrawLineSegments(const LinePipelines& lines, gpu::Buffer buffer, std::int32_t count,
                      const drawing::FrameSnapshot& frame, const FrameCamera& camera, const Matrix4& model,
                      const InheritedColor& inherited, const LineDrawStyle& style,
                      std::optional<std::span<const SectionPlane>> sections);

/// World points taken in pairs (an odd last point is ignored), drawn through a buffer made
/// for this call and destroyed after it.
void DrawTransientLines(const LinePipelines& lines, std::span<const cgmath::Point3<double>> points,
                        const std::array<float, 4>& color, const drawing::FrameSnapshot& frame,
                        const FrameCamera& camera, float width, LineSpace space, DepthClamp clampDepth);

inline constexpr Matrix4 kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace render::detail
