// Looks at the bytes ahead of the cursor without reading them: class references, object
// tags, layer objects and fixed byte patterns.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace skpfile::detail {

class Archive;

/// The bytes at `position` spell `pattern` (false when they run past the end).
[[nodiscard]] bool bytes_at(std::span<const std::uint8_t> bytes, std::uint64_t position,
                            std::string_view pattern);

/// The three bytes FF FE FF of a string record stand at `position`.
[[nodiscard]] bool string_marker_at(std::span<const std::uint8_t> bytes, std::uint64_t position);

/// A class declaration of `class_name` (FF FF, schema, length, name) stands at `position`.
[[nodiscard]] bool class_declaration_at(std::span<const std::uint8_t> bytes,
                                        std::uint64_t position, std::string_view class_name);

/// A reference to the class in `class_slot` stands at `position`: the u16 slot | 0x8000, or
/// 0x7FFF and the u32 slot | 0x80000000 for slots above 0x7FFF.
[[nodiscard]] bool is_class_ref_at(std::span<const std::uint8_t> bytes, std::uint64_t position,
                                   std::uint64_t class_slot);

/// Whether the tag at `position` introduces a new object; a null tag answers `null_ok`.
enum class NullTag : std::uint8_t { refused, accepted };
[[nodiscard]] bool is_new_object_tag_at(const Archive& archive, std::uint64_t position,
                                        NullTag null_tag);

/// Whether a layer object starts at `position`: a CLayer declaration, a reference to the
/// known CLayer class, or (lenient) any class reference.
enum class LayerProbe : std::uint8_t { strict, lenient };
[[nodiscard]] bool is_layer_tag_at(const Archive& archive, std::uint64_t position,
                                   LayerProbe probe);

}  // namespace skpfile::detail
