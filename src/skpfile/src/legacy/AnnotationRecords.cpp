// Guide lines and points, section planes, fonts, linear dimensions and texts, with the
// dimension's connection paths.
#include <cmath>
#include <algorithm>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/EntityLists.h"
#include "skpfile/src/legacy/RecordLayouts.h"
#include "skpfile/src/legacy/TagProbes.h"

namespace skpfile::detail {
namespace {

// A line parameter of this size or more marks an open end, for which no end point is stored.
constexpr double kUnbounded = 1e20;
constexpr std::uint32_t kMaxPathLength = 1000;
// How far past the font reference read_text looks for its delimiter, in bytes.
constexpr std::uint64_t kTextWindow = 512;
// The bytes TextDelimiterAt covers, from p to p + 13.
constexpr std::uint64_t kTextDelimiter = 14;

// A connection path cut short is a format error, not a range error.
std::unexpected<LegacyError> PathTruncated() { return FormatError("legacy archive truncated"); }

std::array<double, 3> Along(const std::array<double, 3>& point,
                            const std::array<double, 3>& direction, double t) {
  return {point[0] + t * direction[0], point[1] + t * direction[1], point[2] + t * direction[2]};
}

// The guide line's tail has one length per file; the first line learns it from the tag
// that must follow.
std::uint64_t LearnGuideTail(const Archive& a) {
  // The version's preferred length is tried first, so it wins when several candidates land on
  // bytes that look like a tag.
  const std::uint64_t preferred = a.version == 17 ? 7 : 4;
  std::vector<std::uint64_t> first{preferred};
  for (const std::uint64_t c : {0, 4, 7}) {
    if (c != preferred) first.push_back(c);
  }
  for (const std::uint64_t c : first) {
    if (is_new_object_tag_at(a, a.cursor + c, NullTag::refused)) return c;
  }
  // A null tag is just two zero bytes and matches easily in the wrong place, so it counts only
  // after the strict pass has found nothing.
  for (const std::uint64_t c : {4, 0, 7}) {
    if (is_new_object_tag_at(a, a.cursor + c, NullTag::accepted)) return c;
  }
  return 4;
}

// Steps over a counted list of references and keeps none of them. Back references are skipped
// unresolved, but a new object goes through ref(), because its body has to be consumed and the
// slots in it numbered.
LegacyResult<> ReadPath(Archive& a) {
  if (auto room = a.require(4); !room) return room;
  const std::uint32_t count = *a.read_u32();
  if (count > kMaxPathLength) return FormatError("implausible dimension path length");
  for (std::uint32_t i = 0; i < count; ++i) {
    if (a.remaining() < 2) return PathTruncated();
    const std::uint16_t tag = *a.peek_u16();
    if (tag == 0x7FFF) {
      if (a.remaining() < 6) return PathTruncated();
      // 0x7FFF announces a 32-bit number. With its top bit clear this is a back reference, done
      // after 2 + 4 bytes.
      if ((*a.u32_at(a.cursor + 2) & 0x80000000u) == 0) {
        a.cursor += 6;
        continue;
      }
      // an inline object
      if (auto object = a.ref(); !object) return std::unexpected(std::move(object.error()));
    } else if ((tag & 0x8000) != 0) {
      // Takes in the class declaration 0xFFFF as well as a reference to a known class; an object
      // body follows both.
      if (auto object = a.ref(); !object) return std::unexpected(std::move(object.error()));
    } else {
      // A 16-bit back reference or a null tag, with nothing behind it.
      a.cursor += 2;
    }
  }
  return {};
}

// The caller must make sure that 14 bytes can be read at p. Offsets 4 and 5 are not tested and may
// hold any value. The last three bytes, FF FE FF, are already the marker of the string that holds
// the text.
bool TextDelimiterAt(std::span<const std::uint8_t> b, std::uint64_t p) {
  return b[p] == 1 && b[p + 1] == 0 && b[p + 2] == 0 && b[p + 3] == 0 && b[p + 6] <= 8 &&
         b[p + 7] == 0 && b[p + 8] == 0 && b[p + 9] == 0 && b[p + 10] == 1 &&
         b[p + 11] == 0xFF && b[p + 12] == 0xFE && b[p + 13] == 0xFF;
}

// The entity base and drawing block that guides, section planes and annotations open with.
LegacyResult<> ReadPlaced(Archive& a, V& v) {
  // Filled only to get past the base; these records do not keep their attribute slot.
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  return a.read_drawbase(v);
}

}  // namespace

// One entity reference and two paths, read only to move the cursor. read_dimension meets two such
// blocks with 32 bytes between them.
LegacyResult<> connection_paths(Archive& a) {
  if (a.remaining() < 2) return PathTruncated();
  if (auto entity = read_entity_ref(a); !entity) return std::unexpected(entity.error());
  if (auto path = ReadPath(a); !path) return path;
  return ReadPath(a);
}

LegacyResult<> read_construction_line(Archive& a, V& v, std::uint64_t) {
  v.kind = "constructionline";
  if (auto placed = ReadPlaced(a, v); !placed) return placed;
  const auto point = a.read_xyz();
  if (!point) return std::unexpected(point.error());
  v.point = *point;
  const auto direction = a.read_xyz();
  if (!direction) return std::unexpected(direction.error());
  v.more().direction = *direction;
  const auto t0 = a.read_f64();
  if (!t0) return std::unexpected(t0.error());
  const auto t1 = a.read_f64();
  if (!t1) return std::unexpected(t1.error());
  // With the point (1, 0, 0), the direction (0, 1, 0) and t0 = 2 the start is (1, 2, 0).
  if (std::fabs(*t0) < kUnbounded) v.more().start = Along(v.point, v.more().direction, *t0);
  if (std::fabs(*t1) < kUnbounded) v.more().end = Along(v.point, v.more().direction, *t1);
  // The probe looks ahead from the cursor, so it must run right after the two parameters. The
  // length is then kept in the archive, and later lines use it without probing.
  if (a.guide_tail_learned == 0) {
    a.guide_tail = LearnGuideTail(a);
    a.guide_tail_learned = 1;
  }
  return a.skip(a.guide_tail);
}

LegacyResult<> read_construction_point(Archive& a, V& v, std::uint64_t) {
  v.kind = "constructionpoint";
  if (auto placed = ReadPlaced(a, v); !placed) return placed;
  const auto point = a.read_xyz();
  if (!point) return std::unexpected(point.error());
  v.point = *point;
  // Three more doubles and a byte belong to the record and are read only to reach its end.
  if (auto unused = a.read_xyz(); !unused) return std::unexpected(unused.error());
  if (auto unused = a.read_u8(); !unused) return std::unexpected(unused.error());
  return {};
}

LegacyResult<> read_section_plane(Archive& a, V& v, std::uint64_t) {
  v.kind = "sectionplane";
  if (auto placed = ReadPlaced(a, v); !placed) return placed;
  // f64_at leaves the cursor in place, so the same eight bytes can still be read as the plane's
  // first value. A component of a unit normal does not exceed 1 beyond rounding, so a larger size
  // is taken as a sign that an object reference stands before the plane.
  const auto lead = a.f64_at(a.cursor);
  if (!lead) return std::unexpected(lead.error());
  if (std::fabs(*lead) > 1.0001) {
    if (auto object = a.ref(); !object) return std::unexpected(std::move(object.error()));
  }
  auto plane = a.read_doubles(4);
  if (!plane) return std::unexpected(plane.error());
  v.plane = std::move(*plane);
  // The names are optional, but come as a pair: without a string marker here the record ends and
  // both stay unset.
  if (string_marker_at(a.bytes, a.cursor)) {
    auto name = a.read_string();
    if (!name) return std::unexpected(std::move(name.error()));
    v.name = std::move(*name);
    auto second = a.read_string();
    if (!second) return std::unexpected(std::move(second.error()));
    v.more().name2 = std::move(*second);
  }
  return {};
}

// Stores nothing in the record. The font is read so that the cursor ends up behind it and the
// objects inside it take their slots.
LegacyResult<> read_font(Archive& a, V&, std::uint64_t) {
  if (auto container = a.ref(Expect("CAttributeContainer")); !container) {
    return std::unexpected(std::move(container.error()));
  }
  if (a.entity_flags == EntityFlags::present) {
    if (auto flags = skip_entity_flags(a); !flags) return flags;
  }
  if (auto name = a.read_string(); !name) return std::unexpected(std::move(name.error()));
  return a.skip(15);
}

LegacyResult<> read_dimension(Archive& a, V& v, std::uint64_t) {
  v.kind = "dimension";
  if (auto placed = ReadPlaced(a, v); !placed) return placed;
  auto text = a.read_string();
  if (!text) return std::unexpected(std::move(text.error()));
  v.more().text = std::move(*text);
  // From version 6 a font reference stands before the fixed block, which is then 37 bytes long
  // instead of 32.
  if (a.version >= 6) {
    if (auto font = a.ref(Expect("CSkFont")); !font) {
      return std::unexpected(std::move(font.error()));
    }
    if (auto skipped = a.skip(37); !skipped) return skipped;
  } else {
    if (auto skipped = a.skip(32); !skipped) return skipped;
  }
  if (auto paths = connection_paths(a); !paths) return paths;
  if (auto skipped = a.skip(32); !skipped) return skipped;
  if (auto paths = connection_paths(a); !paths) return paths;
  return a.skip(a.version >= 6 ? 72 : 68);
}

LegacyResult<> read_text(Archive& a, V& v, std::uint64_t) {
  v.kind = "text";
  if (auto placed = ReadPlaced(a, v); !placed) return placed;
  if (auto font = a.ref(Expect("CSkFont")); !font) return std::unexpected(std::move(font.error()));
  // The window ends at 512 bytes or at the end of the file, whichever is nearer, and the loop
  // bound keeps the 14 tested bytes inside it. With fewer bytes left the loop does not run and the
  // search fails.
  const std::uint64_t window_end = a.cursor + std::min(kTextWindow, a.remaining());
  std::optional<std::uint64_t> delimiter;
  for (std::uint64_t p = a.cursor; p + kTextDelimiter <= window_end; ++p) {
    if (TextDelimiterAt(a.bytes, p)) {
      delimiter = p;
      break;
    }
  }
  if (!delimiter) return FormatError("text delimiter not found");
  // Offset 11 is where the delimiter's string marker begins, which read_string needs to see.
  a.cursor = *delimiter + 11;
  auto text = a.read_string();
  if (!text) return std::unexpected(std::move(text.error()));
  v.more().text = std::move(*text);
  if (auto skipped = a.skip(5); !skipped) return skipped;
  // FF 7F is 0x7FFF in little-endian order. 32-bit back references behind the text are passed
  // over; one with the top bit set brings a new object and is left unread.
  while (a.remaining() >= 6 && a.bytes[a.cursor] == 0xFF && a.bytes[a.cursor + 1] == 0x7F &&
         (*a.u32_at(a.cursor + 2) & 0x80000000u) == 0) {
    a.cursor += 6;
  }
  return {};
}

}  // namespace skpfile::detail
