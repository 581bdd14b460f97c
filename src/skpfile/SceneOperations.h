// Operations shared by the scene builders: material and layer colours, embedded image types,
// and the grouping of a context's faces into per-material triangle groups.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skpfile/RawParsed.h"
#include "skpfile/SceneMaterials.h"

namespace skpfile {

using Rgba = std::array<std::int32_t, 4>;

/// Two face corners share a vertex slot when the vertex id and both texture coordinates are
/// equal. Ordered by id, then u, then v; NaN coordinates sort after all others and equal one
/// another, so a broken file cannot unbalance the map.
struct VertexKey {
  std::int64_t id = 0;
  double u = 0.0;
  double v = 0.0;

  friend bool operator<(const VertexKey& a, const VertexKey& b);
};

/// The triangles of one material group; lengths in the file's unit (inches).
struct FaceGroup {
  std::vector<double> positions;       ///< three per vertex slot
  std::vector<float> uvs;              ///< two per vertex slot
  std::vector<std::uint64_t> triangles;  ///< three slot numbers per triangle
  std::map<VertexKey, std::uint64_t> slots;
  std::map<VertexKey, std::array<double, 3>> normal_sums;
};

/// Texture index of a material (possibly null) in the scene being built.
using TextureFunction = std::function<std::optional<std::uint64_t>(const std::shared_ptr<RawMaterial>&)>;

/// @name Materials and colours
/// The material that a face or instance names by id, through its name; null when absent.
[[nodiscard]] std::shared_ptr<RawMaterial> find_material(const RawParsed& raw,
                                                         std::optional<std::int64_t> id);
/// Red, green, blue as stored, alpha × opacity (both clamped) rounded; empty for null.
[[nodiscard]] std::optional<Rgba> material_color(const std::shared_ptr<RawMaterial>& material);
/// The layer's colour with alpha 255; grey (136, 136, 136, 255) for a layer without one.
[[nodiscard]] Rgba layer_color(const RawParsed& raw, const std::string& layer);
/// "image/jpeg" or "image/png" from the leading bytes; empty for anything else.
[[nodiscard]] std::optional<std::string> image_mime_type(const std::vector<std::uint8_t>& data);

/// @name Face grouping
/// Every face of `geometry` triangulated and sorted into groups by material key; faces
/// without a material colour take `default_color`. Throws std::out_of_range when a triangle
/// names a vertex the geometry lacks.
[[nodiscard]] std::map<MaterialKey, FaceGroup> group_faces(const RawParsed& raw,
                                                           const GeometryBuilder& geometry,
                                                           const TextureFunction& texture,
                                                           const Rgba& default_color);

}  // namespace skpfile
