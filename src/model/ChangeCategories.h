// The bit set of change categories that commits, undo and redo report.
#pragma once

#include <cstdint>

namespace model {

namespace detail {
using ChangeCategories = std::uint8_t;
}  // namespace detail

inline constexpr detail::ChangeCategories kGeometryChange = 1;
inline constexpr detail::ChangeCategories kContainerChange = 2;   // containers and erasure
inline constexpr detail::ChangeCategories kMaterialChange = 4;    // materials, paint, texture placement
inline constexpr detail::ChangeCategories kTransformChange = 8;   // transforms and vertex moves
inline constexpr detail::ChangeCategories kVisibilityChange = 16; // visibility and edge softening
inline constexpr detail::ChangeCategories kNameChange = 32;       // names, plugin data, material list

}  // namespace model
