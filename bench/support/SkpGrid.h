// Model data of a grid of quads in the model's own entities, for the .skp reader's benchmarks.
#pragma once

#include <cstdint>

#include "skpfile/support/RecordWriter.h"

namespace skptest {

// s × s quads sharing vertices and edges: (s + 1)² vertices, 2s(s + 1) edges, s² faces.
inline Bytes GridModelData(std::uint64_t side) {
  Bytes entities;
  const std::uint64_t row = side + 1;
  const auto vertex = [&](std::uint64_t x, std::uint64_t y) { return 1 + y * row + x; };
  const std::uint64_t firstEdge = 1 + row * row;
  const auto horizontal = [&](std::uint64_t x, std::uint64_t y) { return firstEdge + y * side + x; };
  const auto vertical = [&](std::uint64_t x, std::uint64_t y) {
    return firstEdge + row * side + y * row + x;
  };
  for (std::uint64_t y = 0; y <= side; ++y) {
    for (std::uint64_t x = 0; x <= side; ++x) {
      Append(entities, Vertex(vertex(x, y), {double(x), double(y), 0}));
      if (x < side) Append(entities, Edge({.id = horizontal(x, y), .start = vertex(x, y), .end = vertex(x + 1, y)}));
      if (y < side) Append(entities, Edge({.id = vertical(x, y), .start = vertex(x, y), .end = vertex(x, y + 1)}));
    }
  }
  const std::uint64_t firstFace = firstEdge + 2 * side * row;
  for (std::uint64_t y = 0; y < side; ++y) {
    for (std::uint64_t x = 0; x < side; ++x) {
      Append(entities, Face({.id = firstFace + y * side + x,
                             .loops = {{{horizontal(x, y), false}, {vertical(x + 1, y), false},
                                        {horizontal(x, y + 1), true}, {vertical(x, y), true}}},
                             .front = 4,
                             .layer = 7}));
    }
  }
  return Cat({Layers({{7, "Walls", 0}}), MaterialId(4, "Brick"), Record("F601", entities)});
}

}  // namespace skptest
