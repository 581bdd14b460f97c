// The Materials panel: the preview cache's prune after a revision change, and an interface
// frame with the "In model" tab showing the model's materials. Goals: the prune within 2x per
// material, the frame within 2x, between 100 and 10,000 materials (the tab's clipper builds only
// the visible rows). The first frame after an edit, which lists the materials again, is shown
// beside them.
// No GPU: the draw lists are built, not submitted.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "BenchGui.h"
#include "gui/GuiTextures.h"
#include "gui/ImagePreviews.h"
#include "gui/support/OutlinerModels.h"
#include "model/ModelBuilder.h"

namespace {

model::Model MaterialModel(std::size_t count) {
  model::ModelBuilder builder = gui_test::NewBuilder();
  for (std::size_t i = 0; i < count; ++i) {
    const float shade = static_cast<float>(i % 256) / 255.0f;
    (void)builder.AddMaterial("Material " + std::to_string(i), {shade, 0.5f, 0.25f, 1.0f}, std::nullopt);
  }
  return gui_test::Finish(builder);
}

/// Recolours one material (not timed), so that the next Sync walks the cache.
void Recolour(model::Model& model, const model::Material& material, std::uint64_t step) {
  auto operation = model.BeginOperation("Recolour");
  const float value = static_cast<float>(step % 100) / 100.0f;
  if (!operation || !material.SetColor(*operation, {value, 0.5f, 0.25f, 1.0f}) || !operation->Commit()) {
    throw std::runtime_error("the recolour failed");
  }
}

void BM_ImagePreviewsSyncAfterAnEdit(benchmark::State& state) {
  model::Model model = MaterialModel(static_cast<std::size_t>(state.range(0)));
  gui::MemoryTextureUploader uploader;
  gui::ImagePreviews previews(&uploader);
  previews.Sync(model);
  const std::vector<model::Material> materials = model.Materials();
  for (const model::Material& material : materials) (void)previews.GetMaterialPreview(material);
  if (previews.EntryCount() != materials.size()) throw std::runtime_error("the cache holds too few entries");
  std::uint64_t step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Recolour(model, materials.front(), ++step);
    state.ResumeTiming();
    previews.Sync(model);
  }
  state.counters["per_material"] = benchmark::Counter(static_cast<double>(materials.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImagePreviewsSyncAfterAnEdit)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_MaterialsInModelFrame(benchmark::State& state) {
  model::Model model = MaterialModel(static_cast<std::size_t>(state.range(0)));
  application::PresentationState presentation;
  presentation.modelId = model.GetId();
  presentation.sessionEditable = true;
  presentation.ready = true;
  presentation.hasDocument = true;
  presentation.paintToolActive = true;  // opens the panel and brings its tab forward
  gui_bench::BenchGui bench;
  // The panel's tab comes forward over a few frames, as in the window.
  for (int i = 0; i < 4; ++i) (void)bench.Frame(presentation, model);
  bench.Expect(presentation, model, "Material 0");
  for (auto _ : state) benchmark::DoNotOptimize(bench.Frame(presentation, model));
  state.counters["materials"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MaterialsInModelFrame)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

/// The first frame after a material changed, which lists the model's materials again.
void BM_MaterialsInModelFrameAfterAnEdit(benchmark::State& state) {
  model::Model model = MaterialModel(static_cast<std::size_t>(state.range(0)));
  const std::vector<model::Material> materials = model.Materials();
  application::PresentationState presentation;
  presentation.modelId = model.GetId();
  presentation.sessionEditable = true;
  presentation.ready = true;
  presentation.hasDocument = true;
  presentation.paintToolActive = true;
  gui_bench::BenchGui bench;
  for (int i = 0; i < 4; ++i) (void)bench.Frame(presentation, model);
  bench.Expect(presentation, model, "Material 0");
  std::uint64_t step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Recolour(model, materials.front(), ++step);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench.Frame(presentation, model));
  }
  state.counters["materials"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MaterialsInModelFrameAfterAnEdit)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
