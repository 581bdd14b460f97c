// glTF export of the visible model to a file, as the File menu's command runs it: one
// context of 100,000 and of 1,000,000 triangles (the goal: time per triangle at 1M within 2x
// of 100k), and 1,000 and 100,000 instances of one 1,000-triangle component sharing one mesh
// (time per instance within 2x). Arg 1 picks the encoding: 0 GLB, 1 JSON with base64.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "export/GltfExport.h"
#include "model/ModelBuilder.h"
#include "support/FaceGrid.h"

namespace {

/// The file the runs write, beside nothing else, removed at the end of the run.
std::filesystem::path Target(bool json) {
  return std::filesystem::temp_directory_path() /
         ("plenora-gltf-bench-" + std::to_string(::getpid()) + (json ? ".gltf" : ".glb"));
}

void Export(benchmark::State& state, const model::Model& model) {
  const std::filesystem::path target = Target(state.range(1) != 0);
  for (auto _ : state) {
    auto exported = gltf::ExportModel(model, target);
    if (!exported) throw std::runtime_error(exported.error());
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
  std::filesystem::remove(target);
}

/// A grid of unit squares, two triangles each, of about `triangles` triangles.
model::Model Grid(std::int64_t triangles) {
  const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(double(triangles) / 2.0)));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  benchsupport::AddFaceGrid(b, b.RootContext(), side);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

void BM_ExportContext(benchmark::State& state) {
  const model::Model model = Grid(state.range(0));
  const double triangles = 2.0 * double(model.RootContext().Faces().size());
  Export(state, model);
  state.counters["triangles"] = triangles;
  state.counters["per_triangle"] =
      benchmark::Counter(triangles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportContext)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/// `instances` placements side by side of one component of about 1,000 triangles.
model::Model Instances(std::int64_t instances) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::ComponentDefinition d = b.AddDefinition("Tile", {});
  benchsupport::AddFaceGrid(b, d.Entities(), 22);  // 484 squares, 968 triangles
  const auto row = static_cast<std::int64_t>(std::ceil(std::sqrt(double(instances))));
  for (std::int64_t i = 0; i < instances; ++i) {
    const auto at = cgmath::Affine3<double>::Translation({double(i % row) * 30.0, double(i / row) * 30.0, 0});
    b.AddComponentInstance(b.RootContext(), "", d, at, std::nullopt, model::Visibility::Visible);
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

void BM_ExportInstances(benchmark::State& state) {
  const model::Model model = Instances(state.range(0));
  Export(state, model);
  state.counters["per_instance"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportInstances)
    ->Args({1'000, 0})
    ->Args({100'000, 0})
    ->Args({1'000, 1})
    ->Args({100'000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
