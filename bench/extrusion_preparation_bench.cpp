// Preparing the top of a box for push/pull in a context of 100 and 10,000 other faces: the
// analysis reads neighbours and parallel faces through the face cache, so its cost stays
// near the box's own, whatever the context holds.
#include <benchmark/benchmark.h>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "model/Model.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace {

using model::EntityId;
using model::EntityKind;
using Point = cgmath::Point3<double>;

// Writes faces into context 0, sharing vertices and edges between equal points.
class FaceWriter {
 public:
  explicit FaceWriter(model::detail::MutationWriter& writer) : writer_(writer) {}

  EntityId Face(const std::vector<Point>& loop) {
    model::detail::FaceLoopSpec spec;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const EntityId a = Vertex(loop[i]);
      const EntityId b = Vertex(loop[(i + 1) % loop.size()]);
      const auto [edge, reversed] = Edge(a, b);
      spec.edges.push_back(edge);
      spec.reversed.push_back(reversed);
    }
    return writer_.CreateFace(0, {spec}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
  }

 private:
  EntityId Vertex(const Point& p) {
    const auto key = std::make_tuple(p.x, p.y, p.z);
    if (const auto found = vertices_.find(key); found != vertices_.end()) return found->second;
    const EntityId id = writer_.CreateEntity(EntityKind::Vertex, model::detail::VertexData{p});
    writer_.AddToContext(0, id);
    return vertices_.emplace(key, id).first->second;
  }
  std::pair<EntityId, bool> Edge(EntityId a, EntityId b) {
    if (const auto found = edges_.find({b, a}); found != edges_.end()) return {found->second, true};
    model::detail::EdgeData data;
    data.start = a;
    data.end = b;
    const EntityId id = writer_.CreateEntity(EntityKind::Edge, data);
    writer_.AddToContext(0, id);
    edges_.emplace(std::make_pair(a, b), id);
    return {id, false};
  }

  model::detail::MutationWriter& writer_;
  std::map<std::tuple<double, double, double>, EntityId> vertices_;
  std::map<std::pair<EntityId, EntityId>, EntityId> edges_;
};

// A unit box at the origin and `others` separate unit squares on a floor beside it. Returns
// the box's top.
EntityId BuildScene(model::Model& m, int others) {
  auto operation = m.BeginOperation("scene");
  EntityId top;
  {
    model::detail::MutationWriter writer(*m.State());
    FaceWriter faces(writer);
    faces.Face({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    top = faces.Face({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    faces.Face({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    faces.Face({{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}});
    faces.Face({{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}});
    faces.Face({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}});
    for (int k = 0; k < others; ++k) {
      const double x = 3.0 + 2.0 * (k % 100);
      const double y = 2.0 * (k / 100);
      faces.Face({{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
    }
    writer.Commit();
  }
  (void)operation->Commit();
  return top;
}

// One untimed preparation first builds the context's face cache and edge-use index, as the
// edits before a press of the tool have done.
void BM_PrepareBoxTop(benchmark::State& state) {
  model::Model m = model::Model::CreateEmpty();
  const EntityId topId = BuildScene(m, static_cast<int>(state.range(0)));
  const model::Face top(m.State(), topId);
  const auto identity = cgmath::Affine3<double>::Identity();
  if (auto warm = model::PrepareExtrusion(top, identity); !warm) {
    state.SkipWithError(warm.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    auto prepared = model::PrepareExtrusion(top, identity);
    benchmark::DoNotOptimize(prepared);
  }
}
BENCHMARK(BM_PrepareBoxTop)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
