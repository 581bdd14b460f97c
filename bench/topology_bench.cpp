// Drawing a grid of lines across one face: every line splits the faces it crosses.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "model/Entities.h"
#include "model/Model.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace {

using model::EntityId;
using model::EntityKind;
using Point = cgmath::Point3<double>;

// One square face from (0, 0) to (size, size), written in its own operation.
void AddSquareFace(model::Model& m, double size) {
  using namespace model::detail;
  auto operation = m.BeginOperation("face");
  {
    MutationWriter writer(*m.State());
    const Point corners[] = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
    std::vector<EntityId> vertices;
    for (const Point& corner : corners) {
      vertices.push_back(writer.CreateEntity(EntityKind::Vertex, VertexData{corner}));
      writer.AddToContext(0, vertices.back());
    }
    FaceLoopSpec loop;
    for (std::size_t i = 0; i < 4; ++i) {
      EdgeData edge;
      edge.start = vertices[i];
      edge.end = vertices[(i + 1) % 4];
      loop.edges.push_back(writer.CreateEntity(EntityKind::Edge, edge));
      loop.reversed.push_back(false);
      writer.AddToContext(0, loop.edges.back());
    }
    writer.CreateFace(0, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
    writer.Commit();
  }
  (void)operation->Commit();
}

// n lines across the face in x, then n in y, as the Line tool draws them: one operation per
// line when `perLine` is set, otherwise all lines in one operation (leaving out what each
// commit costs, such as the context's derived bounds). The n-th line in y crosses n + 1 faces;
// the goal is that the cost per crossed face grows no faster than a log factor, whatever the
// number of faces in the context.
void DrawGrid(benchmark::State& state, bool perLine) {
  const int n = static_cast<int>(state.range(0));
  const double size = n + 1;
  std::size_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    model::Model m = model::Model::CreateEmpty();
    AddSquareFace(m, size);
    model::Entities root = m.RootContext();
    model::FaceFill fill;
    fill.fill = true;
    auto whole = perLine ? std::nullopt : std::optional(m.BeginOperation("grid"));
    state.ResumeTiming();
    for (int axis = 0; axis < 2; ++axis) {
      for (int i = 1; i <= n; ++i) {
        auto operation = perLine ? std::optional(m.BeginOperation("line")) : std::nullopt;
        model::ModelOperation& current = perLine ? **operation : **whole;
        const Point a = axis == 0 ? Point{double(i), 0, 0} : Point{0, double(i), 0};
        const Point b = axis == 0 ? Point{double(i), size, 0} : Point{size, double(i), 0};
        auto result = root.AddEdge(current, a, b, std::nullopt, fill);
        benchmark::DoNotOptimize(result);
        if (perLine) (void)current.Commit();
      }
    }
    if (!perLine) (void)(*whole)->Commit();
    state.PauseTiming();
    faces = root.Faces().size();
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["per_line"] = benchmark::Counter(
      2.0 * n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Each line in x crosses one strip, each line in y all n + 1 strips.
  const double crossed = n + n * (n + 1.0);
  state.counters["per_crossed_face"] = benchmark::Counter(
      crossed, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DrawGridOneOperationPerLine(benchmark::State& state) { DrawGrid(state, true); }
void BM_DrawGridInOneOperation(benchmark::State& state) { DrawGrid(state, false); }
BENCHMARK(BM_DrawGridOneOperationPerLine)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawGridInOneOperation)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
