// Raw records from the legacy walk.
#include "skpfile/src/legacy/LegacyAssembly.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "skpfile/src/legacy/LegacyGeometry.h"

namespace skpfile::detail {
namespace {

// Turns the finished walk into the raw parse record. Materials and layers come from the walk's own
// lists, while definitions are found by going through the slot table. Slot numbers become the
// signed ids of the output, and names are the keys for material and layer properties. Geometry of
// the definitions and of the root goes through fill_geometry, whose counts of dropped loops add up
// in out.empty_loops.
constexpr std::array<std::uint8_t, 3> kDefaultLayerColour{136, 136, 136};

std::int64_t Id(std::uint64_t slot) { return static_cast<std::int64_t>(slot); }

std::optional<std::vector<std::uint8_t>> TextureImage(const VDetail& material, const LegacySlots& slots) {
  // An image stored in the material itself wins; otherwise dib_slot names the record that holds
  // it, and a slot without a record gives no image.
  if (material.has_inline_dib != 0) return material.dib;
  const SlotEntry* found = slots.find(material.dib_slot);
  if (found == nullptr || !found->record) return std::nullopt;
  return std::as_const(*found->record).more().dib;
}

void AddMaterial(const SlotRecord& entry, const LegacySlots& slots, RawParsed& out) {
  const V& v = *entry.record;
  auto material = std::make_shared<RawMaterial>();
  material->name = v.name;
  material->red = static_cast<std::int32_t>(v.color[0]);
  material->green = static_cast<std::int32_t>(v.color[1]);
  material->blue = static_cast<std::int32_t>(v.color[2]);
  material->alpha = static_cast<std::int32_t>(v.color[3]);
  const VDetail& more = v.more();
  // Transparency 0.3 gives opacity 0.7; a stored -0.5 would give 1.5 and is cut to 1.0.
  material->opacity = std::clamp(1.0 - more.transparency, 0.0, 1.0);
  // Legacy materials store no colorize byte: type_is_2 and colorize_type keep their defaults.
  if (more.dib_slot != 0 || more.has_inline_dib != 0) {
    RawTexture texture;
    texture.filename = more.texture_file;
    texture.x_scale = more.texture_width;
    texture.y_scale = more.texture_height;
    texture.image_data = TextureImage(more, slots);
    if (texture.filename.empty()) {
      // 0x89 is the first byte of the PNG signature. Other data, and a missing image, get ".jpg".
      const bool png = texture.image_data && texture.image_data->size() >= 4 && (*texture.image_data)[0] == 0x89;
      texture.filename = v.name + (png ? ".png" : ".jpg");
    }
    material->texture = std::move(texture);
  }
  // A later material of the same name replaces the earlier one here, while both slots keep their
  // entry in material_names.
  out.materials[v.name] = material;
  out.material_names[Id(entry.slot)] = v.name;
}

void AddLayer(const SlotRecord& entry, const LegacySlots& slots, RawParsed& out) {
  const V& v = *entry.record;
  out.layer_names[Id(entry.slot)] = v.name;
  // Must come before the colour is stored, since that creates the key tested here. A repeated name
  // therefore enters the order once and takes the last colour.
  if (!out.layer_colors.contains(v.name)) out.layer_order.push_back(v.name);
  out.layer_colors[v.name] = {static_cast<std::uint8_t>(v.color[0]), static_cast<std::uint8_t>(v.color[1]),
                              static_cast<std::uint8_t>(v.color[2])};
  out.layer_hidden[v.name] = v.flag_a != 0;
  const AttributeDictionaries dictionaries = attribute_dictionaries_of(v.attributes_slot, slots);
  if (!dictionaries.empty()) out.layer_attributes[v.name] = dictionaries_to_text(dictionaries);
}

void AddDefinitions(const LegacySlots& slots, RawParsed& out) {
  // Collected in a pass of its own, because a definition may be visited before the image that
  // points at it.
  std::set<std::uint64_t> image_definitions;
  slots.for_each([&](std::uint64_t, const SlotEntry& entry) {
    if (!entry.is_class && entry.class_name == "CImage" && entry.record) {
      image_definitions.insert(entry.record->target_slot);
    }
  });
  slots.for_each([&](std::uint64_t slot, const SlotEntry& entry) {
    // Class entries carry the same class name as their objects, so the name alone does not pick
    // out a definition.
    if (entry.is_class || entry.class_name != "CComponentDefinition" || !entry.record) return;
    const V& d = *entry.record;
    RawDefinition definition;
    const VDetail& more = d.more();
    definition.guid = more.hex_id;
    definition.name = d.name;
    definition.faces_camera = more.definition_flags[0] != 0;
    definition.flag_5e1b = more.definition_flags[1] != 0;
    definition.is_group = more.definition_flags[2] != 0;
    definition.kind_two = image_definitions.contains(slot);
    out.empty_loops += fill_geometry(definition.geometry, d.refs, slots);
    out.definitions[Id(slot)] = std::move(definition);
  });
}

}  // namespace

void assemble_legacy(const LegacyWalkResult& walk, RawParsed& out) {
  const LegacySlots& slots = walk.archive.slots;
  for (const SlotRecord& material : walk.materials) AddMaterial(material, slots, out);
  for (const SlotRecord& layer : walk.layers) AddLayer(layer, slots, out);
  // Layer0 is present in the result even when the file lists no such layer; one that was read
  // keeps its colour and hidden state.
  if (!out.layer_colors.contains("Layer0")) {
    out.layer_order.emplace_back("Layer0");
    out.layer_colors["Layer0"] = kDefaultLayerColour;
  }
  if (!out.layer_hidden.contains("Layer0")) out.layer_hidden["Layer0"] = false;
  AddDefinitions(slots, out);
  out.empty_loops += fill_geometry(out.root.geometry, walk.root, slots);
}

}  // namespace skpfile::detail
