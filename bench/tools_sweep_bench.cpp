// Pointer moves of the Sweep tool as the window sends them:
// - a tracing step (OnPointerMove, then Draw) that touches the edge two on along an unbranched
//   run above a grid of unit cubes of about 10,000 and 1,000,000 edges, extending the traced
//   path by two edges and planning its preview; the goal is the large model within 2x of the
//   small one. For comparison, the planner alone on the same path;
// - hovering the profile with a preselected chain of 40 and 4,000 edges: after the first move
//   over the profile, each further move over it with nothing changed (OnPointerMove alone, and
//   with the frame's Draw); the goal is the long chain within 2x of the short one.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Occurrences.h"
#include "model/Selection.h"
#include "model/Sweep.h"
#include "support/BoundCubeGrid.h"
#include "tools/SweepTool.h"
#include "viewport/View.h"

namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

constexpr int kRunEdges = 40;

/// The run's points: up from beside the profile, then along x in a slight zigzag, above the
/// cubes and in the camera's sight.
std::vector<P3> RunPoints() {
  std::vector<P3> points{{1.5, 2.5, 3.2}};
  for (int i = 1; i <= kRunEdges; ++i) points.push_back({1.5 + 0.1 * i, 2.5 + 0.02 * (i % 2), 3.3});
  return points;
}

/// The grid with a horizontal square profile at z = 3 and the free run beside it, added once
/// per size by one operation.
benchsupport::BoundCubeGrid& GridWithRun(std::int64_t edges) {
  static std::map<std::int64_t, bool> added;
  benchsupport::BoundCubeGrid& grid = benchsupport::SharedBoundCubeGrid(edges);
  if (added[edges]) return grid;
  added[edges] = true;
  auto operation = grid.grid.model.BeginOperation("Setup");
  if (!operation) throw std::runtime_error(operation.error().message);
  model::Entities root = grid.root.Context();
  const P3 square[4] = {{1.0, 2.4, 3}, {1.2, 2.4, 3}, {1.2, 2.6, 3}, {1.0, 2.6, 3}};
  for (int i = 0; i < 4; ++i) {
    model::FaceFill fill;
    fill.fill = true;
    if (auto made = root.AddEdge(*operation, square[i], square[(i + 1) % 4], std::nullopt, fill); !made) {
      throw std::runtime_error(made.error().message);
    }
  }
  const std::vector<P3> run = RunPoints();
  for (std::size_t i = 0; i + 1 < run.size(); ++i) {
    if (auto made = root.AddEdge(*operation, run[i], run[i + 1], std::nullopt, {}); !made) {
      throw std::runtime_error(made.error().message);
    }
  }
  if (auto committed = operation->Commit(); !committed) throw std::runtime_error(committed.error().message);
  if (!grid.CatchUp()) throw std::runtime_error("the query scene did not follow");
  return grid;
}

P2 EdgePointer(benchsupport::BoundCubeGrid& grid, const std::vector<P3>& run, std::size_t edge) {
  return grid.ScreenOf(cgmath::Midpoint(run[edge], run[edge + 1]));
}

void BM_SweepTraceStep(benchmark::State& state) {
  benchsupport::BoundCubeGrid& grid = GridWithRun(state.range(0));
  const std::vector<P3> run = RunPoints();
  tools::SweepTool tool;
  const P2 profile = grid.ScreenOf({1.1, 2.5, 3});
  if (!benchsupport::Click(tool, grid.Context(), profile) || !tool.Tracing()) {
    state.SkipWithError("the click on the profile did not start tracing");
    return;
  }
  (void)tool.OnPointerMove(grid.Context(), 0, EdgePointer(grid, run, 0));
  if (tool.PathEdges().size() != 1) {
    state.SkipWithError(tool.Message().c_str());
    return;
  }
  const P2 twoOn = EdgePointer(grid, run, 2);
  std::string why;
  for (auto _ : state) {
    auto moved = tool.OnPointerMove(grid.Context(), 0, twoOn);
    if (!moved || tool.PathEdges().size() != 3 || tool.Preview() == nullptr) {
      why = moved ? "the run was not followed: " + tool.Message() : moved.error().message;
      state.SkipWithError(why.c_str());
      break;
    }
    grid.view.ResetOverlay();
    tool.Draw(grid.Context());
    benchmark::DoNotOptimize(grid.view.OverlayItems().size());
    state.PauseTiming();
    (void)tool.OnKeyDown(grid.Context(), tools::ToolKey::Backspace, false, 0);
    (void)tool.OnKeyDown(grid.Context(), tools::ToolKey::Backspace, false, 0);
    state.ResumeTiming();
  }
  state.counters["edges"] = static_cast<double>(grid.root.Context().Edges().size());
}

/// For comparison: the planner alone on the three-edge path the step plans.
void BM_SweepPlanAlone(benchmark::State& state) {
  benchsupport::BoundCubeGrid& grid = GridWithRun(state.range(0));
  const std::vector<P3> run = RunPoints();
  std::optional<model::Face> profile;
  for (const model::Face& face : grid.root.Context().Faces()) {
    if (model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity()).front().front().z == 3.0) profile = face;
  }
  if (!profile) {
    state.SkipWithError("no profile");
    return;
  }
  const std::vector<P3> path(run.begin(), run.begin() + 4);
  for (auto _ : state) {
    auto planned = model::SweepAlongPath(*profile, path);
    if (!planned) {
      state.SkipWithError(planned.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(planned->size());
  }
}

/// A square profile facing along x and a chain of `count` free edges leading away from it.
struct ChainScene {
  explicit ChainScene(std::int64_t count) : model(Build(count, edges)) {
    root = std::make_unique<model::InstancePath>(*model::InstancePath::Root(model));
    selection = std::make_unique<model::Selection>(*root);
    view.Camera() = model::Camera({-0.2, -0.15, 0.15}, {0.04, 0, 0}, {0, 0, 1}, true, 60.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    bound = view.BindModel(model).has_value();
    for (const model::Edge& edge : edges) (void)selection->Add(edge);
  }

  static model::Model Build(std::int64_t count, std::vector<model::Edge>& edges) {
    model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
    const model::Entities root = b.RootContext();
    const P3 corners[4] = {{0, -0.01, -0.01}, {0, 0.01, -0.01}, {0, 0.01, 0.01}, {0, -0.01, 0.01}};
    std::vector<model::Vertex> v;
    for (const P3& p : corners) v.push_back(b.AddVertex(root, p));
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      uses.push_back(
          b.AddEdgeUse(root, b.AddEdge(root, v[i], v[(i + 1) % 4], std::nullopt, {}), model::UseDirection::Forward));
    }
    const model::Loop loop = b.AddLoop(root, uses);
    b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
    model::Vertex previous = b.AddVertex(root, {0.05, 0, 0});
    for (std::int64_t i = 1; i <= count; ++i) {
      const model::Vertex next = b.AddVertex(root, {0.05 + 0.01 * double(i), 0.002 * double(i % 2), 0});
      edges.push_back(b.AddEdge(root, previous, next, std::nullopt, {}));
      previous = next;
    }
    auto built = b.Finish();
    if (!built) throw std::runtime_error(built.error().message);
    return std::move(*built);
  }

  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{model, *selection, *root}}; }
  P2 Screen(const P3& p) const { return view.ProjectToScreen(p).value_or(P2{}); }

  std::vector<model::Edge> edges;
  model::Model model;
  std::unique_ptr<model::InstancePath> root;
  std::unique_ptr<model::Selection> selection;
  viewport::View view;
  bool bound = false;
};

void HoverPreselected(benchmark::State& state, bool draw) {
  ChainScene scene(state.range(0));
  if (!scene.bound) {
    state.SkipWithError("the view did not bind the model");
    return;
  }
  const P2 pointers[2] = {scene.Screen({0, 0.002, 0.002}), scene.Screen({0, -0.002, 0.003})};
  tools::SweepTool tool;
  (void)tool.OnPointerMove(scene.Context(), 0, pointers[1]);  // the first move resolves the path
  if (tool.Preview() == nullptr) {
    state.SkipWithError(tool.Message().empty() ? "no profile under the pointer" : tool.Message().c_str());
    return;
  }
  int i = 0;
  for (auto _ : state) {
    auto moved = tool.OnPointerMove(scene.Context(), 0, pointers[i++ & 1]);
    if (!moved || tool.Preview() == nullptr) {
      state.SkipWithError(moved ? "the path was lost" : moved.error().message.c_str());
      break;
    }
    if (draw) {
      scene.view.ResetOverlay();
      tool.Draw(scene.Context());
      benchmark::DoNotOptimize(scene.view.OverlayItems().size());
    }
  }
  state.counters["edges"] = static_cast<double>(scene.edges.size());
}

void BM_SweepHoverPreselected(benchmark::State& state) { HoverPreselected(state, false); }
void BM_SweepHoverPreselectedWithDraw(benchmark::State& state) { HoverPreselected(state, true); }

BENCHMARK(BM_SweepTraceStep)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepPlanAlone)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepHoverPreselected)->Arg(40)->Arg(4'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepHoverPreselectedWithDraw)->Arg(40)->Arg(4'000)->Unit(benchmark::kMicrosecond);

}  // namespace
