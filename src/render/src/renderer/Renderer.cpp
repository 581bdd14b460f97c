// Creation and release of the renderer's GPU objects.
#include "render/Renderer.h"

#include <array>
#include <cstddef>

#include "render/RendererImpl.h"
#include "render/src/gpu/Unavailable.h"

namespace render {
namespace {

// Multiplying by a texel of ones leaves the surface colour and alpha as they are.
constexpr std::array<std::byte, 4> kWhiteTexel{std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}};

// On failure the objects that were made stay in impl, so the caller has to release them. The image
// comes first because the view refers to it.
bool CreateTextureObjects(Renderer::Impl& impl) {
  impl.white_image = gpu::MakeImage({.usage = gpu::ImageUsage::Texture,
                                     .width = 1,
                                     .height = 1,
                                     .format = gpu::PixelFormat::Rgba8,
                                     .sampleCount = 1,
                                     .data = kWhiteTexel,
                                     .label = "white-texture"});
  impl.white_view = gpu::MakeView({.kind = gpu::ViewKind::Texture, .image = impl.white_image, .label = "white-texture"});
  // Repeat lets scaled coordinates run past 1: 1.25 samples the same place as 0.25.
  impl.texture_sampler = gpu::MakeSampler({.minFilter = gpu::Filter::Linear,
                                           .magFilter = gpu::Filter::Linear,
                                           .mipmapFilter = gpu::Filter::Nearest,
                                           .wrapU = gpu::Wrap::Repeat,
                                           .wrapV = gpu::Wrap::Repeat,
                                           .label = "surface-texture-sampler"});
  return gpu::IsValid(impl.white_image) && gpu::IsValid(impl.white_view) && gpu::IsValid(impl.texture_sampler);
}

// The view goes before the image it refers to.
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

// Impl exists from construction on, so IsInitialized can be asked and the destructor can run
// without Initialize having been called.
Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() { ReleaseResources(); }

bool Renderer::IsInitialized() const { return impl_->initialized; }

// Builds in order of dependency: shaders, then texture objects, then the pipelines that take them.
// A call on an initialized renderer succeeds at once and ignores sampleCount; a new count takes
// effect only after ReleaseResources.
std::expected<void, document::DocumentError> Renderer::Initialize(int sampleCount) {
  Impl& impl = *impl_;
  if (impl.initialized) return {};
  impl.model_shader = detail::MakeModelShader();
  if (!gpu::IsValid(impl.model_shader)) {
    impl.model_shader = {};
    return detail::Unavailable("failed to create the model shader");
  }
  // Bit 0 of variant drops the clip planes and bit 1 the texture. Variant 0 is the full
  // model_shader made above, so the others are stored one place lower: variant 2 keeps clip
  // planes, has no texture and sits at index 1.
  for (int variant = 1; variant < detail::kNumModelShaderVariants; ++variant) {
    gpu::Shader& shader = impl.reduced_model_shaders[static_cast<std::size_t>(variant - 1)];
    shader = detail::MakeModelShader({.clipPlanes = (variant & 1) == 0, .texture = (variant & 2) == 0});
    if (!gpu::IsValid(shader)) {
      shader = {};
      ReleaseResources();
      return detail::Unavailable("failed to create the model shader");
    }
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
  // Shader k and pipeline set k belong to the same variant, so the two arrays must keep the same
  // order.
  for (std::size_t k = 0; k < impl.reduced_model_shaders.size(); ++k) {
    if (auto made = detail::CreateSurfacePipelines(impl.reduced_surface_pipelines[k], impl.reduced_model_shaders[k],
                                                   sampleCount);
        !made) {
      return released(made.error());
    }
  }
  if (auto made = detail::CreateLinePipelines(impl.lines, sampleCount); !made) return released(made.error());
  // Takes the white view and the sampler, so CreateTextureObjects must have run before.
  if (auto made = detail::CreateOverlayPipelines(impl.overlay, impl.model_shader, sampleCount, impl.white_view,
                                                 impl.texture_sampler);
      !made) {
    return released(made.error());
  }
  if (auto made = detail::CreateBackgroundPipelines(impl.background, sampleCount); !made) {
    return released(made.error());
  }
  // Set only after every step has succeeded; until then UploadScene refuses to work.
  impl.initialized = true;
  return {};
}

// Serves the destructor and every failure after the first shader, so it has to cope with a partly
// built state: empty handles are skipped. Objects go roughly in reverse order of creation,
// pipelines before the shaders they were made from. Afterwards Initialize can build everything
// again.
void Renderer::ReleaseResources() {
  Impl& impl = *impl_;
  // The scene goes first because its instance_textures come from the cache in impl.textures, which
  // is cleared below.
  impl.scene.reset();
  impl.meshes.clear();
  impl.textures.Clear();
  detail::ReleaseBackgroundPipelines(impl.background);
  detail::ReleaseOverlayPipelines(impl.overlay);
  detail::ReleaseLinePipelines(impl.lines);
  ReleaseTextureObjects(impl);
  detail::ReleaseSurfacePipelines(impl.surface_pipelines);
  for (detail::SurfacePipelines& pipelines : impl.reduced_surface_pipelines) detail::ReleaseSurfacePipelines(pipelines);
  if (gpu::IsValid() && impl.model_shader.id) gpu::Destroy(impl.model_shader);
  impl.model_shader = {};
  // The reduced shaders go only after their pipelines were released above. Resetting each handle
  // keeps a later call from destroying it twice.
  for (gpu::Shader& shader : impl.reduced_model_shaders) {
    if (gpu::IsValid() && shader.id) gpu::Destroy(shader);
    shader = {};
  }
  impl.initialized = false;
}

}  // namespace render
