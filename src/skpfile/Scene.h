// The flat scene of a parse: the instance tree, and every face baked into world-space meshes
// per placement, grouped by material, with the material and texture tables.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "skpfile/ParseError.h"
#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"
#include "skpfile/SceneMaterials.h"

namespace skpfile {

using StringMap = std::map<std::string, std::string>;
using TextDictionaries = std::map<std::string, std::map<std::string, std::string>>;

/// One component instance of the model; positions in millimetres in the file's axes.
struct InstanceNode {
  std::string name;        ///< display name
  std::string definition;  ///< the definition's name; empty when it has none
  std::string layer;       ///< effective layer name
  std::array<double, 3> position{};
  StringMap dynamic_attributes;
  std::vector<InstanceNode> children;
  TextDictionaries attributes;  ///< without "SU_InstanceSet" and "dynamic_attributes"
};

struct InstanceInfo {
  TextDictionaries attributes;
  std::string name;
  StringMap dynamic_attributes;
};

/// The owner of one mesh.
struct MeshInfo {
  std::string name;  ///< the context's path below the root
  std::string definition;
  std::string layer;
  std::array<double, 3> position{};  ///< millimetres
  StringMap dynamic_attributes;      ///< left empty
  std::string path;                  ///< the context's full path
  TextDictionaries attributes;       ///< left empty
};

/// A triangle mesh in world space: metres, Y up.
struct SceneMesh {
  std::vector<float> positions;  ///< three per vertex
  std::vector<float> normals;    ///< three per vertex, unit length
  std::vector<float> uvs;        ///< two per vertex
  std::vector<std::uint32_t> indices;  ///< three per triangle
  std::uint64_t material = 0;    ///< index into `Scene::materials`
  std::string name;
};

struct Scene {
  std::vector<InstanceNode> nodes;  ///< the root's instances
  std::map<std::string, InstanceInfo> instance_info;  ///< by instance path
  std::map<std::string, MeshInfo> mesh_info;          ///< by mesh name
  std::vector<SceneMesh> meshes;       ///< in creation order (depth-first pre-order)
  std::vector<SceneMaterial> materials;  ///< one per material key, in order of first use
  std::vector<SceneTexture> textures;    ///< one per image, in order of first use
};

/// Paths start at this text.
inline constexpr const char* kRootPath = "ROOT";

/// A build places at most this many triangles and instance nodes; beyond them it fails
/// before building anything, so that nested placements cannot exhaust memory.
inline constexpr std::uint64_t kMaxSceneTriangles = std::uint64_t{1} << 28;
inline constexpr std::uint64_t kMaxSceneNodes = std::uint64_t{1} << 22;

/// The flat scene of a raw parse, which it consumes. Fails with a parse error of the stage
/// `build_scene`: "Recursive component definition" with the definition id when a definition
/// contains itself through its instances; nesting deeper than 256 levels, or more than
/// kMaxSceneTriangles triangles or kMaxSceneNodes nodes; a face naming a vertex the
/// geometry lacks. Progress is reported every 500 nodes.
[[nodiscard]] std::expected<Scene, SkpParseError> build_scene_raw(RawParsed&& raw,
                                                                  const ParseOptions& options = {});

/// @name Naming rules
/// Everything after the first " / ", or the whole path when it has none.
[[nodiscard]] std::string path_below_root(const std::string& path);
/// Empty, or all of "^(?:Group|Component)\d*#\d+$".
[[nodiscard]] bool is_generic_definition_name(const std::string& name);
/// An attribute "name", "label" or "code", else the record's name, else a definition name
/// that is not generic, else "Component_" and the definition id (nothing when it has none).
[[nodiscard]] std::string instance_display_name(const RawParsed& raw, const RawInstance& instance);
/// " / " becomes "__", spaces "_", cut to 80 bytes.
[[nodiscard]] std::string mesh_base_name(const std::string& path);
/// "mesh_<counter>_<base>_<layer>", with "_r_g_b_a_ds" or "_ss" when `with_color` is set.
[[nodiscard]] std::string mesh_name(std::uint64_t counter, const std::string& path,
                                    const std::string& layer, const MaterialKey& key,
                                    bool with_color);

}  // namespace skpfile
