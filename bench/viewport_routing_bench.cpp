// A routed pointer move while the middle button orbits, on the cube grid of 10,000 and
// 1,000,000 edges open in the session: the window event goes through
// DocumentSession::HandleViewportInput, the router and the temporary Orbit tool, which turns
// the camera. The press (with its pick) is made once, untimed; the moves alternate one pixel
// right and left so the camera stays near the grid's first cubes. The goal is a 1M figure
// within 2x of 10k.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

#include "application/DocumentSession.h"
#include "application/ViewportInput.h"
#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "support/AcceptingPresenter.h"
#include "support/CubeGrid.h"
#include "support/SessionBench.h"

namespace {

application::ViewportInput Pointer(application::ViewportInputKind kind, float x, float y,
                                   application::ViewportButton button = application::ViewportButton::None) {
  application::ViewportInput input;
  input.kind = kind;
  input.x = x;
  input.y = y;
  input.button = button;
  return input;
}

void BM_RoutedOrbitMove(benchmark::State& state) {
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "grid.plen";
  benchsupport::CubeGrid grid = benchsupport::MakeCubeGrid(state.range(0), benchsupport::CubeGridForm::OneContext);
  auto bytes = document::WriteProject(grid.model, benchsupport::CubeGridCamera());
  if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the model");

  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  benchsupport::OpenInSession(session, path);
  if (!session.SetCamera(benchsupport::CubeGridCamera())) throw std::runtime_error("the camera is refused");
  constexpr std::int32_t w = benchsupport::kCubeGridViewWidth;
  constexpr std::int32_t h = benchsupport::kCubeGridViewHeight;
  session.Update(w, h, 1.0f);
  using Kind = application::ViewportInputKind;
  const float x = w / 2.0f;
  const float y = h / 2.0f;
  session.HandleViewportInput(Pointer(Kind::MouseEnter, x, y), application::kCaptureNone, w, h, 1.0f);
  session.HandleViewportInput(Pointer(Kind::MouseDown, x, y, application::ViewportButton::Middle),
                              application::kCaptureNone, w, h, 1.0f);
  if (session.CurrentToolId() != 1) throw std::runtime_error("the middle press does not orbit");
  const model::Camera before = session.GetCamera();
  bool right = true;
  for (auto _ : state) {
    session.HandleViewportInput(Pointer(Kind::MouseMove, right ? x + 1.0f : x, y), application::kCaptureNone, w, h,
                                1.0f);
    right = !right;
  }
  if (session.GetCamera().GetEye() == before.GetEye() && state.iterations() % 2 == 1) {
    state.SkipWithError("the moves do not orbit");
  }
  state.counters["edges"] = static_cast<double>(grid.cubes * 12);
}
BENCHMARK(BM_RoutedOrbitMove)
    ->Arg(benchsupport::kCubeGridSmallEdges)
    ->Arg(benchsupport::kCubeGridLargeEdges)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
