// The benchmarks' model of many separate boxes: unit cubes of six quads each in the root
// context, laid out on a square grid two units apart; once from a face count, once from a
// box count with the lists reserved as the project reader reserves them.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "model/ModelBuilder.h"

namespace benchsupport {

/// Vertices, edges, edge uses, loops and faces of one box.
inline constexpr std::int64_t kBoxEntities = 8 + 12 + 24 + 6 + 6;

/// One unit cube with its lowest corner at `origin`: corner i is at (i & 1, i >> 1 & 1,
/// i >> 2 & 1), each face's loop runs counter-clockwise seen from outside.
inline void AddBox(model::ModelBuilder& b, const model::Entities& context,
                   const cgmath::Point3<double>& origin) {
  std::array<model::Vertex, 8> corners;
  for (int i = 0; i < 8; ++i) {
    corners[i] = b.AddVertex(context, {origin.x + (i & 1), origin.y + (i >> 1 & 1), origin.z + (i >> 2 & 1)});
  }
  constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                 {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  std::array<model::Edge, 12> edges;
  for (int e = 0; e < 12; ++e) {
    edges[e] = b.AddEdge(context, corners[kEdges[e][0]], corners[kEdges[e][1]], std::nullopt, {});
  }
  constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& face : kFaces) {
    std::array<model::EdgeUse, 4> uses;
    for (int k = 0; k < 4; ++k) {
      const int from = face[k];
      const int to = face[(k + 1) % 4];
      for (int e = 0; e < 12; ++e) {
        if (kEdges[e][0] == from && kEdges[e][1] == to) {
          uses[k] = b.AddEdgeUse(context, edges[e], model::UseDirection::Forward);
        } else if (kEdges[e][0] == to && kEdges[e][1] == from) {
          uses[k] = b.AddEdgeUse(context, edges[e], model::UseDirection::Reversed);
        }
      }
    }
    const model::Loop loop = b.AddLoop(context, uses);
    b.AddFace(context, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible,
              std::nullopt);
  }
}

/// `faces` / 6 boxes in the root context.
inline model::Model BoxField(std::int64_t faces) {
  const std::int64_t boxes = faces / 6;
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(boxes))));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  for (std::int64_t i = 0; i < boxes; ++i) {
    AddBox(b, b.RootContext(), {2.0 * double(i % side), 2.0 * double(i / side), 0.0});
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// `boxes` unit cubes in the root context, built with every list reserved as opening a file
/// reserves them, each of 8 vertices, 12 edges, 24 edge uses,
/// 6 loops and 6 faces (56 entities), with their faces wound outward.
inline model::Model ReservedBoxField(std::int64_t boxes) {
  // Corner c sits at (c & 1, c >> 1 & 1, c >> 2 & 1); each face lists its corners counter-
  // clockwise seen from outside.
  static constexpr std::array<std::array<int, 4>, 6> kFaces{{
      {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(boxes))));
  // Every list reserved at its size, as the project reader reserves from a file's counts.
  const auto count = static_cast<std::uint64_t>(boxes);
  model::ContextReservation root;
  root.vertices = 8 * count;
  root.edges = 12 * count;
  root.edge_uses = 24 * count;
  root.loops = 6 * count;
  root.faces = 6 * count;
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, root, 56 * count);
  const model::Entities context = b.RootContext();
  for (std::int64_t i = 0; i < boxes; ++i) {
    const double x = double(i % side) * 2.0;
    const double y = double(i / side) * 2.0;
    std::array<model::Vertex, 8> corners;
    for (int c = 0; c < 8; ++c) {
      corners[c] = b.AddVertex(context, {x + (c & 1), y + (c >> 1 & 1), double(c >> 2 & 1)});
    }
    // The edge from corner c along axis bit a (c lacks a) is edges[c][a].
    std::array<std::array<model::Edge, 3>, 8> edges;
    for (int c = 0; c < 8; ++c) {
      for (int a = 0; a < 3; ++a) {
        if ((c >> a & 1) == 0) edges[c][a] = b.AddEdge(context, corners[c], corners[c | 1 << a], std::nullopt, {});
      }
    }
    for (const std::array<int, 4>& face : kFaces) {
      std::array<model::EdgeUse, 4> uses;
      for (int k = 0; k < 4; ++k) {
        const int from = face[k];
        const int to = face[(k + 1) % 4];
        const int low = from < to ? from : to;
        const int axis = std::countr_zero(static_cast<unsigned>(from ^ to));
        uses[k] = b.AddEdgeUse(context, edges[low][axis],
                               from == low ? model::UseDirection::Forward : model::UseDirection::Reversed);
      }
      const model::Loop loop = b.AddLoop(context, uses);
      b.AddFace(context, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
    }
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

}  // namespace benchsupport
