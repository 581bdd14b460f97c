// The application's GPU renderer: the model's surfaces and edges, the backdrop and the
// reference axes, and the frame's overlays. One per application, on the thread that owns
// the graphics context.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "document/DocumentError.h"

namespace drawing {
class RenderScene;
struct FrameSnapshot;
struct SurfaceRange;
}  // namespace drawing

namespace render {
namespace detail {
struct FrameCamera;
enum class Translucency;
enum class FacePass;
}  // namespace detail

class Renderer {
 public:
  struct Impl;

  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Creates every GPU object the renderer lives with, for targets of `sampleCount` samples.
  /// Does nothing once initialised. A failure (code 2) leaves no object behind.
  [[nodiscard]] std::expected<void, document::DocumentError> Initialize(int sampleCount);
  /// Destroys what the renderer holds; safe at any time, twice, and after the graphics layer
  /// is gone (the handles are then only forgotten).
  void ReleaseResources();

  /// Makes `scene` what the renderer draws; meshes the previous upload of the same model
  /// shares are kept. All or nothing: after a failure (code 2) the previous upload stays.
  [[nodiscard]] std::expected<void, document::DocumentError> UploadScene(drawing::RenderScene&& scene);

  /// Draws `frame` into the render pass the caller has begun: the backdrop, the axes, the
  /// surfaces (translucent ones back to front), the edges, the section cuts and the overlays.
  /// Draws nothing before initialisation, for an empty framebuffer, or when the uploaded
  /// scene shows another model or revision (not even the backdrop).
  void DrawFrame(const drawing::FrameSnapshot& frame) const;

  [[nodiscard]] bool IsInitialized() const;
  /// The record the upload and draw steps work on.
  [[nodiscard]] const Impl& GetImpl() const { return *impl_; }

 private:
  using DrawTransforms = std::span<const cgmath::Affine3<double>>;
  void DrawSurfaces(const drawing::FrameSnapshot& frame, const detail::FrameCamera& camera,
                    DrawTransforms transforms) const;
  void DrawSubmesh(const drawing::FrameSnapshot& frame, const detail::FrameCamera& camera,
                   const std::array<float, 4>& light, DrawTransforms transforms, std::size_t instance,
                   const drawing::SurfaceRange& submesh, detail::Translucency translucency,
                   detail::FacePass pass) const;
  void DrawEdges(const drawing::FrameSnapshot& frame, const detail::FrameCamera& camera,
                 DrawTransforms transforms) const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace render
