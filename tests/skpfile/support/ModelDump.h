// A text dump of a parsed model that names every member the reader fills, in a fixed order,
// so that two parses can be compared line by line.
#pragma once

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>

#include "skpfile/Attributes.h"
#include "skpfile/SkpModel.h"

namespace skptest {

// Absent bytes give "none", while a present but empty vector gives an empty string, so the two
// stay apart in the dump. Each byte takes two zero-padded digits: 0A FF becomes "0aff".
inline std::string Hex(const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (!bytes) return "none";
  std::string out;
  for (const std::uint8_t b : *bytes) out += fmt::format("{:02x}", b);
  return out;
}

template <typename T>
std::string Opt(const std::optional<T>& value) {
  return value ? fmt::format("{}", *value) : "none";
}

// Values are compared in the text form that dictionaries_to_text gives them, one line per
// attribute. A dictionary that comes back without attributes adds no line.
inline void DumpDictionaries(std::string& out, const std::string& indent,
                             const skpfile::AttributeDictionaries& dictionaries) {
  for (const auto& [dictionary, attributes] : skpfile::dictionaries_to_text(dictionaries)) {
    for (const auto& [name, text] : attributes) {
      out += fmt::format("{}attribute {}/{} = {}\n", indent, dictionary, name, text);
    }
  }
}

// Appends to `out` and serves both the root and the nested definitions, so the two share one
// layout. Ids are printed as stored, so a parse that numbers its entities differently shows up as
// a difference even when the geometry is equal.
inline void DumpDefinition(std::string& out, const skpfile::SkpDefinition& d) {
  out += fmt::format("definition {} guid={} name={} camera={} group={} kind2={} 5e1b={}\n", d.id,
                     d.guid, d.name, d.faces_camera, d.is_group, d.kind_two, d.flag_5e1b);
  for (const auto& [id, v] : d.vertices) out += fmt::format("  vertex {} {}\n", id, v.position);
  for (const auto& [id, e] : d.edges) {
    out += fmt::format("  edge {} {}-{} soft={} smooth={} hidden={} curve={}\n", id, e.start,
                       e.end, e.soft, e.smooth, e.hidden, Opt(e.curve));
  }
  for (const auto& [id, f] : d.faces) {
    out += fmt::format("  face {} normal={} front={} back={} hidden={} layer={}\n", id,
                       Opt(f.normal), Opt(f.front_material), Opt(f.back_material), f.hidden,
                       f.layer);
    // Loops and their uses keep their stored order, since that order is part of the result. A use
    // of edge 7 with direction 1 and then of edge 9 with direction -1 prints "    loop +7 -9"; a
    // loop without uses still prints its bare "    loop" line, so it remains visible.
    for (const auto& loop : f.loops) {
      out += "    loop";
      for (const auto& use : loop) out += fmt::format(" {}{}", use.direction > 0 ? "+" : "-", use.edge_id);
      out += "\n";
    }
  }
  for (const auto& i : d.instances) {
    out += fmt::format("  instance {} name={} definition={} guid={} layer={} material={} "
                       "hidden={} transform={}\n",
                       Opt(i.id), i.name, Opt(i.definition), i.guid, i.layer, Opt(i.material),
                       i.hidden, i.transform);
    for (const auto& [name, text] : i.dynamic_attributes) {
      out += fmt::format("    dynamic {} = {}\n", name, text);
    }
    DumpDictionaries(out, "    ", i.attributes);
  }
}

// Floating-point members go through a plain {}, which fmt writes in the shortest form that reads
// back to the same value, so the comparison is exact and has no tolerance.
inline std::string DumpModel(const skpfile::SkpModel& m) {
  std::string out = fmt::format("version {}\nunits {}\n", m.version, Opt(m.units));
  DumpDefinition(out, m.root);
  for (const auto& [id, d] : m.definitions) DumpDefinition(out, d);
  for (const auto& l : m.layers) {
    out += fmt::format("layer {} {} {} {} hidden={}\n", l.name, l.red, l.green, l.blue, l.hidden);
  }
  for (const auto& p : m.pages) {
    out += fmt::format("page {} eye={} target={} up={} fov={} parallel={} height={} hidden={} "
                       "selected={}\n",
                       p.name, Opt(p.eye), Opt(p.target), Opt(p.up), p.field_of_view, p.parallel,
                       p.height, p.hidden_layers, p.selected);
  }
  // A model without a camera gets no line here, instead of one saying "none".
  if (m.camera) {
    out += fmt::format("camera {} {} {} fov={} parallel={} height={}\n", m.camera->eye,
                       m.camera->target, m.camera->up, m.camera->field_of_view,
                       m.camera->parallel, m.camera->height);
  }
  for (const auto& d : m.dimensions) {
    out += fmt::format("dimension {} {} scalar={} text={}\n", Opt(d.start), Opt(d.end),
                       d.scalar_23506, d.text);
  }
  for (const auto& mat : m.materials) {
    out += fmt::format("material {} {} {} {} {} opacity={} id={} type2={} colorize={}\n", mat.name,
                       mat.red, mat.green, mat.blue, mat.alpha, mat.opacity, Opt(mat.id),
                       mat.type_is_2, mat.colorize_type);
    // The whole image is written as hex, so a single changed byte alters the line.
    if (mat.texture) {
      out += fmt::format("  texture {} {} {} {}\n", mat.texture->filename, mat.texture->x_scale,
                         mat.texture->y_scale, Hex(mat.texture->image_data));
    }
  }
  // Copied into pairs and sorted so that the lines do not depend on the index's own iteration
  // order. Pairs compare by id first: 7 -> 0 and 3 -> 1 print as 3, then 7.
  std::vector<std::pair<std::int64_t, std::uint64_t>> index(m.material_index.begin(),
                                                            m.material_index.end());
  std::ranges::sort(index);
  for (const auto& [id, position] : index) out += fmt::format("material id {} -> {}\n", id, position);
  for (const auto& s : m.styles) {
    out += fmt::format("style {} desc={} folder={} current={} second={} flagged={} 2002={} "
                       "2003={}\n",
                       s.name, s.description, s.folder, s.is_current, s.is_second,
                       s.is_current_flagged, Opt(s.item_2002_color), Opt(s.item_2003_color));
    for (const auto& [id, item] : s.items) {
      out += fmt::format("  item {} type={} value={}\n", id, item.type, item.value);
    }
    for (const auto& image : s.screen_images) {
      out += fmt::format("  screen image {} {} path={} file={} data={}\n", image.name,
                         image.attributes, image.path, image.file_name, Hex(image.image_data));
    }
  }
  // The "model " prefix tells these lines from the indented attribute lines of instances.
  DumpDictionaries(out, "model ", m.attributes);
  return out;
}

}  // namespace skptest
