// Creation and release of the renderer's GPU objects.
#include "render/Renderer.h"

#include <array>
#include <cstddef>

#include "render/RendererImpl.h"
#include "render/src/gpu/Unavailable.h"

namespace render {
namespace {

constexpr std::array<std::byte, 4> kWhiteTexel{std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}};

bool CreateTextureObjects(Renderer::Impl& impl) {
  impl.white_image = gpu::MakeImage({.usage = gpu::ImageUsage::Texture,
                                     .width = 1,
                                     .height = 1,
                                     .format = gpu::PixelFormat::Rgba8,
                                     .sampleCount = 1,
                                     .data = kWhiteTexel,
                                     .label = "white-texture"});
  impl.white_view = gpu::MakeView({.kind = gpu::ViewKind::Texture, .image = impl.white_image, .label = "white-texture"});
  impl.texture_sampler = gpu::MakeSampler({.minFilter = gpu::Filter::Linear,
                                           .magFilter = gpu::Filter::Linear,
                                           .mipmapFilter = gpu::Filter::Nearest,
                                           .wrapU = gpu::Wrap::Repeat,
                                           .wrapV = gpu::Wrap::Repeat,
                                           .label = "surface-texture-sampler"});
  return gpu::IsValid(impl.white_image) && gpu::IsValid(impl.white_view) && gpu::IsValid(impl.texture_sampler);
}

void ReleaseTextureObjects(Renderer::Impl& impl) {
  if (gpu::IsValid()) {
    if (impl.white_view.id) gpu::Destroy(impl.white_view);
    if (impl.white_image.id) gpu::Destroy(impl.white_image);
    if (impl.texture_sampler.id) gpu::Destroy(impl.texture_sampler);
  }
  impl.white_view = {};
  impl.white_image = {};
  impl.texture_sampler = {};
}

}  // namespace

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() { ReleaseResources(); }

bool Renderer::IsInitialized() const { return impl_->initialized; }

std::expected<void, document::DocumentError> Renderer::Initialize(int sampleCount) {
  Impl& impl = *impl_;
  if (impl.initialized) return {};
  impl.model_shader = detail::MakeModelShader();
  if (!gpu::IsValid(impl.model_shader)) {
    impl.model_shader = {};
    return detail::Unavailable("failed to create the model shader");
  }
  impl.unclipped_model_shader = detail::MakeModelShader(detail::ClipPlaneUse::Unclipped);
  if (!gpu::IsValid(impl.unclipped_model_shader)) {
    impl.unclipped_model_shader = {};
    ReleaseResources();
    return detail::Unavailable("failed to create the model shader");
  }
  if (!CreateTextureObjects(impl)) {
    ReleaseResources();
    return detail::Unavailable("failed to create the texture sampler");
  }
  // Each step below releases everything on failure and passes its error on.
  const auto released = [&](document::DocumentError error) {
    ReleaseResources();
    return std::unexpected(std::move(error));
  };
  if (auto made = detail::CreateSurfacePipelines(impl.surface_pipelines, impl.model_shader, sampleCount); !made) {
    return released(made.error());
  }
  if (auto made =
          detail::CreateSurfacePipelines(impl.unclipped_surface_pipelines, impl.unclipped_model_shader, sampleCount);
      !made) {
    return released(made.error());
  }
  if (auto made = detail::CreateLinePipelines(impl.lines, sampleCount); !made) return released(made.error());
  if (auto made = detail::CreateOverlayPipelines(impl.overlay, impl.model_shader, sampleCount, impl.white_view,
                                                 impl.texture_sampler);
      !made) {
    return released(made.error());
  }
  if (auto made = detail::CreateBackgroundPipelines(impl.background, sampleCount); !made) {
    return released(made.error());
  }
  impl.initialized = true;
  return {};
}

void Renderer::ReleaseResources() {
  Impl& impl = *impl_;
  impl.scene.reset();
  impl.meshes.clear();
  impl.textures.Clear();
  detail::ReleaseBackgroundPipelines(impl.background);
  detail::ReleaseOverlayPipelines(impl.overlay);
  detail::ReleaseLinePipelines(impl.lines);
  ReleaseTextureObjects(impl);
  detail::ReleaseSurfacePipelines(impl.surface_pipelines);
  detail::ReleaseSurfacePipelines(impl.unclipped_surface_pipelines);
  for (gpu::Shader* shader : {&impl.model_shader, &impl.unclipped_model_shader}) {
    if (gpu::IsValid() && shader->id) gpu::Destroy(*shader);
    *shader = {};
  }
  impl.initialized = false;
}

}  // namespace render
