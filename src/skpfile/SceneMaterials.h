// Materials and texture images of the flat and instanced scenes, and the key that tells
// materials apart.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skpfile {

/// Ordered by colour, then sidedness (single first), then texture (none first).
struct MaterialKey {
  std::array<std::int32_t, 4> rgba{};  ///< red, green, blue, alpha in 0..255
  bool double_sided = false;
  std::optional<std::uint64_t> texture;  ///< index into the scene's textures

  auto operator<=>(const MaterialKey&) const = default;
};

struct SceneMaterial {
  std::string name;
  std::string description;
  std::array<double, 4> rgba{};  ///< the key's components / 255
  double metallic = 0.0;
  double roughness = 0.8;
  std::optional<std::uint64_t> texture;
  bool double_sided = false;
};

struct SceneTexture {
  std::vector<std::uint8_t> data;  ///< encoded image bytes as stored in the file
  std::string mime;                ///< "image/png" or "image/jpeg"
  std::string name;                ///< the material's texture file name
};

}  // namespace skpfile
