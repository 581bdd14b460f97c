// Assembles the parsed model from the raw parse: layer names, regrouped definitions, layers,
// pages, materials with their id index, and the rest moved over.
#include <algorithm>
#include <unordered_map>

#include "skpfile/Parse.h"
#include "skpfile/src/records/TextNumbers.h"

namespace skpfile {
namespace {

constexpr std::uint32_t kEdgeHidden = 1;
constexpr std::uint32_t kEdgeSoft = 8;
constexpr std::uint32_t kEdgeSmooth = 16;

// Colour components outside a byte are clamped, so 300 is full intensity rather than 44.
std::uint8_t ColorByte(std::int32_t component) { return static_cast<std::uint8_t>(std::clamp(component, 0, 255)); }

// Replaces a layer id text by the layer's name; a text that is no number is logged and kept,
// an id without a layer is kept silently.
class LayerNames {
 public:
  LayerNames(const std::map<std::int64_t, std::string>& names, const ParseOptions& options)
      : names_(names), options_(options) {}

  void Resolve(std::string& text) const {
    if (text.empty()) return;
    const std::optional<std::int64_t> id = detail::to_int64(text);
    if (!id) {
      log(options_, LogLevel::warning, "Failed to resolve layer id '" + text + "' to a name");
      return;
    }
    if (const auto it = names_.find(*id); it != names_.end()) text = it->second;
  }

  void ResolveInstances(RawDefinition& definition) const {
    for (RawInstance& instance : definition.geometry.instances) Resolve(instance.layer_id);
  }

 private:
  const std::map<std::int64_t, std::string>& names_;
  const ParseOptions& options_;
};

std::optional<std::int64_t> SignedId(const std::optional<std::uint64_t>& id) {
  if (!id) return std::nullopt;
  return static_cast<std::int64_t>(*id);
}

// Advances `it` of an id-ordered map to `id` and gives its value when there is one; the
// callers ask in ascending order, so each map is walked once.
template <typename Map>
const typename Map::mapped_type* Seek(const Map& map, typename Map::const_iterator& it, std::int64_t id) {
  while (it != map.end() && it->first < id) ++it;
  return it != map.end() && it->first == id ? &it->second : nullptr;
}

SkpEdge BuildEdge(std::int64_t id, const RawEdge& raw, const std::uint32_t* flags, const std::uint64_t* curve) {
  SkpEdge edge;
  edge.id = id;
  edge.start = SignedId(raw.start_vertex).value_or(0);
  edge.end = SignedId(raw.end_vertex).value_or(0);
  const std::uint32_t word = flags == nullptr ? 0 : *flags;
  edge.soft = (word & kEdgeSoft) != 0;
  edge.smooth = (word & kEdgeSmooth) != 0;
  edge.hidden = (word & kEdgeHidden) != 0;
  if (curve != nullptr) edge.curve = static_cast<std::int64_t>(*curve);
  return edge;
}

SkpFace BuildFace(std::int64_t id, RawFace& raw) {
  SkpFace face;
  face.id = id;
  face.loops = std::move(raw.loops);
  face.normal = raw.normal;
  face.front_material = SignedId(raw.front_material);
  face.back_material = SignedId(raw.back_material);
  face.front_mapping = raw.front_texture_matrix;
  face.back_mapping = raw.back_texture_matrix;
  face.texture_flag_1 = raw.texture_flag_1;
  face.texture_flag_2 = raw.texture_flag_2;
  face.hidden = raw.flag;
  face.layer = std::move(raw.layer_id);
  return face;
}

SkpInstance BuildInstance(RawInstance& raw) {
  SkpInstance instance;
  instance.name = std::move(raw.name);
  instance.definition = SignedId(raw.definition_id);
  instance.guid = std::move(raw.guid);
  instance.transform = std::move(raw.transform);
  instance.layer = std::move(raw.layer_id);
  instance.dynamic_attributes.swap(raw.dynamic_attributes);
  instance.attributes.swap(raw.attributes);
  instance.material = SignedId(raw.material_id);
  instance.hidden = raw.flag;
  instance.id = raw.id;
  return instance;
}

std::vector<SkpLayer> BuildLayers(const RawParsed& raw) {
  std::vector<SkpLayer> layers;
  for (const std::string& name : raw.layer_order) {
    const auto color = raw.layer_colors.find(name);
    if (color == raw.layer_colors.end()) continue;
    SkpLayer layer;
    layer.name = name;
    layer.red = color->second[0];
    layer.green = color->second[1];
    layer.blue = color->second[2];
    const auto hidden = raw.layer_hidden.find(name);
    layer.hidden = hidden != raw.layer_hidden.end() && hidden->second;
    if (const auto a = raw.layer_attributes.find(name); a != raw.layer_attributes.end()) {
      layer.attributes = a->second;
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

std::vector<SkpPage> BuildPages(const RawParsed& raw) {
  std::vector<SkpPage> pages;
  for (const RawPage& r : raw.pages) {
    SkpPage page;
    page.name = r.name;
    page.eye = r.eye;
    page.target = r.target;
    page.up = r.up;
    page.field_of_view = r.field_of_view;
    page.parallel = r.parallel;
    page.height = r.height;
    page.selected = r.selected;
    for (const std::uint64_t id : r.hidden_layers) {
      const auto name = raw.layer_names.find(static_cast<std::int64_t>(id));
      if (name != raw.layer_names.end()) page.hidden_layers.push_back(name->second);
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

std::vector<SkpDimension> BuildDimensions(const RawParsed& raw) {
  std::vector<SkpDimension> dimensions;
  for (const RawDimension& r : raw.dimensions) {
    SkpDimension d;
    d.text = r.text;
    d.start = r.start;
    d.end = r.end;
    d.scalar_23506 = r.scalar_23506;
    d.vector_23503 = r.vector_23503;
    d.vector_23504 = r.vector_23504;
    dimensions.push_back(std::move(d));
  }
  return dimensions;
}

SkpMaterial BuildMaterial(RawMaterial& raw) {
  SkpMaterial m;
  m.name = raw.name;
  m.red = ColorByte(raw.red);
  m.green = ColorByte(raw.green);
  m.blue = ColorByte(raw.blue);
  m.alpha = ColorByte(raw.alpha);
  m.opacity = raw.opacity;
  m.type_is_2 = raw.type_is_2;
  m.colorize_type = raw.colorize_type;
  if (raw.texture) {
    RawTexture texture;
    texture.filename = raw.texture->filename;
    texture.x_scale = raw.texture->x_scale;
    texture.y_scale = raw.texture->y_scale;
    texture.image_data = std::move(raw.texture->image_data);
    m.texture = std::move(texture);
  }
  return m;
}

// Materials in name order, then every material id that names one: the material keeps the
// smallest, and the index maps each.
void BuildMaterials(RawParsed& raw, SkpModel& model) {
  std::unordered_map<const RawMaterial*, std::size_t> positions;
  for (auto& [name, material] : raw.materials) {
    if (!material) continue;
    model.materials.push_back(BuildMaterial(*material));
    positions[material.get()] = model.materials.size() - 1;
  }
  for (const auto& [id, name] : raw.material_names) {
    const RawMaterial* named = nullptr;
    if (const auto it = raw.materials.find(name); it != raw.materials.end()) {
      named = it->second.get();
    } else if (const auto f = raw.materials_by_folder.find(name); f != raw.materials_by_folder.end()) {
      named = f->second.get();
    }
    if (named == nullptr) continue;
    const auto position = positions.find(named);
    if (position == positions.end()) continue;
    SkpMaterial& material = model.materials[position->second];
    if (!material.id) material.id = id;
    model.material_index[id] = position->second;
  }
}

// One drawing context from its raw form. With `layers`, layer ids become names: the
// instances' first, then each face's as it is built, so that a large model's faces are read
// once.
SkpDefinition BuildDefinition(std::int64_t id, RawDefinition& raw, const LayerNames* layers) {
  if (layers != nullptr) layers->ResolveInstances(raw);
  SkpDefinition d;
  d.id = id;
  d.guid = std::move(raw.guid);
  d.name = std::move(raw.name);
  d.faces_camera = raw.faces_camera;
  d.flag_5e1b = raw.flag_5e1b;
  d.kind_two = raw.kind_two;
  d.is_group = raw.is_group;
  GeometryBuilder& g = raw.geometry;
  // Every source map is ordered by id, so each record is appended at the end of its map; a
  // source record is released as soon as it is read, so that the two forms of a large model
  // are not held at once and the memory of one serves the other.
  while (!g.vertices.empty()) {
    const auto node = g.vertices.extract(g.vertices.begin());
    d.vertices.emplace_hint(d.vertices.end(), node.key(), SkpVertex{node.key(), node.mapped()});
  }
  auto flags = g.edge_flags.cbegin();
  auto curves = g.edge_curves.cbegin();
  while (!g.edges.empty()) {
    const auto node = g.edges.extract(g.edges.begin());
    const std::int64_t edgeId = node.key();
    d.edges.emplace_hint(
        d.edges.end(), edgeId,
        BuildEdge(edgeId, node.mapped(), Seek(g.edge_flags, flags, edgeId), Seek(g.edge_curves, curves, edgeId)));
  }
  g.edge_flags.clear();
  g.edge_curves.clear();
  for (const auto& [curveId, curve] : g.arc_curves) {
    d.arc_curves.emplace_hint(d.arc_curves.end(), curveId, curve);
  }
  while (!g.faces.empty()) {
    auto node = g.faces.extract(g.faces.begin());
    if (layers != nullptr) layers->Resolve(node.mapped().layer_id);
    d.faces.emplace_hint(d.faces.end(), node.key(), BuildFace(node.key(), node.mapped()));
  }
  for (RawInstance& instance : g.instances) d.instances.push_back(BuildInstance(instance));
  g.instances.clear();
  d.section_planes = std::move(g.section_planes);
  d.texts = std::move(g.texts);
  d.dimensions = std::move(g.dimensions);
  d.construction_lines = std::move(g.construction_lines);
  d.construction_points = std::move(g.construction_points);
  return d;
}

}  // namespace

SkpModel::SkpModel() {
  root.guid = "ROOT";
  root.name = "ROOT_MODEL";
}

SkpDefinition build_definition(std::int64_t id, RawDefinition& raw) { return BuildDefinition(id, raw, nullptr); }

SkpModel build_model(RawParsed&& raw, const ParseOptions& options) {
  SkpModel model;
  model.version = std::move(raw.version);
  model.units = std::move(raw.units);
  model.attributes.swap(raw.attributes);
  const LayerNames layerNames(raw.layer_names, options);
  for (auto& [id, definition] : raw.definitions) {
    model.definitions.emplace_hint(model.definitions.end(), id, BuildDefinition(id, definition, &layerNames));
  }
  model.root = BuildDefinition(0, raw.root, &layerNames);
  model.layers = BuildLayers(raw);
  model.pages = BuildPages(raw);
  model.camera = raw.camera;
  model.dimensions = BuildDimensions(raw);
  model.skipped_records = raw.skipped_records;
  model.empty_loops = raw.empty_loops;
  BuildMaterials(raw, model);
  for (RawStyle& style : raw.styles) model.styles.push_back(std::move(style));
  return model;
}

}  // namespace skpfile
