// Component definitions with their entity lists, instances and groups, cameras, thumbnails,
// images and relationships.
#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/EntityLists.h"
#include "skpfile/src/legacy/RecordLayouts.h"
#include "skpfile/src/legacy/TagProbes.h"
#include "skpfile/src/records/BinaryRead.h"

namespace skpfile::detail {
namespace {

// A larger layer count fails outright, while the entity and relationship counts below get a second
// chance through probe_count before the record is given up.
constexpr std::uint32_t kMaxDefinitionLayers = 10000;
constexpr std::uint32_t kMaxEntities = 5000000;
constexpr std::uint32_t kMaxRelationships = 100000;
// Offsets 0 to 95 behind the cursor are tried when looking for the thumbnail's tag.
constexpr std::uint64_t kThumbnailSearch = 96;

// Pops the entity list's resync counter however the list ends.
class ResyncCounter {
 public:
  // The new zero belongs to this list alone. CheckEdgeUseParent raises the last counter, so a
  // resync inside a nested definition's list does not let the outer list end early.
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

// Bytes between the entity base and the layer count, which read_definition skips unread. The
// bounds are inclusive: version 16 still takes 20 bytes, version 17 takes 22.
std::uint64_t DefinitionLeadLength(int version) {
  if (version <= 3) return 13;
  if (version == 4) return 19;
  if (version <= 16) return 20;
  return 22;
}

LegacyResult<> ReadDefinitionLayers(Archive& a) {
  const auto count = a.read_u32();
  if (!count) return std::unexpected(count.error());
  if (*count > kMaxDefinitionLayers) return FormatError("implausible def layers");
  // Null tags are stepped over without counting, so the loop has no increment of its own. With a
  // count of 2 and the tags null, layer, null, layer, all four are consumed. Each null moves the
  // cursor by two bytes, so the file's length bounds the loop.
  for (std::uint32_t read = 0; read < *count;) {
    if (a.remaining() >= 2 && *a.peek_u16() == 0) {
      a.cursor += 2;
      continue;
    }
    if (auto layer = a.ref(Expect("CLayer")); !layer) {
      return std::unexpected(std::move(layer.error()));
    }
    ++read;
  }
  // In version 19 one more null tag may follow the last layer. Left in place, it would be taken
  // for the marker that read_definition reads next, and the entity count would be read two bytes
  // early.
  if (a.version == 19 && *count > 0 && a.remaining() >= 2 && *a.peek_u16() == 0) a.cursor += 2;
  return {};
}

LegacyResult<std::uint32_t> ReadDefinitionEntityCount(Archive& a) {
  // From version 20 the probe comes first. On success it has already set the cursor behind the
  // count; on failure the cursor has not moved, and the fixed layout below is read from the same
  // place.
  if (a.version >= 20) {
    if (const auto found = probe_count(a, a.cursor, kMaxEntities)) return *found;
  }
  if (auto unused = a.read_u32(); !unused) return std::unexpected(unused.error());
  const std::uint64_t count_position = a.cursor;
  const auto stored = a.read_u32();
  if (!stored) return std::unexpected(stored.error());
  std::uint32_t count = *stored;
  // A stored zero is doubted too, but it stands if the probe finds nothing, and the list is then
  // empty. An oversized count that the probe cannot replace fails below. The probe starts at the
  // stored count, not behind it.
  if (count == 0 || count > kMaxEntities) {
    if (const auto found = probe_count(a, count_position, kMaxEntities)) count = *found;
  }
  if (count > kMaxEntities) return FormatError("implausible def entities");
  return count;
}

LegacyResult<> SkipRelationships(Archive& a) {
  const std::uint64_t count_position = a.cursor;
  const auto stored = a.read_u32();
  if (!stored) return std::unexpected(stored.error());
  std::uint32_t count = *stored;
  // Unlike the entity count, a zero is accepted here as it is. Only an implausibly large value
  // suggests that the entity list ended in the wrong place and starts a probe.
  if (count > kMaxRelationships) {
    const auto found = probe_count(a, count_position, kMaxRelationships);
    if (!found) return FormatError("definition list misaligned");
    count = *found;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    auto relationship = a.ref(Expect("CRelationship"));
    if (!relationship) return std::unexpected(std::move(relationship.error()));
  }
  return {};
}

// The tag may declare the class by name or refer to the slot where an earlier declaration was
// recorded, so both forms are tested. The cursor is not moved.
bool ThumbnailAt(const Archive& a, std::uint64_t p) {
  if (class_declaration_at(a.bytes, p, "CThumbnail")) return true;
  const auto known = a.classes.find("CThumbnail");
  return known != a.classes.end() && is_class_ref_at(a.bytes, p, known->second);
}

// The bytes before the thumbnail hold the definition's flags.
LegacyResult<> ReadThumbnailGap(Archive& a, V& v) {
  // The gap has no stored length: it is the smallest offset at which a thumbnail tag stands. The
  // flags are therefore addressed backwards from the tag. With a gap of 12, the flag byte is g[3]
  // and the four-byte value is g[8] to g[11].
  std::uint64_t gap = 0;
  for (;; ++gap) {
    if (gap >= kThumbnailSearch || a.cursor + gap + 26 > a.bytes.size()) {
      return FormatError("definition thumbnail not found");
    }
    if (ThumbnailAt(a, a.cursor + gap)) break;
  }
  const std::uint8_t* g = a.bytes.data() + a.cursor;
  // A gap shorter than 9 bytes has no such byte, and the first two flags keep the values they had.
  if (gap >= 9) {
    const std::uint8_t b = g[gap - 9];
    v.more().definition_flags[0] = b & 1;
    v.more().definition_flags[1] = (b >> 1) & 1;
  }
  // The third flag is set when the four bytes just before the thumbnail hold exactly 1 in
  // little-endian order; other values leave it untouched.
  if (gap >= 4 && g[gap - 4] == 1 && g[gap - 3] == 0 && g[gap - 2] == 0 && g[gap - 1] == 0) {
    v.more().definition_flags[2] = 1;
  }
  // The cursor ends on the thumbnail's tag itself, which read_definition then reads as a
  // reference.
  return a.skip(gap);
}

}  // namespace

LegacyResult<std::optional<std::uint64_t>> read_entity_ref(Archive& a) {
  const auto tag = a.read_u16();
  if (!tag) return std::unexpected(tag.error());
  if (*tag == 0) return std::nullopt;
  // 0x7FFF announces a 32-bit index. It must be tested before the high bit, which it lacks, or it
  // would be returned as index 32767. So 0x0012 gives 18, 0x7FFF followed by 70000 gives 70000,
  // and 0x8003 fails. The index is returned raw, without resolve_backref.
  if (*tag == 0x7FFF) {
    const auto big = a.read_u32();
    if (!big) return std::unexpected(big.error());
    if ((*big & 0x80000000u) != 0) return FormatError("entity ref is a new object");
    return *big;
  }
  if ((*tag & 0x8000) != 0) return FormatError("entity ref is a new object");
  return *tag;
}

LegacyResult<> read_entity_list(Archive& a, std::vector<ObjectRef>& out, std::uint32_t count,
                                EarlyEnd early_end) {
  const ResyncCounter counter(a);
  for (std::uint32_t read = 0; read < count; ++read) {
    // After a resync the count may include objects that were skipped, so the list also stops where
    // the definition's trailer seems to begin: a zero relationship count (4 bytes), a u16 (2) and
    // the id (16), 22 bytes in all, then the three marker bytes of the name. The cursor stays on
    // the zero for SkipRelationships to read.
    if (early_end == EarlyEnd::allowed && a.resync_counters.back() > 0 && a.remaining() >= 25 &&
        *a.u32_at(a.cursor) == 0 && string_marker_at(a.bytes, a.cursor + 22)) {
      return {};
    }
    auto entity = a.ref();
    if (!entity) return std::unexpected(std::move(entity.error()));
    out.push_back(std::move(*entity));
  }
  return {};
}

std::optional<std::uint32_t> probe_count(Archive& a, std::uint64_t p, std::uint32_t limit) {
  const std::uint64_t size = a.bytes.size();
  // The first test keeps p + 11 in the loop below from wrapping around.
  if (p > UINT64_MAX - 12 || p > size || size - p < 4) return std::nullopt;
  std::optional<std::uint64_t> marker;
  for (std::uint64_t q = p; q <= p + 11 && q + 5 <= size; ++q) {
    if (string_marker_at(a.bytes, q)) {
      marker = q;
      break;
    }
  }
  // The byte behind the three marker bytes is the string's length, and only an empty string is
  // accepted as the anchor. Just the first marker found is considered.
  if (!marker || a.bytes[*marker + 3] != 0) return std::nullopt;
  // Eight candidates, four bytes apart, are tried. With the marker at 100 they lie at 105, 109 and
  // so on up to 133. The first with a plausible value and a plausible tag behind it wins.
  for (std::uint64_t j = 5; j <= 33; j += 4) {
    const std::uint64_t c = *marker + j;
    if (c + 4 > size) return std::nullopt;
    const std::uint32_t v = skpfile::read_u32(a.bytes, c);
    if (v < 1 || v > limit || c + 6 > size) continue;
    const std::uint16_t t = skpfile::read_u16(a.bytes, c + 4);
    bool starts_object = t == 0 || t == 0x7FFF || t == 0xFFFF;
    // With the high bit set, the low 15 bits must name a slot that holds a class. Otherwise the
    // tag is a back-reference and must point below the next free slot, at something already
    // numbered.
    if (!starts_object && (t & 0x8000) != 0) {
      const SlotEntry* found = a.slots.find(t & 0x7FFF);
      starts_object = found != nullptr && found->is_class;
    } else if (!starts_object) {
      starts_object = t < a.next_slot;
    }
    if (starts_object) {
      // The cursor moves on success alone; callers rely on this to carry on from the old position
      // when nothing is found.
      a.cursor = c + 4;
      return v;
    }
  }
  return std::nullopt;
}

LegacyResult<> read_definition(Archive& a, V& v, std::uint64_t) {
  v.kind = "definition";
  // The attribute slot is read to get past the base and is then dropped, whereas read_instance
  // keeps its own.
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  if (auto lead = a.skip(DefinitionLeadLength(a.version)); !lead) return lead;
  if (auto layers = ReadDefinitionLayers(a); !layers) return layers;
  const auto marker = a.read_u16();
  if (!marker) return std::unexpected(marker.error());
  // The wide form carries four more bytes, which must be consumed or the entity count would be
  // misread.
  if (*marker == 0x7FFF) {
    if (auto big = a.read_u32(); !big) return std::unexpected(big.error());
  }
  const auto count = ReadDefinitionEntityCount(a);
  if (!count) return std::unexpected(count.error());
  if (auto list = read_entity_list(a, v.refs, *count, EarlyEnd::allowed); !list) return list;
  if (auto relationships = SkipRelationships(a); !relationships) return relationships;
  if (auto unused = a.read_u16(); !unused) return std::unexpected(unused.error());
  // Up to four filler bytes may precede the 16-byte id. The name's marker, 16 bytes further on,
  // shows where the id starts; with no match nothing is skipped.
  for (std::uint64_t k = 0; k <= 4; ++k) {
    if (string_marker_at(a.bytes, a.cursor + 16 + k)) {
      if (auto skipped = a.skip(k); !skipped) return skipped;
      break;
    }
  }
  const auto id = a.read_bytes(16);
  if (!id) return std::unexpected(id.error());
  AppendHex(v.more().hex_id, *id);
  auto name = a.read_string();
  if (!name) return std::unexpected(std::move(name.error()));
  v.name = std::move(*name);
  for (int i = 0; i < 2; ++i) {
    if (auto text = a.read_string(); !text) return std::unexpected(std::move(text.error()));
  }
  if (auto unused = a.read_u32(); !unused) return std::unexpected(unused.error());
  if (auto gap = ReadThumbnailGap(a, v); !gap) return gap;
  if (auto thumbnail = a.ref(Expect("CThumbnail")); !thumbnail) {
    return std::unexpected(std::move(thumbnail.error()));
  }
  return {};
}

LegacyResult<> read_instance(Archive& a, V& v, std::uint64_t) {
  v.kind = "instance";
  if (auto base = a.read_entity_base(v.attributes_slot); !base) return base;
  if (auto base = a.read_drawbase(v); !base) return base;
  const auto target = a.ref(Expect("CComponentDefinition"));
  if (!target) return std::unexpected(target.error());
  // Just the slot is kept, so the definition itself is not held by the instance.
  v.target_slot = target->slot;
  auto transform = a.read_doubles(13);
  if (!transform) return std::unexpected(transform.error());
  v.transform = std::move(*transform);
  // Before version 5 the name is optional and its marker tells whether it is there; from version 5
  // a missing string is an error.
  if (a.version >= 5 || string_marker_at(a.bytes, a.cursor)) {
    auto name = a.read_string();
    if (!name) return std::unexpected(std::move(name.error()));
    v.name = std::move(*name);
  }
  if (a.version >= 14) return a.skip(16);
  return {};
}

// Nothing is stored. The record is walked so that the cursor ends exactly behind it, where the
// enclosing thumbnail continues.
LegacyResult<> read_camera(Archive& a, V&, std::uint64_t) {
  if (auto skipped = a.skip(137); !skipped) return skipped;
  if (auto unused = a.read_u16(); !unused) return std::unexpected(unused.error());
  if (auto text = a.read_string(); !text) return std::unexpected(std::move(text.error()));
  return a.skip(a.version >= 6 ? 33 : 10);
}

LegacyResult<> read_thumbnail(Archive& a, V&, std::uint64_t) {
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  // Up to version 3 the contents are a fixed inline block. Versions 4 and 5 hold a camera
  // reference, and from version 6 an image reference follows it.
  if (a.version <= 3) return a.skip(129);
  if (auto camera = a.ref(Expect("CCamera")); !camera) {
    return std::unexpected(std::move(camera.error()));
  }
  if (a.version >= 6) {
    if (auto dib = a.ref(Expect("CDib")); !dib) return std::unexpected(std::move(dib.error()));
  }
  return {};
}

LegacyResult<> read_image(Archive& a, V& v, std::uint64_t) {
  v.kind = "image";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  if (auto base = a.read_drawbase(v); !base) return base;
  const auto target = a.ref();
  if (!target) return std::unexpected(target.error());
  v.target_slot = target->slot;
  auto transform = a.read_doubles(12);
  if (!transform) return std::unexpected(transform.error());
  v.transform = std::move(*transform);
  // Twelve numbers are kept and this thirteenth is dropped, while read_instance keeps all 13.
  if (auto unused = a.read_f64(); !unused) return std::unexpected(unused.error());
  if (auto text = a.read_string(); !text) return std::unexpected(std::move(text.error()));
  const auto id = a.read_bytes(16);
  if (!id) return std::unexpected(id.error());
  AppendHex(v.more().hex_id, *id);
  return {};
}

LegacyResult<> read_relationship(Archive& a, V& v, std::uint64_t) {
  v.kind = "relationship";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  // Both ends are read to move past them and to reject a new object there; neither is stored.
  for (int i = 0; i < 2; ++i) {
    if (auto entity = read_entity_ref(a); !entity) return std::unexpected(entity.error());
  }
  return {};
}

}  // namespace skpfile::detail
