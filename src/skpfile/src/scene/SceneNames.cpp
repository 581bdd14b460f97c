// Naming and path rules of the scenes, and the facts both builders take from an instance.
#include <regex>

#include "skpfile/Scene.h"
#include "skpfile/SceneOperations.h"
#include "skpfile/src/records/TextNumbers.h"
#include "skpfile/src/scene/InstanceFacts.h"

namespace skpfile {

namespace {

// The literal length 3 of this separator is repeated in path_below_root and in mesh_base_name, so
// a separator of another length needs those places changed too.
constexpr const char* kSeparator = " / ";
constexpr std::size_t kMaxBaseName = 80;

[[nodiscard]] bool IsSkippedDictionary(const std::string& name) {
  return name == "SU_InstanceSet" || name == "dynamic_attributes";
}

// Within one dictionary "name" wins over "label" and "label" over "code". A value whose text is
// empty is passed over, so the search goes on with the next key and then the next dictionary.
[[nodiscard]] std::optional<std::string> AttributeName(const RawInstance& instance) {
  for (const auto& [dictionary, values] : instance.attributes) {
    if (IsSkippedDictionary(dictionary)) continue;
    for (const char* key : {"name", "label", "code"}) {
      const auto it = values.find(key);
      if (it == values.end()) continue;
      std::string text = attribute_to_string(it->second);
      if (!text.empty()) return text;
    }
  }
  return std::nullopt;
}

}  // namespace

// Cuts at the first separator only: "Model / A / B" gives "A / B". A path without a separator
// comes back whole.
std::string path_below_root(const std::string& path) {
  const std::size_t at = path.find(kSeparator);
  return at == std::string::npos ? path : path.substr(at + 3);
}

// The whole name must match: "Group#3" and "Component12#4" are generic, "Group" and "Door#1" are
// not. An empty name counts as generic, so DisplayNameOf falls through to the id for it.
bool is_generic_definition_name(const std::string& name) {
  static const std::regex generic("^(?:Group|Component)\\d*#\\d+$", std::regex::ECMAScript);
  return name.empty() || std::regex_match(name, generic);
}

std::string instance_display_name(const RawParsed& raw, const RawInstance& instance) {
  return detail::DisplayNameOf(raw, instance, detail::MissingIdName::Bare).name;
}

std::string mesh_base_name(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    // The separator is tested before single spaces, otherwise its own spaces would turn into
    // underscores and leave the slash in the name. "A b / C" becomes "A_b__C".
    if (path.compare(i, 3, kSeparator) == 0) {
      out += "__";
      i += 3;
    } else {
      out += path[i] == ' ' ? '_' : path[i];
      ++i;
    }
  }
  if (out.size() > kMaxBaseName) out.resize(kMaxBaseName);
  return out;
}

// With counter 3, path "A / B", layer "L", colour 255, 0, 0, 255 and a double-sided key, the name
// is "mesh_3_A__B_L_255_0_0_255_ds". Without with_color it ends after the layer.
std::string mesh_name(std::uint64_t counter, const std::string& path, const std::string& layer,
                      const MaterialKey& key, bool with_color) {
  std::string name = "mesh_" + std::to_string(counter) + "_" + mesh_base_name(path) + "_" + layer;
  if (with_color) {
    for (const std::int32_t c : key.rgba) name += "_" + std::to_string(c);
    name += key.double_sided ? "_ds" : "_ss";
  }
  return name;
}

namespace detail {

// Sources are tried from the most specific to the least: attribute text, the instance's own name,
// the definition's name, then the id. The flag is true only for the last kind, where the name is
// made up rather than read.
DisplayName DisplayNameOf(const RawParsed& raw, const RawInstance& instance, MissingIdName missing) {
  if (std::optional<std::string> name = AttributeName(instance)) return {std::move(*name), false};
  if (!instance.name.empty()) return {instance.name, false};
  if (const RawDefinition* definition = DefinitionOf(raw, instance);
      definition && !is_generic_definition_name(definition->name)) {
    return {definition->name, false};
  }
  // A definition with a generic name also ends here: an instance of definition 12 named
  // "Component#5" is shown as "Component_12".
  if (instance.definition_id) {
    return {"Component_" + std::to_string(static_cast<std::int64_t>(*instance.definition_id)), true};
  }
  return {missing == MissingIdName::Zero ? "Component_0" : "Component_", true};
}

// An instance without a layer, or with a numeric id that has no name, takes the layer of its
// context. An id that isn't a number is logged and then serves as the layer name itself.
std::string EffectiveLayer(const RawParsed& raw, const ParseOptions& options,
                           const RawInstance& instance, const std::string& contextLayer) {
  if (instance.layer_id.empty()) return contextLayer;
  const std::optional<std::int64_t> id = to_int64(instance.layer_id);
  if (!id) {
    log(options, LogLevel::warning, "Failed to resolve layer id '" + instance.layer_id + "' to a name");
    return instance.layer_id;
  }
  const auto it = raw.layer_names.find(*id);
  return it == raw.layer_names.end() ? contextLayer : it->second;
}

TextDictionaries AttributesText(const RawInstance& instance) {
  TextDictionaries out;
  for (const auto& [name, values] : instance.attributes) {
    if (!IsSkippedDictionary(name)) out.emplace(name, attributes_to_text(values));
  }
  return out;
}

// The translation is read from elements 9 to 11 of the placement; where a shorter placement lacks
// one, that coordinate stays 0.
std::array<double, 3> PositionMillimetres(const Placement& t) {
  std::array<double, 3> p{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (t.size() > 9 + i) p[i] = t[9 + i] * kMillimetresPerInch;
  }
  return p;
}

// The pointer refers into raw.definitions, so it must not outlive the parse. Callers have to
// handle null, which stands for both no id and an unknown id.
const RawDefinition* DefinitionOf(const RawParsed& raw, const RawInstance& instance) {
  if (!instance.definition_id) return nullptr;
  const auto it = raw.definitions.find(static_cast<std::int64_t>(*instance.definition_id));
  return it == raw.definitions.end() ? nullptr : &it->second;
}

std::optional<Rgba> ColorPassedDown(const RawParsed& raw, const RawInstance& instance,
                                    const std::optional<Rgba>& inherited) {
  std::optional<std::int64_t> material;
  if (instance.material_id) material = static_cast<std::int64_t>(*instance.material_id);
  // A material id that leads to no material yields no colour, so the inherited one passes through
  // just as if the instance had no material.
  if (std::optional<Rgba> own = material_color(find_material(raw, material))) return own;
  return inherited;
}

SkpParseError SceneError(const std::string& message, std::optional<std::int64_t> definition) {
  return SkpParseError(message, ParseStage::build_scene, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, definition);
}

}  // namespace detail

}  // namespace skpfile
