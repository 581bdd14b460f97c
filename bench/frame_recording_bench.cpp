// The session's per-frame recording (RecordViewportFrame with the session's kept highlight and
// recording cache) of a model holding 10 root texts and 1,000 or 100,000 bare placed
// components: the goal is the 100k frame within 2x of the 1k frame. And the frames of 1,000
// and 100,000 dimensions, per label: the goal is 100k within 2x of 1k and under 100 ms, for
// the frame that keeps the labels recorded before, the frame after the camera moved, which
// records them again from where they were placed, the first frame of the model, which places
// them, and the first frame after an edit of one dimension.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "application/FrameRecording.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelChangeSet.h"
#include "model/Selection.h"
#include "support/BoxField.h"
#include "tools/Tools.h"
#include "viewport/SelectionOverlay.h"
#include "viewport/View.h"

namespace {

constexpr std::int32_t kViewWidth = 960;
constexpr std::int32_t kViewHeight = 640;

struct Scene {
  model::Model model;
  std::optional<model::InstancePath> root;
  std::optional<model::Selection> selection;
  viewport::View view;
};

std::unique_ptr<Scene> Bind(model::ModelBuilder& b) {
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  auto scene = std::make_unique<Scene>(Scene{std::move(*built), std::nullopt, std::nullopt, {}});
  scene->root = *model::InstancePath::Root(scene->model);
  scene->selection.emplace(*scene->root);
  scene->view.Camera() = model::Camera({0, -30, 10}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  const viewport::PixelSize size{kViewWidth, kViewHeight};
  scene->view.SetSize(size, size, 1.0f);
  return scene;
}

/// 10 texts in the root and `components` instances of one box definition, in rows.
Scene& ComponentScene(std::int64_t components) {
  static std::map<std::int64_t, std::unique_ptr<Scene>> scenes;
  auto& slot = scenes[components];
  if (!slot) {
    model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
    const model::ComponentDefinition box = b.AddDefinition("Box", {});
    benchsupport::AddBox(b, box.Entities(), {0.0, 0.0, 0.0});
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(components))));
    for (std::int64_t i = 0; i < components; ++i) {
      b.AddComponentInstance(b.RootContext(), "", box,
                             cgmath::Affine3<double>::Translation({2.0 * double(i % side), 2.0 * double(i / side), 0}),
                             std::nullopt, model::Visibility::Visible);
    }
    for (int i = 0; i < 10; ++i) {
      b.AddText(b.RootContext(), "Note " + std::to_string(i), {double(i), 0, 2}, {0, 0, 1}, std::nullopt,
                model::Visibility::Visible, {});
    }
    slot = Bind(b);
  }
  return *slot;
}

/// `dimensions` offset dimensions in the root, in rows.
Scene& DimensionScene(std::int64_t dimensions) {
  static std::map<std::int64_t, std::unique_ptr<Scene>> scenes;
  auto& slot = scenes[dimensions];
  if (!slot) {
    model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(dimensions))));
    for (std::int64_t i = 0; i < dimensions; ++i) {
      const double x = 0.5 * double(i % side);
      const double z = 0.5 * double(i / side);
      b.AddLinearDimension(b.RootContext(), {x, 0, z}, {x + 0.4, 0, z}, {0, 0, 0.1}, "", model::Visibility::Visible);
    }
    slot = Bind(b);
  }
  return *slot;
}

void BM_FrameRecording(benchmark::State& state) {
  Scene& scene = ComponentScene(state.range(0));
  tools::Tools tools;
  viewport::SelectionOverlay overlay;
  application::FrameRecordingCache cache;
  const tools::ToolContext context{scene.view, tools::EditBinding{scene.model, *scene.selection, *scene.root}};
  std::size_t labels = 0;
  for (auto _ : state) {
    drawing::FrameSnapshot frame = application::RecordViewportFrame(tools, context, &overlay, {}, &cache);
    labels = frame.label_items.size();
    benchmark::DoNotOptimize(frame);
  }
  if (labels == 0) state.SkipWithError("no labels were recorded");
  state.counters["label_items"] = static_cast<double>(labels);
}
BENCHMARK(BM_FrameRecording)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

/// The camera of the label benchmarks, moved `step` along x.
model::Camera LabelCamera(double step = 0.0) {
  return model::Camera({step, -30, 10}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
}

/// One frame of the dimension scene through the session's recording, as the window draws it.
std::size_t RecordDimensionFrame(Scene& scene, tools::Tools& tools, application::FrameRecordingCache& cache) {
  const tools::ToolContext context{scene.view, tools::EditBinding{scene.model, *scene.selection, *scene.root}};
  drawing::FrameSnapshot frame = application::RecordViewportFrame(tools, context, nullptr, {}, &cache);
  benchmark::DoNotOptimize(frame);
  return frame.label_items.size();
}

// Nothing changed since the last frame: the kept labels go to the frame as they are.
void BM_LabelRecording(benchmark::State& state) {
  Scene& scene = DimensionScene(state.range(0));
  const model::Camera kept = scene.view.Camera();
  scene.view.Camera() = LabelCamera();
  tools::Tools tools;
  application::FrameRecordingCache cache;
  std::size_t items = RecordDimensionFrame(scene, tools, cache);
  for (auto _ : state) items = RecordDimensionFrame(scene, tools, cache);
  scene.view.Camera() = kept;
  if (items == 0) state.SkipWithError("no labels were recorded");
  // Per label: items per second counts dimensions.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["label_items"] = static_cast<double>(items);
}
BENCHMARK(BM_LabelRecording)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The first frame after each camera move: the labels placed for the model are recorded for
// the new camera.
void BM_LabelRecordingAfterCameraMove(benchmark::State& state) {
  Scene& scene = DimensionScene(state.range(0));
  const model::Camera kept = scene.view.Camera();
  tools::Tools tools;
  application::FrameRecordingCache cache;
  scene.view.Camera() = LabelCamera();
  std::size_t items = RecordDimensionFrame(scene, tools, cache);
  double step = 0.0;
  for (auto _ : state) {
    step += 0.01;
    scene.view.Camera() = LabelCamera(step);
    items = RecordDimensionFrame(scene, tools, cache);
  }
  scene.view.Camera() = kept;
  if (items == 0) state.SkipWithError("no labels were recorded");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["label_items"] = static_cast<double>(items);
}
BENCHMARK(BM_LabelRecordingAfterCameraMove)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

/// A camera over the middle of the dimension grid, moved `step` along x, that sees the whole
/// grid: its half height within the 45 degrees seen upright (the view is wider than high),
/// with a fifth to spare.
model::Camera WholeGridCamera(std::int64_t dimensions, double step) {
  const double half = 0.25 * std::ceil(std::sqrt(double(dimensions)));
  const double distance = 1.2 * half / std::tan(22.5 * std::numbers::pi / 180.0);
  return model::Camera({half + step, -distance, half}, {half + step, 0, half}, {0, 0, 1}, true, 45.0);
}

// The same with the whole grid in view, so that no label is left out of the frame; the camera
// moves to and fro.
void BM_LabelRecordingAfterCameraMoveAllInView(benchmark::State& state) {
  Scene& scene = DimensionScene(state.range(0));
  const model::Camera kept = scene.view.Camera();
  tools::Tools tools;
  application::FrameRecordingCache cache;
  scene.view.Camera() = WholeGridCamera(state.range(0), 0.0);
  std::size_t items = RecordDimensionFrame(scene, tools, cache);
  double step = 0.0;
  for (auto _ : state) {
    step = step == 0.0 ? 0.01 : 0.0;
    scene.view.Camera() = WholeGridCamera(state.range(0), step);
    items = RecordDimensionFrame(scene, tools, cache);
  }
  scene.view.Camera() = kept;
  if (items == 0) state.SkipWithError("no labels were recorded");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["label_items"] = static_cast<double>(items);
}
BENCHMARK(BM_LabelRecordingAfterCameraMoveAllInView)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The first frame of a model state the recording has not seen (a fresh cache): every label
// is placed, its text laid out, and recorded.
void BM_LabelRecordingFirstFrame(benchmark::State& state) {
  Scene& scene = DimensionScene(state.range(0));
  const model::Camera kept = scene.view.Camera();
  scene.view.Camera() = LabelCamera();
  tools::Tools tools;
  std::size_t items = 0;
  for (auto _ : state) {
    application::FrameRecordingCache cache;
    items = RecordDimensionFrame(scene, tools, cache);
    state.PauseTiming();
    cache = {};
    state.ResumeTiming();
  }
  scene.view.Camera() = kept;
  if (items == 0) state.SkipWithError("no labels were recorded");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["label_items"] = static_cast<double>(items);
}
BENCHMARK(BM_LabelRecordingFirstFrame)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The first frame after an edit that moves one dimension among all of them, as the window meets
// it: the edit is committed, its changes taken and told to the recording, then the frame is
// recorded. Only the moved dimension's label is placed again. With `whole_grid` the camera sees
// every label. `edit_ms` is the share of the edit and the taking of its changes.
void BM_LabelRecordingAfterEdit(benchmark::State& state) {
  Scene& scene = DimensionScene(state.range(0));
  const model::Camera kept = scene.view.Camera();
  scene.view.Camera() = state.range(1) != 0 ? WholeGridCamera(state.range(0), 0.0) : LabelCamera();
  tools::Tools tools;
  application::FrameRecordingCache cache;
  (void)scene.model.TakeChanges();
  std::size_t items = RecordDimensionFrame(scene, tools, cache);
  const std::vector<model::DrawingElement> moved{scene.model.RootContext().Dimensions()[state.range(0) / 2]};
  double editSeconds = 0.0;
  double sign = 1.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto op = scene.model.BeginOperation("Move");
    if (!op) throw std::runtime_error(op.error().message);
    if (!scene.model.RootContext()
             .TransformEntities(*op, moved, cgmath::Affine3<double>::Translation({0, 0.1 * sign, 0}))
             .has_value()) {
      throw std::runtime_error("the dimension did not move");
    }
    if (!op->Commit()) throw std::runtime_error("the move was not committed");
    std::optional<model::ModelChangeSet> changes = scene.model.TakeChanges();
    editSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (changes) application::NoteLabelChanges(cache, scene.model, *changes);
    items = RecordDimensionFrame(scene, tools, cache);
    sign = -sign;
  }
  scene.view.Camera() = kept;
  if (items == 0) state.SkipWithError("no labels were recorded");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["label_items"] = static_cast<double>(items);
  state.counters["edit_ms"] = 1e3 * editSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LabelRecordingAfterEdit)
    ->ArgNames({"dimensions", "whole_grid"})
    ->ArgsProduct({{1'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
