// What both scene builders derive from one instance record: display name, effective layer,
// attribute texts, position, and the definition it expands.
#pragma once

#include <array>
#include <string>

#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"
#include "skpfile/Scene.h"
#include "skpfile/Transform.h"

namespace skpfile::detail {

/// How the last naming rule reads an instance without a definition id.
enum class MissingIdName { Bare, Zero };  // "Component_", "Component_0"

struct DisplayName {
  std::string name;
  bool generated = false;  ///< made by the "Component_" rule
};

[[nodiscard]] DisplayName DisplayNameOf(const RawParsed& raw, const RawInstance& instance,
                                        MissingIdName missing);

/// The context's layer, or the layer named by the instance's layer id; a text that reads as
/// no number becomes the layer itself and is logged as a warning.
[[nodiscard]] std::string EffectiveLayer(const RawParsed& raw, const ParseOptions& options,
                                         const RawInstance& instance, const std::string& contextLayer);

/// Every dictionary but "SU_InstanceSet" and "dynamic_attributes", as text.
[[nodiscard]] TextDictionaries AttributesText(const RawInstance& instance);

/// Elements 9, 10, 11 of a transform times 25.4, missing ones 0.
[[nodiscard]] std::array<double, 3> PositionMillimetres(const Placement& transform);

/// The instance's definition in the parse, or null.
[[nodiscard]] const RawDefinition* DefinitionOf(const RawParsed& raw, const RawInstance& instance);

/// The instance's material colour, else the inherited one.
[[nodiscard]] std::optional<std::array<std::int32_t, 4>> ColorPassedDown(
    const RawParsed& raw, const RawInstance& instance,
    const std::optional<std::array<std::int32_t, 4>>& inherited);

/// Progress is reported after every this many nodes.
inline constexpr std::uint64_t kProgressEvery = 500;
/// The layer of the model's own entities.
inline constexpr const char* kRootLayer = "Layer0";

inline constexpr double kMillimetresPerInch = 25.4;

/// Scene stage error with a definition id.
[[nodiscard]] SkpParseError SceneError(const std::string& message,
                                       std::optional<std::int64_t> definition = std::nullopt);

}  // namespace skpfile::detail
