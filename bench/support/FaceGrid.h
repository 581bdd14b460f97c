// The benchmarks' project model: a square grid of unit faces at a given entity count.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "model/ModelBuilder.h"

namespace benchsupport {

/// A square grid of side × side unit faces in `context`, sharing vertices and edges.
inline void AddFaceGrid(model::ModelBuilder& b, const model::Entities& context, std::uint32_t side) {
  std::vector<model::Vertex> v;
  for (std::uint32_t y = 0; y <= side; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x) v.push_back(b.AddVertex(context, {double(x), double(y), 0}));
  }
  auto at = [&](std::uint32_t x, std::uint32_t y) { return v[y * (side + 1) + x]; };
  std::vector<model::Edge> across, up;
  for (std::uint32_t y = 0; y <= side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) across.push_back(b.AddEdge(context, at(x, y), at(x + 1, y), std::nullopt, {}));
  }
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x) up.push_back(b.AddEdge(context, at(x, y), at(x, y + 1), std::nullopt, {}));
  }
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const model::EdgeUse uses[] = {b.AddEdgeUse(context, across[y * side + x], model::UseDirection::Forward),
                                     b.AddEdgeUse(context, up[y * (side + 1) + x + 1], model::UseDirection::Forward),
                                     b.AddEdgeUse(context, across[(y + 1) * side + x], model::UseDirection::Reversed),
                                     b.AddEdgeUse(context, up[y * (side + 1) + x], model::UseDirection::Reversed)};
      const model::Loop loop = b.AddLoop(context, uses);
      b.AddFace(context, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
    }
  }
}

/// A square grid of unit faces sharing vertices and edges, with about `entities` entities
/// (each face brings about one vertex, two edges, four edge uses, one loop and itself).
inline model::Model FaceGrid(std::int64_t entities) {
  const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(double(entities) / 9.0)));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  AddFaceGrid(b, b.RootContext(), side);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// Vertices, edges, edge uses, loops and faces together.
inline std::int64_t EntityCount(const model::Model& model) {
  const model::Entities root = model.RootContext();
  const auto faces = static_cast<std::int64_t>(root.Faces().size());
  return static_cast<std::int64_t>(root.Vertices().size() + root.Edges().size() + root.Loops().size()) +
         5 * faces;  // four edge uses and the face itself
}

}  // namespace benchsupport
