// The GPU objects of the frame's overlays: the world and screen triangle pipelines on the
// model shader, the stipple set, and the renderer's white texture and sampler they bind.
#pragma once

#include <expected>

#include "document/DocumentError.h"
#include "render/BackgroundPasses.h"
#include "render/gpu/Gpu.h"

namespace render::detail {

struct OverlayPipelines {
  StipplePipelines stipple;
  gpu::Pipeline world_triangles;   ///< "overlay-world-triangles", depth less-or-equal
  gpu::Pipeline screen_triangles;  ///< "overlay-screen-triangles", depth always
  gpu::View white_view;            ///< the renderer's, not owned
  gpu::Sampler texture_sampler;    ///< the renderer's, not owned
};

/// Code 2 "failed to create an overlay render pipeline", or the stipple set's error; nothing
/// of the set stays behind after a failure.
[[nodiscard]] std::expected<void, document::DocumentError> CreateOverlayPipelines(OverlayPipelines& overlay,
                                                                                 gpu::Shader modelShader,
                                                                                 int sampleCount,
                                                                                 gpu::View whiteView,
                                                                                 gpu::Sampler textureSampler);
void ReleaseOverlayPipelines(OverlayPipelines& overlay);

}  // namespace render::detail
