// The record layouts of the legacy class archive, chosen by class name.
#pragma once

#include <cstdint>
#include <string_view>

namespace skpfile {
struct V;
struct ParsedAttribute;
namespace detail {

class Archive;

/// Reads one object's fields into its (fresh) record; `slot` is the object's own slot.
using LegacyLayout = void (*)(Archive&, V&, std::uint64_t slot);

/// The layout of a class, or null when the reader has none. Names compare exactly.
[[nodiscard]] LegacyLayout FindLegacyLayout(std::string_view class_name);

void read_vertex(Archive&, V&, std::uint64_t);
void read_edge(Archive&, V&, std::uint64_t);
void read_edge_use(Archive&, V&, std::uint64_t);
void read_loop(Archive&, V&, std::uint64_t);
void read_face(Archive&, V&, std::uint64_t);
void read_curve(Archive&, V&, std::uint64_t);
void read_arc_curve(Archive&, V&, std::uint64_t);
void read_material(Archive&, V&, std::uint64_t);
void read_dib(Archive&, V&, std::uint64_t);
void read_attribute_container(Archive&, V&, std::uint64_t);
void read_attribute_dictionary(Archive&, V&, std::uint64_t);
void read_layer(Archive&, V&, std::uint64_t);
void read_face_texture_coords(Archive&, V&, std::uint64_t);
void read_definition(Archive&, V&, std::uint64_t);
void read_instance(Archive&, V&, std::uint64_t);
void read_camera(Archive&, V&, std::uint64_t);
void read_thumbnail(Archive&, V&, std::uint64_t);
void read_image(Archive&, V&, std::uint64_t);
void read_relationship(Archive&, V&, std::uint64_t);
void read_construction_line(Archive&, V&, std::uint64_t);
void read_construction_point(Archive&, V&, std::uint64_t);
void read_section_plane(Archive&, V&, std::uint64_t);
void read_font(Archive&, V&, std::uint64_t);
void read_dimension(Archive&, V&, std::uint64_t);
void read_text(Archive&, V&, std::uint64_t);

/// The texture description shared by materials and layers.
void read_texture_block(Archive&, V&);
/// One attribute value of the given legacy type code.
void read_attribute_value(Archive&, ParsedAttribute& out, std::uint8_t code);
/// Moves the cursor past a dimension's leading reference and its two connection paths.
void connection_paths(Archive&);

}  // namespace detail
}  // namespace skpfile
