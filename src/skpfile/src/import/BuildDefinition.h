// Filling one drawing context of the model from one definition of the parsed model.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/ModelBuilder.h"
#include "skpfile/ImportError.h"
#include "skpfile/SkpModel.h"

namespace skpimport {

inline constexpr double kMetresPerInch = 0.0254;
inline constexpr std::string_view kPluginId = "@skp";

/// Refers to what ConvertModel holds for one import; owns nothing.
struct ConversionContext {
  model::ModelBuilder& builder;
  std::unordered_map<std::int64_t, model::Material>& materials_by_id;
  std::unordered_map<std::string, model::Layer>& layers_by_name;
  const skpfile::SkpModel& model;
  std::unordered_map<std::string, const skpfile::SkpDefinition*>& definitions_by_guid;
  std::map<std::int64_t, model::ComponentDefinition>& definitions_by_id;
};

/// The first invalid reference of the definition, or nothing when all was added.
[[nodiscard]] std::optional<ImportError> BuildDefinition(ConversionContext& context,
                                                         const skpfile::SkpDefinition& definition,
                                                         const model::Entities& entities);

/// No id: no material; a known id: its material; otherwise "<label> references missing
/// material <id>".
[[nodiscard]] std::expected<std::optional<model::Material>, ImportError> ResolveMaterial(
    const std::unordered_map<std::int64_t, model::Material>& materials_by_id,
    std::optional<std::int64_t> id, std::string_view label);

/// Puts the element on the named layer, creating a grey visible layer the file never
/// declared; an empty name or "Layer0" leaves it on the default layer.
[[nodiscard]] std::optional<ImportError> ResolveLayer(
    model::ModelBuilder& builder, std::unordered_map<std::string, model::Layer>& layers_by_name,
    const model::DrawingElement& element, const std::string& name);

}  // namespace skpimport
