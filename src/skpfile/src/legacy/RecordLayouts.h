// The record layouts of the legacy class archive, chosen by class name.
#pragma once

#include <cstdint>
#include <string_view>

#include "skpfile/src/legacy/LegacyError.h"

namespace skpfile {
struct V;
struct ParsedAttribute;
namespace detail {

class Archive;

/// Reads one object's fields into its (fresh) record; `slot` is the object's own slot.
using LegacyLayout = LegacyResult<> (*)(Archive&, V&, std::uint64_t slot);

/// The layout of a class, or null when the reader has none. Names compare exactly.
[[nodiscard]] LegacyLayout FindLegacyLayout(std::string_view class_name);

[[nodiscard]] LegacyResult<> read_vertex(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_edge(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_edge_use(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_loop(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_face(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_curve(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_arc_curve(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_material(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_dib(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_attribute_container(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_attribute_dictionary(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_layer(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_face_texture_coords(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_definition(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_instance(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_camera(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_thumbnail(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_image(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_relationship(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_construction_line(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_construction_point(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_section_plane(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_font(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_dimension(Archive&, V&, std::uint64_t);
[[nodiscard]] LegacyResult<> read_text(Archive&, V&, std::uint64_t);

/// The texture description shared by materials and layers.
[[nodiscard]] LegacyResult<> read_texture_block(Archive&, V&);
/// One attribute value of the given legacy type code.
[[nodiscard]] LegacyResult<> read_attribute_value(Archive&, ParsedAttribute& out,
                                                  std::uint8_t code);
/// Moves the cursor past a dimension's leading reference and its two connection paths.
[[nodiscard]] LegacyResult<> connection_paths(Archive&);

}  // namespace detail
}  // namespace skpfile
