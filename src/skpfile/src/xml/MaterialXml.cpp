// Reads a material element, its texture element and the texture image from the archive.
#include "skpfile/src/xml/MaterialXml.h"

#include <algorithm>

#include "skpfile/src/records/TextNumbers.h"
#include "skpfile/src/xml/XmlEntities.h"
#include "skpfile/src/xml/XmlScan.h"

namespace skpfile {
namespace {

// The view shares the caller's bytes without copying them, so it is valid only as long as they
// are.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::int32_t IntAttribute(std::string_view attributes, std::string_view key,
                          std::int32_t fallback) {
  return detail::to_int(xml_attribute(attributes, key)).value_or(fallback);
}

double RealAttribute(std::string_view attributes, std::string_view key, double fallback) {
  return detail::to_double(xml_attribute(attributes, key)).value_or(fallback);
}

// The texture's image: the named file beside the XML, the first image entry of the folder,
// or the image element's path; the first that gives bytes wins.
void FindTextureImage(ZipContainer& archive, const std::string& entryName,
                      std::string_view text, RawTexture& texture) {
  // With "materials/Brick/material.xml" the folder is "materials/Brick", without the trailing
  // slash that the lookups below add.
  const std::size_t slash = entryName.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : entryName.substr(0, slash);
  if (!texture.filename.empty()) {
    texture.image_data = extract_zip_entry(archive, folder + "/" + texture.filename);
  }
  if (!texture.image_data) {
    // The XML entry's own name ends with ".xml", so it never qualifies.
    if (const std::string* candidate = archive.first_image_candidate(folder + "/")) {
      // Copied first because the pointer refers to a string held elsewhere, while the extraction
      // takes the archive as mutable.
      const std::string name = *candidate;
      texture.image_data = extract_zip_entry(archive, name);
      // Only an empty filename is filled in, so a name given by the XML stays even when the bytes
      // came from a different entry.
      if (texture.filename.empty()) texture.filename = base_name(name);
    }
  }
  if (!texture.image_data) {
    const auto image = xml::find_start_tag(text, "image", xml::TagEnd::Open);
    if (!image) return;
    std::string path = xml_attribute(image->attributes, "path");
    // Leading dots and slashes are dropped in any mix: "../images/a.png" becomes "images/a.png". A
    // path made only of them, or an empty one, ends up empty because the npos result is capped to
    // the size.
    path.erase(0, std::min(path.size(), path.find_first_not_of("./")));
    // The path is tried from the archive root first, then relative to the XML's folder.
    for (const std::string& candidate : {path, folder + "/" + path}) {
      if (candidate.empty()) continue;
      if (auto bytes = extract_zip_entry(archive, candidate)) {
        texture.image_data = std::move(bytes);
        if (texture.filename.empty()) texture.filename = base_name(candidate);
        break;
      }
    }
  }
}

}  // namespace

// An absent key and an empty value both come back as an empty string, so callers cannot tell them
// apart.
std::string xml_attribute(std::string_view attribute_text, std::string_view key) {
  const std::optional<std::string_view> value = xml::find_keyed_value(attribute_text, key);
  return value ? decode_xml_entities(*value) : std::string();
}

// "a/b/c.png" gives "c.png"; a name ending in a slash gives an empty string.
std::string base_name(std::string_view entry_name) {
  const std::size_t slash = entry_name.rfind('/');
  return std::string(slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1));
}

// Null means that no material element was found; a missing texture or image still yields a
// material.
std::shared_ptr<RawMaterial> scan_materials(ZipContainer& archive, const std::string& entry_name,
                                            std::span<const std::uint8_t> xml) {
  const std::string_view text = AsText(xml);
  const auto element = xml::find_start_tag(text, "material", xml::TagEnd::Closed);
  if (!element) return nullptr;
  auto material = std::make_shared<RawMaterial>();
  const std::string_view a = element->attributes;
  // A missing or empty name leaves the default of RawMaterial in place.
  if (std::string name = xml_attribute(a, "name"); !name.empty()) material->name = std::move(name);
  material->red = IntAttribute(a, "colorRed", 128);
  material->green = IntAttribute(a, "colorGreen", 128);
  material->blue = IntAttribute(a, "colorBlue", 128);
  if (xml_attribute(a, "useTrans") == "1") {
    // The attribute holds transparency, so 0.3 becomes opacity 0.7, and an out-of-range 1.4 is
    // clamped to 0.
    material->opacity = std::clamp(1.0 - RealAttribute(a, "trans", 0.0), 0.0, 1.0);
  }
  material->type_is_2 = xml_attribute(a, "type") == "2";
  material->colorize_type = IntAttribute(a, "colorizeType", 0);

  const auto textureElement = xml::find_start_tag(text, "texture", xml::TagEnd::Closed);
  if (!textureElement) return material;
  RawTexture texture;
  texture.filename = xml_attribute(textureElement->attributes, "textureFilename");
  texture.x_scale = RealAttribute(textureElement->attributes, "xScale", 0.0);
  texture.y_scale = RealAttribute(textureElement->attributes, "yScale", 0.0);
  // Must follow the filename assignment, since the search tries that name first and may fill it
  // in.
  FindTextureImage(archive, entry_name, text, texture);
  material->texture = std::move(texture);
  return material;
}

}  // namespace skpfile
