// Separate unit edges in rows in a model's root context, for benchmarks that need many edges
// to select or notify about.
#pragma once

#include <cstdint>
#include <vector>

#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace bench_support {

/// `count` unit edges in rows of 1,000 in the root context, committed as one operation.
inline std::vector<model::DrawingElement> UnitEdges(model::Model& m, std::uint64_t count) {
  using model::detail::MutationWriter;
  model::detail::ModelState& s = *m.State();
  std::vector<model::DrawingElement> edges;
  auto operation = m.BeginOperation("build");
  MutationWriter w(s);
  for (std::uint64_t i = 0; i < count; ++i) {
    const double x = double(i % 1000), y = double(i / 1000);
    const model::EntityId a = w.CreateEntity(model::EntityKind::Vertex, model::detail::VertexData{{x, y, 0}});
    const model::EntityId b = w.CreateEntity(model::EntityKind::Vertex, model::detail::VertexData{{x, y + 0.5, 0}});
    w.AddToContext(0, a);
    w.AddToContext(0, b);
    model::detail::EdgeData edge;
    edge.start = a;
    edge.end = b;
    const model::EntityId e = w.CreateEntity(model::EntityKind::Edge, edge);
    w.AddToContext(0, e);
    edges.emplace_back(m.State(), e, model::EntityKind::Edge);
  }
  w.Commit();
  (void)operation->Commit();
  return edges;
}

}  // namespace bench_support
