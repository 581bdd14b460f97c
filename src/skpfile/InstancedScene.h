// The instanced scene of a parse: each definition's faces built once per default colour in
// the definition's own frame, and a node tree that places them by local matrices.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "skpfile/ParseError.h"
#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"
#include "skpfile/Scene.h"
#include "skpfile/SceneMaterials.h"

namespace skpfile {

/// One material group of a mesh: metres, Y up, in the definition's frame.
struct MeshPrimitive {
  std::vector<float> positions;  ///< three per vertex slot
  std::vector<float> normals;    ///< three per vertex slot, unit length
  std::vector<float> uvs;        ///< two per vertex slot
  std::vector<std::uint32_t> indices;  ///< three per triangle
  std::uint64_t material = 0;    ///< index into `InstancedScene::materials`
};

struct InstancedMesh {
  std::string id;  ///< "mesh_" and its index in `InstancedScene::meshes`
  std::optional<std::int64_t> definition_id;
  std::string name;  ///< the definition's name
  std::string key;   ///< definition id (or "ROOT"), "|", the default colour "r,g,b,a"
  std::vector<MeshPrimitive> primitives;  ///< in material key order
};

struct InstancedNode {
  std::string name;
  bool generated_name = false;  ///< made by the "Component_" rule
  std::string definition;
  std::string layer;
  std::string guid;
  /// The instance's own transform, column-major, metres, Y up.
  std::array<double, 16> local_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<double, 3> position{};  ///< millimetres, the file's axes, of the composed transform
  StringMap dynamic_attributes;
  TextDictionaries attributes;
  std::optional<std::string> mesh;  ///< id of the mesh showing the definition
  std::vector<InstancedNode> children;
};

/// An axis-aligned box, metres, Y up.
struct SceneBounds {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

struct InstancedScene {
  std::optional<std::string> root_mesh;  ///< the model's own faces, placed by the identity
  std::vector<InstancedNode> nodes;      ///< the root's instances
  std::optional<SceneBounds> bounds;     ///< of every placed mesh; empty when nothing is placed
  std::vector<InstancedMesh> meshes;
  std::vector<SceneMaterial> materials;
  std::vector<SceneTexture> textures;
};

/// The instanced scene of a raw parse, which it consumes. Fails as `build_scene_raw` does,
/// except that triangles are counted once per mesh rather than once per placement.
[[nodiscard]] std::expected<InstancedScene, SkpParseError> build_instanced_scene_raw(
    RawParsed&& raw, const ParseOptions& options = {});

}  // namespace skpfile
