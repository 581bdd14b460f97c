// The geometry records: vertices, edges, edge uses, loops, faces and curves.
#include <stdexcept>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/RecordLayouts.h"

namespace skpfile::detail {
namespace {

constexpr std::uint32_t kMaxLoops = 10000;
constexpr std::uint64_t kMaxResync = 4096;

[[noreturn]] void ParentIsNewObject() {
  throw std::runtime_error("edge-use parent is a new object");
}

// Puts the current loop slot back however the loop's record ends.
class LoopScope {
 public:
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
std::uint64_t ReadEdgeUseParent(Archive& a, std::uint64_t tag_position) {
  const std::uint16_t tag = a.read_u16();
  if (tag == 0x7FFF) {
    const std::uint32_t big = a.read_u32();
    if ((big & 0x80000000u) != 0) ParentIsNewObject();
    return big;
  }
  if ((tag & 0x8000) != 0) ParentIsNewObject();
  if (tag == 0) {
    a.cursor = tag_position;
    throw std::runtime_error("edge-use parent mismatch");
  }
  return tag;
}

// Skipped objects inside a text or dimension push the file's numbering ahead; the first
// edge use after one tells by how much.
void CheckEdgeUseParent(Archive& a, std::uint64_t parent, std::uint64_t tag_position) {
  const std::uint64_t expected = a.current_loop_slot + a.slot_shift;
  if (parent == expected) return;
  const std::uint64_t diff = parent - expected;
  if (diff <= kMaxResync && a.pending_text != 0) {
    a.reserved.push_back(ReservedRange{a.slot_shift + a.text_boundary_slot, diff});
    a.slot_shift += diff;
    a.pending_text = 0;
    if (!a.resync_counters.empty()) ++a.resync_counters.back();
    return;
  }
  a.cursor = tag_position;
  throw std::runtime_error("edge-use parent mismatch");
}

}  // namespace

void read_vertex(Archive& a, V& v, std::uint64_t) {
  v.kind = "vertex";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base_if_v4(attributes);
  v.point = a.read_xyz();
}

void read_edge(Archive& a, V& v, std::uint64_t) {
  v.kind = "edge";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.read_drawbase(v);
  v.vertex_slots[0] = a.ref(Expect("CVertex")).slot;
  v.vertex_slots[1] = a.ref(Expect("CVertex")).slot;
  ObjectRef curve = a.ref();
  if (!curve.class_name.empty()) {
    v.curve_slot = curve.slot;
    v.curve = std::move(curve.object);
  }
}

void read_curve(Archive& a, V& v, std::uint64_t) {
  v.kind = "curve";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  (void)a.read_u8();
  (void)a.read_u32();
}

void read_arc_curve(Archive& a, V& v, std::uint64_t) {
  v.kind = "arccurve";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.skip(5);
  const std::vector<double> f = a.read_doubles(14);
  // File order P Q R S E T; kept as P Q R T S E.
  for (std::size_t i = 0; i < 9; ++i) v.more().arc[i] = f[i];
  for (std::size_t i = 0; i < 3; ++i) v.more().arc[9 + i] = f[11 + i];
  v.more().arc[12] = f[9];
  v.more().arc[13] = f[10];
}

void read_edge_use(Archive& a, V& v, std::uint64_t) {
  v.kind = "edgeuse";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base_if_v4(attributes);
  v.edge_slot = a.ref(Expect("CEdge")).slot;
  v.reversed = a.read_u8() != 0 ? 1 : 0;
  const std::uint64_t tag_position = a.cursor;
  const std::uint64_t parent = ReadEdgeUseParent(a, tag_position);
  CheckEdgeUseParent(a, parent, tag_position);
}

void read_loop(Archive& a, V& v, std::uint64_t slot) {
  v.kind = "loop";
  const LoopScope scope(a, slot);
  std::optional<std::uint64_t> attributes;
  a.read_entity_base_if_v4(attributes);
  a.skip(2);
  while (a.remaining() >= 2 && a.peek_u16() != 0) {
    ObjectRef use = a.ref(Expect("CEdgeUse"));
    if (use.object) v.edge_uses.push_back(std::move(use.object));
  }
  (void)a.read_u16();
}

void read_face(Archive& a, V& v, std::uint64_t) {
  v.kind = "face";
  std::string lead_class;
  a.read_entity_base(v.attributes_slot, &lead_class);
  a.read_drawbase(v);
  if (a.version < 4 && v.attributes_slot && lead_class == "CMaterial") {
    v.material_slot = static_cast<std::int32_t>(*v.attributes_slot);
    v.attributes_slot.reset();
  }
  v.plane = a.read_doubles(4);
  const std::uint32_t count = a.read_u32();
  if (count > kMaxLoops) throw std::runtime_error("implausible loop count");
  // Each loop takes at least its two-byte tag, and the back material follows.
  a.require(2ull * count + 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    ObjectRef loop = a.ref(Expect("CLoop"));
    if (loop.object) v.loops.push_back(std::move(loop.object));
  }
  v.back_material_slot = a.read_u16();
}

}  // namespace skpfile::detail
