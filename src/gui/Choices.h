// Choices: a row of radio options, a searchable drop-down, a colour field, and drop-downs of
// coloured items (layers, materials). Each returns true in the frame in which it changed the
// caller's value.
#pragma once

#include <imgui.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/Entity.h"

namespace gui {

struct MaterialChoiceItem {
  std::string name;
  ImVec4 color{1, 1, 1, 1};  ///< RGBA 0..1
};

/// From this many options on, a search choice has a search box and a scrolling list.
inline constexpr std::size_t kSearchChoiceMinimum = 13;

[[nodiscard]] bool Choice(std::string_view label, int* selected, std::span<const std::string_view> options);
/// A drop-down whose list filters by a case-insensitive search text (13 options or more).
[[nodiscard]] bool SearchChoice(std::string_view label, int* selected, std::span<const std::string_view> options);
/// A swatch that opens the picker, then the colour as "#RRGGBB"; without alpha the caller's
/// alpha stays. The last item stays the swatch.
[[nodiscard]] bool ColorField(std::string_view label, ImVec4* color, bool withAlpha);
[[nodiscard]] bool MaterialChoice(std::string_view label, int* selected, std::span<const MaterialChoiceItem> items);
/// "Default Material" first (an empty optional), then the materials by name and colour.
[[nodiscard]] bool ModelMaterialChoice(std::string_view label, std::optional<model::Material>* material,
                                       std::span<const model::Material> materials);

/// The colour as "#RRGGBB", each channel clamped to 0..1 and rounded.
[[nodiscard]] std::string HexColorText(const ImVec4& color);

/// How many times a search choice has filtered its options since start (for tests).
[[nodiscard]] std::size_t SearchChoiceFilterCount();

}  // namespace gui
