// Shapes made through the model builder for the builder, occurrence, ray-cast, settings and
// purge tests.
#pragma once

#include <optional>
#include <vector>

#include "cgmath/Point3.h"
#include "model/ModelBuilder.h"

namespace model::testing {

using Loop3 = std::vector<cgmath::Point3<double>>;

/// The corner points of an axis-aligned rectangle at height z, counter-clockwise seen from +z.
inline Loop3 Rectangle(double x0, double y0, double x1, double y1, double z) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

/// One closed loop of fresh vertices and edges in `context`.
inline Loop AddLoopOf(ModelBuilder& builder, const Entities& context, const Loop3& points) {
  std::vector<Vertex> vertices;
  for (const auto& p : points) vertices.push_back(builder.AddVertex(context, p));
  std::vector<EdgeUse> uses;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Edge edge = builder.AddEdge(context, vertices[i], vertices[(i + 1) % vertices.size()],
                                      std::nullopt, EdgeFlags{});
    uses.push_back(builder.AddEdgeUse(context, edge, model::UseDirection::Forward));
  }
  return builder.AddLoop(context, uses);
}

/// A face from an outer loop and holes, each with vertices and edges of its own.
inline Face AddPolygonFace(ModelBuilder& builder, const Entities& context, const Loop3& outer,
                           const std::vector<Loop3>& holes = {},
                           std::optional<Material> material = std::nullopt,
                           Visibility visibility = Visibility::Visible) {
  std::vector<Loop> loops{AddLoopOf(builder, context, outer)};
  for (const Loop3& hole : holes) loops.push_back(AddLoopOf(builder, context, hole));
  return builder.AddFace(context, loops, material, visibility, std::nullopt);
}

inline ModelBuilder MakeBuilder() {
  return ModelBuilder(LengthUnit::Metres, 0, 0, 0, ContextReservation{});
}

}  // namespace model::testing
