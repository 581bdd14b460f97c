// The renderer's record: the GPU objects it lives with.
#pragma once

#include "render/BackgroundPasses.h"
#include "render/LineRendering.h"
#include "render/ModelShader.h"
#include "render/OverlayPipelines.h"
#include "render/Renderer.h"
#include "render/gpu/Gpu.h"

namespace render {

struct Renderer::Impl {
  bool initialized = false;
  detail::BackgroundPipelines background;
  gpu::Shader model_shader;
  gpu::Image white_image;  ///< 1 x 1 opaque white, bound for surfaces without a texture
  gpu::View white_view;
  gpu::Sampler texture_sampler;
  detail::SurfacePipelines surface_pipelines{};
  detail::LinePipelines lines;
  detail::OverlayPipelines overlay;
};

}  // namespace render
