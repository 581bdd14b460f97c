// The record layouts of the legacy class archive, chosen by class name.
#pragma once

#include <cstdint>
#include <string_view>

namespace skpfile {
struct V;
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

}  // namespace detail
}  // namespace skpfile
