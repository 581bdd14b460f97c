// Key order, small helpers and the model reads of the bevel's records.
#include "model/src/bevel/BevelRecords.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "model/src/state/FlatSlots.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/SpatialGrid.h"

namespace model::detail {

// Orders points and segments by exact coordinates, keeps segments without repeats in an
// open-addressed hash table, and reads mapped vertex positions from the model. Added segments wait
// in `pending_` until `Seal` moves them to `segments_` and enters them in `slots_`; `contains`
// consults both, so it answers before and after sealing. Lookups compare ends in stored order, so
// both sides must come through `CanonicalSegment` for direction not to matter. A failed model read
// is handed back as an error in place of a position.
std::partial_ordering ComparePoints(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  for (int axis = 0; axis < 3; ++axis) {
    const std::partial_ordering order = a[axis] <=> b[axis];
    // The first differing axis decides: (1, 5, 0) is greater than (1, 3, 9) by y alone. Unordered
    // is not equivalent either, so a NaN leaves here.
    if (order != std::partial_ordering::equivalent) return order;
  }
  return std::partial_ordering::equivalent;
}

std::partial_ordering CompareSegments(const PointPair& a, const PointPair& b) {
  const std::partial_ordering first = ComparePoints(a.first, b.first);
  if (first != std::partial_ordering::equivalent) return first;
  return ComparePoints(a.second, b.second);
}

PointPair CanonicalSegment(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  // Equal or unordered points keep the order given.
  return ComparePoints(b, a) < 0 ? PointPair{b, a} : PointPair{a, b};
}

namespace {

bool SameSegment(const PointPair& a, const PointPair& b) { return a.first == b.first && a.second == b.second; }

// The bits of `c` with -0 made 0, so that equal coordinates hash alike.
std::uint64_t CoordinateBits(double c) { return std::bit_cast<std::uint64_t>(c + 0.0); }

}  // namespace

std::uint32_t SegmentTable::Tag(const PointPair& segment) {
  std::uint64_t h = 0;
  for (const cgmath::Point3<double>* p : {&segment.first, &segment.second}) {
    // The rotation makes the hash depend on the order of coordinates, so a segment and its reverse
    // generally get different tags.
    for (int axis = 0; axis < 3; ++axis) h = std::rotl((h ^ CoordinateBits((*p)[axis])) * kHashMix, 29);
  }
  return static_cast<std::uint32_t>(Mix(h) >> 32);
}

void SegmentTable::Rehash(std::size_t capacity) {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(capacity, 0);
  // `capacity` must be a power of two above 1. For 16 the shift is 28, so the top four tag bits
  // pick a slot from 0 to 15.
  shift_ = 32 - static_cast<unsigned>(std::countr_zero(capacity));
  const std::size_t mask = capacity - 1;
  for (const std::uint64_t slot : old) {
    if (slot == 0) continue;
    // The tag kept in the slot is enough to place it again; entries are already distinct, so no
    // segment is compared.
    std::size_t i = static_cast<std::size_t>((slot >> 32) >> shift_);
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

std::size_t SegmentTable::FreeSlotFor(const PointPair& segment, std::uint32_t tag) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = tag >> shift_;
  // Needs a non-empty table, and ends only because at least half the slots are free.
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot >> 32 == tag && SameSegment(segments_[(slot & 0xffffffffu) - 1], segment)) return kHeld;
  }
  return i;
}

void SegmentTable::Seal() {
  if (pending_.empty()) return;
  const std::size_t count = segments_.size() + pending_.size();
  // `count` includes repeats, so the table cannot overfill during the loops below. Nine segments
  // in an empty table need 18 slots, so 16 doubles to 32.
  if (count * 2 > slots_.size()) {
    std::size_t capacity = std::max<std::size_t>(16, slots_.size());
    while (count * 2 > capacity) capacity *= 2;
    Rehash(capacity);
  }
  std::vector<std::uint32_t> tags(pending_.size());
  for (std::size_t k = 0; k < pending_.size(); ++k) tags[k] = Tag(pending_[k]);
  // The slots are read at random; asking for them a few segments ahead hides the wait.
  constexpr std::size_t kAhead = 16;
  const auto prefetch = [&](std::size_t k) {
    if (k + kAhead < tags.size()) __builtin_prefetch(&slots_[tags[k + kAhead] >> shift_]);
  };
  if (segments_.empty()) {
    // The pending list becomes the kept one: each new segment moves down over the repeats
    // before it, so the kept ones keep the order added without a second list.
    segments_.swap(pending_);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < tags.size(); ++k) {
      prefetch(k);
      const PointPair segment = segments_[k];
      const std::size_t free = FreeSlotFor(segment, tags[k]);
      if (free == kHeld) continue;
      // `kept` never passes `k`, so unread segments stay intact: A, B, A, C becomes A, B, C.
      segments_[kept++] = segment;
      // `kept` is already incremented, so the low half is at least 1 and the slot never looks
      // free, even with tag 0.
      slots_[free] = (std::uint64_t{tags[k]} << 32) | kept;
    }
    segments_.resize(kept);
  } else {
    segments_.reserve(count);
    for (std::size_t k = 0; k < pending_.size(); ++k) {
      prefetch(k);
      const std::size_t free = FreeSlotFor(pending_[k], tags[k]);
      if (free == kHeld) continue;
      segments_.push_back(pending_[k]);
      slots_[free] = (std::uint64_t{tags[k]} << 32) | segments_.size();
    }
  }
  // Swapping with a temporary also releases the list's memory, which `clear` would keep.
  std::vector<PointPair>().swap(pending_);
}

void SegmentTable::Prefetch(const PointPair& segment) const {
  // An unbuilt table has `shift_` 32, an undefined shift for a 32-bit tag.
  if (!slots_.empty()) __builtin_prefetch(&slots_[Tag(segment) >> shift_]);
}

bool SegmentTable::contains(const PointPair& segment) const {
  if (!slots_.empty()) {
    const std::uint32_t tag = Tag(segment);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag >> shift_; slots_[i] != 0; i = (i + 1) & mask) {
      const std::uint64_t slot = slots_[i];
      if (slot >> 32 == tag && SameSegment(segments_[(slot & 0xffffffffu) - 1], segment)) return true;
    }
  }
  // Linear in the unsealed segments, so seal before many lookups.
  return std::any_of(pending_.begin(), pending_.end(), [&](const PointPair& s) { return SameSegment(s, segment); });
}

std::size_t SectionIntervals(const BevelOptions& options) {
  return options.profile == BevelProfile::Fillet && options.segments > 0
             ? static_cast<std::size_t>(options.segments)
             : 1;
}

ModelError InconsistentModelError(EntityId id) {
  return ModelError(ModelError::kGeometry, "Bevel met an inconsistent model.", {id});
}

std::expected<cgmath::Point3<double>, ModelError> MappedPosition(const BevelPlanningState& state,
                                                                 EntityId vertex) {
  auto data = BevelRead<VertexData>(*state.model, vertex, EntityKind::Vertex);
  if (!data) return std::unexpected(std::move(data.error()));
  return state.measurement.ApplyPoint((*data)->position);
}

std::expected<cgmath::Point3<double>, ModelError> MappedFarEnd(const BevelPlanningState& state,
                                                               EntityId edge, EntityId vertex) {
  auto data = BevelRead<EdgeData>(*state.model, edge, EntityKind::Edge);
  if (!data) return std::unexpected(std::move(data.error()));
  // `vertex` must be an end of the edge; any other id yields the start.
  return MappedPosition(state, (*data)->start == vertex ? (*data)->end : (*data)->start);
}

ModelError InvalidBevelFaceError() {
  return GeometryError("Bevel would create an invalid face; try a smaller distance.");
}

std::expected<void, ModelError> RequireFinite(const cgmath::Point3<double>& p) {
  if (!IsFinitePoint(p)) return std::unexpected(InvalidBevelFaceError());
  return {};
}

}  // namespace model::detail
