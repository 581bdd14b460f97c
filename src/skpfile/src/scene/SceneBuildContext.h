// The state of one flat scene build, shared by the node builder, the mesh pass and the
// texture registration (FlatScene.cpp holds all three).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"
#include "skpfile/Scene.h"
#include "skpfile/SceneOperations.h"
#include "skpfile/src/scene/SceneTables.h"

namespace skpfile {

struct SceneBuildContext {
  SceneBuildContext(const RawParsed& raw_, Scene& scene_, const ParseOptions& options_)
      : raw(raw_), scene(scene_), options(options_) {}

  const RawParsed& raw;
  Scene& scene;
  const ParseOptions& options;
  std::uint64_t mesh_counter = 0;
  std::uint64_t node_counter = 0;
  std::set<std::int64_t> expanding;  ///< the definitions of the current chain
  std::map<MaterialKey, std::uint64_t> material_index;
  std::map<std::string, std::uint64_t> texture_index;
  detail::TexturesByMaterial textures_by_material;  ///< register_texture's earlier answers
  std::map<std::string, InstanceInfo> instance_info;

  /// The context's meshes, then one node per instance, its definition expanded below it.
  /// Throws the scene's parse error on a definition of the current chain and
  /// std::out_of_range on a face naming a missing vertex.
  [[nodiscard]] std::vector<InstanceNode> build_instance_nodes(
      const GeometryBuilder& geometry, const std::string& definition_name,
      const std::vector<double>& transform, const std::string& layer, const std::string& path,
      std::optional<Rgba> inherited_color);

  [[nodiscard]] std::optional<std::uint64_t> register_texture(
      const std::shared_ptr<RawMaterial>& material);

 private:
  void emit_meshes(const GeometryBuilder& geometry, const Rgba& default_color,
                   const std::string& definition_name, const std::vector<double>& transform,
                   const std::string& layer, const std::string& path);
  [[nodiscard]] InstanceNode build_node(const RawInstance& instance, const std::vector<double>& transform,
                                        const std::string& layer, const std::string& path,
                                        const std::optional<Rgba>& inherited_color);
};

}  // namespace skpfile
