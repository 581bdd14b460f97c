// The offscreen scene of the snapshot benchmarks: a surfaceless context with the GPU layer set
// up once per program, the background and line pipelines, a snapshot target and a grid of
// edges over the ground, drawn from a given eye.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "SurfacelessContext.h"
#include "render/BackgroundPasses.h"
#include "render/LineRendering.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"

namespace benchsupport {

/// True once the context is current and the GPU layer set up at `sampleCount`; the first
/// call decides for the whole program.
inline bool SnapshotContextReady(int sampleCount) {
  static const bool ready = MakeSurfacelessContext() && render::gpu::Setup({.sampleCount = sampleCount}).has_value();
  return ready;
}

class SnapshotScene {
 public:
  struct Options {
    int width = 0;
    int height = 0;
    int sampleCount = 4;
    int gridSteps = 500;  ///< 4 × (steps + 1) edge ends over a 10 m square
    bool axes = false;    ///< the axes behind the lines
  };

  /// The pipelines and the target at the options' size; the context must be ready.
  static std::expected<std::unique_ptr<SnapshotScene>, std::string> Make(const Options& options) {
    std::unique_ptr<SnapshotScene> scene(new SnapshotScene(options));
    if (!render::detail::CreateBackgroundPipelines(scene->background_, options.sampleCount) ||
        !render::detail::CreateLinePipelines(scene->lines_, options.sampleCount)) {
      return std::unexpected("pipelines not made");
    }
    scene->pipelines_ = true;
    if (!render::CreateSnapshotTarget(scene->target_, options.width, options.height, options.sampleCount)) {
      return std::unexpected("no snapshot target");
    }
    return scene;
  }

  ~SnapshotScene() {
    target_.Release();
    if (pipelines_) {
      render::detail::ReleaseLinePipelines(lines_);
      render::detail::ReleaseBackgroundPipelines(background_);
    }
  }
  SnapshotScene(const SnapshotScene&) = delete;
  SnapshotScene& operator=(const SnapshotScene&) = delete;

  /// One snapshot pass, looking from `eye` at the grid's far corner, committed.
  void Draw(const cgmath::Point3<double>& eye) {
    const render::detail::FrameCamera camera =
        render::detail::ComputeFrameCamera({eye, {5, 5, 0}, true}, frame_, render::detail::ClipDepth::MinusOneToOne);
    render::BeginSnapshotPass(target_);
    render::detail::DrawBackgroundSky(background_, camera, frame_.sky_settings);
    if (options_.axes) {
      render::detail::DrawBackgroundAxes(background_, camera, options_.width, options_.height, frame_.axes_settings,
                                         render::detail::AxesDepth::Behind);
    }
    render::detail::DrawTransientLines(lines_, grid_, {0, 0, 0, 1}, frame_, camera, 1.0f,
                                       render::detail::LineSpace::World, render::detail::DepthClamp::Off);
    render::gpu::EndPass();
    render::gpu::Commit();
  }

  [[nodiscard]] render::SnapshotTarget& Target() { return target_; }

 private:
  explicit SnapshotScene(const Options& options) : options_(options) {
    frame_.framebuffer_width = static_cast<std::uint32_t>(options.width);
    frame_.framebuffer_height = static_cast<std::uint32_t>(options.height);
    frame_.view_width = options.width;
    frame_.view_height = options.height;
    const double step = 10.0 / options.gridSteps;
    for (int i = 0; i <= options.gridSteps; ++i) {
      const double t = -5.0 + i * step;
      grid_.insert(grid_.end(), {{t, -5, 0}, {t, 5, 0}, {-5, t, 0}, {5, t, 0}});
    }
  }

  Options options_;
  render::detail::BackgroundPipelines background_;
  render::detail::LinePipelines lines_;
  bool pipelines_ = false;
  render::SnapshotTarget target_;
  drawing::FrameSnapshot frame_;
  std::vector<cgmath::Point3<double>> grid_;
};

}  // namespace benchsupport
