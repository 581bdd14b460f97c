// Component definitions with their entity lists, instances and groups, cameras, thumbnails,
// images and relationships.
#include <stdexcept>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/EntityLists.h"
#include "skpfile/src/legacy/RecordLayouts.h"
#include "skpfile/src/legacy/TagProbes.h"
#include "skpfile/src/records/BinaryRead.h"

namespace skpfile::detail {
namespace {

constexpr std::uint32_t kMaxDefinitionLayers = 10000;
constexpr std::uint32_t kMaxEntities = 5000000;
constexpr std::uint32_t kMaxRelationships = 100000;
constexpr std::uint64_t kThumbnailSearch = 96;

// Pops the entity list's resync counter however the list ends.
class ResyncCounter {
 public:
  explicit ResyncCounter(Archive& archive) : archive_(archive) {
    archive_.resync_counters.push_back(0);
  }
  ~ResyncCounter() { archive_.resync_counters.pop_back(); }
  ResyncCounter(const ResyncCounter&) = delete;
  ResyncCounter& operator=(const ResyncCounter&) = delete;

 private:
  Archive& archive_;
};

void AppendHex(std::string& out, const std::vector<std::uint8_t>& bytes) {
  out += skpfile::to_hex(bytes);
}

std::uint64_t DefinitionLeadLength(int version) {
  if (version <= 3) return 13;
  if (version == 4) return 19;
  if (version <= 16) return 20;
  return 22;
}

void ReadDefinitionLayers(Archive& a) {
  const std::uint32_t count = a.read_u32();
  if (count > kMaxDefinitionLayers) throw std::runtime_error("implausible def layers");
  for (std::uint32_t read = 0; read < count;) {
    if (a.remaining() >= 2 && a.peek_u16() == 0) {
      a.cursor += 2;
      continue;
    }
    (void)a.ref(Expect("CLayer"));
    ++read;
  }
  if (a.version == 19 && count > 0 && a.remaining() >= 2 && a.peek_u16() == 0) a.cursor += 2;
}

std::uint32_t ReadDefinitionEntityCount(Archive& a) {
  if (a.version >= 20) {
    if (const auto found = probe_count(a, a.cursor, kMaxEntities)) return *found;
  }
  (void)a.read_u32();
  const std::uint64_t count_position = a.cursor;
  std::uint32_t count = a.read_u32();
  if (count == 0 || count > kMaxEntities) {
    if (const auto found = probe_count(a, count_position, kMaxEntities)) count = *found;
  }
  if (count > kMaxEntities) throw std::runtime_error("implausible def entities");
  return count;
}

void SkipRelationships(Archive& a) {
  const std::uint64_t count_position = a.cursor;
  std::uint32_t count = a.read_u32();
  if (count > kMaxRelationships) {
    const auto found = probe_count(a, count_position, kMaxRelationships);
    if (!found) throw std::runtime_error("definition list misaligned");
    count = *found;
  }
  for (std::uint32_t i = 0; i < count; ++i) (void)a.ref(Expect("CRelationship"));
}

bool ThumbnailAt(const Archive& a, std::uint64_t p) {
  if (class_declaration_at(a.bytes, p, "CThumbnail")) return true;
  const auto known = a.classes.find("CThumbnail");
  return known != a.classes.end() && is_class_ref_at(a.bytes, p, known->second);
}

// The bytes before the thumbnail hold the definition's flags.
void ReadThumbnailGap(Archive& a, V& v) {
  std::uint64_t gap = 0;
  for (;; ++gap) {
    if (gap >= kThumbnailSearch || a.cursor + gap + 26 > a.bytes.size()) {
      throw std::runtime_error("definition thumbnail not found");
    }
    if (ThumbnailAt(a, a.cursor + gap)) break;
  }
  const std::uint8_t* g = a.bytes.data() + a.cursor;
  if (gap >= 9) {
    const std::uint8_t b = g[gap - 9];
    v.more().definition_flags[0] = b & 1;
    v.more().definition_flags[1] = (b >> 1) & 1;
  }
  if (gap >= 4 && g[gap - 4] == 1 && g[gap - 3] == 0 && g[gap - 2] == 0 && g[gap - 1] == 0) {
    v.more().definition_flags[2] = 1;
  }
  a.skip(gap);
}

}  // namespace

std::optional<std::uint64_t> read_entity_ref(Archive& a) {
  const std::uint16_t tag = a.read_u16();
  if (tag == 0) return std::nullopt;
  if (tag == 0x7FFF) {
    const std::uint32_t big = a.read_u32();
    if ((big & 0x80000000u) != 0) throw std::runtime_error("entity ref is a new object");
    return big;
  }
  if ((tag & 0x8000) != 0) throw std::runtime_error("entity ref is a new object");
  return tag;
}

void read_entity_list(Archive& a, std::vector<ObjectRef>& out, std::uint32_t count,
                      EarlyEnd early_end) {
  const ResyncCounter counter(a);
  for (std::uint32_t read = 0; read < count; ++read) {
    if (early_end == EarlyEnd::allowed && a.resync_counters.back() > 0 && a.remaining() >= 25 &&
        skpfile::read_u32(a.bytes, a.cursor) == 0 && string_marker_at(a.bytes, a.cursor + 22)) {
      return;
    }
    out.push_back(a.ref());
  }
}

std::optional<std::uint32_t> probe_count(Archive& a, std::uint64_t p, std::uint32_t limit) {
  const std::uint64_t size = a.bytes.size();
  if (p > UINT64_MAX - 12 || p > size || size - p < 4) return std::nullopt;
  std::optional<std::uint64_t> marker;
  for (std::uint64_t q = p; q <= p + 11 && q + 5 <= size; ++q) {
    if (string_marker_at(a.bytes, q)) {
      marker = q;
      break;
    }
  }
  if (!marker || a.bytes[*marker + 3] != 0) return std::nullopt;
  for (std::uint64_t j = 5; j <= 33; j += 4) {
    const std::uint64_t c = *marker + j;
    if (c + 4 > size) return std::nullopt;
    const std::uint32_t v = skpfile::read_u32(a.bytes, c);
    if (v < 1 || v > limit || c + 6 > size) continue;
    const std::uint16_t t = skpfile::read_u16(a.bytes, c + 4);
    bool starts_object = t == 0 || t == 0x7FFF || t == 0xFFFF;
    if (!starts_object && (t & 0x8000) != 0) {
      const SlotEntry* found = a.slots.find(t & 0x7FFF);
      starts_object = found != nullptr && found->is_class;
    } else if (!starts_object) {
      starts_object = t < a.next_slot;
    }
    if (starts_object) {
      a.cursor = c + 4;
      return v;
    }
  }
  return std::nullopt;
}

void read_definition(Archive& a, V& v, std::uint64_t) {
  v.kind = "definition";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.skip(DefinitionLeadLength(a.version));
  ReadDefinitionLayers(a);
  if (a.read_u16() == 0x7FFF) (void)a.read_u32();
  const std::uint32_t count = ReadDefinitionEntityCount(a);
  read_entity_list(a, v.refs, count, EarlyEnd::allowed);
  SkipRelationships(a);
  (void)a.read_u16();
  for (std::uint64_t k = 0; k <= 4; ++k) {
    if (string_marker_at(a.bytes, a.cursor + 16 + k)) {
      a.skip(k);
      break;
    }
  }
  AppendHex(v.more().hex_id, a.read_bytes(16));
  v.name = a.read_string();
  (void)a.read_string();
  (void)a.read_string();
  (void)a.read_u32();
  ReadThumbnailGap(a, v);
  (void)a.ref(Expect("CThumbnail"));
}

void read_instance(Archive& a, V& v, std::uint64_t) {
  v.kind = "instance";
  a.read_entity_base(v.attributes_slot);
  a.read_drawbase(v);
  v.target_slot = a.ref(Expect("CComponentDefinition")).slot;
  v.transform = a.read_doubles(13);
  if (a.version >= 5 || string_marker_at(a.bytes, a.cursor)) v.name = a.read_string();
  if (a.version >= 14) a.skip(16);
}

void read_camera(Archive& a, V&, std::uint64_t) {
  a.skip(137);
  (void)a.read_u16();
  (void)a.read_string();
  a.skip(a.version >= 6 ? 33 : 10);
}

void read_thumbnail(Archive& a, V&, std::uint64_t) {
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  if (a.version <= 3) {
    a.skip(129);
    return;
  }
  (void)a.ref(Expect("CCamera"));
  if (a.version >= 6) (void)a.ref(Expect("CDib"));
}

void read_image(Archive& a, V& v, std::uint64_t) {
  v.kind = "image";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.read_drawbase(v);
  v.target_slot = a.ref().slot;
  v.transform = a.read_doubles(12);
  (void)a.read_f64();
  (void)a.read_string();
  AppendHex(v.more().hex_id, a.read_bytes(16));
}

void read_relationship(Archive& a, V& v, std::uint64_t) {
  v.kind = "relationship";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  (void)read_entity_ref(a);
  (void)read_entity_ref(a);
}

}  // namespace skpfile::detail
