// Separate edges, each with its two vertices, in rows in a model made by the model builder, as a
// file that was opened: for benchmarks of the first edit after a model is built.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/ModelBuilder.h"

namespace bench_support {

/// `count` separate edges in rows of 1,000; the first vertex's id goes to `firstVertex` when
/// given.
inline model::Model BuiltEdges(std::uint64_t count, std::uint64_t* firstVertex = nullptr) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  std::vector<cgmath::Point3<double>> positions;
  positions.reserve(2 * count);
  for (std::uint64_t i = 0; i < count; ++i) {
    positions.push_back({double(i % 1000), double(i / 1000), 0});
    positions.push_back({double(i % 1000) + 0.5, double(i / 1000) + 0.25, 0});
  }
  const model::EntityId first = builder.AddVertices(builder.RootContext(), positions);
  std::vector<model::EdgeInput> edges;
  edges.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    edges.push_back({model::EntityId(first.GetValue() + 2 * i), model::EntityId(first.GetValue() + 2 * i + 1),
                     std::nullopt, model::EdgeFlags{}});
  }
  (void)builder.AddEdges(builder.RootContext(), edges);
  if (firstVertex != nullptr) *firstVertex = first.GetValue();
  return std::move(*builder.Finish());
}

}  // namespace bench_support
