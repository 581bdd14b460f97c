// Material files and the materials of a model: a model material as a file and on disk, a
// file as the description of a new model material, and whether the two are equal.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "materialfile/MaterialFile.h"
#include "model/Entity.h"
#include "model/ImageTexture.h"

namespace materialfile {

/// The plugin id under which a model material keeps its credit as compact credit JSON.
inline constexpr std::string_view kCreditPluginId = "@credit";
/// Bytes a material file on disk may hold (64 MiB); an empty file is refused too.
inline constexpr std::uint64_t kMaxMaterialFileBytes = 67'108'864;
/// Image sizes match when they differ by at most this fraction of the file's size (or of 1
/// metre, when that is larger).
inline constexpr double kImageSizeMatchTolerance = 1e-9;

/// A material to create in a model: the image file's bytes exactly as they are kept, the
/// colour (each component 0..1) and the credit as compact JSON text (empty for none).
struct NewMaterial {
  std::string name;
  std::optional<model::ImageTexture> texture;
  std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
  std::string credit;

  friend bool operator==(const NewMaterial&, const NewMaterial&) = default;
};

/// The live material as a file record: "Material" for an empty name, the image named
/// "image.png" when its bytes begin as a PNG does, else "image.jpg"; id, category, tags and
/// thumbnail empty. Never fails.
[[nodiscard]] MaterialFile FromModelMaterial(const model::Material& material);

/// The credit kept under kCreditPluginId; empty when there is none or it does not parse.
[[nodiscard]] Credit CreditFromJson(const model::Material& material);

/// Name, colour, image bytes with their size, and the credit as JSON text.
[[nodiscard]] NewMaterial ToNewMaterial(const MaterialFile& file);

/// Same name, the same four 32-bit colour components, and either no image on both sides or
/// the same image bytes with sizes within kImageSizeMatchTolerance. Other fields do not count.
[[nodiscard]] bool MatchesModelMaterial(const model::Material& material, const MaterialFile& file);

/// Writes the live material as a material file to `path` through a temporary sibling, so a
/// failure leaves an earlier file intact: the writer's message, or "Could not write NAME.".
[[nodiscard]] std::expected<void, std::string> SaveMaterialFile(const model::Material& material,
                                                               const std::filesystem::path& path);

}  // namespace materialfile
