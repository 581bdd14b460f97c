// The benchmarks' writer-made grid: unit squares in z = 0 sharing vertices and edges, written
// straight through a mutation writer (no topology work), for cases that time an edit of it.
#pragma once

#include <optional>
#include <vector>

#include "model/src/state/MutationWriter.h"

namespace benchsupport {

/// Writes `columns` × `rows` unit squares with corners (0, 0) to (columns, rows) into
/// `context`: first the vertices row by row, then the edges along x, then along y, then the
/// faces row by row, which are returned in that order.
inline std::vector<model::EntityId> WriteUnitGrid(model::detail::MutationWriter& writer,
                                                  std::uint64_t context, int columns, int rows) {
  using namespace model::detail;
  using model::EntityId;
  using model::EntityKind;
  std::vector<EntityId> vertices;
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= columns; ++x) {
      vertices.push_back(writer.CreateEntity(
          EntityKind::Vertex, VertexData{cgmath::Point3<double>{double(x), double(y), 0}}));
      writer.AddToContext(context, vertices.back());
    }
  }
  const auto vertex = [&](int x, int y) { return vertices[y * (columns + 1) + x]; };
  const auto edge = [&](EntityId a, EntityId b) {
    EdgeData data;
    data.start = a;
    data.end = b;
    const EntityId id = writer.CreateEntity(EntityKind::Edge, data);
    writer.AddToContext(context, id);
    return id;
  };
  std::vector<EntityId> across;  // (x, y) to (x + 1, y)
  std::vector<EntityId> up;      // (x, y) to (x, y + 1)
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x < columns; ++x) across.push_back(edge(vertex(x, y), vertex(x + 1, y)));
  }
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x <= columns; ++x) up.push_back(edge(vertex(x, y), vertex(x, y + 1)));
  }
  std::vector<EntityId> faces;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      FaceLoopSpec loop;
      loop.edges = {across[y * columns + x], up[y * (columns + 1) + x + 1],
                    across[(y + 1) * columns + x], up[y * (columns + 1) + x]};
      loop.reversed = {false, false, true, true};
      faces.push_back(writer.CreateFace(context, {loop}, std::nullopt, false, std::nullopt,
                                        nullptr, std::nullopt));
    }
  }
  return faces;
}

}  // namespace benchsupport
