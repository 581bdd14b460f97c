// Creation and release of the overlay pipelines.
#include "render/OverlayPipelines.h"

#include "render/ModelShader.h"
#include "render/src/gpu/Unavailable.h"

namespace render::detail {
namespace {

// Starts from the model pipeline's description, which is why DrawViewTriangles fills ModelVertex
// and ModelUniforms. Culling is off, so triangles show whichever way they wind, and depth is not
// written, so overlay fills don't hide what is drawn after them.
gpu::Pipeline MakeTrianglePipeline(gpu::Shader shader, int sampleCount, gpu::CompareFunc compare, const char* label) {
  gpu::PipelineDesc desc = ModelPipelineDesc(shader, sampleCount);
  desc.cull = gpu::CullMode::None;
  desc.winding = gpu::FaceWinding::CounterClockwise;
  desc.depth = {.compare = compare, .writeEnabled = false};
  desc.blend.enabled = true;
  desc.label = label;
  return gpu::MakePipeline(desc);
}

void ReleaseTrianglePipelines(OverlayPipelines& overlay) {
  if (gpu::IsValid()) {
    if (overlay.world_triangles.id) gpu::Destroy(overlay.world_triangles);
    if (overlay.screen_triangles.id) gpu::Destroy(overlay.screen_triangles);
  }
  // The handles are cleared even when the gpu is no longer valid, so a second release finds
  // nothing to destroy.
  overlay.world_triangles = {};
  overlay.screen_triangles = {};
}

}  // namespace

// Overwrites the handles in overlay without destroying them, so it expects an empty or released
// one. On failure everything made so far is released again.
std::expected<void, document::DocumentError> CreateOverlayPipelines(OverlayPipelines& overlay, gpu::Shader modelShader,
                                                                   int sampleCount, gpu::View whiteView,
                                                                   gpu::Sampler textureSampler) {
  overlay.world_triangles =
      MakeTrianglePipeline(modelShader, sampleCount, gpu::CompareFunc::LessEqual, "overlay-world-triangles");
  overlay.screen_triangles =
      MakeTrianglePipeline(modelShader, sampleCount, gpu::CompareFunc::Always, "overlay-screen-triangles");
  // The view and sampler belong to the caller; releasing the overlay only forgets them.
  overlay.white_view = whiteView;
  overlay.texture_sampler = textureSampler;
  if (!gpu::IsValid(overlay.world_triangles) || !gpu::IsValid(overlay.screen_triangles)) {
    ReleaseOverlayPipelines(overlay);
    return Unavailable("failed to create an overlay render pipeline");
  }
  if (auto made = CreateStipplePipelines(overlay.stipple, sampleCount); !made) {
    ReleaseOverlayPipelines(overlay);
    return made;
  }
  return {};
}

void ReleaseOverlayPipelines(OverlayPipelines& overlay) {
  ReleaseStipplePipelines(overlay.stipple);
  ReleaseTrianglePipelines(overlay);
  // Clears the borrowed view and sampler too, leaving the state of a new object.
  overlay = {};
}

}  // namespace render::detail
