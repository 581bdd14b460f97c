// The window's frame for the view, for benchmarks: a presenter that uploads each scene into a
// renderer, as the window's presenter does, and one frame drawn as the main loop draws it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "application/DocumentSession.h"
#include "application/ScenePresenter.h"
#include "render/RenderScene.h"
#include "render/Renderer.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"

namespace benchsupport {

class UploadingPresenter : public application::ScenePresenter {
 public:
  explicit UploadingPresenter(render::Renderer& renderer) : renderer_(renderer) {}
  std::expected<void, std::string> PresentScene(drawing::RenderScene scene) override {
    auto uploaded = renderer_.UploadScene(std::move(scene));
    if (!uploaded) return std::unexpected(uploaded.error().message);
    return {};
  }

 private:
  render::Renderer& renderer_;
};

/// The session's update and view model, then the view drawn into `target` with the presented
/// scene's model and revision, waited for until the GPU is done.
inline void DrawSessionFrame(application::DocumentSession& session, const render::Renderer& renderer,
                             const render::SnapshotTarget& target, std::int32_t width, std::int32_t height) {
  session.Update(width, height, 1.0f);
  application::ViewModel view = session.BuildViewModel();
  if (const auto& scene = session.PresentedScene()) {
    view.frame.model_id = scene->modelId;
    view.frame.revision = scene->modelRevision;
  }
  render::BeginSnapshotPass(target);
  renderer.DrawFrame(view.frame);
  render::gpu::EndPass();
  render::gpu::Commit();
  render::gpu::Finish();
}

}  // namespace benchsupport
