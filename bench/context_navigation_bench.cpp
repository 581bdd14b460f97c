// Context navigation in the session, on models opened from project files:
// - orbit frames inside an open group of 10,000 and 1,000,000 edges that holds one
//   camera-facing component: each frame moves the camera and builds the frame snapshot (the
//   boundary follows the component). Goal: 1M within 2x of 10k.
// - entering a group (and leaving it again) among 10,000 and 1,000,000 root edges, per root
//   element. Goal: 1M within 2x of 10k per element.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "application/AppRequest.h"
#include "application/DocumentSession.h"
#include "application/ScenePresenter.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"

namespace {

constexpr std::int32_t kWidth = 960;
constexpr std::int32_t kHeight = 640;

/// Accepts every scene and keeps none.
class DroppingPresenter : public application::ScenePresenter {
 public:
  std::expected<void, std::string> PresentScene(drawing::RenderScene) override { return {}; }
};

/// `count` edges in a row along x, each one unit long, starting at `y`.
void AddEdgeRow(model::ModelBuilder& b, const model::Entities& context, std::int64_t count, double y) {
  model::Vertex previous = b.AddVertex(context, {0, y, 0});
  for (std::int64_t i = 0; i < count; ++i) {
    const model::Vertex next = b.AddVertex(context, {double(i % 1000) + 1.0, y + double(i / 1000), 0});
    if (i % 1000 == 999) {
      previous = b.AddVertex(context, {0, y + double(i / 1000) + 1.0, 0});
      b.AddEdge(context, next, previous, std::nullopt, {});
      continue;
    }
    b.AddEdge(context, previous, next, std::nullopt, {});
    previous = next;
  }
}

struct OpenSession {
  DroppingPresenter presenter;
  application::DocumentSession session{presenter};
  std::filesystem::path file;

  OpenSession(model::Model model, const std::string& name) {
    file = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".plen");
    auto bytes = document::WriteProject(model, std::nullopt);
    if (!bytes) throw std::runtime_error(bytes.error());
    if (auto written = document::WriteProjectFile(file, *bytes); !written) throw std::runtime_error(written.error());
    if (!session.Initialize()) throw std::runtime_error("session did not start");
    session.Update(kWidth, kHeight, 1.0f);
    if (!session.Open(file)) throw std::runtime_error("open refused");
    while (session.IsLoading()) {
      session.Update(kWidth, kHeight, 1.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    session.Update(kWidth, kHeight, 1.0f);
    std::filesystem::remove(file);
  }

  /// The path into the root's group named "Target".
  model::InstancePath TargetPath() {
    for (const model::Group& g : session.GetModel().RootContext().Groups()) {
      if (g.Name() == "Target") return *model::InstancePath::Root(session.GetModel())->Append(g);
    }
    throw std::runtime_error("no target group");
  }
};

model::Model Finish(model::ModelBuilder& b) {
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// A group of `edges` edges holding one camera-facing sign, opened.
OpenSession& OrbitSession(std::int64_t edges) {
  static std::map<std::int64_t, std::unique_ptr<OpenSession>> sessions;
  auto& slot = sessions[edges];
  if (!slot) {
    model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
    const model::ComponentDefinition sign = b.AddDefinition("Sign", {});
    b.SetFacingCamera(sign, true);
    AddEdgeRow(b, sign.Entities(), 4, 0.0);
    const model::ComponentDefinition inside = b.AddDefinition("", {});
    AddEdgeRow(b, inside.Entities(), edges, 0.0);
    b.AddComponentInstance(inside.Entities(), "", sign, cgmath::Affine3<double>::Translation({500, -5, 0}),
                           std::nullopt, model::Visibility::Visible);
    b.AddGroup(b.RootContext(), "Target", inside, cgmath::Affine3<double>::Identity(), std::nullopt,
               model::Visibility::Visible);
    slot = std::make_unique<OpenSession>(Finish(b), "orbit-" + std::to_string(edges));
    const model::InstancePath path = slot->TargetPath();
    if (!slot->session.Execute(application::EnterContextAction{path})) throw std::runtime_error("enter refused");
  }
  return *slot;
}

/// `edges` root edges beside one small group.
OpenSession& EnterSession(std::int64_t edges) {
  static std::map<std::int64_t, std::unique_ptr<OpenSession>> sessions;
  auto& slot = sessions[edges];
  if (!slot) {
    model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
    AddEdgeRow(b, b.RootContext(), edges, 0.0);
    const model::ComponentDefinition inside = b.AddDefinition("", {});
    AddEdgeRow(b, inside.Entities(), 12, 0.0);
    b.AddGroup(b.RootContext(), "Target", inside, cgmath::Affine3<double>::Translation({0, -20, 0}), std::nullopt,
               model::Visibility::Visible);
    slot = std::make_unique<OpenSession>(Finish(b), "enter-" + std::to_string(edges));
  }
  return *slot;
}

void BM_OrbitFrameInOpenGroup(benchmark::State& state) {
  OpenSession& open = OrbitSession(state.range(0));
  application::DocumentSession& session = open.session;
  double angle = 0.0;
  for (auto _ : state) {
    angle += 0.01;
    const model::Camera camera({500 + 800 * std::cos(angle), 800 * std::sin(angle), 300}, {500, 10, 0}, {0, 0, 1}, true,
                               35.0);
    if (!session.SetCamera(camera)) state.SkipWithError("camera refused");
    session.Update(kWidth, kHeight, 1.0f);
    benchmark::DoNotOptimize(session.BuildFrameSnapshot());
  }
  if (!session.Navigation().IsCameraDependent()) state.SkipWithError("the boundary does not follow the camera");
}
BENCHMARK(BM_OrbitFrameInOpenGroup)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_EnterGroupAmongRootEdges(benchmark::State& state) {
  OpenSession& open = EnterSession(state.range(0));
  application::DocumentSession& session = open.session;
  const model::InstancePath path = open.TargetPath();
  for (auto _ : state) {
    if (!session.Execute(application::EnterContextAction{path})) state.SkipWithError("enter refused");
    if (!session.Execute(application::LeaveContextAction{})) state.SkipWithError("leave refused");
  }
  // Root edges and the group.
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}
BENCHMARK(BM_EnterGroupAmongRootEdges)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
