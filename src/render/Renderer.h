// The application's GPU renderer: the model's surfaces and edges, the backdrop and the
// reference axes, and the frame's overlays. One per application, on the thread that owns
// the graphics context.
#pragma once

#include <expected>
#include <memory>

#include "document/DocumentError.h"

namespace drawing {
class RenderScene;
}

namespace render {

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

  [[nodiscard]] bool IsInitialized() const;
  /// The record the upload and draw steps work on.
  [[nodiscard]] const Impl& GetImpl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace render
