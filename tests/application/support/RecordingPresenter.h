// A scene presenter for tests: records every scene it is offered and refuses while told to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "application/ScenePresenter.h"

namespace application {

class RecordingPresenter : public ScenePresenter {
 public:
  std::expected<void, std::string> PresentScene(drawing::RenderScene scene) override {
    offered.push_back(std::move(scene));
    if (refusal) return std::unexpected(*refusal);
    return {};
  }

  std::vector<drawing::RenderScene> offered;
  std::optional<std::string> refusal;
};

}  // namespace application
