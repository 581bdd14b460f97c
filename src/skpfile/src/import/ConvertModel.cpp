// The parsed model as a finished model, through one builder, in named steps.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>

#include "BuildDefinition.h"
#include "Utf8Text.h"
#include "skpfile/Import.h"

namespace skpimport {
namespace {

// Pairs a scene with its source page so that FillHiddenLayers can read the page's layer names
// later. The pointer refers into the parsed model and owns nothing.
struct SceneOfPage {
  model::Scene scene;
  const skpfile::SkpPage* page = nullptr;
};

struct Scenes {
  std::vector<SceneOfPage> kept;
  std::uint64_t dropped = 0;
};

// Counts what one definition will add to its context. A face with an outer loop of 4 edges and a
// hole of 3 adds 2 loops and 7 edge uses.
model::ContextReservation Reservation(const skpfile::SkpDefinition& definition) {
  model::ContextReservation counts{.vertices = definition.vertices.size(),
                                   .edges = definition.edges.size(),
                                   .faces = definition.faces.size(),
                                   .instances = definition.instances.size()};
  for (const auto& [id, face] : definition.faces) {
    counts.loops += face.loops.size();
    for (const auto& loop : face.loops) counts.edge_uses += loop.size();
  }
  return counts;
}

// Sums the counts of the root and of each definition. A definition counts once however many
// instances refer to it, because its content is built once.
std::uint64_t EntityEstimate(const skpfile::SkpModel& parsed) {
  const auto sum = [](const model::ContextReservation& r) {
    return r.vertices + r.edges + r.faces + r.loops + r.edge_uses + r.instances;
  };
  std::uint64_t total = sum(Reservation(parsed.root));
  for (const auto& [id, definition] : parsed.definitions) total += sum(Reservation(definition));
  return total;
}

// Finds the unit by searching for a word inside the lower-cased text, so "Millimeters" matches
// "millimeter". Missing or unmatched text gives inches.
model::LengthUnit LengthUnitOf(const std::optional<std::string>& units) {
  if (!units) return model::LengthUnit::Inches;
  std::string lower = *units;
  // The parameter is unsigned char because std::tolower has undefined behaviour for negative
  // values, which a plain char can hold.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Order matters: "millimeter" and "centimeter" both contain "meter" and must be tried before it,
  // or they would be taken for metres.
  constexpr std::pair<std::string_view, model::LengthUnit> kWords[] = {{"millimeter", model::LengthUnit::Millimetres},
                                                                       {"centimeter", model::LengthUnit::Centimetres},
                                                                       {"meter", model::LengthUnit::Metres},
                                                                       {"feet", model::LengthUnit::Feet},
                                                                       {"foot", model::LengthUnit::Feet},
                                                                       {"yard", model::LengthUnit::Yards}};
  for (const auto& [word, unit] : kWords) {
    if (lower.find(word) != std::string::npos) return unit;
  }
  return model::LengthUnit::Inches;
}

// Converts pages to scenes in file order and counts those without a usable camera. It needs no
// layers, so the hidden layer lists stay empty here.
Scenes ScenesOfPages(const skpfile::SkpModel& parsed) {
  Scenes scenes;
  for (const skpfile::SkpPage& page : parsed.pages) {
    const std::optional<PageCamera> camera = ConvertPageCamera(page);
    model::Scene scene;
    // Unnamed pages are numbered by the scenes kept so far, so dropped pages leave no gap: after
    // one kept and one dropped page, the next unnamed one is "Scene 2".
    scene.name = page.name.empty() ? "Scene " + std::to_string(scenes.kept.size() + 1) : detail::ValidUtf8(page.name);
    if (camera) {
      scene.camera = FitCameraEye(*camera);
      // Creates an empty but present list; FillHiddenLayers dereferences this optional without
      // checking it.
      scene.hidden_layers.emplace();
    }
    if (camera && scene.IsValid()) {
      scenes.kept.push_back({std::move(scene), &page});
    } else {
      ++scenes.dropped;
    }
  }
  return scenes;
}

// Maps a colour byte to the range 0 to 1, so 255 gives 1.0 and 51 gives 0.2. Values outside 0 to
// 255 are not clamped.
double Channel(std::int64_t value) { return static_cast<double>(value) / 255.0; }

model::Material AddMaterial(model::ModelBuilder& builder, const skpfile::SkpMaterial& material) {
  // Alpha and opacity multiply: an alpha of 255 with an opacity of 0.5 gives 0.5.
  const float alpha = static_cast<float>(Channel(material.alpha) * std::clamp(material.opacity, 0.0, 1.0));
  // A texture counts only if it has image bytes; otherwise the material falls back to its plain
  // colour. The later dereferences of texture and image_data rely on this test.
  const bool textured = material.texture && material.texture->image_data && !material.texture->image_data->empty();
  model::Color color{static_cast<float>(Channel(material.red)), static_cast<float>(Channel(material.green)),
                     static_cast<float>(Channel(material.blue)), alpha};
  // For a textured material without type_is_2, white replaces the file's colour and only the alpha
  // is kept.
  if (textured && !material.type_is_2) color = {1.0f, 1.0f, 1.0f, alpha};
  std::optional<model::ImageTexture> texture;
  if (textured) {
    const auto size = [](double scale) {
      // A scale that is zero, negative or not finite falls back to one inch, 0.0254 m; a scale of
      // 12 gives 0.3048 m.
      return scale > 0.0 && std::isfinite(scale) ? scale * kMetresPerInch : kMetresPerInch;
    };
    texture = model::ImageTexture{.image = *material.texture->image_data,
                                  .width = size(material.texture->x_scale),
                                  .height = size(material.texture->y_scale)};
  }
  return builder.AddMaterial(detail::ValidUtf8(material.name), color, std::move(texture));
}

// Each material under its own id (the first one wins), then every other id the parsed
// model's index maps to a material, so that faces naming any of them resolve.
std::unordered_map<std::int64_t, model::Material> AddMaterials(model::ModelBuilder& builder,
                                                               const skpfile::SkpModel& parsed) {
  // Runs parallel to parsed.materials, so materials without an id are added as well. Skipping one
  // would shift the positions that material_index refers to.
  std::vector<model::Material> added;
  added.reserve(parsed.materials.size());
  std::unordered_map<std::int64_t, model::Material> byId;
  for (const skpfile::SkpMaterial& material : parsed.materials) {
    added.push_back(AddMaterial(builder, material));
    if (material.id) byId.emplace(*material.id, added.back());
  }
  for (const auto& [id, position] : parsed.material_index) {
    // Positions past the end are ignored, and emplace leaves an id registered above unchanged.
    if (position < added.size()) byId.emplace(id, added[position]);
  }
  return byId;
}

std::unordered_map<std::string, model::Layer> AddLayers(model::ModelBuilder& builder, const skpfile::SkpModel& parsed) {
  std::unordered_map<std::string, model::Layer> byName;
  for (const skpfile::SkpLayer& layer : parsed.layers) {
    const std::string name = detail::ValidUtf8(layer.name);
    // Empty names and "Layer0" get no layer, matching ResolveLayer, which leaves such elements on
    // the default one. Of several layers with the same cleaned name, the first sets the colour and
    // visibility.
    if (name.empty() || name == "Layer0" || byName.contains(name)) continue;
    const model::Color color{static_cast<float>(Channel(layer.red)), static_cast<float>(Channel(layer.green)),
                             static_cast<float>(Channel(layer.blue)), 1.0f};
    byName.emplace(name, builder.AddLayer(name, color, model::HiddenIf(layer.hidden)));
  }
  return byName;
}

// Declares the definitions without content, so that a handle exists for each before BuildContexts
// adds instances. This lets definitions refer to one another in any order.
std::map<std::int64_t, model::ComponentDefinition> AddDefinitions(model::ModelBuilder& builder,
                                                                  const skpfile::SkpModel& parsed) {
  std::map<std::int64_t, model::ComponentDefinition> byId;
  for (const auto& [id, definition] : parsed.definitions) {
    // Groups are declared with an empty name, whatever name the file gives them.
    const std::string name = definition.is_group ? "" : detail::ValidUtf8(definition.name);
    const model::ComponentDefinition added = builder.AddDefinition(name, Reservation(definition));
    builder.SetFacingCamera(added, definition.faces_camera);
    byId.emplace(id, added);
  }
  return byId;
}

std::optional<ImportError> BuildContexts(ConversionContext& context) {
  if (auto error = BuildDefinition(context, context.model.root, context.builder.RootContext())) {
    return error;
  }
  for (const auto& [id, definition] : context.model.definitions) {
    // The at() lookup finds its key because AddDefinitions filled the table from the same parsed
    // definitions.
    if (auto error = BuildDefinition(context, definition, context.definitions_by_id.at(id).Entities())) {
      return error;
    }
  }
  return std::nullopt;
}

// Must run after BuildContexts, since ResolveLayer may still create layers there that a page lists
// as hidden. Names without an entry in the table are skipped.
void FillHiddenLayers(Scenes& scenes, const std::unordered_map<std::string, model::Layer>& layers_by_name) {
  for (SceneOfPage& kept : scenes.kept) {
    for (const std::string& name : kept.page->hidden_layers) {
      const auto found = layers_by_name.find(detail::ValidUtf8(name));
      if (found != layers_by_name.end()) kept.scene.hidden_layers->push_back(found->second.Id());
    }
  }
}

// Gives one warning for each counter that is not zero, in a fixed order; the list is empty when
// all four are zero.
std::vector<ImportWarning> Warnings(std::uint64_t skippedRecords, std::uint64_t emptyLoops, std::uint64_t holesMerged,
                                    std::uint64_t scenesDropped) {
  std::vector<ImportWarning> warnings;
  if (skippedRecords != 0) {
    warnings.push_back({ImportWarning::Kind::RecordsSkipped,
                        "Part of the file could not be read; " + std::to_string(skippedRecords) +
                            (skippedRecords == 1 ? " record was skipped." : " records were skipped.")});
  }
  if (emptyLoops != 0) {
    warnings.push_back({ImportWarning::Kind::EmptyLoopsDropped,
                        std::to_string(emptyLoops) + (emptyLoops == 1 ? " empty loop was left out of its face."
                                                                      : " empty loops were left out of their faces.")});
  }
  if (holesMerged != 0) {
    warnings.push_back({ImportWarning::Kind::HolesMerged,
                        std::to_string(holesMerged) + " face(s) contained overlapping or nested holes; their hole "
                                                      "interiors were merged during import."});
  }
  if (scenesDropped != 0) {
    warnings.push_back({ImportWarning::Kind::ScenesDropped,
                        std::to_string(scenesDropped) + " scene(s) had no usable camera and were not imported."});
  }
  return warnings;
}

// Takes the first page whose camera converts, even if ScenesOfPages dropped that page because its
// scene was not valid.
std::optional<PageCamera> InitialCamera(const skpfile::SkpModel& parsed) {
  for (const skpfile::SkpPage& page : parsed.pages) {
    if (std::optional<PageCamera> camera = ConvertPageCamera(page)) return camera;
  }
  return std::nullopt;
}

}  // namespace

// Tables of materials, layers and definitions are filled first, then the contexts that refer to
// them, then faces are normalised and scenes set, and Finish comes last. The first error ends the
// conversion and no partial model is returned.
std::expected<ImportedModel, ImportError> ConvertModel(const skpfile::SkpModel& parsed, std::uint64_t inputCapacity) {
  // Fallback lookup for instances whose id does not resolve. When definitions share a GUID, the
  // one visited last wins. The pointers refer into `parsed`.
  std::unordered_map<std::string, const skpfile::SkpDefinition*> definitionsByGuid;
  for (const auto& [id, definition] : parsed.definitions) {
    // An empty GUID names nothing: a dangling instance must not find a definition by it.
    if (!definition.guid.empty()) definitionsByGuid[definition.guid] = &definition;
  }
  model::ModelBuilder builder(LengthUnitOf(parsed.units), parsed.definitions.size(), parsed.materials.size(),
                              EntityEstimate(parsed), Reservation(parsed.root), inputCapacity);
  if (const std::optional<std::string> text = AttributesToJson(parsed.attributes)) {
    const auto set = builder.SetModelPluginData(std::string(kPluginId), *text);
    if (!set) return std::unexpected(ImportError::FromModelError(set.error()));
  }
  Scenes scenes = ScenesOfPages(parsed);
  auto materialsById = AddMaterials(builder, parsed);
  auto layersByName = AddLayers(builder, parsed);
  auto definitionsById = AddDefinitions(builder, parsed);
  // The context holds references to these locals, so it must not outlive this call.
  ConversionContext context{builder, materialsById, layersByName, parsed, definitionsByGuid, definitionsById};
  if (auto error = BuildContexts(context)) return std::unexpected(std::move(*error));
  // Runs once the contexts are built, so that it covers the faces of each definition; the count it
  // returns feeds the warning about merged holes.
  const auto holesMerged = builder.NormalizeFaces();
  if (!holesMerged) return std::unexpected(ImportError::FromModelError(holesMerged.error()));
  FillHiddenLayers(scenes, layersByName);
  std::vector<model::Scene> modelScenes;
  modelScenes.reserve(scenes.kept.size());
  // The scenes are moved out here, so their hidden layers must be filled in before; afterwards
  // only the dropped count is still read.
  for (SceneOfPage& kept : scenes.kept) modelScenes.push_back(std::move(kept.scene));
  if (const auto set = builder.SetScenes(std::move(modelScenes)); !set) {
    return std::unexpected(ImportError::FromModelError(set.error()));
  }
  auto finished = builder.Finish();
  if (!finished) return std::unexpected(ImportError::FromModelError(finished.error()));
  return ImportedModel{.model = std::move(*finished),
                       .warnings = Warnings(parsed.skipped_records, parsed.empty_loops, *holesMerged, scenes.dropped),
                       .camera = InitialCamera(parsed)};
}

}  // namespace skpimport
