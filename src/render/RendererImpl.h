// The renderer's record: the GPU objects it lives with.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "render/BackgroundPasses.h"
#include "render/GpuMesh.h"
#include "render/LineRendering.h"
#include "render/ModelShader.h"
#include "render/OverlayPipelines.h"
#include "render/Renderer.h"
#include "render/UploadedScene.h"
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
  /// The model shader's other variants and their surface pipelines, by variant less one: a
  /// draw that needs less of the shader takes the one that reads only what it needs.
  std::array<gpu::Shader, detail::kNumModelShaderVariants - 1> reduced_model_shaders{};
  std::array<detail::SurfacePipelines, detail::kNumModelShaderVariants - 1> reduced_surface_pipelines{};
  detail::LinePipelines lines;
  detail::OverlayPipelines overlay;
  /// The uploaded scene's GPU meshes, in the scene's mesh order.
  std::vector<std::shared_ptr<const detail::GpuMesh>> meshes;
  std::optional<detail::UploadedScene> scene;
  /// Decoded textures of the meshes and instances of the last upload.
  detail::GpuTextureCache textures;
};

}  // namespace render
