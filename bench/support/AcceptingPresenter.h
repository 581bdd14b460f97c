// A scene presenter for benchmarks that takes every scene, as a working window does.
#pragma once

#include <benchmark/benchmark.h>

#include <expected>
#include <string>

#include "application/ScenePresenter.h"

namespace benchsupport {

class AcceptingPresenter : public application::ScenePresenter {
 public:
  std::expected<void, std::string> PresentScene(drawing::RenderScene scene) override {
    benchmark::DoNotOptimize(scene);
    return {};
  }
};

}  // namespace benchsupport
