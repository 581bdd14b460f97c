// Model materials as glTF materials, each converted once per export, with its image
// embedded in the binary buffer as an image and a texture.
#pragma once

#include <cstdint>
#include <optional>

#include "export/GltfContext.h"
#include "model/Entity.h"

namespace gltf {

struct AddedTexture {
  std::uint64_t index = 0;
  /// The image has a pixel whose alpha is below 255 (never looked at for a JPEG).
  bool transparent = false;
};

/// The index in "materials" of `material`, or of the default material ("Default", opaque
/// white) for none; appended with its image and texture at the first call for its id. An
/// image that cannot be used leaves the material without texture; never fails.
std::uint64_t GetMaterialIndex(ExportContext& context, const std::optional<model::Material>& material);

/// Embeds the texture of `material` (which has one): a JPEG byte for byte, a PNG byte for
/// byte once it decodes, another decodable format re-encoded as PNG. Empty when the image
/// does not decode or cannot be encoded.
std::optional<AddedTexture> AddTexture(ExportContext& context, const model::Material& material);

}  // namespace gltf
