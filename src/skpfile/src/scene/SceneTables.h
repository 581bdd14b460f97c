// The material and texture tables that both scene builders fill without duplicates.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "skpfile/Material.h"
#include "skpfile/SceneMaterials.h"

namespace skpfile::detail {

/// The answer for each material already asked about, so that its image key is made once.
using TexturesByMaterial = std::unordered_map<const RawMaterial*, std::optional<std::uint64_t>>;

/// Index of the material's texture image, appended on first use. Images of the same length
/// and first 16 bytes count as one. Empty when the material has no usable PNG or JPEG image.
[[nodiscard]] std::optional<std::uint64_t> RegisterTexture(
    const std::shared_ptr<RawMaterial>& material, std::map<std::string, std::uint64_t>& index,
    std::vector<SceneTexture>& textures, TexturesByMaterial& asked);

/// "<byte count>:" and the first 16 bytes in lower-case hexadecimal without leading zeros.
[[nodiscard]] std::string ImageKey(const std::vector<std::uint8_t>& data);

/// Index of the key's material, appended on first use.
[[nodiscard]] std::uint64_t MaterialIndex(const MaterialKey& key,
                                          std::map<MaterialKey, std::uint64_t>& index,
                                          std::vector<SceneMaterial>& materials);

}  // namespace skpfile::detail
