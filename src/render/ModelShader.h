// The model shader and its surface pipelines: the GPU vertex of every surface mesh, the
// uniform block of one draw, and the pipelines picked by translucency, face pass and
// mirroring.
#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include "cgmath/Affine3.h"
#include "document/DocumentError.h"
#include "render/FrameCamera.h"
#include "render/gpu/Gpu.h"

namespace render::detail {

/// One vertex of a surface mesh on the GPU (stride 56).
struct ModelVertex {
  std::array<float, 3> position;
  std::array<float, 3> normal;
  std::array<float, 4> color;     ///< the same on every vertex of a triangle: it is not interpolated
  std::uint32_t appearance_mask;  ///< bit 0 set: keeps `color`; clear: may take the inherited colour
  std::array<float, 3> uv;        ///< projective (s·q, t·q, q)
};
static_assert(sizeof(ModelVertex) == 56);

inline constexpr std::uint32_t kKeepsOwnColor = 1u;

enum class LightingMode : std::uint32_t { Unlit = 0, Lit = 1, LitStippled = 2 };

/// The vertex-stage block "vs_params" (21 four-float vectors).
struct ModelUniforms {
  Matrix4 view_projection{};
  Matrix4 model{};
  Matrix4 normal_matrix{};  ///< inverse transpose of the model's 3 x 3, no translation
  std::array<float, 4> inherited_color{};
  /// Inherit weight, lighting mode, face pass (0 front, 1 back: the normal is flipped, 2 both:
  /// flipped on back-facing fragments), context fade.
  std::array<float, 4> options{};
  std::array<float, 4> reveal_params{};  ///< x: stipple cell size in pixels
  std::array<float, 4> light_direction{};
  std::array<float, 4> texture_scale{};
  std::array<std::array<float, 4>, 4> clip_planes{};  ///< kept where a·x + b·y + c·z + d ≥ 0; zero keeps all
};
static_assert(sizeof(ModelUniforms) == 336);

inline constexpr int kNumSurfacePipelines = 10;
using SurfacePipelines = std::array<gpu::Pipeline, kNumSurfacePipelines>;

enum class Translucency { Opaque, Translucent };
/// The faces one draw shows: those turned towards the eye, those turned away, or both at once
/// (opaque surfaces, which write depth and so need no order between their two sides).
enum class FacePass { Front, Back, Both };
enum class Mirroring { Plain, Mirrored };

/// 4 · translucent + 2 · back-face pass + mirrored; both faces of an opaque surface are
/// 8 + mirrored.
[[nodiscard]] constexpr int SurfacePipelineIndex(Translucency translucency, FacePass pass, Mirroring mirroring) {
  const int mirrored = mirroring == Mirroring::Mirrored ? 1 : 0;
  if (pass == FacePass::Both) return 8 + mirrored;
  return 4 * (translucency == Translucency::Translucent ? 1 : 0) + 2 * (pass == FacePass::Back ? 1 : 0) + mirrored;
}

/// What a model shader reads besides its vertices: the block's clip planes and the bound
/// texture. A draw whose planes are all zero (they keep everything) or that binds the white
/// texture looks the same through a variant without them.
struct ModelShaderInputs {
  bool clipPlanes = true;
  bool texture = true;
};

/// The variants: 0 reads both, then without planes, without texture, without either.
inline constexpr int kNumModelShaderVariants = 4;
[[nodiscard]] constexpr int ModelShaderVariant(ModelShaderInputs inputs) {
  return (inputs.clipPlanes ? 0 : 1) + (inputs.texture ? 0 : 2);
}

/// "model_shader"; handle 0 when it does not build.
[[nodiscard]] gpu::Shader MakeModelShader(ModelShaderInputs inputs = {});

/// Some plane of `uniforms` is not zero.
[[nodiscard]] bool HasClipPlanes(const ModelUniforms& uniforms);

/// The vertex layout of `ModelVertex` in buffer 0 and the overlay blending, on `shader`.
[[nodiscard]] gpu::PipelineDesc ModelPipelineDesc(gpu::Shader shader, int sampleCount);

/// The "model-surface-pipeline"s in index order; code 2 "failed to create a model
/// render pipeline" leaves none behind.
[[nodiscard]] std::expected<void, document::DocumentError> CreateSurfacePipelines(SurfacePipelines& pipelines,
                                                                                 gpu::Shader shader,
                                                                                 int sampleCount);
void ReleaseSurfacePipelines(SurfacePipelines& pipelines);

/// The inverse transpose of the linear part of `transform`, in doubles, with zero translation
/// and (0, 0, 0, 1) last; identity when that part is singular.
[[nodiscard]] Matrix4 NormalMatrix(const cgmath::Affine3<double>& transform);
/// The same for the upper 3 x 3 of `model`.
[[nodiscard]] Matrix4 NormalMatrix(const Matrix4& model);

}  // namespace render::detail
