// The passes drawn around the model: the backdrop (sky, studio or plain), the reference
// axes, and stippled overlay triangles, with their GPU resources.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "document/DocumentError.h"
#include "render/Environment.h"
#include "render/FrameCamera.h"
#include "render/gpu/Gpu.h"

namespace render::detail {

/// The sky's or the axes' objects; 0 while not made.
struct PipelineResources {
  gpu::Buffer buffer;
  gpu::Shader shader;
  gpu::Pipeline pipeline;
};

struct StipplePipelines {
  gpu::Shader shader;
  gpu::Pipeline worldPipeline;   ///< "stipple-world-triangles", depth less-or-equal
  gpu::Pipeline screenPipeline;  ///< "stipple-screen-triangles", depth always
};

struct BackgroundPipelines {
  PipelineResources sky;
  PipelineResources axes;
  /// The axes' shader with the depth test of the model's edges, for the axes inside a context.
  gpu::Pipeline context_axes_pipeline;
};

/// How the reference axes meet the model: at the root they lie behind everything (drawn
/// first, never tested); inside a context each axis point is depth-tested where it lies.
enum class AxesDepth { Behind, Tested };

/// The world's up direction: the sky lies above the level view rays, the ground below.
inline constexpr std::array<float, 3> kWorldUp{0.0f, 0.0f, 1.0f};

/// One vertex of the reference axes: its index, colour and whether it is on a negative half.
struct AxesVertex {
  float vertex_index;
  std::array<float, 4> color;
  float negative;
};
static_assert(sizeof(AxesVertex) == 24);
/// The twelve vertices: +X, −X, +Y, −Y, +Z, −Z, two each.
extern const std::array<AxesVertex, 12> kReferenceAxesVertices;

/// A start and an end point, each (x, y) in normalised device coordinates and 1.
using AxisRay = std::array<std::array<float, 3>, 2>;

// Creation and release: every error has code 2; a failure leaves its record zeroed.
[[nodiscard]] std::expected<void, document::DocumentError> CreateSkyPipeline(PipelineResources& sky, int sampleCount);
[[nodiscard]] std::expected<void, document::DocumentError> CreateAxesPipeline(PipelineResources& axes,
                                                                             int sampleCount);
void ReleasePipelineResources(PipelineResources& resources);
[[nodiscard]] std::expected<void, document::DocumentError> CreateStipplePipelines(StipplePipelines& stipple,
                                                                                 int sampleCount);
void ReleaseStipplePipelines(StipplePipelines& stipple);

/// The sky, then the axes and their context pipeline; after a failure of the axes nothing of
/// either stays.
[[nodiscard]] std::expected<void, document::DocumentError> CreateBackgroundPipelines(BackgroundPipelines& background,
                                                                                    int sampleCount);
void ReleaseBackgroundPipelines(BackgroundPipelines& background);

// Drawing, inside an open pass. A frame camera without inverse matrices draws no sky and no
// axes. The sky's horizon is where the view rays are level with `kWorldUp`, whatever the
// camera's own up.
void DrawSky(const PipelineResources& sky, const FrameCamera& camera, const drawing::Environment& backdrop);
/// The axes at the far depth, never depth-tested.
void DrawReferenceAxes(const PipelineResources& axes, const FrameCamera& camera, std::int32_t framebufferWidth,
                       std::int32_t framebufferHeight, const cgmath::Affine3<double>& axesFrame);
/// The same lines through `contextPipeline`, each fragment at the depth of the axis point it
/// shows (clamped to the depth range), so that nearer surfaces hide them.
void DrawDepthTestedAxes(const PipelineResources& axes, gpu::Pipeline contextPipeline, const FrameCamera& camera,
                         std::int32_t framebufferWidth, std::int32_t framebufferHeight,
                         const cgmath::Affine3<double>& axesFrame);
void DrawBackgroundSky(const BackgroundPipelines& background, const FrameCamera& camera,
                       const drawing::Environment& backdrop);
void DrawBackgroundAxes(const BackgroundPipelines& background, const FrameCamera& camera,
                        std::int32_t framebufferWidth, std::int32_t framebufferHeight,
                        const cgmath::Affine3<double>& axesFrame, AxesDepth depth);

/// The six axis rays +X, −X, +Y, −Y, +Z, −Z from the projected origin to the view's edge
/// (or to a visible vanishing point ahead); a ray that reaches no edge collapses.
[[nodiscard]] std::array<AxisRay, 6> ClipAxisRays(const Matrix4& viewProjection,
                                                  const cgmath::Affine3<double>& axesFrame);

/// Triangles (three points each) filled with round dots on cells of 4 · pixel scale pixels.
/// `world` picks the depth-tested pipeline. An empty span makes no buffer.
void DrawStippleTriangles(const StipplePipelines& stipple, std::span<const cgmath::Point3<double>> points,
                          const std::array<float, 4>& color, float pixelScale, const FrameCamera& camera,
                          bool world);

}  // namespace render::detail
