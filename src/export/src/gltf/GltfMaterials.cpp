// Model materials as glTF PBR materials with their images embedded.
#include "export/GltfMaterials.h"

#include <cmath>
#include <span>
#include <vector>

#include "cgmath/Srgb.h"
#include "render/ImageCodec.h"

namespace gltf {

// Converts model materials into glTF materials and stores their images in the shared binary
// buffer. GetMaterialIndex answers from the context's cache or converts the colour, asks
// AddTexture for the image and appends the result. AddTexture does everything that can fail before
// its first append, so an unusable image leaves no orphaned view, image or texture behind.
std::optional<AddedTexture> AddTexture(ExportContext& context, const model::Material& material) {
  const std::shared_ptr<const model::ImageTexture> texture = material.Texture();
  if (!texture) return std::nullopt;
  const std::vector<std::uint8_t>& bytes = texture->image;
  std::span<const std::uint8_t> embedded(bytes);
  std::vector<std::uint8_t> encoded;
  const char* mimeType = "image/png";
  bool transparent = false;
  // The leading bytes decide, not a name or extension. JPEG has no alpha channel, so `transparent`
  // can stay false without decoding.
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    mimeType = "image/jpeg";
  } else {
    auto decoded = drawing::DecodeImage(bytes);
    if (!decoded) return std::nullopt;
    transparent = drawing::HasTransparency(*decoded);
    const bool png = bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47;
    if (!png) {
      auto png = drawing::EncodePng(*decoded);
      if (!png) return std::nullopt;
      encoded = std::move(*png);
      // `embedded` only points at the bytes; `encoded` is declared outside this block so that they
      // live until AddBufferView has copied them.
      embedded = encoded;
    }
  }
  const std::uint64_t view = AddBufferView(context, embedded, std::nullopt);
  context.images.push_back({{"bufferView", view}, {"mimeType", mimeType}, {"name", material.Name()}});
  context.textures.push_back({{"sampler", 0}, {"source", context.images.size() - 1}});
  return AddedTexture{context.textures.size() - 1, transparent};
}

std::uint64_t GetMaterialIndex(ExportContext& context, const std::optional<model::Material>& material) {
  // The empty key is an ordinary cache entry, so the faces without any material share one default
  // material.
  const std::optional<std::uint64_t> key =
      material ? std::optional<std::uint64_t>(material->Id().GetValue()) : std::nullopt;
  if (const auto found = context.materialCache.find(key); found != context.materialCache.end()) return found->second;

  const model::Color color = material ? material->Color() : model::Face::kDefaultColor;
  // glTF expects linear colour factors, hence the conversion from sRGB; alpha is not gamma-encoded
  // and passes unchanged.
  nlohmann::json pbr = {
      {"baseColorFactor",
       {static_cast<double>(cgmath::SrgbToLinear(color.r)), static_cast<double>(cgmath::SrgbToLinear(color.g)),
        static_cast<double>(cgmath::SrgbToLinear(color.b)), static_cast<double>(color.a)}},
      {"metallicFactor", 0.0},
      {"roughnessFactor", 1.0}};
  // An alpha of 0.998 blends, while 0.9995 counts as opaque.
  bool blend = color.a < 0.999f;
  if (material && material->HasTexture()) {
    if (const std::optional<AddedTexture> texture = AddTexture(context, *material)) {
      pbr["baseColorTexture"] = {{"index", texture->index}};
      blend = blend || texture->transparent;
    }
  }
  nlohmann::json converted = {
      {"doubleSided", true}, {"name", material ? material->Name() : "Default"}, {"pbrMetallicRoughness", pbr}};
  if (blend) converted["alphaMode"] = "BLEND";
  context.materials.push_back(std::move(converted));
  const std::uint64_t index = context.materials.size() - 1;
  context.materialCache.emplace(key, index);
  return index;
}

}  // namespace gltf
