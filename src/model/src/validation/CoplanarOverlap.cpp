// Faces that lie in one plane on the same side of an edge they share.
#include "model/src/validation/CoplanarOverlap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/LoopNormal.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/FlatIdMap.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/validation/ParallelArray.h"

namespace model::detail {

FaceFrame FrameOfOuterLoop(std::span<const cgmath::Point3<double>> outer, std::vector<cgmath::Point3<double>>& points) {
  return FrameOfOuterLoop(outer, outer.size() >= 3 ? NewellSum(outer) : cgmath::Vector3<double>{}, points);
}

FaceFrame FrameOfOuterLoop(std::span<const cgmath::Point3<double>> outer, const cgmath::Vector3<double>& outerSum,
                           std::vector<cgmath::Point3<double>>& points) {
  FaceFrame frame;
  points.clear();
  if (outer.empty()) return frame;
  const cgmath::Point3<double> first = outer.front();
  cgmath::Vector3<double> low{0, 0, 0}, high{0, 0, 0};
  for (const cgmath::Point3<double>& p : outer) {
    const cgmath::Vector3<double> d = p - first;
    low = {std::min(low.x, d.x), std::min(low.y, d.y), std::min(low.z, d.z)};
    high = {std::max(high.x, d.x), std::max(high.y, d.y), std::max(high.z, d.z)};
  }
  frame.extent = cgmath::Length(high - low);
  if (outer.size() < 3) return frame;
  // The normal is that of the corners moved by -first: their sum about their first corner is
  // the outer loop's to the bit, and only a tiny sum's test measures the moved corners.
  if (!(cgmath::Length(outerSum) <= kTinyNewellSum)) {
    frame.normal = NewellNormalOfSum(outer, outerSum);
    return frame;
  }
  for (const cgmath::Point3<double>& p : outer) {
    const cgmath::Vector3<double> d = p - first;
    points.push_back({d.x, d.y, d.z});
  }
  frame.normal = NewellNormalOfSum(points, outerSum);
  return frame;
}

namespace {

/// `corners` and `points` are scratch space, kept between calls.
FaceFrame FrameOfFace(const ModelState& state, EntityId face, std::vector<cgmath::Point3<double>>& corners,
                      std::vector<cgmath::Point3<double>>& points) {
  OuterLoopPositions(state, face, corners);
  return FrameOfOuterLoop(corners, points);
}

/// An edge and the positions of its start and end.
struct EdgeLine {
  EntityId edge;
  cgmath::Point3<double> a;
  cgmath::Point3<double> b;
};

EdgeLine LineOf(const ModelState& state, EntityId e) {
  const EdgeData& edge = state.RecordAt(e).As<EdgeData>();
  return {e, state.RecordAt(edge.start).As<VertexData>().position,
          state.RecordAt(edge.end).As<VertexData>().position};
}

/// The unit direction from the edge of `use` (whose ends `line` gives) into its face, across
/// the edge in the face's plane; nothing where the face or the edge has no direction. Holes
/// may wind either way.
std::optional<cgmath::Vector3<double>> IntoFace(const ModelState& state, const EdgeUseData& use, const EdgeLine& line,
                                                const cgmath::Vector3<double>& normal) {
  const cgmath::Point3<double>& a = line.a;
  const cgmath::Point3<double>& b = line.b;
  const double length = cgmath::Length(b - a);
  if (!(length > 0.0)) return std::nullopt;
  const cgmath::Vector3<double> along = (use.reversed ? a - b : b - a) / length;
  double side = 1.0;
  const FaceData& face = state.RecordAt(use.face).As<FaceData>();
  if (use.loop != face.loops.front()) {
    std::vector<cgmath::Point3<double>> hole;
    const LoopData& loop = state.RecordAt(use.loop).As<LoopData>();
    std::optional<cgmath::Point3<double>> first;
    for (EntityId u : loop.edge_uses) {
      const EdgeUseData& hu = state.RecordAt(u).As<EdgeUseData>();
      const EdgeData& he = state.RecordAt(hu.edge).As<EdgeData>();
      const cgmath::Point3<double> p =
          state.RecordAt(hu.reversed ? he.end : he.start).As<VertexData>().position;
      if (!first) first = p;
      const cgmath::Vector3<double> d = p - *first;
      hole.push_back({d.x, d.y, d.z});
    }
    const std::optional<cgmath::Vector3<double>> holeNormal = NewellNormal(hole);
    if (!holeNormal) return std::nullopt;
    if (cgmath::Dot(*holeNormal, normal) > 0.0) side = -1.0;
  }
  cgmath::Vector3<double> into = side * cgmath::Cross(normal, along);
  into = into - cgmath::Dot(into, along) * along;
  const double intoLength = cgmath::Length(into);
  if (!(intoLength > 0.0)) return std::nullopt;
  return into / intoLength;
}

/// The unit direction of an edge from its start to its end (`edge` is end minus start), as
/// IntoFace works it out for a use that runs forward; nothing for an edge of no length.
std::optional<cgmath::Vector3<double>> AlongEdge(const cgmath::Vector3<double>& edge) {
  const double length = cgmath::Length(edge);
  if (!(length > 0.0)) return std::nullopt;
  return edge / length;
}

std::optional<cgmath::Vector3<double>> AlongEdge(const EdgeLine& line) { return AlongEdge(line.b - line.a); }

/// IntoFace as if the use ran forward along the outer loop, from the edge's direction
/// (AlongEdge) and the frame alone. A use that runs the other way, or a hole, turns the
/// direction round: every component keeps its magnitude to the bit (only signs change, zeros'
/// included), so a bound on the length of a cross product of two of them is the same bound.
std::optional<cgmath::Vector3<double>> AcrossEdge(const cgmath::Vector3<double>& along,
                                                  const cgmath::Vector3<double>& normal) {
  cgmath::Vector3<double> into = cgmath::Cross(normal, along);
  into = into - cgmath::Dot(into, along) * along;
  const double intoLength = cgmath::Length(into);
  if (!(intoLength > 0.0)) return std::nullopt;
  return into / intoLength;
}

/// Over the smaller face, the farther from the edge the higher off the other's plane: a pair
/// whose rise passes this bound is one whose corners are worth measuring.
bool RisesWithin(const cgmath::Vector3<double>& a, const cgmath::Vector3<double>& b, double aExtent,
                 double bExtent) {
  const double rise = cgmath::Length(cgmath::Cross(a, b)) * std::min(aExtent, bExtent);
  return !(rise > 4.0 * cgmath::kDistanceTolerance);
}

/// Ranges within which RiseClearlyRejects' margins hold: an edge's squared length, a normal's
/// and the extent. With unit directions worked out to a few units in the last place, each
/// rise is within 20 · 2.2e-16 · 1e5 < 4.4e-10 of the true one, far below the limit.
constexpr double kLeastClearEdgeSquared = 1e-100;
constexpr double kMostClearEdgeSquared = 1e100;
constexpr double kMostClearExtent = 1e5;

}  // namespace

std::optional<bool> RiseRejects(const cgmath::Vector3<double>& aNormal, const cgmath::Vector3<double>& bNormal,
                                const cgmath::Vector3<double>& edge, double aExtent, double bExtent) {
  const std::optional<cgmath::Vector3<double>> along = AlongEdge(edge);
  if (!along) return std::nullopt;
  const auto a = AcrossEdge(*along, aNormal);
  const auto b = AcrossEdge(*along, bNormal);
  if (!a || !b) return std::nullopt;
  return !RisesWithin(*a, *b, aExtent, bExtent);
}

bool RiseClearlyRejects(const cgmath::Vector3<double>& aNormal, const cgmath::Vector3<double>& bNormal,
                        const cgmath::Vector3<double>& edge, double aExtent, double bExtent) {
  const double extent = std::min(aExtent, bExtent);
  const double edgeSquared = cgmath::LengthSquared(edge);
  if (!(extent <= kMostClearExtent) || !(edgeSquared >= kLeastClearEdgeSquared) ||
      !(edgeSquared <= kMostClearEdgeSquared)) {
    return false;
  }
  const auto unit = [](const cgmath::Vector3<double>& normal) {
    const double squared = cgmath::LengthSquared(normal);
    return squared >= 0.5 && squared <= 2.0;
  };
  if (!unit(aNormal) || !unit(bNormal)) return false;
  // The directions across before they are made unit; each at least 30 degrees off the edge.
  const cgmath::Vector3<double> a = cgmath::Cross(aNormal, edge);
  const cgmath::Vector3<double> b = cgmath::Cross(bNormal, edge);
  const double aSquared = cgmath::LengthSquared(a);
  const double bSquared = cgmath::LengthSquared(b);
  if (!(aSquared >= 0.25 * cgmath::LengthSquared(aNormal) * edgeSquared) ||
      !(bSquared >= 0.25 * cgmath::LengthSquared(bNormal) * edgeSquared)) {
    return false;
  }
  // |a × b| / (|a| |b|) is the sine between the unit directions: the rise over the extent,
  // squared, against twice the limit.
  constexpr double kClearRise = 2.0 * 4.0 * cgmath::kDistanceTolerance;
  return cgmath::LengthSquared(cgmath::Cross(a, b)) * extent * extent > kClearRise * kClearRise * aSquared * bSquared;
}

namespace {

/// Every corner of `face` lies within 1e-9 of the plane through `origin` with unit `normal`.
bool WithinPlane(const ModelState& state, EntityId face, const cgmath::Point3<double>& origin,
                 const cgmath::Vector3<double>& normal) {
  for (const auto& loop : FaceLoopVertices(state, face)) {
    for (EntityId v : loop) {
      const double height = cgmath::Dot(state.RecordAt(v).As<VertexData>().position - origin, normal);
      if (!(std::abs(height) <= cgmath::kDistanceTolerance)) return false;
    }
  }
  return true;
}

struct Side {
  EntityId face;
  cgmath::Vector3<double> into;
  double extent;
  cgmath::Point3<double> origin;  // the edge's start
  cgmath::Vector3<double> normal;
};

/// The first pair of `uses` (the live uses of edge `e`) that overlap; `frameOf` gives each
/// face's frame and `sides` is scratch space kept between edges.
template <typename FrameOf>
std::optional<CoplanarOverlap> OverlapAtEdge(const ModelState& state, EntityId e, std::span<const EntityId> uses,
                                             FrameOf&& frameOf, std::vector<Side>& sides) {
  if (uses.size() < 2) return std::nullopt;
  // Where every pair of faces along the edge clearly rises apart, no pair passes the bound
  // below: told from the edge and the frames, with no direction made unit.
  sides.clear();
  bool clearlyApart = true;
  for (EntityId u : uses) {
    const EdgeUseData& use = state.RecordAt(u).As<EdgeUseData>();
    if (use.edge != e) {
      clearlyApart = false;
      break;
    }
    const FaceFrame& frame = frameOf(use.face);
    if (frame.normal) sides.push_back({use.face, {}, frame.extent, {}, *frame.normal});
  }
  std::optional<EdgeLine> line;
  if (clearlyApart && sides.size() >= 2) {
    line = LineOf(state, e);
    const cgmath::Vector3<double> edge = line->b - line->a;
    for (std::size_t i = 0; i < sides.size() && clearlyApart; ++i) {
      for (std::size_t j = i + 1; j < sides.size() && clearlyApart; ++j) {
        clearlyApart = RiseClearlyRejects(sides[i].normal, sides[j].normal, edge, sides[i].extent, sides[j].extent);
      }
    }
  }
  if (clearlyApart) return std::nullopt;
  // The rise bound does not depend on which way each side points, so it is tried first on the
  // directions AcrossEdge gives, for every use whose face has a frame (those IntoFace keeps
  // among them): where no pair passes it, no pair below can, and no face is read.
  sides.clear();
  std::optional<cgmath::Vector3<double>> along;
  for (EntityId u : uses) {
    const EdgeUseData& use = state.RecordAt(u).As<EdgeUseData>();
    const FaceFrame& frame = frameOf(use.face);
    if (!frame.normal) continue;
    const cgmath::Vector3<double> normal = *frame.normal;
    const double extent = frame.extent;
    if (!line) line = LineOf(state, e);
    if (!along) along = AlongEdge(*line);
    const std::optional<cgmath::Vector3<double>> direction = use.edge == e ? along : AlongEdge(LineOf(state, use.edge));
    if (!direction) continue;
    if (const auto across = AcrossEdge(*direction, normal)) sides.push_back({use.face, *across, extent, {}, normal});
  }
  bool mayOverlap = false;
  for (std::size_t i = 0; i < sides.size() && !mayOverlap; ++i) {
    for (std::size_t j = i + 1; j < sides.size() && !mayOverlap; ++j) {
      mayOverlap = RisesWithin(sides[i].into, sides[j].into, sides[i].extent, sides[j].extent);
    }
  }
  if (!mayOverlap) return std::nullopt;
  sides.clear();
  // The ends of `e`, read at the first use that needs them; its start is the origin of every
  // side. A use of another edge (which a grouping by edge does not give) reads its own.
  for (EntityId u : uses) {
    const EdgeUseData& use = state.RecordAt(u).As<EdgeUseData>();
    const FaceFrame& frame = frameOf(use.face);
    if (!frame.normal) continue;
    if (!line) line = LineOf(state, e);
    const auto into = use.edge == e ? IntoFace(state, use, *line, *frame.normal)
                                    : IntoFace(state, use, LineOf(state, use.edge), *frame.normal);
    if (into) sides.push_back({use.face, *into, frame.extent, line->a, *frame.normal});
  }
  for (std::size_t i = 0; i < sides.size(); ++i) {
    for (std::size_t j = i + 1; j < sides.size(); ++j) {
      const Side& a = sides[i];
      const Side& b = sides[j];
      if (a.face == b.face || !(cgmath::Dot(a.into, b.into) > 0.0)) continue;
      // A quick bound before each face's corners are measured against the other's plane.
      if (!RisesWithin(a.into, b.into, a.extent, b.extent)) continue;
      if (!WithinPlane(state, b.face, a.origin, a.normal) || !WithinPlane(state, a.face, a.origin, b.normal)) continue;
      const auto [first, second] = std::minmax(a.face, b.face);
      return CoplanarOverlap{first, second, e};
    }
  }
  return std::nullopt;
}

}  // namespace

namespace {

/// The live uses of each edge slot of `edges`, in the order of `uses`, as positions in that
/// list: the uses of slot k are at `grouped[starts[k]]` up to `grouped[starts[k + 1]]`, once
/// SlotUses has put them in order. Empty when `edges` is not strictly ascending (a list the
/// validator refuses), for the caller to group by id instead.
struct UsesBySlot {
  IdSlots useSlots;
  ParallelArray<std::uint32_t> starts;
  ParallelArray<std::uint32_t> grouped;
  /// Each slot's positions were put in place in any order and are sorted when the slot is
  /// first read.
  bool sortEachSlot = false;

  /// The ids of the uses of slot k in list order, in `ids`. A thread may call this for the
  /// slots of its own range while others call it for theirs.
  void SlotUses(std::size_t k, std::vector<EntityId>& ids) {
    std::uint32_t* const begin = grouped.begin() + starts[k];
    std::uint32_t* const end = grouped.begin() + starts[k + 1];
    if (sortEachSlot) std::sort(begin, end);
    ids.clear();
    for (const std::uint32_t* at = begin; at != end; ++at) ids.push_back(useSlots[*at]);
  }
};

constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

/// Whether the ids of `slots` ascend strictly, read in ranges on worker threads, each range
/// also against the slot before it.
bool AscendStrictly(const IdSlots& slots) {
  std::atomic<bool> ascending{true};
  ParallelFor(slots.size(), [&](std::uint64_t begin, std::uint64_t end) {
    constexpr std::uint64_t kStretch = 256;
    std::array<EntityId, kStretch + 1> read;
    const std::uint64_t from = begin > 0 ? begin - 1 : begin;
    for (std::uint64_t start = from; start + 1 < end; start += kStretch) {
      if (!ascending.load(std::memory_order_relaxed)) return;
      const std::uint64_t stop = std::min(end, start + kStretch + 1);
      slots.Read(start, stop, read.data());
      for (std::uint64_t k = 1; k < stop - start; ++k) {
        if (!(read[k - 1] < read[k])) {
          ascending.store(false, std::memory_order_relaxed);
          return;
        }
      }
    }
  });
  return ascending.load();
}

std::optional<UsesBySlot> GroupUsesBySlot(const ModelState& state, const IdList& edges, const IdList& uses) {
  const detail::IdSlots edgeSlots = edges.Slots();
  const detail::IdSlots useSlots = uses.Slots();
  if (edgeSlots.size() >= kNoSlot || useSlots.size() >= kNoSlot) return std::nullopt;
  if (!AscendStrictly(edgeSlots)) return std::nullopt;
  // Ascending edge ids without gaps: an edge's slot is its distance from the first.
  const bool consecutive =
      !edgeSlots.empty() && edgeSlots.back().GetValue() - edgeSlots.front().GetValue() == edgeSlots.size() - 1;
  const auto slotOf = [&](EntityId edge) -> std::uint32_t {
    std::size_t slot = 0;
    if (consecutive) {
      if (edge.GetValue() < edgeSlots.front().GetValue() || edge.GetValue() > edgeSlots.back().GetValue()) {
        return kNoSlot;
      }
      slot = static_cast<std::size_t>(edge.GetValue() - edgeSlots.front().GetValue());
    } else {
      slot = edgeSlots.LowerBound(edge);
      if (slot == edgeSlots.size() || edgeSlots[slot] != edge) return kNoSlot;
    }
    return edges.IsRemovedSlot(slot) ? kNoSlot : static_cast<std::uint32_t>(slot);
  };
  // The edge slot of every live use and the count of each slot, on worker threads; whether the
  // uses are strictly ascending is noted on the way.
  // The tables are first written on worker threads, which take their page faults.
  UsesBySlot grouped;
  grouped.useSlots = useSlots;
  grouped.starts = ParallelArray<std::uint32_t>(edgeSlots.size() + 1, 0);
  auto slotOfUse = ParallelArray<std::uint32_t>::ForOverwrite(useSlots.size());
  std::atomic<bool> ascending{true};
  ParallelFor(useSlots.size(), [&](std::uint64_t begin, std::uint64_t end) {
    // Each position's slot, kNoSlot for a use that is removed, dead or of no listed edge.
    const auto slotOfLive = [&](std::uint64_t i) -> std::uint32_t {
      if (uses.IsRemovedSlot(i)) return kNoSlot;
      ConstRecordPtr record = state.entity_table.Find(useSlots[i]);
      if (record == nullptr || record->IsDeleted()) return kNoSlot;
      return slotOf(record->As<EdgeUseData>().edge);
    };
    for (std::uint64_t i = begin; i < end; ++i) {
      if (i > 0 && !(useSlots[i - 1] < useSlots[i])) ascending.store(false, std::memory_order_relaxed);
      const std::uint32_t slot = slotOfLive(i);
      slotOfUse.Set(i, slot);
      if (slot != kNoSlot) {
        std::atomic_ref<std::uint32_t>(grouped.starts[slot + 1]).fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  // The starts become the ends of the slots; each slot is filled from its end down, which
  // leaves every start in place without a second table of positions.
  for (std::size_t k = 1; k < grouped.starts.size(); ++k) grouped.starts[k] += grouped.starts[k - 1];
  std::shift_left(grouped.starts.begin(), grouped.starts.end(), 1);
  grouped.starts[grouped.starts.size() - 1] = grouped.starts.size() > 1 ? grouped.starts[grouped.starts.size() - 2] : 0;
  // Every slot of `grouped` takes one use below.
  grouped.grouped = ParallelArray<std::uint32_t>::ForOverwrite(grouped.starts[grouped.starts.size() - 1]);
  if (!ascending.load()) {
    // From the last position down, so that each slot's positions ascend.
    for (std::size_t i = slotOfUse.size(); i-- > 0;) {
      if (slotOfUse[i] != kNoSlot) grouped.grouped.Set(--grouped.starts[slotOfUse[i]], static_cast<std::uint32_t>(i));
    }
    return grouped;
  }
  // Ascending uses: each slot's positions are put in place on worker threads, to be sorted
  // (their order in the list) where the slot is read.
  ParallelFor(slotOfUse.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      const std::uint32_t slot = slotOfUse[i];
      if (slot == kNoSlot) continue;
      const std::uint32_t at =
          std::atomic_ref<std::uint32_t>(grouped.starts[slot]).fetch_sub(1, std::memory_order_relaxed) - 1;
      grouped.grouped.Set(at, static_cast<std::uint32_t>(i));
    }
  });
  grouped.sortEachSlot = true;
  return grouped;
}

/// Each face's frame, worked out on its first request.
class FrameCache {
 public:
  explicit FrameCache(const ModelState& state) : state_(state) {}
  /// The reference holds until the next call.
  const FaceFrame& operator()(EntityId face) {
    if (!face.IsValid()) {
      unkeyed_ = FrameOfFace(state_, face, corners_, points_);
      return unkeyed_;
    }
    KnownFrame& slot = frames_[face];
    if (!slot.known) {
      slot.frame = FrameOfFace(state_, face, corners_, points_);
      slot.known = true;
    }
    return slot.frame;
  }

 private:
  struct KnownFrame {
    bool known = false;
    FaceFrame frame;
  };
  const ModelState& state_;
  FlatIdMap<KnownFrame> frames_;
  FaceFrame unkeyed_;
  std::vector<cgmath::Point3<double>> corners_, points_;
};

/// The first overlap in list order, the uses of each edge grouped by id: for a list that is not
/// ascending.
std::optional<CoplanarOverlap> FindCoplanarOverlapById(const ModelState& state, const DrawingContextData& contents) {
  std::unordered_map<std::uint64_t, std::vector<EntityId>> usesOfEdge;
  for (EntityId u : contents.edge_uses) {
    ConstRecordPtr record = state.entity_table.Find(u);
    if (record == nullptr || record->IsDeleted()) continue;
    usesOfEdge[record->As<EdgeUseData>().edge.GetValue()].push_back(u);
  }
  FrameCache frameOf(state);
  std::vector<Side> sides;
  for (EntityId e : contents.edges) {
    if (state.RecordAt(e).IsDeleted()) continue;
    const auto found = usesOfEdge.find(e.GetValue());
    if (found == usesOfEdge.end()) continue;
    if (auto overlap = OverlapAtEdge(state, e, found->second, frameOf, sides)) return overlap;
  }
  return std::nullopt;
}

}  // namespace

ListFrames::ListFrames(const IdList& faces) {
  const detail::IdSlots ids = faces.Slots();
  if (ids.empty() || !AscendStrictly(ids)) return;
  ids_ = ids;
  consecutive_ = ids.back().GetValue() - ids.front().GetValue() == ids.size() - 1;
  // The frames are left unset here and first written where they are worked out.
  frames_ = ParallelArray<StoredFrame>::ForOverwrite(ids.size());
  kept_ = ParallelArray<std::uint8_t>(ids.size(), 0);
}

ListFrames ListFrames::Of(const ModelState& state, const IdList& faces) {
  ListFrames frames(faces);
  const detail::IdSlots ids = frames.ids_;
  ParallelFor(ids.size(), [&](std::uint64_t begin, std::uint64_t end) {
    std::vector<cgmath::Point3<double>> corners, points;
    for (std::uint64_t k = begin; k < end; ++k) {
      ConstRecordPtr record = state.entity_table.Find(ids[k]);
      if (faces.IsRemovedSlot(k) || record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Face) {
        continue;
      }
      frames.frames_.Set(k, StoredFrame(FrameOfFace(state, ids[k], corners, points)));
      frames.kept_[k] = 1;
    }
  });
  return frames;
}

std::size_t ListFrames::PlaceOf(EntityId face) const {
  if (ids_.empty()) return kNoPlace;
  if (consecutive_) {
    if (face.GetValue() < ids_.front().GetValue() || face.GetValue() > ids_.back().GetValue()) return kNoPlace;
    return static_cast<std::size_t>(face.GetValue() - ids_.front().GetValue());
  }
  const std::size_t k = ids_.LowerBound(face);
  return k == ids_.size() || ids_[k] != face ? kNoPlace : k;
}

void ListFrames::Keep(EntityId face, const FaceFrame& frame) {
  const std::size_t k = PlaceOf(face);
  if (k == kNoPlace) return;
  frames_.Set(k, StoredFrame(frame));
  kept_[k] = 1;
}

std::optional<FaceFrame> ListFrames::Find(EntityId face) const {
  const std::size_t k = PlaceOf(face);
  if (k == kNoPlace || kept_[k] == 0) return std::nullopt;
  return frames_[k].Get();
}

namespace {

/// The first overlap in list order over the uses of each edge slot, `listFrames` giving the
/// frames kept for the context's faces.
std::optional<CoplanarOverlap> FindOverlapInSlots(const ModelState& state, const DrawingContextData& contents,
                                                  UsesBySlot& uses, const ListFrames& listFrames) {
  // Ranges of edge slots run in parallel over the frames of the list's faces; the overlap found
  // in the lowest range is the first in list order.
  const detail::IdSlots edgeSlots = contents.edges.Slots();
  std::mutex foundLock;
  std::optional<std::pair<std::uint64_t, CoplanarOverlap>> first;
  ParallelFor(edgeSlots.size(), [&](std::uint64_t begin, std::uint64_t end) {
    // Faces outside the list's frames are worked out here, once per range.
    FrameCache others(state);
    const auto frameOf = [&](EntityId face) -> FaceFrame {
      if (std::optional<FaceFrame> frame = listFrames.Find(face)) return *frame;
      return others(face);
    };
    std::vector<Side> sides;
    std::vector<EntityId> edgeUses;
    for (std::uint64_t k = begin; k < end; ++k) {
      if (contents.edges.IsRemovedSlot(k)) continue;
      const EntityId e = edgeSlots[k];
      if (state.RecordAt(e).IsDeleted()) continue;
      if (uses.starts[k] == uses.starts[k + 1]) continue;
      uses.SlotUses(k, edgeUses);
      if (auto overlap = OverlapAtEdge(state, e, edgeUses, frameOf, sides)) {
        const std::lock_guard lock(foundLock);
        if (!first || begin < first->first) first.emplace(begin, *overlap);
        return;
      }
    }
  });
  if (!first) return std::nullopt;
  return first->second;
}

}  // namespace

std::optional<CoplanarOverlap> FindCoplanarOverlap(const ModelState& state, std::uint64_t c) {
  const DrawingContextData& contents = state.contexts[c];
  std::optional<UsesBySlot> uses = GroupUsesBySlot(state, contents.edges, contents.edge_uses);
  if (!uses) return FindCoplanarOverlapById(state, contents);
  return FindOverlapInSlots(state, contents, *uses, ListFrames::Of(state, contents.faces));
}

std::optional<CoplanarOverlap> FindCoplanarOverlap(const ModelState& state, std::uint64_t c,
                                                   const ListFrames& frames) {
  const DrawingContextData& contents = state.contexts[c];
  std::optional<UsesBySlot> uses = GroupUsesBySlot(state, contents.edges, contents.edge_uses);
  if (!uses) return FindCoplanarOverlapById(state, contents);
  return FindOverlapInSlots(state, contents, *uses, frames);
}

struct EdgeOverlapCheck::Scratch {
  struct KnownFrame {
    bool known = false;
    FaceFrame frame;
  };
  FlatIdMap<KnownFrame> frames;
  std::vector<cgmath::Point3<double>> corners, points;
  std::vector<Side> sides;
};

StoredFrame::StoredFrame(const FaceFrame& frame)
    : normal_{0.0, 0.0, 0.0}, extent_(frame.normal ? std::fabs(frame.extent) : -std::fabs(frame.extent)) {
  if (frame.normal) {
    normal_[0] = frame.normal->x;
    normal_[1] = frame.normal->y;
    normal_[2] = frame.normal->z;
  }
}

FaceFrame StoredFrame::Get() const {
  FaceFrame frame;
  if (!std::signbit(extent_)) frame.normal = cgmath::Vector3<double>{normal_[0], normal_[1], normal_[2]};
  frame.extent = std::fabs(extent_);
  return frame;
}

KnownFrames::KnownFrames(std::span<const EntityId> faces, std::vector<StoredFrame> frames)
    : faces_(faces), frames_(std::move(frames)) {
  if (faces.empty() || faces.size() >= kAbsent) return;
  low_ = faces.front().GetValue();
  const std::uint64_t span = faces.back().GetValue() - low_ + 1;
  if (span / 4 > faces.size()) return;
  place_.assign(span, kAbsent);
  for (std::size_t k = 0; k < faces.size(); ++k) place_[faces[k].GetValue() - low_] = static_cast<std::uint32_t>(k);
}

std::optional<FaceFrame> KnownFrames::Find(EntityId face) const {
  if (!place_.empty()) {
    const std::uint64_t at = face.GetValue() - low_;
    if (face.GetValue() < low_ || at >= place_.size() || place_[at] == kAbsent) return std::nullopt;
    return frames_[place_[at]].Get();
  }
  const auto found = std::ranges::lower_bound(faces_, face);
  if (found == faces_.end() || *found != face) return std::nullopt;
  return frames_[static_cast<std::size_t>(found - faces_.begin())].Get();
}

EdgeOverlapCheck::EdgeOverlapCheck(const ModelState& state, const KnownFrames* known)
    : state_(state), known_(known), scratch_(std::make_unique<Scratch>()) {}

EdgeOverlapCheck::~EdgeOverlapCheck() = default;

std::optional<CoplanarOverlap> EdgeOverlapCheck::AtEdge(EntityId edge, std::span<const EntityId> uses) {
  const auto frameOf = [&](EntityId face) -> FaceFrame {
    if (known_ != nullptr) {
      if (std::optional<FaceFrame> frame = known_->Find(face)) return *frame;
    }
    Scratch::KnownFrame& slot = scratch_->frames[face];
    if (!slot.known) {
      slot.frame = FrameOfFace(state_, face, scratch_->corners, scratch_->points);
      slot.known = true;
    }
    return slot.frame;
  };
  return OverlapAtEdge(state_, edge, uses, frameOf, scratch_->sides);
}

std::optional<CoplanarOverlap> FindCoplanarOverlapAtEdges(ModelState& state, std::uint64_t c,
                                                          std::span<const EntityId> edges) {
  EdgeOverlapCheck check(state);
  std::vector<EntityId> uses;
  for (EntityId e : edges) {
    ConstRecordPtr record = state.entity_table.Find(e);
    if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Edge) continue;
    uses.clear();
    for (EntityId u : state.EdgeUsesOfEdge(c, e)) {
      ConstRecordPtr use = state.entity_table.Find(u);
      if (use == nullptr || use->IsDeleted()) continue;
      ConstRecordPtr face = state.entity_table.Find(use->As<EdgeUseData>().face);
      if (face != nullptr && !face->IsDeleted()) uses.push_back(u);
    }
    if (auto overlap = check.AtEdge(e, uses)) return overlap;
  }
  return std::nullopt;
}

}  // namespace model::detail
