// Conversions between material files and model materials, and saving one to disk.
#include "materialfile/ModelMaterials.h"

#include <algorithm>
#include <cmath>

#include "materialfile/MaterialFormat.h"
#include "platform/DurableFile.h"
#include "platform/PathText.h"

namespace materialfile {
namespace {

bool SizesMatch(double material, double file) {
  // The margin is relative to the file's size but never below that for 1 metre: 2e-9 for a size of
  // 2, and 1e-9 for 0.5. A NaN size never matches.
  return std::abs(material - file) <= kImageSizeMatchTolerance * std::max(std::abs(file), 1.0);
}

}  // namespace

MaterialFile FromModelMaterial(const model::Material& material) {
  MaterialFile file;
  file.name = material.Name();
  if (file.name.empty()) file.name = "Material";
  const model::Color color = material.Color();
  file.color = {color.r, color.g, color.b, color.a};
  if (const auto texture = material.Texture()) {
    const std::vector<std::uint8_t>& bytes = texture->image;
    // Anything else, an empty image included, is named as a JPEG. The bytes are passed on
    // unchecked, and WriteMaterialFile refuses an empty image later.
    const bool png = bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 0x50;
    file.image = MaterialImage{png ? "image.png" : "image.jpg", bytes, texture->width, texture->height};
  }
  file.credit = CreditFromJson(material);
  return file;
}

Credit CreditFromJson(const model::Material& material) {
  const std::optional<std::string> text = material.PluginData(kCreditPluginId);
  if (!text) return {};
  auto credit = ParseCredit(*text);
  // A credit that does not parse counts as none, so it can't stop a material from being saved.
  return credit ? std::move(*credit) : Credit{};
}

NewMaterial ToNewMaterial(const MaterialFile& file) {
  NewMaterial wanted;
  wanted.name = file.name;
  wanted.color = file.color;
  if (file.image) wanted.texture = model::ImageTexture{file.image->bytes, file.image->width, file.image->height};
  // Without this test an empty credit would become the text "{}" and not the empty string that
  // stands for none.
  if (!file.credit.IsEmpty()) wanted.credit = CreditToJsonText(file.credit);
  return wanted;
}

bool MatchesModelMaterial(const model::Material& material, const MaterialFile& file) {
  if (material.Name() != file.name) return false;
  const model::Color color = material.Color();
  const std::array<float, 4> components{color.r, color.g, color.b, color.a};
  for (std::size_t i = 0; i < 4; ++i) {
    // Compared exactly, without a tolerance: 0.0 equals -0.0, and a NaN component makes the
    // materials differ.
    if (!(components[i] == file.color[i])) return false;
  }
  const auto texture = material.Texture();
  // Reached when at least one side has no image; they match only if both lack one.
  if (!texture || !file.image) return !texture && !file.image;
  return texture->image == file.image->bytes && SizesMatch(texture->width, file.image->width) &&
         SizesMatch(texture->height, file.image->height);
}

std::expected<void, std::string> SaveMaterialFile(const model::Material& material, const std::filesystem::path& path) {
  // The whole archive is built in memory first, so a material that can't be written fails before
  // the disk is touched.
  auto bytes = WriteMaterialFile(FromModelMaterial(material));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  bool written = false;
  try {
    // Only success or failure is kept, so a returned error and a thrown exception end in the same
    // message.
    written = platform::ReplaceFileContents(path, *bytes).has_value();
  } catch (const std::exception&) {
    // no temporary name could be made; nothing was touched
  }
  if (!written) return std::unexpected("Could not write " + platform::ToUtf8(path.filename()) + ".");
  return {};
}

}  // namespace materialfile
