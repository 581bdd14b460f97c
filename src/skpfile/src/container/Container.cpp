// The container's steps in order: header, routing, archive, materials, styles, model data,
// units, and the rest of the model data walk.
#include "skpfile/src/container/Container.h"

#include <algorithm>

#include "skpfile/ParseError.h"
#include "skpfile/src/legacy/Header.h"
#include "skpfile/src/legacy/LegacyWalk.h"
#include "skpfile/src/walk/ModelDataWalk.h"
#include "skpfile/src/xml/MaterialXml.h"
#include "skpfile/src/xml/StyleXml.h"

namespace skpfile {
namespace {

// Takes a whole file buffer to a RawParsed. read_container rejects a bad header, hands legacy
// containers to parse_legacy, and otherwise opens the zip archive at the offset that
// find_zip_start reports. The stages after that fill one RawParsed and draw on one ZipContainer,
// whose running total of unpacked bytes spans materials, styles, their images, the model data and
// the units. The model data is handled in two parts around the units: finish_model_data receives
// what walk_model_records returned, after ReadUnits has run.
constexpr std::size_t kLastZipOffset = 4095;
constexpr std::string_view kMaterialsFolder = "materials/";
constexpr std::string_view kStylesFolder = "styles/";
constexpr std::string_view kLayerPrefix = "Layer_";

std::uint8_t LayerColorByte(std::int32_t component) {
  // Clamping comes before the narrowing cast: 300 becomes 255 instead of wrapping to 44, and -5
  // becomes 0.
  return static_cast<std::uint8_t>(std::clamp(component, 0, 255));
}

// Expects a non-null material and an entry name that starts with "materials/", which ReadMaterials
// ensures. The same object ends up in both material maps, so a change through one is seen through
// the other.
void FileMaterial(const std::string& entryName, std::shared_ptr<RawMaterial> material,
                  RawParsed& out) {
  const std::string_view rest = std::string_view(entryName).substr(kMaterialsFolder.size());
  // "materials/Wood/material.xml" gives "Wood". Without a further slash, find returns npos and the
  // whole rest becomes the key.
  const std::string folder(rest.substr(0, rest.find('/')));
  if (material->name.starts_with(kLayerPrefix)) {
    const std::string layer = material->name.substr(kLayerPrefix.size());
    // The name joins layer_order only the first time; a repeated layer overwrites its colour but
    // keeps its place in the order.
    if (!out.layer_colors.contains(layer)) out.layer_order.push_back(layer);
    out.layer_colors[layer] = {LayerColorByte(material->red), LayerColorByte(material->green),
                               LayerColorByte(material->blue)};
    out.layer_hidden[layer] = false;
  }
  out.materials[material->name] = material;
  // The move has to come last, because the lines above still read the material through this
  // pointer.
  out.materials_by_folder[folder] = std::move(material);
}

// Calls read(name, bytes) for every entry in `folder` whose name ends with `suffix` and that
// unpacks, in directory order.
template <typename Read>
void ForEachXmlEntry(ZipContainer& zip, std::string_view folder, std::string_view suffix,
                     Read read) {
  for (std::size_t i = 0; i < zip.entries.size(); ++i) {
    const std::string name = zip.entries[i];
    if (!name.starts_with(folder) || !name.ends_with(suffix)) continue;
    // An entry that does not unpack is passed over, but one refused by the limits throws from here
    // and ends the parse.
    if (const auto xml = extract_zip_entry(zip, name)) read(name, *xml);
  }
}

void ReadMaterials(ZipContainer& zip, RawParsed& out) {
  ForEachXmlEntry(zip, kMaterialsFolder, "material.xml",
                  [&](const std::string& name, const std::vector<std::uint8_t>& xml) {
                    if (auto material = scan_materials(zip, name, xml)) {
                      FileMaterial(name, std::move(material), out);
                    }
                  });
}

// "./" prefixes, then leading "/", removed; empty when nothing is left.
std::string ImagePath(std::string path) {
  // "././/a/b.png" becomes "a/b.png": two "./" pairs go first, then the slash.
  std::size_t start = 0;
  while (path.size() - start >= 2 && path.compare(start, 2, "./") == 0) start += 2;
  if (start == path.size()) return {};
  while (start < path.size() && path[start] == '/') ++start;
  return path.substr(start);
}

void ReadScreenImageBytes(ZipContainer& zip, RawStyle& style) {
  for (RawScreenImage& image : style.screen_images) {
    const std::string path = ImagePath(image.path);
    if (path.empty()) continue;
    // The path is tried inside the style's folder first and then from the archive root:
    // "img/a.png" in folder "Sky" means "styles/Sky/img/a.png", then "img/a.png". The second try
    // also runs when the first entry exists but does not unpack.
    image.image_data = extract_zip_entry(zip, std::string(kStylesFolder) + style.folder + "/" + path);
    if (!image.image_data) image.image_data = extract_zip_entry(zip, path);
  }
}

void ReadStyles(ZipContainer& zip, RawParsed& out) {
  ForEachXmlEntry(zip, kStylesFolder, "style.xml",
                  [&](const std::string& name, const std::vector<std::uint8_t>& xml) {
                    std::optional<RawStyle> style = scan_style(xml);
                    if (!style) return;
                    // "styles/" + folder + "/style.xml"
                    if (name.size() >= 18) style->folder = name.substr(7, name.size() - 17);
                    // The folder must be set before this call, which builds paths from it.
                    // "styles/Sky/style.xml" has 20 characters, so substr(7, 3) gives "Sky"; a
                    // name shorter than 18 leaves the folder untouched.
                    ReadScreenImageBytes(zip, *style);
                    out.styles.push_back(std::move(*style));
                  });
}

void ReadUnits(ZipContainer& zip, RawParsed& out, const ParseOptions& options) {
  try {
    if (const auto meta = extract_zip_entry(zip, "meta/meta.dat")) {
      out.units = read_meta_units(*meta);
    }
  } catch (...) {
    // Units are optional: whatever is thrown here, a limit refusal included, becomes a warning,
    // and the parse goes on without units.
    out.units.reset();
    log(options, LogLevel::warning, "Failed to read units from meta/meta.dat");
  }
}

}  // namespace

std::optional<std::size_t> find_zip_start(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  // Keeps the four-byte comparison inside the buffer: with 10 bytes the last offset is 6, which
  // reads up to index 9. The size test above stops the subtraction from wrapping.
  const std::size_t last = std::min(kLastZipOffset, bytes.size() - 4);
  for (std::size_t o = 0; o <= last; ++o) {
    if (bytes[o] == 0x50 && bytes[o + 1] == 0x4B && bytes[o + 2] == 0x03 && bytes[o + 3] == 0x04) {
      return o;
    }
  }
  return std::nullopt;
}

RawParsed read_container(std::span<const std::uint8_t> bytes, const ParseOptions& options,
                         const EntryLimits& limits) {
  log(options, LogLevel::info, "Parsing buffer (" + std::to_string(bytes.size()) + " bytes)");
  if (!has_skp_magic(bytes)) {
    throw SkpParseError("Not a valid .skp file (bad header magic)", ParseStage::header);
  }
  if (is_legacy_container(bytes)) {
    log(options, LogLevel::warning, "Detected legacy MFC container; routing to legacy walker");
    return parse_legacy(bytes, options);
  }
  RawParsed out;
  out.version = read_version_string(bytes);
  const std::optional<std::size_t> start = find_zip_start(bytes);
  if (!start) throw SkpParseError("No ZIP container found", ParseStage::zip_extract);
  std::optional<ZipContainer> zip = ZipContainer::open(bytes.subspan(*start), limits);
  if (!zip) throw SkpParseError("Invalid ZIP container", ParseStage::zip_extract);

  ReadMaterials(*zip, out);
  ReadStyles(*zip, out);
  const std::optional<std::vector<std::uint8_t>> modelData = extract_zip_entry(*zip, "model.dat");
  // An entry that is present but does not unpack also arrives here as empty and raises the same
  // error.
  if (!modelData) {
    throw SkpParseError("model.dat not found in ZIP container", ParseStage::zip_extract);
  }
  const ModelDataWalk walk = walk_model_records(*modelData, out, options);
  ReadUnits(*zip, out, options);
  finish_model_data(*modelData, walk, out, options);
  return out;
}

}  // namespace skpfile
