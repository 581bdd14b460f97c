// The state of one instanced scene build, shared by the shared-mesh builder, the node builder
// and the bounds walk (InstancedScene.cpp holds all of them).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "skpfile/InstancedScene.h"
#include "skpfile/SceneOperations.h"
#include "skpfile/src/scene/SceneTables.h"

namespace skpfile {

namespace detail {
/// The triangles an instanced build may hold: kMaxSceneTriangles; tests lower it to reach
/// the bound with small models.
[[nodiscard]] std::uint64_t& InstancedTriangleLimit();
}  // namespace detail

using MeshBox = std::pair<std::array<double, 3>, std::array<double, 3>>;

struct InstancedBuildContext {
  InstancedBuildContext(const RawParsed& raw_, const ParseOptions& options_, InstancedScene& scene_)
      : raw(raw_), options(options_), scene(scene_) {}

  const RawParsed& raw;
  const ParseOptions& options;
  InstancedScene& scene;
  std::map<std::string, std::uint64_t> mesh_index;  ///< mesh key to index
  std::map<MaterialKey, std::uint64_t> material_index;
  std::map<std::string, std::uint64_t> texture_index;
  detail::TexturesByMaterial textures_by_material;  ///< register_texture's earlier answers
  std::set<std::int64_t> expanding;
  std::uint64_t node_counter = 0;
  std::uint64_t triangle_counter = 0;  ///< of all meshes built, against InstancedTriangleLimit
  std::map<std::string, std::uint64_t> mesh_ids;  ///< mesh id to index
  std::map<std::string, std::optional<MeshBox>> bounds_cache;
  std::array<double, 3> bounds_min{INFINITY, INFINITY, INFINITY};
  std::array<double, 3> bounds_max{-INFINITY, -INFINITY, -INFINITY};

  /// Id of the mesh showing `geometry` in this default colour, built on first use; empty when
  /// it has no triangles.
  [[nodiscard]] std::optional<std::string> build_mesh(const GeometryBuilder& geometry,
                                                      const std::string& name,
                                                      std::optional<std::int64_t> definition_id,
                                                      std::optional<Rgba> color,
                                                      const std::string& layer);
  [[nodiscard]] std::optional<std::uint64_t> register_texture(
      const std::shared_ptr<RawMaterial>& material);
  [[nodiscard]] std::vector<InstancedNode> build_nodes(const GeometryBuilder& geometry,
                                                       std::optional<std::int64_t> definition_id,
                                                       const std::vector<double>& transform,
                                                       const std::string& layer,
                                                       std::optional<Rgba> inherited_color);
  [[nodiscard]] std::optional<MeshBox> mesh_bounds(const std::string& mesh_id);
  void accumulate_bounds(const InstancedNode& node, const std::array<double, 16>& parent);
  /// Grows the bounds by the box of `mesh_id` placed by `world`.
  void add_mesh_box(const std::string& mesh_id, const std::array<double, 16>& world);
};

}  // namespace skpfile
