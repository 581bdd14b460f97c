// A scene presenter that uploads each scene into a renderer, as the window's presenter does.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "application/ScenePresenter.h"
#include "render/RenderScene.h"
#include "render/Renderer.h"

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

}  // namespace benchsupport
