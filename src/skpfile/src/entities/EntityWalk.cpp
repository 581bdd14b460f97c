// The entity walk: one decoder per entity kind.
#include "skpfile/src/entities/EntityWalk.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "skpfile/src/attributes/AttributeRead.h"
#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/Tlv.h"
#include "skpfile/src/records/TreeIndex.h"

namespace skpfile {

namespace {

using detail::TreeIndex;
using Bytes = std::vector<std::uint8_t>;

// Decodes the entity records of a record tree into a GeometryBuilder. walk_entities chooses a
// decoder by tag and searches the children of records that have none, except below "7C15"; a
// record with a decoder is not searched further. The decoders find their parts through one shared
// TreeIndex, which must describe the same tree. Vertices, edges, faces and arc curves are stored
// by entity id and dropped without one, while instances and construction geometry are appended in
// the order met.
constexpr double kUnbounded = 1e20;

// map[id] = value: a later record with the same id wins. Ids mostly come in ascending order,
// so one past the last id is added at the end without a search from the root.
template <typename Map, typename Value>
void Put(Map& map, std::int64_t id, Value&& value) {
  // With 7 as the last id, 9 is added at the end. A second 7 must take the other branch, because
  // emplace_hint would keep the old value. The empty test comes first since std::prev needs an
  // element.
  if (map.empty() || std::prev(map.end())->first < id) {
    map.emplace_hint(map.end(), id, std::forward<Value>(value));
  } else {
    map.insert_or_assign(id, std::forward<Value>(value));
  }
}

std::optional<std::uint64_t> NonEmptyValue(const TlvNode* node) {
  // A missing or empty record yields no value, which keeps it distinct from a stored 0.
  if (node == nullptr || node->payload.empty()) return std::nullopt;
  return read_value(node->payload);
}

// Reads 24 bytes from at; the callers check the payload size beforehand.
std::array<double, 3> ReadTriple(const Bytes& bytes, std::size_t at) {
  return {read_f64(bytes, at), read_f64(bytes, at + 8), read_f64(bytes, at + 16)};
}

const TlvRecord* FirstRecord(const std::vector<TlvRecord>& records, std::string_view tag) {
  // The first match wins. The result points into records and is valid only while that vector is
  // unchanged.
  for (const TlvRecord& r : records) {
    if (r.tag == tag) return &r;
  }
  return nullptr;
}

// A definition below an instance is a definition of its own: the copy keeps its header only,
// so nested definitions and instances never copy the same bytes twice.
std::vector<TlvNode> CopyRecords(const std::vector<TlvNode>& records) {
  std::vector<TlvNode> copy;
  copy.reserve(records.size());
  for (const TlvNode& r : records) {
    TlvNode node;
    node.offset = r.offset;
    node.length = r.length;
    node.tag = r.tag;
    if (!detail::IsTag(r.tag, "7C15")) {
      node.children = CopyRecords(r.children);
      node.payload = r.payload;
    }
    copy.push_back(std::move(node));
  }
  return copy;
}

void DecodeVertex(const TreeIndex& index, const TlvNode& record, GeometryBuilder& out) {
  const auto id = find_entity_id(index, record);
  const TlvNode* p = index.First(record, "C509");
  // A longer payload is accepted and its tail ignored; a shorter one drops the vertex.
  if (id && p != nullptr && p->payload.size() >= 24) {
    Put(out.vertices, *id, ReadTriple(p->payload, 0));
  }
}

void DecodeEdge(const TreeIndex& index, const TlvNode& record, GeometryBuilder& out) {
  const auto id = find_entity_id(index, record);
  if (!id) return;
  // The edge is stored even if one or both of its end references are absent.
  Put(out.edges, *id,
      RawEdge{NonEmptyValue(index.First(record, "B90B")),
              NonEmptyValue(index.First(record, "BA0B"))});
  for (const TlvNode& group : record.children) {
    if (!detail::IsTag(group.tag, "D007")) continue;
    for (const TlvNode& flags : group.children) {
      if (detail::IsTag(flags.tag, "D307") && !flags.payload.empty()) {
        // Only the first payload byte is kept, and with several such records the last non-empty
        // one wins.
        Put(out.edge_flags, *id, std::uint32_t{flags.payload[0]});
      }
    }
  }
  // A value of 0 counts as no curve, so edge_curves holds no zero entries.
  if (const auto curve = NonEmptyValue(index.First(record, "BB0B")); curve && *curve != 0) {
    Put(out.edge_curves, *id, *curve);
  }
}

void DecodeArcCurve(const TreeIndex& index, const TlvNode& record, GeometryBuilder& out) {
  const TlvNode* a = index.First(record, "384A");
  const TlvNode* b = index.First(record, "2D4C");
  // The size must match exactly: 128 bytes are 16 doubles, of which the 14 listed below are kept;
  // those at 48 and 104 are skipped. The id is taken from the "384A" child, not from the outer
  // record.
  if (a == nullptr || b == nullptr || b->payload.size() != 128) return;
  const auto id = find_entity_id(index, *a);
  if (!id) return;
  constexpr std::size_t kOffsets[14] = {0, 8, 16, 24, 32, 40, 56, 64, 72, 80, 88, 96, 112, 120};
  std::array<double, 14> values{};
  for (std::size_t i = 0; i < 14; ++i) values[i] = read_f64(b->payload, kOffsets[i]);
  Put(out.arc_curves, *id, values);
}

std::optional<RawEdgeUse> ReadEdgeUse(const TlvNode& use) {
  // The flat records of the payload, read in place.
  const std::span<const std::uint8_t> bytes(use.payload);
  std::optional<std::int64_t> edge;
  std::optional<std::int64_t> direction;
  std::size_t pos = 0;
  // A record is a two-byte tag, a four-byte length and the value. pos never passes the end, so the
  // subtraction cannot wrap.
  while (bytes.size() - pos >= 6) {
    const std::size_t length = read_u32(bytes, pos + 2);
    // Compared with what remains, so that a huge length cannot overflow a sum. Records read before
    // an overrunning one still count.
    if (length > bytes.size() - pos - 6) break;
    const auto value = bytes.subspan(pos + 6, length);
    if (bytes[pos] == 0xA1 && bytes[pos + 1] == 0x0F) {
      edge = static_cast<std::int64_t>(read_value(value));
    } else if (bytes[pos] == 0xA2 && bytes[pos + 1] == 0x0F) {
      // Zero means the edge is used forwards (1), anything else backwards (-1).
      direction = read_value(value) != 0 ? -1 : 1;
    }
    pos += 6 + length;
  }
  if (!edge || !direction) return std::nullopt;
  return RawEdgeUse{*edge, *direction};
}

// Each edge use belongs to the nearest loop record above it, so nested loop records never
// repeat the uses of the loops inside them.
void CollectLoops(const TlvNode& node, std::vector<std::vector<RawEdgeUse>>& loops,
                  std::optional<std::size_t> current) {
  for (const TlvNode& child : node.children) {
    // here applies only to what lies below this child; later siblings go back to current. If loop
    // 0 holds use a, a nested loop with use b, and then use c, the result is {a, c} and {b}.
    std::optional<std::size_t> here = current;
    if (detail::IsTag(child.tag, "9411")) {
      loops.emplace_back();
      // An index is kept instead of a reference, because adding deeper loops may reallocate the
      // vector.
      here = loops.size() - 1;
    } else if (detail::IsTag(child.tag, "A00F") && current) {
      if (const auto use = ReadEdgeUse(child)) loops[*current].push_back(*use);
    }
    CollectLoops(child, loops, here);
  }
}

void ReadFaceTextures(const TlvNode& record, RawFace& face) {
  // Cleared first, so with several "DC05" records the last one decides, even if it has no
  // textures.
  face.front_texture_matrix.reset();
  face.back_texture_matrix.reset();
  std::vector<TlvRecord> level = parse_tlv_flat(record.payload);
  for (const char* tag : {"DD05", "B136", "B236", "1027"}) {
    const TlvRecord* next = FirstRecord(level, tag);
    if (next == nullptr) return;
    // next points into level. The new list is complete before the assignment destroys the old one,
    // and next is not used afterwards.
    level = parse_tlv_flat(next->payload);
  }
  face.front_texture_matrix = read_texture_matrix(level, "1127");
  face.back_texture_matrix = read_texture_matrix(level, "1227");
}

void DecodeFace(const TreeIndex& index, const TlvNode& record, GeometryBuilder& out) {
  const auto id = find_entity_id(index, record);
  if (!id) return;
  RawFace face;
  if (const TlvNode* n = index.First(record, "AD0D"); n != nullptr && n->payload.size() >= 24) {
    face.normal = ReadTriple(n->payload, 0);
  }
  if (const TlvNode* loopsRecord = index.First(record, "AE0D")) {
    std::vector<std::vector<RawEdgeUse>> loops;
    CollectLoops(*loopsRecord, loops, std::nullopt);
    for (auto& loop : loops) {
      // Loops without a usable edge are dropped, so positions in face.loops need not match the
      // loop records.
      if (!loop.empty()) face.loops.push_back(std::move(loop));
    }
  }
  for (const TlvNode& group : record.children) {
    if (!detail::IsTag(group.tag, "D007")) continue;
    for (const TlvNode& r : group.children) {
      if (detail::IsTag(r.tag, "D107") && !r.payload.empty()) {
        face.front_material = read_value(r.payload);
      } else if (detail::IsTag(r.tag, "DC05")) {
        ReadFaceTextures(r, face);
      } else if (detail::IsTag(r.tag, "D307") && !r.payload.empty()) {
        // Only the lowest bit counts: 5 sets the flag, 4 clears it.
        face.flag = (r.payload[0] & 1) != 0;
      } else if (detail::IsTag(r.tag, "D207") && !r.payload.empty()) {
        face.layer_id = std::to_string(read_value(r.payload));
      }
    }
  }
  for (const TlvNode& r : record.children) {
    // The back material is a direct child of the face, unlike the front one, which sits in a
    // "D007" group.
    if (detail::IsTag(r.tag, "AF0D") && !r.payload.empty()) face.back_material = read_value(r.payload);
  }
  Put(out.faces, *id, std::move(face));
}

void DecodeInstance(const TreeIndex& index, const TlvNode& record, GeometryBuilder& out) {
  RawInstance instance;
  instance.offset = record.offset;
  // The id may stay empty; the instance is kept all the same.
  instance.id = find_entity_id(index, record);
  // The walk does not go below an instance, so instances nested in it appear only in this copy.
  instance.records = CopyRecords(record.children);
  if (const TlvNode* g = index.First(record, "6819"); g != nullptr && g->payload.size() == 16) {
    instance.guid = to_hex(g->payload);
  }
  instance.definition_id = NonEmptyValue(index.First(record, "6719"));
  if (const TlvNode* n = index.First(record, "6519")) {
    instance.name.assign(n->payload.begin(), n->payload.end());
  }
  // 104 bytes are 13 doubles; with a shorter payload the transform is not filled at all.
  if (const TlvNode* t = index.First(record, "6619"); t != nullptr && t->payload.size() >= 104) {
    instance.transform.resize(13);
    for (std::size_t i = 0; i < 13; ++i) instance.transform[i] = read_f64(t->payload, i * 8);
  }
  for (const TlvNode& group : record.children) {
    if (!detail::IsTag(group.tag, "D007")) continue;
    for (const TlvNode& r : group.children) {
      if (detail::IsTag(r.tag, "D107") && !r.payload.empty()) {
        instance.material_id = read_value(r.payload);
      } else if (detail::IsTag(r.tag, "D207") && !r.payload.empty()) {
        instance.layer_id = std::to_string(read_value(r.payload));
      } else if (detail::IsTag(r.tag, "DC05")) {
        AttributeDictionaries found;
        extract_attribute_dictionaries(r.payload, found);
        for (auto& [name, dictionary] : found) {
          if (name == "dynamic_attributes") {
            // The text must be made before the dictionary is moved away below.
            instance.dynamic_attributes = attributes_to_text(dictionary);
          }
          // A later dictionary of the same name replaces the earlier one whole; their entries are
          // not merged.
          instance.attributes[name] = std::move(dictionary);
        }
      } else if (detail::IsTag(r.tag, "D307") && !r.payload.empty()) {
        instance.flag = (r.payload[0] & 1) != 0;
      }
    }
  }
  out.instances.push_back(std::move(instance));
}

void DecodeConstructionLine(const TreeIndex& index, const TlvNode& record, GeometryBuilder& out) {
  const TlvNode* line = index.First(record, "6A42");
  // The 64 bytes are origin (0), direction (24) and the two end parameters (48 and 56).
  if (line == nullptr || line->payload.size() < 64) return;
  RawConstructionLine result;
  result.origin = ReadTriple(line->payload, 0);
  result.direction = ReadTriple(line->payload, 24);
  const auto along = [&](double t) {
    return Point3{result.origin[0] + t * result.direction[0],
                  result.origin[1] + t * result.direction[1],
                  result.origin[2] + t * result.direction[2]};
  };
  const double t0 = read_f64(line->payload, 48);
  const double t1 = read_f64(line->payload, 56);
  // A parameter of magnitude 1e20 or more, or a NaN, leaves that end unset. With origin (1,0,0),
  // direction (0,2,0) and t0 = 3, start is (1,6,0).
  if (std::fabs(t0) < kUnbounded) result.start = along(t0);
  if (std::fabs(t1) < kUnbounded) result.end = along(t1);
  out.construction_lines.push_back(result);
}

void DecodeConstructionPoint(const TreeIndex& index, const TlvNode& record,
                             GeometryBuilder& out) {
  const TlvNode* point = index.First(record, "6D42");
  if (point != nullptr && point->payload.size() >= 24) {
    out.construction_points.push_back(ReadTriple(point->payload, 0));
  }
}

}  // namespace

void walk_entities(const TreeIndex& index, const std::vector<TlvNode>& records,
                   GeometryBuilder& builder) {
  for (const TlvNode& record : records) {
    const std::string& tag = record.tag;
    if (detail::IsTag(tag, "C409")) {
      DecodeVertex(index, record, builder);
    } else if (detail::IsTag(tag, "B80B")) {
      DecodeEdge(index, record, builder);
    } else if (detail::IsTag(tag, "2C4C")) {
      DecodeArcCurve(index, record, builder);
    } else if (detail::IsTag(tag, "AC0D")) {
      DecodeFace(index, record, builder);
    } else if (detail::IsTag(tag, "6419")) {
      DecodeInstance(index, record, builder);
    } else if (detail::IsTag(tag, "6942")) {
      DecodeConstructionLine(index, record, builder);
    } else if (detail::IsTag(tag, "6C42")) {
      DecodeConstructionPoint(index, record, builder);
    } else if (!detail::IsTag(tag, "7C15") && !record.children.empty()) {
      // Records without a decoder act as wrappers: they yield nothing themselves, but entities at
      // any depth below them are found.
      walk_entities(index, record.children, builder);
    }
  }
}

void walk_entities(const std::vector<TlvNode>& records, GeometryBuilder& builder) {
  // The temporary index lives until the whole walk has returned, so it is built once for the tree.
  walk_entities(TreeIndex(records), records, builder);
}

std::optional<std::int64_t> find_entity_id(const TreeIndex& index, const TlvNode& node) {
  const TlvNode* id = index.IdRecord(node);
  if (id == nullptr) return std::nullopt;
  // "DE05" holds the id directly; the other form has to go through wrapped_id first.
  const std::uint64_t value =
      detail::IsTag(id->tag, "DE05") ? read_value(id->payload) : read_value(wrapped_id(id->payload));
  return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> find_entity_id(const TlvNode& node) {
  // Builds a new index on each call; where one exists already, the other overload avoids that
  // work.
  return find_entity_id(TreeIndex(std::span<const TlvNode>(&node, 1)), node);
}

void collect_descendants(const std::vector<TlvNode>& records, const std::string& tag,
                         std::vector<const TlvNode*>& out) {
  for (const TlvNode& r : records) {
    // A parent comes before its descendants, and matches are searched further too, as is "7C15".
    // The pointers refer into records, which must outlive them unchanged.
    if (r.tag == tag) out.push_back(&r);
    collect_descendants(r.children, tag, out);
  }
}

std::optional<std::array<double, 9>> read_texture_matrix(const std::vector<TlvRecord>& records,
                                                         const std::string& tag) {
  const TlvRecord* outer = FirstRecord(records, tag);
  if (outer == nullptr) return std::nullopt;
  // l1 and l2 stay in named variables because mid and inner point into them.
  const std::vector<TlvRecord> l1 = parse_tlv_flat(outer->payload);
  const TlvRecord* mid = FirstRecord(l1, "1327");
  if (mid == nullptr) return std::nullopt;
  const std::vector<TlvRecord> l2 = parse_tlv_flat(mid->payload);
  const TlvRecord* inner = FirstRecord(l2, "1527");
  // Exactly 72 bytes, nine doubles, are accepted. Only the first record of each tag is tried, so a
  // bad first one is not made up for by a later one.
  if (inner == nullptr || inner->payload.size() != 72) return std::nullopt;
  std::array<double, 9> m{};
  for (std::size_t i = 0; i < 9; ++i) m[i] = read_f64(inner->payload, i * 8);
  return m;
}

}  // namespace skpfile
