// The geometry records: vertices, edges, edge uses, loops, faces and curves.
#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/RecordLayouts.h"

namespace skpfile::detail {
namespace {

constexpr std::uint32_t kMaxLoops = 10000;
// The largest forward jump in numbering that CheckEdgeUseParent accepts as skipped objects.
constexpr std::uint64_t kMaxResync = 4096;

std::unexpected<LegacyError> ParentIsNewObject() {
  return FormatError("edge-use parent is a new object");
}

// Puts the current loop slot back however the loop's record ends.
class LoopScope {
 public:
  // Saving the previous slot lets a loop read inside another one hand the outer loop's slot back,
  // also when an error returns early.
  LoopScope(Archive& archive, std::uint64_t slot)
      : archive_(archive), saved_(archive.current_loop_slot) {
    archive_.current_loop_slot = slot;
  }
  ~LoopScope() { archive_.current_loop_slot = saved_; }
  LoopScope(const LoopScope&) = delete;
  LoopScope& operator=(const LoopScope&) = delete;

 private:
  Archive& archive_;
  std::uint64_t saved_;
};

// The parent back-reference of an edge use, read without the reference reader.
LegacyResult<std::uint64_t> ReadEdgeUseParent(Archive& a, std::uint64_t tag_position) {
  // The index is returned as the file wrote it, because CheckEdgeUseParent compares it in the
  // file's own numbering; a resolved slot would hide the shift it has to detect.
  const auto tag = a.read_u16();
  if (!tag) return std::unexpected(tag.error());
  if (*tag == 0x7FFF) {
    const auto big = a.read_u32();
    if (!big) return std::unexpected(big.error());
    if ((*big & 0x80000000u) != 0) return ParentIsNewObject();
    return *big;
  }
  if ((*tag & 0x8000) != 0) return ParentIsNewObject();
  // A null parent is reported with the cursor back on the tag, as CheckEdgeUseParent does for a
  // mismatch.
  if (*tag == 0) {
    a.cursor = tag_position;
    return FormatError("edge-use parent mismatch");
  }
  return *tag;
}

// Skipped objects inside a text or dimension push the file's numbering ahead; the first
// edge use after one tells by how much.
LegacyResult<> CheckEdgeUseParent(Archive& a, std::uint64_t parent, std::uint64_t tag_position) {
  // Slots counted by the reader lag behind the file's numbers by slot_shift, so the shift is added
  // before comparing.
  const std::uint64_t expected = a.current_loop_slot + a.slot_shift;
  if (parent == expected) return {};
  // The subtraction is unsigned: a parent below the expected number wraps to a huge value and
  // fails the limit test, so the numbering can only move forward.
  const std::uint64_t diff = parent - expected;
  if (diff <= kMaxResync && a.pending_text != 0) {
    // The range must start from the shift as it was before this jump, so it is recorded before
    // slot_shift grows. With loop slot 200, shift 0 and parent 207, seven numbers are reserved
    // from text_boundary_slot and the shift becomes 7; the loop's next edge use then expects 207
    // and matches.
    a.reserved.push_back(ReservedRange{a.slot_shift + a.text_boundary_slot, diff});
    a.slot_shift += diff;
    // One pending text explains one jump. A further mismatch fails unless another text has been
    // met since.
    a.pending_text = 0;
    // The stack is empty when no entity list is being read. Otherwise the innermost list learns
    // that its count may be too high, which read_entity_list uses to end early.
    if (!a.resync_counters.empty()) ++a.resync_counters.back();
    return {};
  }
  a.cursor = tag_position;
  return FormatError("edge-use parent mismatch");
}

}  // namespace

LegacyResult<> read_vertex(Archive& a, V& v, std::uint64_t) {
  v.kind = "vertex";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base_if_v4(attributes); !base) return base;
  const auto point = a.read_xyz();
  if (!point) return std::unexpected(point.error());
  v.point = *point;
  return {};
}

LegacyResult<> read_edge(Archive& a, V& v, std::uint64_t) {
  v.kind = "edge";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  if (auto base = a.read_drawbase(v); !base) return base;
  // The vertices are kept as slots in file order, start and end alike, not as objects.
  for (std::uint64_t& vertex : v.vertex_slots) {
    const auto end = a.ref(Expect("CVertex"));
    if (!end) return std::unexpected(end.error());
    vertex = end->slot;
  }
  // No class is demanded here, unlike for the vertices. If the class name comes back empty, the
  // edge's curve fields stay as they were.
  auto curve = a.ref();
  if (!curve) return std::unexpected(std::move(curve.error()));
  if (!curve->class_name.empty()) {
    v.curve_slot = curve->slot;
    v.curve = std::move(curve->object);
  }
  return {};
}

LegacyResult<> read_curve(Archive& a, V& v, std::uint64_t) {
  v.kind = "curve";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  // These five bytes are read and dropped; read_arc_curve skips the same length in one step.
  if (auto flag = a.read_u8(); !flag) return std::unexpected(flag.error());
  if (auto unused = a.read_u32(); !unused) return std::unexpected(unused.error());
  return {};
}

LegacyResult<> read_arc_curve(Archive& a, V& v, std::uint64_t) {
  v.kind = "arccurve";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  if (auto skipped = a.skip(5); !skipped) return skipped;
  const auto f = a.read_doubles(14);
  if (!f) return std::unexpected(f.error());
  // File order P Q R S E T; kept as P Q R T S E.
  for (std::size_t i = 0; i < 9; ++i) v.more().arc[i] = (*f)[i];
  // T moves from 11..13 to 9..11, and S and E from 9 and 10 to 12 and 13, so the four three-number
  // groups lie together ahead of the two single numbers.
  for (std::size_t i = 0; i < 3; ++i) v.more().arc[9 + i] = (*f)[11 + i];
  v.more().arc[12] = (*f)[9];
  v.more().arc[13] = (*f)[10];
  return {};
}

LegacyResult<> read_edge_use(Archive& a, V& v, std::uint64_t) {
  v.kind = "edgeuse";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base_if_v4(attributes); !base) return base;
  const auto edge = a.ref(Expect("CEdge"));
  if (!edge) return std::unexpected(edge.error());
  v.edge_slot = edge->slot;
  const auto reversed = a.read_u8();
  if (!reversed) return std::unexpected(reversed.error());
  v.reversed = *reversed != 0 ? 1 : 0;
  // Remembered so that a mismatch can put the cursor back on the parent's tag, after the edge has
  // been read.
  const std::uint64_t tag_position = a.cursor;
  const auto parent = ReadEdgeUseParent(a, tag_position);
  if (!parent) return std::unexpected(parent.error());
  return CheckEdgeUseParent(a, *parent, tag_position);
}

LegacyResult<> read_loop(Archive& a, V& v, std::uint64_t slot) {
  v.kind = "loop";
  // Must be set before the edge uses are read, since each checks its parent against this slot.
  const LoopScope scope(a, slot);
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base_if_v4(attributes); !base) return base;
  if (auto skipped = a.skip(2); !skipped) return skipped;
  // Edge uses have no count; a zero tag ends them. If fewer than two bytes remain, the loop stops
  // as well and the read of the end tag below reports the error.
  while (a.remaining() >= 2 && *a.peek_u16() != 0) {
    auto use = a.ref(Expect("CEdgeUse"));
    if (!use) return std::unexpected(std::move(use.error()));
    // A reference that yields no object is consumed but not added.
    if (use->object) v.edge_uses.push_back(std::move(use->object));
  }
  if (auto end = a.read_u16(); !end) return std::unexpected(end.error());
  return {};
}

LegacyResult<> read_face(Archive& a, V& v, std::uint64_t) {
  v.kind = "face";
  std::string lead_class;
  if (auto base = a.read_entity_base(v.attributes_slot, &lead_class); !base) return base;
  if (auto base = a.read_drawbase(v); !base) return base;
  // Before version 4 the slot read with the base can belong to a material. It is then moved to the
  // material field, so that it is not taken for attributes.
  if (a.version < 4 && v.attributes_slot && lead_class == "CMaterial") {
    v.material_slot = static_cast<std::int32_t>(*v.attributes_slot);
    v.attributes_slot.reset();
  }
  auto plane = a.read_doubles(4);
  if (!plane) return std::unexpected(plane.error());
  v.plane = std::move(*plane);
  const auto count = a.read_u32();
  if (!count) return std::unexpected(count.error());
  // The count is bounded before any loop is read. Three loops, for example, need at least 3 * 2 +
  // 2 = 8 remaining bytes to pass the check below.
  if (*count > kMaxLoops) return FormatError("implausible loop count");
  // Each loop takes at least its two-byte tag, and the back material follows.
  if (auto room = a.require(2ull * *count + 2); !room) return room;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto loop = a.ref(Expect("CLoop"));
    if (!loop) return std::unexpected(std::move(loop.error()));
    if (loop->object) v.loops.push_back(std::move(loop->object));
  }
  const auto back = a.read_u16();
  if (!back) return std::unexpected(back.error());
  // The tag is stored as read, without going through resolve_backref.
  v.back_material_slot = *back;
  return {};
}

}  // namespace skpfile::detail
