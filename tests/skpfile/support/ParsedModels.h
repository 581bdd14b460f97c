// Parsed models built in memory for the import tests: squares, instances, materials, pages.
#pragma once

// The parsed records keep no default initialisers on their containers; the fixtures
// name only the members they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstdint>
#include <string>
#include <vector>

#include "skpfile/SkpModel.h"

namespace skptest {

/// A `size`-inch square at height `z`, vertex ids from `firstId`, edges from firstId + 10,
/// the face firstId + 20.
inline skpfile::SkpFace& AddSquare(skpfile::SkpDefinition& d, std::int64_t firstId, double size,
                                   double z = 0.0) {
  const skpfile::Point3 corners[4] = {{0, 0, z}, {size, 0, z}, {size, size, z}, {0, size, z}};
  std::vector<skpfile::RawEdgeUse> loop;
  for (std::int64_t i = 0; i < 4; ++i) {
    d.vertices[firstId + i] = {firstId + i, corners[i]};
    d.edges[firstId + 10 + i] = {.id = firstId + 10 + i, .start = firstId + i,
                                 .end = firstId + (i + 1) % 4};
    loop.push_back({firstId + 10 + i, 1});
  }
  skpfile::SkpFace& face = d.faces[firstId + 20];
  face.id = firstId + 20;
  face.loops = {loop};
  face.normal = skpfile::Point3{0, 0, 1};
  return face;
}

inline std::vector<double> Placement(std::vector<double> linear, double x, double y, double z) {
  linear.insert(linear.end(), {x, y, z, 1.0});
  return linear;
}

inline const std::vector<double> kIdentity = Placement({1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 0, 0);

inline skpfile::SkpInstance Placed(std::int64_t definition, std::string name,
                                   std::vector<double> transform = kIdentity) {
  return {.name = std::move(name), .definition = definition, .transform = std::move(transform)};
}

inline skpfile::SkpPage PageWithCamera(std::string name, skpfile::Point3 eye) {
  return {.name = std::move(name), .eye = eye, .target = skpfile::Point3{0, 0, 0},
          .up = skpfile::Point3{0, 0, 1}, .field_of_view = 35.0};
}

}  // namespace skptest
