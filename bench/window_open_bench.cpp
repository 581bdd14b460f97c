// Opening a file of separate boxes (six quads each) at 600,000 and 6,000,000 faces in a
// document session while frames go on, as the window's main loop makes them: the session's
// update, its view model, the model drawn into a 960 x 640 target with the window's 4 samples
// once its scene is there, and between frames the loading card's pace of 1/30 s. While the
// file loads, the window draws only the interface over the card's opaque backdrop, in one pass
// straight into the window; here that is one pass into a single-sample target of the window's
// size, with nothing drawn in it (the interface's few triangles are left out). The time is
// the open from the call to the end of the first frame that shows the model. The figures to
// read: "longest_loading_gap_ms", the longest time from one frame's start to the next's up to
// the frame that shows the model (the goal: at most 100 ms, so the window stays responsive
// while the file loads); "showing_frame_ms", that frame itself (the scene's upload and the
// first draw of the model, on this machine a software renderer); and "peak_over_kept", the
// process's peak resident size during the open over what it keeps once the model shows (both
// above the size before the open, the kept size read once it settles after that frame; the
// goal: at most 2). Beside them, the session's update, view model and draw of the frame that
// begins the longest gap ("gap_frame_*") with how late its pause ended ("gap_pause_late_ms"),
// and of the showing frame ("showing_*"). The renderer draws one frame before the open, as a
// window does before the user opens a file, so its first draw is not a gap while loading
// ("first_frame_before_open_ms"). The 1,200,000-face run needs about 3.4 GB at its peak, the
// 6,000,000-face run about 11 GB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "application/DocumentSession.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "render/FrameSnapshot.h"
#include "render/Renderer.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"
#include "support/BoxField.h"
#include "document/ExternalTool.h"
#include "support/SurfacelessContext.h"
#include "support/WindowFrame.h"

namespace {

constexpr int kSamples = 4;
constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr auto kLoadingPace = std::chrono::microseconds(1'000'000 / 30);

bool GpuReady() {
  static const bool ready =
      benchsupport::MakeSurfacelessContext() && render::gpu::Setup({.sampleCount = kSamples}).has_value();
  return ready;
}

// A field of "VmRSS" or "VmHWM" from /proc/self/status, in bytes.
double StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return 1024.0 * std::stod(line.substr(field.size() + 1));
  }
  throw std::runtime_error("no " + field + " in /proc/self/status");
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The resident size once it stops changing, read every 50 ms for at most 5 s.
double SettledBytes() {
  double now = StatusBytes("VmRSS");
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double next = StatusBytes("VmRSS");
    if (next == now) break;
    now = next;
  }
  return now;
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Steps {
  double update = 0;
  double view = 0;
  double draw = 0;
};

// The window's picture while a file loads: one single-sample colour target, no depth.
struct CardTarget {
  render::gpu::Image image;
  render::gpu::View view;
  bool Make() {
    image = render::gpu::MakeImage({.usage = render::gpu::ImageUsage::ColorAttachment, .width = kWidth,
                                    .height = kHeight, .format = render::gpu::QueryEnvironment().colorFormat,
                                    .sampleCount = 1, .data = {}, .label = "loading-card"});
    view = render::gpu::MakeView(
        {.kind = render::gpu::ViewKind::ColorAttachment, .image = image, .label = "loading-card-view"});
    return render::gpu::IsValid(image) && render::gpu::IsValid(view);
  }
  void Release() {
    if (view.id) render::gpu::Destroy(view);
    if (image.id) render::gpu::Destroy(image);
    view = {};
    image = {};
  }
};

// One frame as benchsupport::DrawSessionFrame draws it, with the session's update and the
// draw (from the pass's start to the GPU's end) timed; while the session loads, the card's
// pass as the window draws it.
Steps DrawTimedFrame(application::DocumentSession& session, const render::Renderer& renderer,
                     const render::SnapshotTarget& target, const CardTarget& card) {
  const auto start = Clock::now();
  session.Update(kWidth, kHeight, 1.0f);
  const auto updated = Clock::now();
  application::ViewModel view = session.BuildViewModel();
  if (const auto& scene = session.PresentedScene()) {
    view.frame.model_id = scene->modelId;
    view.frame.revision = scene->modelRevision;
  }
  const auto viewed = Clock::now();
  if (session.IsLoading()) {
    render::gpu::Pass pass;
    pass.action.colors[0] = {.load = render::gpu::LoadAction::Clear, .store = render::gpu::StoreAction::Store,
                             .clear = {0.05f, 0.055f, 0.07f, 1}};
    pass.attachments.colors[0] = card.view;
    pass.label = "loading-card-pass";
    render::gpu::BeginPass(pass);
  } else {
    render::BeginSnapshotPass(target);
    renderer.DrawFrame(view.frame);
  }
  render::gpu::EndPass();
  render::gpu::Commit();
  render::gpu::Finish();
  return {Seconds(updated - start), Seconds(viewed - updated), Seconds(Clock::now() - viewed)};
}

void BM_OpenWhileFramesGoOn(benchmark::State& state) {
  if (!GpuReady()) {
    state.SkipWithError("no OpenGL 4.1 core context");
    return;
  }
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "boxes.plen";
  {
    const model::Model model = benchsupport::BoxField(state.range(0));
    const auto bytes = document::WriteProject(model, std::nullopt);
    if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the boxes");
  }
  double longestGap = 0, showing = 0, peak = 0, kept = 0;
  // The steps of the frame that begins the longest gap, and of the frame that shows the model.
  Steps gapSteps, showingSteps;
  double gapLateness = 0;
  std::int64_t frames = 0;
  render::Renderer renderer;
  render::SnapshotTarget target;
  CardTarget card;
  if (!renderer.Initialize(kSamples) || !render::CreateSnapshotTarget(target, kWidth, kHeight, kSamples) ||
      !card.Make()) {
    state.SkipWithError("renderer or target failed");
    return;
  }
  benchsupport::UploadingPresenter presenter(renderer);
  auto session = std::make_unique<application::DocumentSession>(presenter);
  if (!session->Initialize()) {
    state.SkipWithError("the session does not start");
    return;
  }
  // The window draws frames before a file is opened: the renderer's first draw (its shaders
  // made ready on a software renderer) is timed on its own, not as a gap while loading.
  const auto firstStart = Clock::now();
  DrawTimedFrame(*session, renderer, target, card);
  const double firstDraw = Seconds(Clock::now() - firstStart);
  for (auto _ : state) {
    const double before = StatusBytes("VmRSS");
    ResetPeak();
    if (!session->Open(path)) {
      state.SkipWithError(session->Message().c_str());
      return;
    }
    std::optional<Clock::time_point> last;
    // The frame before the current one and how late its pause ended: the gap up to the
    // current frame's start is that frame's steps plus its pause.
    Steps previous;
    double previousLateness = 0;
    for (bool shown = false; !shown;) {
      const auto start = Clock::now();
      const Steps steps = DrawTimedFrame(*session, renderer, target, card);
      if (last && Seconds(start - *last) > longestGap) {
        longestGap = Seconds(start - *last);
        gapSteps = previous;
        gapLateness = previousLateness;
      }
      last = start;
      previous = steps;
      previousLateness = 0;
      ++frames;
      const auto& scene = session->PresentedScene();
      shown = scene && !session->IsLoading() && session->HasDocument() && scene->modelId == session->GetModel().GetId();
      if (session->LoadStatus() == application::LoadStatus::Failed) {
        state.SkipWithError(session->Message().c_str());
        return;
      }
      if (shown) {
        showing = Seconds(Clock::now() - start);
        showingSteps = steps;
      }
      if (!shown && session->IsLoading()) {
        const auto wake = start + kLoadingPace;
        const auto paused = Clock::now();
        std::this_thread::sleep_until(wake);
        previousLateness = std::max(0.0, Seconds(Clock::now() - std::max(wake, paused)));
      }
    }
    peak = StatusBytes("VmHWM") - before;
    // What the session frees and gives back after the frame is not kept.
    kept = SettledBytes() - before;
  }
  session.reset();
  target.Release();
  card.Release();
  renderer.ReleaseResources();
  state.counters["longest_loading_gap_ms"] = longestGap * 1e3;
  state.counters["showing_frame_ms"] = showing * 1e3;
  state.counters["first_frame_before_open_ms"] = firstDraw * 1e3;
  state.counters["gap_frame_update_ms"] = gapSteps.update * 1e3;
  state.counters["gap_frame_view_ms"] = gapSteps.view * 1e3;
  state.counters["gap_frame_draw_ms"] = gapSteps.draw * 1e3;
  state.counters["gap_pause_late_ms"] = gapLateness * 1e3;
  state.counters["showing_update_ms"] = showingSteps.update * 1e3;
  state.counters["showing_view_ms"] = showingSteps.view * 1e3;
  state.counters["showing_draw_ms"] = showingSteps.draw * 1e3;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["peak_mib"] = peak / 1048576.0;
  state.counters["kept_mib"] = kept / 1048576.0;
  state.counters["peak_over_kept"] = kept > 0 ? peak / kept : 0;
}
BENCHMARK(BM_OpenWhileFramesGoOn)->Arg(600'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWhileFramesGoOn)->Arg(1'200'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWhileFramesGoOn)->Arg(6'000'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
