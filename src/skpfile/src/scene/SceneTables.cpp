// Texture registration by image key and material registration by material key.
#include "skpfile/src/scene/SceneTables.h"

#include <fmt/format.h>

#include "skpfile/SceneOperations.h"

namespace skpfile::detail {

// The bytes 0A 00 FF give "3:a0ff". Data shorter than 16 bytes is used whole.
std::string ImageKey(const std::vector<std::uint8_t>& data) {
  std::string key = std::to_string(data.size()) + ":";
  for (std::size_t i = 0; i < data.size() && i < 16; ++i) key += fmt::format("{:x}", unsigned{data[i]});
  return key;
}

namespace {

std::optional<std::uint64_t> FirstRegistration(const std::shared_ptr<RawMaterial>& material,
                                               std::map<std::string, std::uint64_t>& index,
                                               std::vector<SceneTexture>& textures) {
  if (!material || !material->texture || !material->texture->image_data) return std::nullopt;
  const std::vector<std::uint8_t>& data = *material->texture->image_data;
  if (data.empty()) return std::nullopt;
  std::optional<std::string> mime = image_mime_type(data);
  if (!mime) return std::nullopt;
  // The stored value is the position that the next push_back fills, so index and textures must be
  // passed as a pair and grow together. When a later image has the same key, the first one's bytes
  // and file name stay.
  const auto [it, added] = index.try_emplace(ImageKey(data), textures.size());
  if (added) textures.push_back({data, std::move(*mime), material->texture->filename});
  return it->second;
}

}  // namespace

std::optional<std::uint64_t> RegisterTexture(const std::shared_ptr<RawMaterial>& material,
                                             std::map<std::string, std::uint64_t>& index,
                                             std::vector<SceneTexture>& textures,
                                             TexturesByMaterial& asked) {
  if (!material) return std::nullopt;
  // The answer is kept even when it is empty, so a material without a usable image is examined
  // once. Keys are raw pointers, so the materials must stay alive as long as the table is in use.
  const auto [it, added] = asked.try_emplace(material.get());
  if (added) it->second = FirstRegistration(material, index, textures);
  return it->second;
}

std::uint64_t MaterialIndex(const MaterialKey& key, std::map<MaterialKey, std::uint64_t>& index,
                            std::vector<SceneMaterial>& materials) {
  // As with textures, the index holds positions in materials, so both containers must grow
  // together.
  const auto [it, added] = index.try_emplace(key, materials.size());
  if (added) {
    SceneMaterial material;
    // Channels go from 0 to 255 to the range 0 to 1: 51 becomes 0.2.
    for (std::size_t i = 0; i < 4; ++i) material.rgba[i] = key.rgba[i] / 255.0;
    material.texture = key.texture;
    material.double_sided = key.double_sided;
    materials.push_back(std::move(material));
  }
  return it->second;
}

}  // namespace skpfile::detail
