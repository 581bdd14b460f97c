// Latency of one small edit in a drawing context of 1,000 and of 1,000,000 entities: soften
// an edge, move a vertex, draw a line across a face, erase an edge between coplanar faces,
// each committed (and undone) as the user does it. The goal is a 1M figure within 2x of 1k.
// A stream of 20 and of 3,000 soften edits, none of whose changes are taken, at 1,000 and
// 1,000,000 edges: the mean edit of 3,000 within 1.5x of that of 20, and 1M within 2x of 1k.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace {

using model::EntityId;
using Point = cgmath::Point3<double>;
namespace detail = model::detail;

/// The root context: a k x k grid of unit faces sharing their edges and vertices (about nine
/// entities a face), sized to about `entities` entities, and beside it the edited part: two
/// unit squares sharing one edge, from (-3, -3) to (-1, -2), whose corner (-3, -3) is the
/// lowest point of the whole context.
struct EditModel {
  explicit EditModel(std::uint64_t entities) : model(Build(entities)) {}

  model::Model Build(std::uint64_t entities) {
    const int k = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(entities) / 9.0)));
    const std::uint64_t faces = static_cast<std::uint64_t>(k) * k + 2;
    model::ContextReservation root;
    root.vertices = (k + 1ULL) * (k + 1ULL) + 6;
    root.edges = 2ULL * k * (k + 1ULL) + 7;
    root.edge_uses = 4 * faces;
    root.loops = faces;
    root.faces = faces;
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 9 * faces + 16, root, std::uint64_t{1} << 24);
    const model::Entities context = builder.RootContext();

    std::vector<model::Vertex> grid;
    grid.reserve(root.vertices);
    for (int y = 0; y <= k; ++y) {
      for (int x = 0; x <= k; ++x) grid.push_back(builder.AddVertex(context, Point{double(x), double(y), 0}));
    }
    auto vertexAt = [&](int x, int y) { return grid[static_cast<std::size_t>(y) * (k + 1) + x]; };
    std::vector<model::Edge> horizontal;  // (x, y) to (x + 1, y)
    std::vector<model::Edge> vertical;    // (x, y) to (x, y + 1)
    for (int y = 0; y <= k; ++y) {
      for (int x = 0; x <= k; ++x) {
        if (x < k) horizontal.push_back(builder.AddEdge(context, vertexAt(x, y), vertexAt(x + 1, y), std::nullopt, {}));
        if (y < k) vertical.push_back(builder.AddEdge(context, vertexAt(x, y), vertexAt(x, y + 1), std::nullopt, {}));
      }
    }
    auto horizontalAt = [&](int x, int y) { return horizontal[static_cast<std::size_t>(y) * k + x]; };
    auto verticalAt = [&](int x, int y) { return vertical[static_cast<std::size_t>(y) * (k + 1) + x]; };
    auto addFace = [&](const std::vector<std::pair<model::Edge, bool>>& edges) {
      std::vector<model::EdgeUse> uses;
      for (const auto& [edge, reversed] : edges)
        uses.push_back(builder.AddEdgeUse(context, edge, model::ReversedIf(reversed)));
      const model::Loop loop = builder.AddLoop(context, uses);
      builder.AddFace(context, std::span(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
    };
    for (int y = 0; y < k; ++y) {
      for (int x = 0; x < k; ++x) {
        addFace({{horizontalAt(x, y), false},
                 {verticalAt(x + 1, y), false},
                 {horizontalAt(x, y + 1), true},
                 {verticalAt(x, y), true}});
      }
    }

    const model::Vertex a = builder.AddVertex(context, Point{-3, -3, 0});
    const model::Vertex b = builder.AddVertex(context, Point{-2, -3, 0});
    const model::Vertex c = builder.AddVertex(context, Point{-1, -3, 0});
    const model::Vertex d = builder.AddVertex(context, Point{-1, -2, 0});
    const model::Vertex e = builder.AddVertex(context, Point{-2, -2, 0});
    const model::Vertex f = builder.AddVertex(context, Point{-3, -2, 0});
    const model::Edge ab = builder.AddEdge(context, a, b, std::nullopt, {});
    const model::Edge bc = builder.AddEdge(context, b, c, std::nullopt, {});
    const model::Edge cd = builder.AddEdge(context, c, d, std::nullopt, {});
    const model::Edge de = builder.AddEdge(context, d, e, std::nullopt, {});
    const model::Edge ef = builder.AddEdge(context, e, f, std::nullopt, {});
    const model::Edge fa = builder.AddEdge(context, f, a, std::nullopt, {});
    const model::Edge be = builder.AddEdge(context, b, e, std::nullopt, {});
    addFace({{ab, false}, {be, false}, {ef, false}, {fa, false}});
    addFace({{bc, false}, {cd, false}, {de, false}, {be, true}});
    corner = a.Id();
    shared = be.Id();
    auto built = builder.Finish();
    if (!built) throw std::runtime_error(built.error().message);
    return std::move(*built);
  }

  detail::ModelState& State() { return *model.State(); }

  // Set by Build, so declared before the model it initializes.
  EntityId corner;
  EntityId shared;
  model::Model model;
};

void Report(benchmark::State& bench, EditModel& m) {
  bench.counters["entities"] = static_cast<double>(m.State().EntityCount());
}

void BM_SoftenEdgeCommitUndo(benchmark::State& bench) {
  EditModel m(static_cast<std::uint64_t>(bench.range(0)));
  const model::Edge edge(m.model.State(), m.shared);
  {
    auto op = m.model.BeginOperation("Soften");
    if (!edge.SetSoft(*op, true) || !op->Commit() || !m.model.Undo()) bench.SkipWithError("soften failed");
  }
  for (auto _ : bench) {
    auto op = m.model.BeginOperation("Soften");
    benchmark::DoNotOptimize(edge.SetSoft(*op, true));
    benchmark::DoNotOptimize(op->Commit());
    benchmark::DoNotOptimize(m.model.Undo());
  }
  Report(bench, m);
}
BENCHMARK(BM_SoftenEdgeCommitUndo)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The first edit after the model is built, as the user meets it after opening: one soften
// committed on a fresh model each iteration (the build untimed). Goal: under 100 ms at 1M,
// and 1M within 2x of 100k per entity.
void BM_FirstSoftenEdit(benchmark::State& bench) {
  std::optional<EditModel> m;
  for (auto _ : bench) {
    bench.PauseTiming();
    m.reset();
    m.emplace(static_cast<std::uint64_t>(bench.range(0)));
    const model::Edge edge(m->model.State(), m->shared);
    bench.ResumeTiming();
    auto op = m->model.BeginOperation("Soften");
    if (!op || !edge.SetSoft(*op, true) || !op->Commit()) {
      bench.SkipWithError("soften failed");
      break;
    }
  }
  if (m) {
    Report(bench, *m);
    bench.counters["per_entity"] = benchmark::Counter(
        bench.counters["entities"], benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
}
BENCHMARK(BM_FirstSoftenEdit)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The other first edits after the model is built, each on a fresh model (the build untimed):
// drawing the line across the left square, moving the lowest corner, erasing the shared edge.
// Goal as for the soften.
enum class FirstEdit { Line, Move, Erase };

void BM_FirstEdit(benchmark::State& bench) {
  const auto edit = static_cast<FirstEdit>(bench.range(1));
  std::optional<EditModel> m;
  for (auto _ : bench) {
    bench.PauseTiming();
    m.reset();
    m.emplace(static_cast<std::uint64_t>(bench.range(0)));
    model::Entities root = m->model.RootContext();
    bench.ResumeTiming();
    auto op = m->model.BeginOperation("Edit");
    bool done = op.has_value();
    if (done && edit == FirstEdit::Line) {
      model::FaceFill fill;
      fill.fill = true;
      done = root.AddEdge(*op, Point{-3, -2.5, 0}, Point{-2, -2.5, 0}, std::nullopt, fill).has_value();
    } else if (done && edit == FirstEdit::Move) {
      const model::Vertex corner(m->model.State(), m->corner);
      const cgmath::Vector3<double> offset{-0.5, -0.5, 0};
      done = root.MoveVertices(*op, std::span(&corner, 1), std::span(&offset, 1)).has_value();
    } else if (done) {
      const model::Edge shared(m->model.State(), m->shared);
      done = root.EraseEdges(*op, std::span(&shared, 1)).has_value();
    }
    if (!done || !op->Commit()) {
      bench.SkipWithError("the edit failed");
      break;
    }
  }
  if (m) Report(bench, *m);
}
BENCHMARK(BM_FirstEdit)
    ->ArgsProduct({{100'000, 1'000'000}, {int(FirstEdit::Line), int(FirstEdit::Move), int(FirstEdit::Erase)}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Each edit softens (or hardens again) the next edge of the grid in its own committed
// operation, as a script's loop does; the pending change set is taken only between
// iterations, untimed. edit_time is the mean time of one edit.
void BM_SoftenEdgeStream(benchmark::State& bench) {
  const auto edgeCount = static_cast<std::uint64_t>(bench.range(0));
  const auto edits = static_cast<std::size_t>(bench.range(1));
  EditModel m(edgeCount * 9 / 2);
  const std::vector<model::Edge> edges = m.model.RootContext().Edges();
  std::size_t next = 0;
  std::vector<bool> soft(edges.size(), false);
  m.model.TakeChanges();
  for (auto _ : bench) {
    for (std::size_t i = 0; i < edits; ++i) {
      const std::size_t at = next++ % edges.size();
      soft[at] = !soft[at];
      auto op = m.model.BeginOperation("Soften");
      if (!edges[at].SetSoft(*op, soft[at]) || !op->Commit()) {
        bench.SkipWithError("soften failed");
        return;
      }
    }
    bench.PauseTiming();
    benchmark::DoNotOptimize(m.model.TakeChanges());
    bench.ResumeTiming();
  }
  bench.counters["edges"] = static_cast<double>(edges.size());
  bench.counters["edit_time"] = benchmark::Counter(static_cast<double>(bench.iterations() * edits),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoftenEdgeStream)->ArgsProduct({{1'000, 1'000'000}, {20, 3'000}})->Unit(benchmark::kMicrosecond);

// The corner is the lowest point of the context: the move widens the context's bounds and
// the undo shrinks them back.
void BM_MoveVertexCommitUndo(benchmark::State& bench) {
  EditModel m(static_cast<std::uint64_t>(bench.range(0)));
  detail::ModelState& state = m.State();
  auto move = [&] {
    auto op = m.model.BeginOperation("Move");
    {
      detail::MutationWriter writer(state);
      writer.Modify(m.corner).As<detail::VertexData>().position = Point{-3.5, -3.5, 0};
      writer.Commit();
    }
    state.MarkChanged(op->Serial(), 0, model::kTransformChange);
    return op->Commit().has_value() && m.model.Undo().has_value();
  };
  if (!move()) bench.SkipWithError("moving failed");  // also builds the lazy indexes once
  for (auto _ : bench) benchmark::DoNotOptimize(move());
  Report(bench, m);
}
BENCHMARK(BM_MoveVertexCommitUndo)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The line splits the left square; the undo that restores the model is not timed.
void BM_DrawLineAcrossFace(benchmark::State& bench) {
  EditModel m(static_cast<std::uint64_t>(bench.range(0)));
  model::Entities root = m.model.RootContext();
  model::FaceFill fill;
  fill.fill = true;
  {
    auto op = m.model.BeginOperation("Line");
    const auto drawn = root.AddEdge(*op, Point{-3, -2.5, 0}, Point{-2, -2.5, 0}, std::nullopt, fill);
    if (!drawn || !op->Commit() || !m.model.Undo()) bench.SkipWithError("drawing failed");
  }
  for (auto _ : bench) {
    auto op = m.model.BeginOperation("Line");
    benchmark::DoNotOptimize(root.AddEdge(*op, Point{-3, -2.5, 0}, Point{-2, -2.5, 0}, std::nullopt, fill));
    benchmark::DoNotOptimize(op->Commit());
    bench.PauseTiming();
    benchmark::DoNotOptimize(m.model.Undo());
    bench.ResumeTiming();
  }
  bench.counters["faces"] = static_cast<double>(root.Faces().size());
  Report(bench, m);
}
BENCHMARK(BM_DrawLineAcrossFace)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// One operation draws 1,000 shapes (unit squares, apart from each other and from the grid)
// and is undone; then, timed, the line across the left square is drawn. That first edit
// after the undo is to cost what it costs without the undo, whatever the model's size.
// index_rebuilds counts the context index parts rebuilt whole during the timed edits.
void BM_FirstEditAfterUndoOfManyShapes(benchmark::State& bench) {
  EditModel m(static_cast<std::uint64_t>(bench.range(0)));
  model::Entities root = m.model.RootContext();
  model::FaceFill fill;
  fill.fill = true;
  const auto drawLine = [&] {
    auto op = m.model.BeginOperation("Line");
    const bool drawn = root.AddEdge(*op, Point{-3, -2.5, 0}, Point{-2, -2.5, 0}, std::nullopt, fill).has_value();
    return drawn && op->Commit().has_value();
  };
  const auto drawShapes = [&] {
    auto op = m.model.BeginOperation("Shapes");
    for (int i = 0; i < 1'000; ++i) {
      const double x = -10.0 - 2.0 * (i % 40);
      const double y = -10.0 - 2.0 * (i / 40);
      const Point corners[] = {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}};
      for (int c = 0; c < 4; ++c) {
        if (!root.AddEdge(*op, corners[c], corners[(c + 1) % 4], std::nullopt, fill)) return false;
      }
    }
    return op->Commit().has_value();
  };
  // Builds the lazy indexes once.
  if (!drawLine() || !m.model.Undo()) bench.SkipWithError("drawing failed");
  std::uint64_t rebuilds = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    if (!drawShapes() || !m.model.Undo()) {
      bench.SkipWithError("drawing the shapes failed");
      return;
    }
    const std::uint64_t before = m.State().index_rebuild_count;
    bench.ResumeTiming();
    benchmark::DoNotOptimize(drawLine());
    bench.PauseTiming();
    rebuilds += m.State().index_rebuild_count - before;
    benchmark::DoNotOptimize(m.model.Undo());
    bench.ResumeTiming();
  }
  bench.counters["index_rebuilds"] = static_cast<double>(rebuilds) / static_cast<double>(bench.iterations());
  Report(bench, m);
}
BENCHMARK(BM_FirstEditAfterUndoOfManyShapes)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// Erasing the shared edge merges the two squares into one face.
void BM_EraseEdgeBetweenCoplanarFacesUndo(benchmark::State& bench) {
  EditModel m(static_cast<std::uint64_t>(bench.range(0)));
  model::Entities root = m.model.RootContext();
  const model::Edge shared(m.model.State(), m.shared);
  auto erase = [&] {
    auto op = m.model.BeginOperation("Erase");
    return root.EraseEdges(*op, std::span(&shared, 1)).has_value() && op->Commit().has_value() &&
           m.model.Undo().has_value();
  };
  if (!erase()) bench.SkipWithError("erasing failed");
  for (auto _ : bench) benchmark::DoNotOptimize(erase());
  Report(bench, m);
}
BENCHMARK(BM_EraseEdgeBetweenCoplanarFacesUndo)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
