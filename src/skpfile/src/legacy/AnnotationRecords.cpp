// Guide lines and points, section planes, fonts, linear dimensions and texts, with the
// dimension's connection paths.
#include <cmath>
#include <algorithm>
#include <stdexcept>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/EntityLists.h"
#include "skpfile/src/legacy/RecordLayouts.h"
#include "skpfile/src/legacy/TagProbes.h"
#include "skpfile/src/records/BinaryRead.h"

namespace skpfile::detail {
namespace {

constexpr double kUnbounded = 1e20;
constexpr std::uint32_t kMaxPathLength = 1000;
constexpr std::uint64_t kTextWindow = 512;
constexpr std::uint64_t kTextDelimiter = 14;

[[noreturn]] void PathTruncated() { throw std::runtime_error("legacy archive truncated"); }

std::array<double, 3> Along(const std::array<double, 3>& point,
                            const std::array<double, 3>& direction, double t) {
  return {point[0] + t * direction[0], point[1] + t * direction[1], point[2] + t * direction[2]};
}

// The guide line's tail has one length per file; the first line learns it from the tag
// that must follow.
std::uint64_t LearnGuideTail(const Archive& a) {
  const std::uint64_t preferred = a.version == 17 ? 7 : 4;
  std::vector<std::uint64_t> first{preferred};
  for (const std::uint64_t c : {0, 4, 7}) {
    if (c != preferred) first.push_back(c);
  }
  for (const std::uint64_t c : first) {
    if (is_new_object_tag_at(a, a.cursor + c, NullTag::refused)) return c;
  }
  for (const std::uint64_t c : {4, 0, 7}) {
    if (is_new_object_tag_at(a, a.cursor + c, NullTag::accepted)) return c;
  }
  return 4;
}

void ReadPath(Archive& a) {
  a.require(4);
  const std::uint32_t count = a.read_u32();
  if (count > kMaxPathLength) throw std::runtime_error("implausible dimension path length");
  for (std::uint32_t i = 0; i < count; ++i) {
    if (a.remaining() < 2) PathTruncated();
    const std::uint16_t tag = a.peek_u16();
    if (tag == 0x7FFF) {
      if (a.remaining() < 6) PathTruncated();
      if ((skpfile::read_u32(a.bytes, a.cursor + 2) & 0x80000000u) == 0) {
        a.cursor += 6;
        continue;
      }
      (void)a.ref();  // an inline object
    } else if ((tag & 0x8000) != 0) {
      (void)a.ref();
    } else {
      a.cursor += 2;
    }
  }
}

bool TextDelimiterAt(std::span<const std::uint8_t> b, std::uint64_t p) {
  return b[p] == 1 && b[p + 1] == 0 && b[p + 2] == 0 && b[p + 3] == 0 && b[p + 6] <= 8 &&
         b[p + 7] == 0 && b[p + 8] == 0 && b[p + 9] == 0 && b[p + 10] == 1 &&
         b[p + 11] == 0xFF && b[p + 12] == 0xFE && b[p + 13] == 0xFF;
}

}  // namespace

void connection_paths(Archive& a) {
  if (a.remaining() < 2) PathTruncated();
  (void)read_entity_ref(a);
  ReadPath(a);
  ReadPath(a);
}

void read_construction_line(Archive& a, V& v, std::uint64_t) {
  v.kind = "constructionline";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.read_drawbase(v);
  v.point = a.read_xyz();
  v.more().direction = a.read_xyz();
  const double t0 = a.read_f64();
  const double t1 = a.read_f64();
  if (std::fabs(t0) < kUnbounded) v.more().start = Along(v.point, v.more().direction, t0);
  if (std::fabs(t1) < kUnbounded) v.more().end = Along(v.point, v.more().direction, t1);
  if (a.guide_tail_learned == 0) {
    a.guide_tail = LearnGuideTail(a);
    a.guide_tail_learned = 1;
  }
  a.skip(a.guide_tail);
}

void read_construction_point(Archive& a, V& v, std::uint64_t) {
  v.kind = "constructionpoint";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.read_drawbase(v);
  v.point = a.read_xyz();
  (void)a.read_xyz();
  (void)a.read_u8();
}

void read_section_plane(Archive& a, V& v, std::uint64_t) {
  v.kind = "sectionplane";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.read_drawbase(v);
  if (std::fabs(skpfile::read_f64(a.bytes, a.cursor)) > 1.0001) (void)a.ref();
  v.plane = a.read_doubles(4);
  if (string_marker_at(a.bytes, a.cursor)) {
    v.name = a.read_string();
    v.more().name2 = a.read_string();
  }
}

void read_font(Archive& a, V&, std::uint64_t) {
  (void)a.ref(Expect("CAttributeContainer"));
  if (a.entity_flags == EntityFlags::present) skip_entity_flags(a);
  (void)a.read_string();
  a.skip(15);
}

void read_dimension(Archive& a, V& v, std::uint64_t) {
  v.kind = "dimension";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.read_drawbase(v);
  v.more().text = a.read_string();
  if (a.version >= 6) {
    (void)a.ref(Expect("CSkFont"));
    a.skip(37);
  } else {
    a.skip(32);
  }
  connection_paths(a);
  a.skip(32);
  connection_paths(a);
  a.skip(a.version >= 6 ? 72 : 68);
}

void read_text(Archive& a, V& v, std::uint64_t) {
  v.kind = "text";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.read_drawbase(v);
  (void)a.ref(Expect("CSkFont"));
  const std::uint64_t window_end = a.cursor + std::min(kTextWindow, a.remaining());
  std::optional<std::uint64_t> delimiter;
  for (std::uint64_t p = a.cursor; p + kTextDelimiter <= window_end; ++p) {
    if (TextDelimiterAt(a.bytes, p)) {
      delimiter = p;
      break;
    }
  }
  if (!delimiter) throw std::runtime_error("text delimiter not found");
  a.cursor = *delimiter + 11;
  v.more().text = a.read_string();
  a.skip(5);
  while (a.remaining() >= 6 && a.bytes[a.cursor] == 0xFF && a.bytes[a.cursor + 1] == 0x7F &&
         (skpfile::read_u32(a.bytes, a.cursor + 2) & 0x80000000u) == 0) {
    a.cursor += 6;
  }
}

}  // namespace skpfile::detail
