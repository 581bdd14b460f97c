// What the built-in plugins' tests share: meshes of shared points built into a model, run
// limits, and the model's live state without the tombstones that aborted and undone
// operations leave.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/Dump.h"
#include "scripting/PluginHost.h"

namespace scripting_testing {

/// Polygons over shared points, counter-clockwise about their fronts.
struct TestMesh {
  std::vector<cgmath::Point3<double>> points;
  std::vector<std::vector<std::uint32_t>> polygons;
};

/// A closed box from `lo` to `hi`, fronts outward.
inline TestMesh BoxOf(const cgmath::Point3<double>& lo, const cgmath::Point3<double>& hi) {
  TestMesh mesh;
  for (int i = 0; i < 8; ++i) {
    mesh.points.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  }
  mesh.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return mesh;
}

/// Both meshes as one: points at exactly the same place become one point.
inline TestMesh Joined(TestMesh a, const TestMesh& b) {
  std::vector<std::uint32_t> index;
  for (const auto& point : b.points) {
    const auto it = std::find(a.points.begin(), a.points.end(), point);
    index.push_back(static_cast<std::uint32_t>(it - a.points.begin()));
    if (it == a.points.end()) a.points.push_back(point);
  }
  for (auto polygon : b.polygons) {
    for (std::uint32_t& i : polygon) i = index[i];
    a.polygons.push_back(polygon);
  }
  return a;
}

/// The mesh's polygons as faces of `context`: one vertex per point and one edge per pair of
/// neighbouring points, shared by the faces that use it.
inline std::vector<model::Face> AddMesh(model::ModelBuilder& builder, const model::Entities& context,
                                        const TestMesh& mesh, const std::optional<model::Material>& material = {},
                                        model::Visibility visibility = model::Visibility::Visible) {
  std::vector<model::Vertex> vertices;
  for (const auto& point : mesh.points) vertices.push_back(builder.AddVertex(context, point));
  std::map<std::pair<std::uint32_t, std::uint32_t>, model::Edge> edges;
  std::vector<model::Face> faces;
  for (const auto& polygon : mesh.polygons) {
    std::vector<model::EdgeUse> uses;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const std::uint32_t a = polygon[i];
      const std::uint32_t b = polygon[(i + 1) % polygon.size()];
      const auto key = std::minmax(a, b);
      auto found = edges.find(key);
      if (found == edges.end()) {
        found = edges.emplace(key, builder.AddEdge(context, vertices[key.first], vertices[key.second], std::nullopt, {}))
                    .first;
      }
      uses.push_back(builder.AddEdgeUse(context, found->second, model::ReversedIf(a != key.first)));
    }
    const std::vector<model::Loop> loops{builder.AddLoop(context, uses)};
    faces.push_back(builder.AddFace(context, loops, material, visibility, std::nullopt));
  }
  return faces;
}

/// A group in the root holding `meshes`, placed by `placement`.
inline model::Group AddMeshGroup(model::ModelBuilder& builder, const std::vector<TestMesh>& meshes,
                                 const cgmath::Affine3<double>& placement = cgmath::Affine3<double>{}) {
  const model::ComponentDefinition definition = builder.AddDefinition("", {});
  for (const TestMesh& mesh : meshes) AddMesh(builder, definition.Entities(), mesh);
  return builder.AddGroup(builder.RootContext(), "", definition, placement, std::nullopt, model::Visibility::Visible);
}

/// Run options with a time limit of `milliseconds`.
inline scripting::RunOptions Limited(std::int64_t milliseconds) {
  scripting::RunOptions options;
  options.timeLimit = std::chrono::milliseconds(milliseconds);
  return options;
}

/// The model's state without the records that aborted and undone operations leave behind.
inline std::string LiveDump(const model::Model& model) {
  const std::string full = model::testing::Dump(*model.State());
  std::string live;
  for (std::size_t start = 0; start < full.size();) {
    const std::size_t end = std::min(full.find('\n', start), full.size());
    const std::string_view line(full.data() + start, end - start);
    if (!line.ends_with(": deleted") && !line.ends_with(" dead") && !line.starts_with("entities ")) {
      live.append(line).append("\n");
    }
    start = end + 1;
  }
  return live;
}

}  // namespace scripting_testing
