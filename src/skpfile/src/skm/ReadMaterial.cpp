// A ".skm" archive as a material file record, in named steps.
#include <algorithm>
#include <array>

#include "../import/Utf8Text.h"
#include "document/Zip.h"
#include "skpfile/Skm.h"

namespace skm {
namespace {

// Bounds the archive to 64 files and 128 MiB unpacked.
constexpr zip::ReadLimits kLimits{.maxFiles = 64, .maxUnpackedBytes = 134217728};
// 32 MiB, for the one image that is taken. The error text in Image states this size, so change
// both together.
constexpr std::size_t kMaxImageBytes = 33554432;
constexpr double kMetresPerInch = 0.0254;
constexpr std::string_view kNotAMaterial = "This isn't a .skm material: ";

using Entries = std::vector<zip::ZipEntry>;

// The contents of the first entry named exactly `name`, when it has any.
const std::vector<std::uint8_t>* EntryData(const Entries& entries, std::string_view name) {
  // The result points into entries and is valid only while they are. An entry that exists but is
  // empty gives null, just like a missing one.
  const auto found =
      std::ranges::find_if(entries, [&](const zip::ZipEntry& e) { return e.name == name; });
  if (found == entries.end() || found->data.empty()) return nullptr;
  return &found->data;
}

// Null becomes an empty string, so ReadMaterial needs a single check for a document.xml that is
// missing or empty.
std::string Text(const std::vector<std::uint8_t>* data) {
  return data == nullptr ? std::string() : std::string(data->begin(), data->end());
}

std::string MaterialName(const XmlElement& material, std::string_view properties) {
  std::string name = AttributeValue(material.attributes, "name");
  // Square brackets around the whole name are removed: "[Brick]" becomes "Brick". "[]" becomes
  // empty and so falls back to the title in the properties.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  if (name.empty()) name = ElementText(properties, "title");
  return skpimport::detail::ValidUtf8(name);
}

std::array<float, 4> Colour(const XmlElement& material) {
  double alpha = 1.0;
  if (AttributeValue(material.attributes, "useTrans") == "1") {
    // The attribute holds transparency, so it is inverted: 0.3 gives alpha 0.7. It counts only
    // when useTrans is "1"; otherwise the material is opaque.
    alpha = std::clamp(1.0 - AttributeDouble(material.attributes, "trans", 0.0), 0.0, 1.0);
  }
  std::array<float, 4> colour{1.0f, 1.0f, 1.0f, static_cast<float>(alpha)};
  constexpr std::string_view kChannels[] = {"colorRed", "colorGreen", "colorBlue"};
  for (std::size_t i = 0; i < 3; ++i) {
    const double v = AttributeDouble(material.attributes, kChannels[i], 128.0);
    // Clamps to 0 to 1. A NaN fails the first test and std::max(0.0, v) then returns 0.0, so the
    // order of its arguments matters. An absent channel defaults to 128, about 0.5.
    colour[i] = static_cast<float>(v > 255.0 ? 1.0 : std::max(0.0, v) / 255.0);
  }
  return colour;
}

// The extension is compared in lower case, so "ref/Wood.JPG" passes, while the folder prefix must
// match exactly.
bool IsImageName(std::string_view name) {
  if (!name.starts_with("ref/")) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension(name.substr(dot + 1));
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::string_view kExtensions[] = {"jpg", "png", "bmp", "tif", "tga", "jpeg", "tiff"};
  return std::ranges::find(kExtensions, extension) != std::end(kExtensions);
}

// The image entry of the texture by its image path, its file name, then any image under ref/.
const zip::ZipEntry* FindImage(const Entries& entries, std::string_view document,
                               const XmlElement& texture) {
  const auto named = [&](const std::string& name) -> const zip::ZipEntry* {
    const auto found = std::ranges::find_if(
        entries, [&](const zip::ZipEntry& e) { return e.name == name && !e.data.empty(); });
    return found == entries.end() ? nullptr : &*found;
  };
  std::vector<std::string> candidates;
  // texture.end must be an offset into the whole document, since the search for the image element
  // starts there.
  if (const auto image = FindElement(document.substr(texture.end), "image")) {
    std::string path = AttributeValue(image->attributes, "path");
    // Strips leading dots and slashes: "../ref/a.png" becomes "ref/a.png". The path is then tried
    // with and without the folder in front, as it may already contain it.
    path.erase(0, path.find_first_not_of("./"));
    candidates.push_back("ref/" + path);
    candidates.push_back(path);
  }
  const std::string file = AttributeValue(texture.attributes, "textureFilename");
  candidates.push_back("ref/" + file);
  candidates.push_back(file);
  for (const std::string& name : candidates) {
    if (const zip::ZipEntry* entry = named(name)) return entry;
  }
  // Last resort: the first non-empty image under the folder, in archive order, whatever its name.
  const auto scanned = std::ranges::find_if(
      entries, [](const zip::ZipEntry& e) { return !e.data.empty() && IsImageName(e.name); });
  return scanned == entries.end() ? nullptr : &*scanned;
}

// No texture or no matching entry is a normal result without an image; only an image that is too
// large is an error.
std::expected<std::optional<materialfile::MaterialImage>, std::string> Image(
    const Entries& entries, std::string_view document, const XmlElement& material) {
  if (AttributeValue(material.attributes, "hasTexture") == "0") return std::nullopt;
  const std::optional<XmlElement> texture = FindElement(document.substr(material.end), "texture");
  if (!texture) return std::nullopt;
  XmlElement located = *texture;
  // The texture was found in the text after the material tag, so its end counts from there. With
  // material.end at 200 and a local end of 50, the offset in the document is 250.
  located.end += material.end;
  const zip::ZipEntry* entry = FindImage(entries, document, located);
  if (entry == nullptr) return std::nullopt;
  if (entry->data.size() > kMaxImageBytes) {
    return std::unexpected(std::string("The material's image is larger than 32 MB"));
  }
  // Sizes are converted from inches to metres: 10 gives 0.254. A missing, zero or negative scale
  // gives 1.0 metre.
  const auto size = [&](std::string_view name) {
    const double scale = AttributeDouble(texture->attributes, name, 0.0);
    return scale > 0.0 ? scale * kMetresPerInch : 1.0;
  };
  const std::size_t slash = entry->name.rfind('/');
  return materialfile::MaterialImage{
      .file = slash == std::string::npos ? entry->name : entry->name.substr(slash + 1),
      .bytes = entry->data,
      .width = size("xScale"),
      .height = size("yScale")};
}

}  // namespace

std::expected<materialfile::MaterialFile, std::string> ReadMaterial(
    std::span<const std::uint8_t> bytes) {
  const auto entries = zip::ReadArchive(bytes, kLimits, true);
  if (!entries) return std::unexpected(std::string(kNotAMaterial) + entries.error());
  const std::string document = Text(EntryData(*entries, "document.xml"));
  if (document.empty()) return std::unexpected(std::string(kNotAMaterial) + "it has no document.xml");
  const std::optional<XmlElement> material = FindElement(document, "material");
  if (!material) {
    return std::unexpected(std::string(kNotAMaterial) + "its document.xml has no material");
  }
  const std::string properties = Text(EntryData(*entries, "documentProperties.xml"));
  materialfile::MaterialFile file;
  file.name = MaterialName(*material, properties);
  file.color = Colour(*material);
  auto image = Image(*entries, document, *material);
  // An oversized image fails the whole read, while a material without an image passes and leaves
  // file.image empty.
  if (!image) return std::unexpected(std::move(image.error()));
  file.image = std::move(*image);
  // With an image, the colour is kept only for type "2"; for other types it becomes white. Alpha
  // is kept either way, so this must come after Colour and after the image is set.
  if (file.image && AttributeValue(material->attributes, "type") != "2") {
    file.color = {1.0f, 1.0f, 1.0f, file.color[3]};
  }
  // The thumbnail and the creator are optional: without them the fields stay as they were and the
  // read still succeeds.
  if (const auto* thumbnail = EntryData(*entries, "doc_thumbnail.png")) file.thumbnail = *thumbnail;
  if (std::string creator = ElementText(properties, "creator"); !creator.empty()) {
    file.credit.authors.push_back(skpimport::detail::ValidUtf8(creator));
  }
  return file;
}

}  // namespace skm
