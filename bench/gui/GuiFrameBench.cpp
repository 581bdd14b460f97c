// One interface frame (NewFrame, Draw, ImGui's render into draw lists) drawn from the
// presentation state of a session holding models of 100 and 1,000,000 entities, with the
// Diagnostics window open. The goal: the 1M figure within 1.5x of the 100 one. No GPU: the
// draw lists are built, not submitted.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "../support/AcceptingPresenter.h"
#include "../support/SessionBench.h"
#include "application/DocumentSession.h"
#include "document/ExternalTool.h"
#include "gui/Gui.h"

namespace {

void BM_GuiFrame(benchmark::State& state) {
  const testing_support::TempDir folder;
  const std::filesystem::path path =
      benchsupport::WriteModelFile(folder.Path(), benchsupport::GridWithSmallDefinition(state.range(0)));
  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  benchsupport::OpenInSession(session, path);
  session.Update(1280, 800, 1.0f);

  gui::Gui gui;
  gui.Initialize(4, {}, folder.Path() / "plenora_gui.ini", false, nullptr);
  *gui.PanelFlag("Diagnostics") = true;
  for (auto _ : state) {
    // What the shell does each frame: the session's state for this frame, then the GUI.
    const application::PresentationState presentation = session.GetPresentationState();
    gui.NewFrame({1280, 800, 1.0 / 60.0, 1.0f});
    std::vector<gui::AppRequest> requests = gui.Draw(presentation, std::nullopt);
    gui.Render();
    benchmark::DoNotOptimize(requests);
  }
  state.counters["entities"] = static_cast<double>(benchsupport::EntityCount(session.GetModel()));
  gui.Shutdown();
}
BENCHMARK(BM_GuiFrame)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
