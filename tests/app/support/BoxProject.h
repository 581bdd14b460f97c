// A project file holding one box, written by our own builder and writer.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cgmath/Point3.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/ModelBuilder.h"

namespace app_testing {

/// The box [lo, hi] (metres) as six faces sharing their twelve edges, painted `color`.
inline model::Model BoxModel(const cgmath::Point3<double>& lo, const cgmath::Point3<double>& hi,
                             const model::Color& color) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::Entities root = b.RootContext();
  const model::Material paint = b.AddMaterial("Paint", color, std::nullopt);
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i) {
    v.push_back(b.AddVertex(root, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
  }
  // Faces by corner index, counter-clockwise seen from outside.
  const std::array<std::array<int, 4>, 6> faces{{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  const auto edgeOf = [&](int a, int c) -> std::pair<model::Edge, model::UseDirection> {
    for (const auto& [ends, edge] : edges) {
      if (ends == std::pair{a, c}) return {edge, model::UseDirection::Forward};
      if (ends == std::pair{c, a}) return {edge, model::UseDirection::Reversed};
    }
    edges.push_back({{a, c}, b.AddEdge(root, v[a], v[c], std::nullopt, {})});
    return {edges.back().second, model::UseDirection::Forward};
  };
  for (const auto& face : faces) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const auto [edge, direction] = edgeOf(face[i], face[(i + 1) % 4]);
      uses.push_back(b.AddEdgeUse(root, edge, direction));
    }
    const model::Loop loop = b.AddLoop(root, uses);
    b.AddFace(root, std::span<const model::Loop>(&loop, 1), paint, model::Visibility::Visible, std::nullopt);
  }
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// Writes `model` as a project at `path` with `camera` (none: the default framing applies).
inline void WriteProjectAt(const std::filesystem::path& path, const model::Model& model,
                           const std::optional<model::Camera>& camera) {
  auto bytes = document::WriteProject(model, camera);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  auto written = document::WriteProjectFile(path, *bytes);
  ASSERT_TRUE(written.has_value()) << written.error();
}

}  // namespace app_testing
