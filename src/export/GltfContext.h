// The state of one glTF export: the document's arrays, the one binary buffer and the caches
// of meshes, faces and materials, with the writers of buffer views and accessors.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace gltf {

/// Target of vertex attribute views.
inline constexpr std::uint32_t kArrayBuffer = 34962;
/// Target of index views.
inline constexpr std::uint32_t kElementArrayBuffer = 34963;

/// One visible face of a drawing context, triangulated, in the context's own coordinates.
struct ExportFace {
  model::Face face;
  std::vector<cgmath::Point3<double>> positions;
  /// Three per triangle, into `positions`.
  std::vector<std::uint32_t> indices;
  /// The face's unit normal.
  cgmath::Vector3<double> normal{};
  /// One per position, smoothed across smooth edges.
  std::vector<cgmath::Vector3<double>> vertexNormals;
};

/// The mesh cache's key: the baked transform's twelve numbers as bit patterns (so that any
/// number, also NaN, orders), the inherited material's id and the drawing context's index.
struct MeshKey {
  std::optional<std::array<std::uint64_t, 12>> transform;
  std::optional<std::uint64_t> material;
  std::uint64_t context = 0;

  friend auto operator<=>(const MeshKey&, const MeshKey&) = default;
};

struct ExportContext {
  explicit ExportContext(const model::Model& exported) : model(exported) {}

  const model::Model& model;
  /// Per drawing context index its visible faces, in the context's order.
  std::unordered_map<std::uint64_t, std::vector<ExportFace>> faceCache;
  /// The mesh of each key, or empty when its context has no visible face.
  std::map<MeshKey, std::optional<std::uint64_t>> meshCache;
  /// Per material id (empty: the default material) its index in `materials`.
  std::map<std::optional<std::uint64_t>, std::uint64_t> materialCache;

  nlohmann::json nodes = nlohmann::json::array();
  nlohmann::json meshes = nlohmann::json::array();
  nlohmann::json materials = nlohmann::json::array();
  nlohmann::json images = nlohmann::json::array();
  nlohmann::json textures = nlohmann::json::array();
  nlohmann::json accessors = nlohmann::json::array();
  nlohmann::json bufferViews = nlohmann::json::array();
  /// Buffer 0 of the asset; only the writers below append to it.
  std::vector<std::uint8_t> buffer;
};

/// Pads the buffer with zeros to a multiple of 4, appends `data` and a view over it (with
/// "target" only when given); the view's index.
std::uint64_t AddBufferView(ExportContext& context, std::span<const std::uint8_t> data,
                            std::optional<std::uint32_t> target);

/// A view of target 34962 over the floats' bytes and a float accessor over it whose "count"
/// is values.size() / components; the accessor's index.
std::uint64_t AddAccessor(ExportContext& context, std::span<const float> values, const std::string& type,
                          std::uint32_t components);

/// Appends the four bytes of `value`, least significant first.
void AppendU32(std::vector<std::uint8_t>& bytes, std::uint32_t value);

}  // namespace gltf
