// The pieces of drawing one frame that do not touch the GPU: draw transforms of camera-facing
// instances, the context fade, the light, the order of translucent draws and what one
// submesh draw binds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "render/FrameCamera.h"
#include "render/FrameSnapshot.h"
#include "render/GpuMesh.h"
#include "render/ModelShader.h"
#include "render/RenderScene.h"
#include "render/UploadedScene.h"

namespace render::detail {

/// The fade of everything outside the open group or component.
inline constexpr float kOutsideContextFade = 0.65f;

/// One translucent submesh in one face pass, waiting to be drawn back to front.
struct TranslucentDraw {
  std::size_t instance = 0;
  const drawing::SurfaceRange* submesh = nullptr;
  FacePass pass = FacePass::Front;
  double distance_squared = 0.0;  ///< from the eye to the transformed submesh centre
};

/// 0.65 for an instance whose path does not begin with `editPath`, else 0.
[[nodiscard]] float ContextFade(const drawing::MeshInstance& instance, std::span<const std::uint64_t> editPath);

/// The instance's transform, turned towards the eye when it faces the camera and the open
/// context is not inside its facing component.
[[nodiscard]] cgmath::Affine3<double> DrawTransformOf(const drawing::MeshInstance& instance,
                                                      const drawing::FrameSnapshot& frame);

/// Whether `submesh` is drawn translucent for an instance with `instanceTexture`: its own
/// material is translucent, or it takes the instance's material and that has alpha below
/// 0.999 or a texture with transparency.
[[nodiscard]] Translucency SubmeshTranslucency(const drawing::SurfaceRange& submesh,
                                               const drawing::MeshInstance& instance,
                                               const GpuTexture* instanceTexture);

/// One draw transform per instance; empty when no instance faces the camera (the stored
/// transforms are then used as they stand).
[[nodiscard]] std::vector<cgmath::Affine3<double>> BuildDrawTransforms(const UploadedScene& scene,
                                                                       const drawing::FrameSnapshot& frame);

/// Towards the light: from behind the viewer, a little above and to the left.
[[nodiscard]] std::array<float, 4> LightDirection(const FrameCamera& camera);

/// Farthest first; equal distances by instance, then back faces before front faces, then in
/// the order they were collected, so a frame's pixels never depend on the sort.
void SortTranslucentDraws(std::vector<TranslucentDraw>& draws);

/// `transform` as a column-major 4 x 4 in floats.
[[nodiscard]] Matrix4 ModelMatrix(const cgmath::Affine3<double>& transform);

/// What one submesh draw binds and uploads besides its buffers.
struct SubmeshDraw {
  int pipeline = 0;
  gpu::View view;
  ModelUniforms uniforms;
};

/// The frame-wide inputs of every submesh draw.
struct SurfaceFrame {
  const drawing::FrameSnapshot& frame;
  const FrameCamera& camera;
  std::array<float, 4> light;
  gpu::View white_view;
};

/// The pipeline, texture view and uniforms of drawing `submesh` of `mesh` for `instance`.
[[nodiscard]] SubmeshDraw PrepareSubmeshDraw(const SurfaceFrame& surface, const drawing::MeshInstance& instance,
                                             const cgmath::Affine3<double>& transform, const GpuMesh& mesh,
                                             const GpuTexture* instanceTexture, const drawing::SurfaceRange& submesh,
                                             Translucency translucency, FacePass pass);

}  // namespace render::detail
