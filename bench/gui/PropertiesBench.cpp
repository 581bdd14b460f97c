// Interface frames with the Properties panel or the Create Component dialog open on a model
// built in memory, from the presentation state a session shows for it. Goals, nothing
// changing between frames: Properties with 100,000 selected faces within 2x of 100; Create
// Component on a model of 100,000 definitions within 2x of 100, nothing typed; a selected
// component of 100,000 faces within 2x of 100 faces in the frames after the first.
// No GPU: the draw lists are built, not submitted.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <stdexcept>

#include "../support/FaceGrid.h"
#include "BenchGui.h"
#include "gui/Properties.h"
#include "gui/support/OutlinerModels.h"

namespace {

using gui_bench::BenchGui;

/// About `faces` unit faces: the grid's side is the whole square root.
std::uint32_t GridSide(std::int64_t faces) {
  return static_cast<std::uint32_t>(std::lround(std::sqrt(static_cast<double>(faces))));
}

/// Whether the last frame drew the Properties panel.
bool PropertiesShown() {
  const ImGuiWindow* panel = ImGui::FindWindowByName(gui::ImProperties::kWindowName);
  return panel != nullptr && panel->Active && !panel->Collapsed && !panel->Hidden;
}

void BM_PropertiesSelectedFacesFrame(benchmark::State& state) {
  model::ModelBuilder builder = gui_test::NewBuilder();
  benchsupport::AddFaceGrid(builder, builder.RootContext(), GridSide(state.range(0)));
  const model::Model model = gui_test::Finish(builder);
  const std::vector<model::Face> faces = model.RootContext().Faces();
  const std::vector<model::DrawingElement> selected(faces.begin(), faces.end());
  const application::PresentationState presentation =
      gui_test::StateFor(model, *model::InstancePath::Root(model), selected);
  if (presentation.activeContext.selection->Elements().size() != faces.size()) {
    throw std::runtime_error("not every face is selected");
  }
  BenchGui bench;
  bench.Expect(presentation, model, PropertiesShown, "Properties panel");
  for (auto _ : state) benchmark::DoNotOptimize(bench.Frame(presentation, model));
  state.counters["faces"] = static_cast<double>(faces.size());
}
BENCHMARK(BM_PropertiesSelectedFacesFrame)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_CreateComponentFrame(benchmark::State& state) {
  model::ModelBuilder builder = gui_test::NewBuilder();
  for (std::int64_t i = 0; i < state.range(0); ++i) (void)builder.AddDefinition("Part " + std::to_string(i), {});
  const model::Model model = gui_test::Finish(builder);
  application::PresentationState presentation = gui_test::StateFor(model, *model::InstancePath::Root(model));
  presentation.pendingComponentName = "Component#1";
  presentation.hasSelection = true;
  BenchGui bench;
  bench.Expect(presentation, model, "Create");
  for (auto _ : state) benchmark::DoNotOptimize(bench.Frame(presentation, model));
  state.counters["definitions"] = static_cast<double>(model.Definitions().size());
}
BENCHMARK(BM_CreateComponentFrame)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

/// One component instance whose definition holds the grid, selected; the first frames (which
/// compute its facts and solid rows) run before the timed ones.
void BM_PropertiesSelectedComponentFrame(benchmark::State& state) {
  model::ModelBuilder builder = gui_test::NewBuilder();
  const model::ComponentDefinition definition = builder.AddDefinition("Panel", {});
  benchsupport::AddFaceGrid(builder, definition.Entities(), GridSide(state.range(0)));
  (void)builder.AddComponentInstance(builder.RootContext(), "", definition, cgmath::Affine3<double>::Identity(),
                                     std::nullopt, model::Visibility::Visible);
  const model::Model model = gui_test::Finish(builder);
  const std::vector<model::DrawingElement> selected{model.RootContext().Instances().front()};
  const application::PresentationState presentation =
      gui_test::StateFor(model, *model::InstancePath::Root(model), selected);
  if (presentation.activeContext.selection->Elements().size() != 1) throw std::runtime_error("nothing selected");
  BenchGui bench;
  bench.Expect(presentation, model, "Change Axes");
  for (auto _ : state) benchmark::DoNotOptimize(bench.Frame(presentation, model));
  state.counters["faces"] = static_cast<double>(model.Definitions().front().Entities().Faces().size());
}
BENCHMARK(BM_PropertiesSelectedComponentFrame)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
