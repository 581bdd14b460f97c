// The built-in plugins on large models, run through the plugin host as the window runs them:
// OBJ and binary STL export of 100k and 1M triangles (the exporter's 60 s run), Clean Up of
// 10k and 100k faces, Select Coplanar with every face of 10k and 1M selected, and the frames
// of an orbit while a solid of 1k or 1M faces is selected, when Modify Solids re-evaluates
// its commands. Each row's first action after the plugins loaded is timed. The goals: per
// triangle the large export within 1.5 times the small one, per face the large runs within
// twice the small ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "document/TaskHost.h"
#include "document/support/OpenDocumentHost.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "scripting/ChangeEvents.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "support/BoxField.h"
#include "support/FaceGrid.h"

namespace {

namespace fs = std::filesystem;

scripting::RunOptions Limited(std::int64_t milliseconds) {
  scripting::RunOptions options;
  options.timeLimit = std::chrono::milliseconds(milliseconds);
  return options;
}

/// `boxes` unit cubes inside one group at the root.
model::Model SolidOfBoxes(std::int64_t boxes) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::ComponentDefinition definition = b.AddDefinition("", {});
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(boxes))));
  for (std::int64_t i = 0; i < boxes; ++i) {
    benchsupport::AddBox(b, definition.Entities(), {2.0 * double(i % side), 2.0 * double(i / side), 0.0});
  }
  b.AddGroup(b.RootContext(), "Solid", definition, cgmath::Affine3<double>::Identity(), std::nullopt,
             model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}
using OpenDocument = document_testing::OpenDocumentHost;

/// A component of 84 unit cubes (1,008 triangles) placed `instances` times at the root.
model::Model PlacedComponents(std::int64_t instances) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::ComponentDefinition definition = b.AddDefinition("Block", {});
  for (std::int64_t i = 0; i < 84; ++i) {
    benchsupport::AddBox(b, definition.Entities(), {2.0 * double(i % 12), 2.0 * double(i / 12), 0.0});
  }
  for (std::int64_t i = 0; i < instances; ++i) {
    b.AddComponentInstance(b.RootContext(), "", definition,
                           cgmath::Affine3<double>::Translation({30.0 * double(i % 40), 20.0 * double(i / 40), 0.0}),
                           std::nullopt, model::Visibility::Visible);
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// A document and a host running the program's own plugins `ids`.
class BuiltInBench {
 public:
  BuiltInBench(model::Model model, const std::vector<std::string>& ids)
      : document_(std::make_unique<OpenDocument>(std::move(model))) {
    std::vector<scripting::PluginFolder> folders;
    for (scripting::PluginFolder& folder : scripting::BuiltInPluginFolders()) {
      for (const std::string& id : ids) {
        if (folder.folder.filename() == id) folders.push_back(std::move(folder));
      }
    }
    host_.Load(*document_, folders, Limited(60000));
  }

  /// Selects every element of the root context, or its first group.
  void SelectRoot(bool firstGroupOnly) {
    (void)document_->RunTask([&](document::DocumentTask& task) -> document::TaskResult {
      std::vector<model::DrawingElement> elements;
      const model::Entities root = task.model.RootContext();
      if (firstGroupOnly) {
        elements.push_back(root.Groups().front());
      } else {
        for (const model::Face& face : root.Faces()) elements.push_back(face);
      }
      const auto applied = task.selection.Apply(elements, model::SelectionMode::Add);
      if (!applied) throw std::runtime_error(applied.error().message);
      return {};
    });
  }

  std::string Command(const std::string& plugin, const std::string& command) {
    const auto ran = host_.RunCommand(*document_, plugin, command, Limited(600000));
    return ran ? std::string() : ran.error().message;
  }
  std::string Export(const std::string& plugin, const fs::path& path) {
    const auto ran = host_.RunFileFormat(*document_, host_.OriginOf(plugin, ModelId()), plugin, true, path,
                                         Limited(60000));
    return ran ? std::string() : ran.error().message;
  }
  /// One frame of an orbit: the camera turned a little, the frame's change events.
  void OrbitFrame(int step) {
    const double angle = 0.01 * step;
    const model::Camera camera({100 * std::cos(angle), 100 * std::sin(angle), 50}, {0, 0, 0}, {0, 0, 1}, true, 45);
    host_.BeginFrame();
    host_.SetViewportState({camera, 800, 600});
    benchmark::DoNotOptimize(host_.NotifyChanges(*document_, Limited(1000)));
  }
  /// Whether Modify Solids offers Mark Modifiers, as it does while a solid is selected.
  bool SolidSelected() {
    bool enabled = false;
    host_.ForEachPlugin([&](const scripting::PluginStatus& status) {
      for (const scripting::PluginCommand& command : status.commands) {
        if (command.id == "mark-modifiers") enabled = command.enabled;
      }
    });
    return enabled;
  }
  /// Fresh notices, which must hold no failure.
  std::vector<std::string> Notices() { return host_.TakeNotices(); }

 private:
  std::uint64_t ModelId() {
    std::uint64_t id = 0;
    (void)document_->ReadTask([&](document::DocumentTask& task) -> document::TaskResult {
      id = task.model.GetId();
      return {};
    });
    return id;
  }

  std::unique_ptr<OpenDocument> document_;
  std::unique_ptr<scripting::Runtime> runtime_ =
      std::make_unique<scripting::Runtime>(std::move(*scripting::Runtime::Create()));
  scripting::PluginHost host_{runtime_.get(), {}, {}, {}};
};

void Export(benchmark::State& state, const std::string& plugin, bool placed = false) {
  const std::int64_t triangles = placed ? state.range(0) / 1008 * 1008 : state.range(0);
  const fs::path path = fs::temp_directory_path() / ("plenora-builtins-bench." + plugin);
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<BuiltInBench>(
        placed ? PlacedComponents(triangles / 1008) : benchsupport::BoxField(triangles / 2), std::vector<std::string>{plugin});
    state.ResumeTiming();
    const std::string error = bench->Export(plugin, path);
    state.PauseTiming();
    bench.reset();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["per_triangle_us"] = benchmark::Counter(
      static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  std::error_code ignored;
  fs::remove(path, ignored);
}

void BM_ObjExport(benchmark::State& state) { Export(state, "obj"); }
BENCHMARK(BM_ObjExport)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StlBinaryExport(benchmark::State& state) { Export(state, "stl"); }
BENCHMARK(BM_StlBinaryExport)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

/// The same triangles as copies of one component of about a thousand.
void BM_ObjExportPlaced(benchmark::State& state) { Export(state, "obj", true); }
BENCHMARK(BM_ObjExportPlaced)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StlBinaryExportPlaced(benchmark::State& state) { Export(state, "stl", true); }
BENCHMARK(BM_StlBinaryExportPlaced)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

/// Clean Up with its default options on a field of boxes, nothing of which needs cleaning.
void BM_CleanUp(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<BuiltInBench>(benchsupport::BoxField(state.range(0)),
                                                std::vector<std::string>{"cleanup"});
    state.ResumeTiming();
    const std::string error = bench->Command("cleanup", "clean-again");
    state.PauseTiming();
    bench.reset();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["per_face_us"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert,
                                                     benchmark::Counter::kIs1000);
}
BENCHMARK(BM_CleanUp)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

/// Select Coplanar with every face of a flat grid selected: every face a seed, none to add.
void BM_SelectCoplanarAllSelected(benchmark::State& state) {
  const std::int64_t faces = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<BuiltInBench>(benchsupport::FaceGrid(faces * 9),
                                                std::vector<std::string>{"select-similar"});
    bench->SelectRoot(false);
    state.ResumeTiming();
    std::string error = bench->Command("select-similar", "coplanar-faces");
    state.PauseTiming();
    const std::vector<std::string> notices = bench->Notices();
    if (error.empty() && notices != std::vector<std::string>{"No more coplanar faces."}) {
      error = notices.empty() ? "no message" : notices.front();
    }
    bench.reset();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["per_face_us"] = benchmark::Counter(
      static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_SelectCoplanarAllSelected)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

/// Orbit frames while a solid group is selected: Modify Solids' commands are looked at again
/// in every frame, the solid's solidity known from the first frame on.
void BM_OrbitWithSelectedSolid(benchmark::State& state) {
  BuiltInBench bench(SolidOfBoxes(state.range(0) / 6), {"modify-solids"});
  bench.SelectRoot(true);
  bench.OrbitFrame(0);
  int step = 0;
  for (auto _ : state) bench.OrbitFrame(++step);
  for (const std::string& notice : bench.Notices()) state.SkipWithError(notice.c_str());
  if (!bench.SolidSelected()) state.SkipWithError("no solid is selected");
}
BENCHMARK(BM_OrbitWithSelectedSolid)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(200);

/// The first frame after the solid was selected in a freshly opened model, which learns
/// whether it is a solid.
void BM_OrbitFirstFrameAfterSelecting(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<BuiltInBench>(SolidOfBoxes(state.range(0) / 6), std::vector<std::string>{"modify-solids"});
    bench->SelectRoot(true);
    state.ResumeTiming();
    bench->OrbitFrame(1);
    state.PauseTiming();
    bench.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OrbitFirstFrameAfterSelecting)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
