// Legacy entities into the geometry builder.
#include "skpfile/src/legacy/LegacyGeometry.h"

#include <string>
#include <utility>

namespace skpfile::detail {
namespace {

// Sorts the entities of a drawing context by their kind text and files each into the matching part
// of the geometry builder. Records refer to each other by slot, and a slot that is absent or has
// no record is passed over instead of failing. Edges arrive both as entities and through the loops
// of faces, so both ways lead to register_legacy_edge, which files a slot once. Slots serve as the
// signed keys of the builder's maps.
const V* RecordAt(const LegacySlots& slots, std::uint64_t slot) {
  const SlotEntry* found = slots.find(slot);
  return found == nullptr ? nullptr : found->record.get();
}

std::int64_t Id(std::uint64_t slot) { return static_cast<std::int64_t>(slot); }

std::optional<std::uint64_t> MaterialOf(std::int32_t slot) {
  // Slot 0 means no material. Other values are sign-extended, so -1 becomes the largest 64-bit
  // number.
  if (slot == 0) return std::nullopt;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(slot));
}

// The face's loops with a use left, and the number of loops left out.
std::uint64_t FileFace(GeometryBuilder& g, std::uint64_t slot, const V& face, const LegacySlots& slots) {
  RawFace out;
  std::uint64_t empty_loops = 0;
  for (const auto& loop : face.loops) {
    // The reference stays valid for this pass, as out.loops does not grow again before the next
    // loop; pop_back comes after its last use.
    std::vector<RawEdgeUse>& uses = out.loops.emplace_back();
    for (const auto& use : loop->edge_uses) {
      const V* edge = RecordAt(slots, use->edge_slot);
      if (edge == nullptr) continue;
      // Makes sure the edge and its vertices exist in the builder even if the entity list does not
      // name the edge.
      register_legacy_edge(g, use->edge_slot, *edge, slots);
      uses.push_back(RawEdgeUse{Id(use->edge_slot), use->reversed != 0 ? -1 : 1});
    }
    // A loop without a use left names no boundary: it is dropped, as the zip path drops one.
    if (uses.empty()) {
      out.loops.pop_back();
      ++empty_loops;
    }
  }
  // A plane with fewer than three values leaves the remaining normal components as they were.
  for (std::size_t i = 0; i < 3 && i < face.plane.size(); ++i) out.normal[i] = face.plane[i];
  out.front_material = MaterialOf(face.material_slot);
  out.back_material = MaterialOf(face.back_material_slot);
  if (face.attributes_slot) {
    if (const V* holder = RecordAt(slots, *face.attributes_slot)) {
      for (const ObjectRef& child : holder->refs) {
        if (!child.object || child.object->kind != "ftc") continue;
        const VDetail& ftc = std::as_const(*child.object).more();
        // Copied only when exactly nine values are there; with another count the matrix stays
        // unset, though the flags below are still taken.
        if (ftc.uv_front.size() == 9) {
          out.front_texture_matrix.emplace();
          std::copy(ftc.uv_front.begin(), ftc.uv_front.end(), out.front_texture_matrix->begin());
        }
        if (ftc.uv_back.size() == 9) {
          out.back_texture_matrix.emplace();
          std::copy(ftc.uv_back.begin(), ftc.uv_back.end(), out.back_texture_matrix->begin());
        }
        out.texture_flag_1 = ftc.uv_front_flag != 0;
        out.texture_flag_2 = ftc.uv_back_flag != 0;
      }
    }
  }
  out.flag = face.flag_a != 0;
  g.faces[Id(slot)] = std::move(out);
  return empty_loops;
}

RawInstance InstanceOf(const V& record) {
  RawInstance out;
  out.definition_id = record.target_slot;
  out.transform = record.transform;
  out.material_id = MaterialOf(record.material_slot);
  // Slot 0 leaves layer_id unset; otherwise the id is the slot as signed decimal text.
  if (record.layer_slot != 0) {
    out.layer_id = std::to_string(static_cast<std::int32_t>(record.layer_slot));
  }
  out.flag = record.flag_a != 0;
  return out;
}

}  // namespace

void register_legacy_edge(GeometryBuilder& g, std::uint64_t edge_slot, const V& edge, const LegacySlots& slots) {
  // The test also keeps an edge shared by two faces from being filed twice.
  if (g.edges.contains(Id(edge_slot))) return;
  for (const std::uint64_t vertex : edge.vertex_slots) {
    const V* record = RecordAt(slots, vertex);
    // An end that is not a vertex record gets no position, yet the edge below still names its
    // slot.
    if (record != nullptr && record->kind == "vertex") g.vertices[Id(vertex)] = record->point;
  }
  g.edges[Id(edge_slot)] = RawEdge{edge.vertex_slots[0], edge.vertex_slots[1]};
  std::uint32_t flags = 0;
  // With flag_a and flag_c set the result is 1 | 16 = 17. An edge without flags gets no entry.
  if (edge.flag_a != 0) flags |= kEdgeHidden;
  if (edge.flag_b != 0) flags |= kEdgeSoft;
  if (edge.flag_c != 0) flags |= kEdgeSmooth;
  if (flags != 0) g.edge_flags[Id(edge_slot)] = flags;
  if (edge.curve_slot) {
    g.edge_curves[Id(edge_slot)] = *edge.curve_slot;
    if (edge.curve && edge.curve->kind == "arccurve") {
      // Keyed by the curve's slot and not the edge's, so the edges of one arc share a single
      // entry.
      g.arc_curves[Id(*edge.curve_slot)] = std::as_const(*edge.curve).more().arc;
    }
  }
}

std::uint64_t fill_geometry(GeometryBuilder& g, std::span<const ObjectRef> entities, const LegacySlots& slots) {
  std::uint64_t empty_loops = 0;
  for (const ObjectRef& entity : entities) {
    if (!entity.object) continue;
    const V& r = *entity.object;
    const std::string& kind = r.kind;
    const bool hidden = r.flag_a != 0;
    if (kind == "edge") {
      register_legacy_edge(g, entity.slot, r, slots);
    } else if (kind == "face") {
      empty_loops += FileFace(g, entity.slot, r, slots);
    } else if (kind == "text") {
      g.texts.push_back(SkpText{r.more().text, hidden});
    } else if (kind == "image") {
      RawInstance image = InstanceOf(r);
      image.guid = r.more().hex_id;
      g.instances.push_back(std::move(image));
    } else if (kind == "arccurve") {
      // Uses the same key as the edge registration, so an arc met both ways still has one entry.
      g.arc_curves[Id(entity.slot)] = r.more().arc;
    } else if (kind == "instance") {
      RawInstance instance = InstanceOf(r);
      instance.name = r.name;
      instance.attributes = attribute_dictionaries_of(r.attributes_slot, slots);
      const auto dynamic = instance.attributes.find("dynamic_attributes");
      if (dynamic != instance.attributes.end()) {
        // The dictionary stays among the attributes as well; this is an additional text form of
        // it.
        instance.dynamic_attributes = attributes_to_text(dynamic->second);
      }
      g.instances.push_back(std::move(instance));
    } else if (kind == "dimension") {
      SkpDimension dimension;
      dimension.text = r.more().text;
      dimension.hidden = hidden;
      g.dimensions.push_back(std::move(dimension));
    } else if (kind == "sectionplane") {
      SkpSectionPlane plane;
      // A plane without exactly four values is not copied, but the section plane itself is still
      // filed.
      if (r.plane.size() == 4) std::copy(r.plane.begin(), r.plane.end(), plane.plane.begin());
      plane.name = r.name;
      plane.symbol = r.more().name2;
      plane.hidden = hidden;
      g.section_planes.push_back(std::move(plane));
    } else if (kind == "constructionline") {
      const VDetail& line = r.more();
      g.construction_lines.push_back(RawConstructionLine{r.point, line.direction, line.start, line.end});
    } else if (kind == "constructionpoint") {
      g.construction_points.push_back(r.point);
    }
  }
  return empty_loops;
}

AttributeDictionaries attribute_dictionaries_of(std::optional<std::uint64_t> owner, const LegacySlots& slots) {
  AttributeDictionaries out;
  if (!owner) return out;
  const V* container = RecordAt(slots, *owner);
  if (container == nullptr) return out;
  for (const ObjectRef& child : container->refs) {
    // Children without an object, of another kind or without a name are skipped. Where two
    // dictionaries share a name, the later one replaces the earlier.
    if (!child.object || child.object->kind != "dict" || child.object->name.empty()) continue;
    out[child.object->name] = std::as_const(*child.object).more().dictionary;
  }
  return out;
}

}  // namespace skpfile::detail
