// Small rules shared by the project validators and the reader's own checks.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "document/ProjectFormat.h"

namespace document::detail {

/// -1 (none) or an index below `count`; every other negative value is refused.
[[nodiscard]] inline bool IsNoneOrIndex(std::int32_t index, std::size_t count) {
  return index == -1 || (index >= 0 && static_cast<std::size_t>(index) < count);
}

[[nodiscard]] inline bool IsFiniteVec3(const format::Vec3& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

/// Present and finite.
[[nodiscard]] inline bool IsFiniteVec3(const format::Vec3* v) {
  return v != nullptr && IsFiniteVec3(*v);
}

/// Each component a finite number from 0 to 1 (negative zero passes).
[[nodiscard]] inline bool IsValidColor(const format::Color& color) {
  auto unit = [](float c) { return c >= 0.0f && c <= 1.0f; };
  return unit(color.r()) && unit(color.g()) && unit(color.b()) && unit(color.a());
}

[[nodiscard]] inline bool IsValidUtf8(const flatbuffers::String* text) {
  return text == nullptr || document::IsValidUtf8(text->c_str(), text->size());
}

/// Entries of a vector that may be absent.
template <typename T>
[[nodiscard]] std::size_t CountOf(const flatbuffers::Vector<T>* vector) {
  return vector == nullptr ? 0 : vector->size();
}

}  // namespace document::detail
