// The model being edited on the GPU, at 10,000 and 100,000 faces: the first upload of its
// render scene, and one frame of the whole model drawn at 1920 × 1080 (backdrop, axes, lit
// surfaces and edges, 4 samples a pixel), waited for until the GPU is done. And the upload
// after one of 10,000 or 100,000 component instances moved, as the frame after the move
// makes it: to grow no faster than the instances.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "render/FrameSnapshot.h"
#include "render/RenderScene.h"
#include "render/Renderer.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"
#include "scene/RenderSceneBuilder.h"
#include "support/CubeGrid.h"
#include "support/GroupedGrids.h"
#include "support/SurfacelessContext.h"

namespace {

constexpr int kSamples = 4;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

bool GpuReady() {
  static const bool ready =
      benchsupport::MakeSurfacelessContext() && render::gpu::Setup({.sampleCount = kSamples}).has_value();
  return ready;
}

drawing::RenderScene BuildScene(std::int64_t faces) {
  const model::Model model = benchsupport::GroupedGrids(faces);
  auto scene = scene::BuildRenderScene(model, nullptr, nullptr, nullptr);
  if (!scene) throw std::runtime_error(scene.error().message);
  return std::move(*scene);
}

// The whole model in view from the default direction, as framing it would show it.
drawing::FrameSnapshot WholeModelFrame(const drawing::RenderScene& scene) {
  drawing::FrameSnapshot frame;
  frame.framebuffer_width = kWidth;
  frame.framebuffer_height = kHeight;
  frame.view_width = kWidth;
  frame.view_height = kHeight;
  frame.model_id = scene.modelId;
  frame.revision = scene.modelRevision;
  const cgmath::BBox3<double> box = scene.bounds.value_or(cgmath::BBox3<double>{{0, 0, 0}, {1, 1, 1}});
  const cgmath::Point3<double> centre = box.Center();
  const double radius = 0.5 * cgmath::Length(box.max - box.min);
  const model::Camera standard;
  const cgmath::Vector3<double> direction =
      cgmath::Normalized(standard.GetEye() - standard.GetTarget()).value_or(cgmath::Vector3<double>{0, 0, 1});
  const double distance = radius / std::sin(standard.GetFieldOfView() * 3.14159265358979323846 / 360.0);
  frame.camera = model::Camera(centre + direction * distance, centre, {0, 0, 1}, true, standard.GetFieldOfView());
  return frame;
}

void SetFaceCounters(benchmark::State& state, const drawing::RenderScene& scene) {
  state.counters["faces"] = double(scene.drawnTriangleCount) / 2;
  state.counters["per_face"] = benchmark::Counter(double(scene.drawnTriangleCount) / 2,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// A renderer that holds no scene yet takes the model's whole scene.
void BM_FirstUpload(benchmark::State& state) {
  if (!GpuReady()) {
    state.SkipWithError("no OpenGL 4.1 core context");
    return;
  }
  const drawing::RenderScene built = BuildScene(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    render::Renderer renderer;
    if (!renderer.Initialize(kSamples)) {
      state.SkipWithError("renderer not initialised");
      break;
    }
    drawing::RenderScene scene = built;
    state.ResumeTiming();
    auto uploaded = renderer.UploadScene(std::move(scene));
    render::gpu::Finish();
    if (!uploaded) {
      state.SkipWithError(uploaded.error().message.c_str());
      break;
    }
    state.PauseTiming();
    renderer.ReleaseResources();
    state.ResumeTiming();
  }
  SetFaceCounters(state, built);
}
BENCHMARK(BM_FirstUpload)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawFrame(benchmark::State& state) {
  if (!GpuReady()) {
    state.SkipWithError("no OpenGL 4.1 core context");
    return;
  }
  drawing::RenderScene built = BuildScene(state.range(0));
  const drawing::FrameSnapshot frame = WholeModelFrame(built);
  SetFaceCounters(state, built);
  render::Renderer renderer;
  render::SnapshotTarget target;
  if (!renderer.Initialize(kSamples) || !render::CreateSnapshotTarget(target, kWidth, kHeight, kSamples) ||
      !renderer.UploadScene(std::move(built))) {
    state.SkipWithError("renderer, target or upload failed");
    return;
  }
  for (auto _ : state) {
    render::BeginSnapshotPass(target);
    renderer.DrawFrame(frame);
    render::gpu::EndPass();
    render::gpu::Commit();
    render::gpu::Finish();
  }
  target.Release();
  renderer.ReleaseResources();
}
// A cube per component instance; one instance moved, the scene rebuilt from the last one (not
// timed), then uploaded into the renderer that holds the last one.
void BM_UploadAfterMovingOneInstance(benchmark::State& state) {
  if (!GpuReady()) {
    state.SkipWithError("no OpenGL 4.1 core context");
    return;
  }
  benchsupport::CubeGrid grid = benchsupport::MakeCubeGrid(12 * state.range(0), benchsupport::CubeGridForm::ComponentPerCube);
  model::Model& model = grid.model;
  auto scene = scene::BuildRenderScene(model, nullptr, nullptr, nullptr);
  if (!scene) throw std::runtime_error(scene.error().message);
  render::Renderer renderer;
  if (!renderer.Initialize(kSamples) || !renderer.UploadScene(drawing::RenderScene(*scene))) {
    state.SkipWithError("renderer or first upload failed");
    return;
  }
  const model::ComponentInstance moved = model.RootContext().Instances().front();
  for (auto _ : state) {
    state.PauseTiming();
    auto op = model.BeginOperation("Move");
    if (!op || !moved.Transform(*op, cgmath::Affine3<double>::Translation({0.25, 0.0, 0.0}))) throw std::runtime_error("move");
    auto changes = op->Commit();
    if (!changes) throw std::runtime_error(changes.error().message);
    auto next = scene::BuildRenderScene(model, &*scene, &*changes, nullptr);
    if (!next) throw std::runtime_error(next.error().message);
    scene = std::move(next);
    drawing::RenderScene upload = *scene;
    state.ResumeTiming();
    auto uploaded = renderer.UploadScene(std::move(upload));
    render::gpu::Finish();
    if (!uploaded) {
      state.SkipWithError(uploaded.error().message.c_str());
      break;
    }
  }
  renderer.ReleaseResources();
}
BENCHMARK(BM_UploadAfterMovingOneInstance)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_DrawFrame)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
