// Dimension records: byte search for CC 5B, keyed value checks, point resolution.
#include "skpfile/src/scans/DimensionScan.h"

#include <algorithm>
#include <cstring>

#include "skpfile/Transform.h"
#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/Limits.h"
#include "skpfile/src/records/Tlv.h"

namespace skpfile {

namespace {

using Bytes = std::vector<std::uint8_t>;
using detail::WorkBudget;

// Finds dimension records by searching raw bytes for a two-byte lead, then checks each candidate
// by parsing it as a keyed value list. Resolve turns each of the two end values into a point,
// either stored inline or looked up by vertex id and moved by an instance transform. The maps
// passed in must therefore be filled before the scan. One work budget runs through all parses of a
// scan, nested ones included.
std::optional<std::array<double, 3>> ReadTriple(const Bytes* value) {
  if (value == nullptr || value->size() != 24) return std::nullopt;
  return std::array<double, 3>{read_f64(*value, 0), read_f64(*value, 8), read_f64(*value, 16)};
}

// Descends one keyed list per level and gives up with nullopt at the first missing link. The
// reference form goes 21003, 21500, then 21501 for the vertex id and 21502 for an optional
// instance path.
std::optional<std::array<double, 3>> Resolve(const VertexPositions& positions,
                                             const InstanceTransforms& transforms,
                                             const Bytes* value, WorkBudget& budget) {
  if (value == nullptr) return std::nullopt;
  const std::vector<KeyedValue> point = parse_keyed_values(*value, budget);
  const Bytes* blockValue = first_value(point, 21000);
  if (blockValue == nullptr) return std::nullopt;
  const std::vector<KeyedValue> block = parse_keyed_values(*blockValue, budget);
  const Bytes* kind = first_value(block, 21001);
  // Kind 1 holds the point inline; if its triple is missing or not 24 bytes the result is nullopt,
  // with no fallback to the reference form. A missing kind, another size or another value takes
  // the reference form.
  if (kind != nullptr && kind->size() == 4 && read_u32(*kind, 0) == 1) {
    return ReadTriple(first_value(block, 21002));
  }
  const Bytes* refsValue = first_value(block, 21003);
  if (refsValue == nullptr) return std::nullopt;
  const std::vector<KeyedValue> refs = parse_keyed_values(*refsValue, budget);
  const Bytes* refValue = first_value(refs, 21500);
  if (refValue == nullptr) return std::nullopt;
  const std::vector<KeyedValue> ref = parse_keyed_values(*refValue, budget);
  if (ref.empty()) return std::nullopt;
  const Bytes* vertex = first_value(ref, 21501);
  if (vertex == nullptr) return std::nullopt;
  // The hex text of the id bytes is the key, the same form the vertex scan stores.
  const std::array<double, 3>* found = positions.find(to_hex(*vertex));
  if (found == nullptr) return std::nullopt;
  const Bytes* path = first_value(ref, 21502);
  if (path != nullptr && !path->empty()) {
    const std::size_t n = (*path)[0];
    // The first path byte counts the id bytes after it, and only this first id is used. 02 AA BB
    // has size 3 > 2 and looks up AA BB; 02 AA is too short, so the point is returned
    // untransformed, as it is for an unknown id or an empty transform.
    if (n != 0 && path->size() > n) {
      const auto t = transforms.find(to_hex(std::span<const std::uint8_t>(*path).subspan(1, n)));
      if (t != transforms.end() && !t->second.empty()) {
        return transform_point(t->second, *found);
      }
    }
  }
  return *found;
}

}  // namespace

std::optional<std::array<double, 3>> resolve_dimension_point(
    const VertexPositions& positions, const InstanceTransforms& transforms,
    const std::optional<Bytes>& value) {
  if (!value) return std::nullopt;
  WorkBudget budget(detail::BudgetFor(value->size()), "the dimension scan");
  return Resolve(positions, transforms, &*value, budget);
}

std::vector<RawDimension> scan_dimensions(const Bytes& bytes, const VertexPositions& positions,
                                          const InstanceTransforms& transforms) {
  std::vector<RawDimension> out;
  WorkBudget budget(detail::BudgetFor(bytes.size()), "the dimension scan");
  std::size_t pos = 0;
  // `pos` never exceeds the buffer size, since it is at most one past a lead found before the last
  // byte, so the subtraction cannot wrap.
  while (bytes.size() - pos >= 2) {
    // The lead bytes CC 5B: the first byte found by memchr, then the second tested.
    const void* lead = std::memchr(bytes.data() + pos, 0xCC, bytes.size() - pos - 1);
    if (lead == nullptr) break;
    const auto off =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(lead) - bytes.data());
    // Advances a single byte whatever becomes of the candidate, so leads inside a rejected or even
    // an accepted record are tried too.
    pos = off + 1;
    // Reading off + 1 stays in range because memchr stops one byte short of the end.
    if (bytes[off + 1] != 0x5B) continue;
    if (bytes.size() - off < 6) continue;
    const std::size_t length = read_u32(bytes, off + 2);
    // The value must fit behind the 6 header bytes: with a lead at 50 in a 100-byte buffer,
    // lengths 40 to 44 pass.
    if (length < 40 || length > bytes.size() - off - 6) continue;
    const std::vector<KeyedValue> list =
        parse_keyed_values(std::span<const std::uint8_t>(bytes).subspan(off + 6, length), budget);
    const Bytes* first = first_value(list, 23501);
    const Bytes* second = first_value(list, 23502);
    if (first == nullptr || second == nullptr) continue;
    const auto start = Resolve(positions, transforms, first, budget);
    // The second point is resolved only if the first was, which spares budget on candidates that
    // are dropped anyway.
    const auto end = start ? Resolve(positions, transforms, second, budget) : std::nullopt;
    if (!start || !end) continue;
    RawDimension dimension;
    dimension.start = *start;
    dimension.end = *end;
    // From here on the values are optional: a missing or wrongly sized one leaves its field unset
    // and keeps the dimension.
    dimension.vector_23503 = ReadTriple(first_value(list, 23503));
    dimension.vector_23504 = ReadTriple(first_value(list, 23504));
    if (const Bytes* scalar = first_value(list, 23506); scalar != nullptr && scalar->size() == 8) {
      dimension.scalar_23506 = read_f64(*scalar, 0);
    }
    out.push_back(std::move(dimension));
  }
  return out;
}

}  // namespace skpfile
