// The planes in which a new segment's edges may bound faces: one per distinct plane through
// the segment's line and an edge near it, oriented by the lowest-id edge of the plane.
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <variant>

#include "cgmath/Tolerance.h"
#include "model/src/state/RecordPrefetch.h"
#include "model/src/topology/FaceSplit.h"

namespace model::detail {
namespace {

struct LineFrame {
  LineFrame(const cgmath::Point3<double>& start, const cgmath::Point3<double>& end)
      : a(start), u(end - start), lengthU(cgmath::Length(u)), d(u / lengthU) {}

  cgmath::Point3<double> a;
  cgmath::Vector3<double> u;
  double lengthU;
  cgmath::Vector3<double> d;  // u made unit
};

bool OnSegmentLine(const LineFrame& line, const cgmath::Point3<double>& x) {
  return cgmath::Length(cgmath::Cross(x - line.a, line.u)) <= cgmath::kDistanceTolerance * line.lengthU;
}

double DistanceFromLine(const LineFrame& line, const cgmath::Point3<double>& x) {
  const cgmath::Vector3<double> w = x - line.a;
  return cgmath::Length(w - cgmath::Dot(w, line.d) * line.d);
}

void Flip(Plane& plane) {
  plane.normal = -plane.normal;
  plane.yAxis = -plane.yAxis;
}

// A snapshotted face: the corners of all its loops and its outer loop's normal.
struct FaceCorners {
  std::vector<cgmath::Point3<double>> corners;
  std::optional<cgmath::Vector3<double>> normal;
};

// The outer loop's Newell normal from differences to its first corner, which keep their
// rounding small far from the origin; empty for a loop without one.
std::optional<cgmath::Vector3<double>> OuterNormal(const std::vector<cgmath::Point3<double>>& outer) {
  if (outer.size() < 3) return std::nullopt;
  cgmath::Vector3<double> sum{0.0, 0.0, 0.0};
  for (std::size_t i = 1; i + 1 < outer.size(); ++i) {
    sum += cgmath::Cross(outer[i] - outer.front(), outer[i + 1] - outer.front());
  }
  const double length = cgmath::Length(sum);
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return sum / length;
}

// Read from the snapshot's edge records, erased ones included: a divided edge's pieces have
// no uses yet.
FaceCorners CornersOf(const ModelState& state, const FaceSnapshot& snapshot) {
  FaceCorners face;
  for (std::size_t l = 0; l < snapshot.loops.size(); ++l) {
    const LoopRecord& loop = snapshot.loops[l];
    std::vector<cgmath::Point3<double>> points;
    for (std::size_t i = 0; i < loop.edges.size(); ++i) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, loop.edges[i]);
      points.push_back(PayloadOf<VertexData>(state, loop.reversed[i] ? edge.end : edge.start).position);
    }
    if (l == 0) face.normal = OuterNormal(points);
    face.corners.insert(face.corners.end(), points.begin(), points.end());
  }
  return face;
}

bool HoldsAll(const Plane& plane, const std::vector<cgmath::Point3<double>>& points) {
  return std::all_of(points.begin(), points.end(), [&](const cgmath::Point3<double>& p) { return plane.Contains(p); });
}

// The plane along `normal` midway between the extreme offsets of `points` (x axis along the
// segment), or nothing where it leaves one of them farther than the tolerance.
std::optional<Plane> PlaneAlong(const SplitFacesState& split, const cgmath::Vector3<double>& normal,
                                const std::vector<cgmath::Point3<double>>& points) {
  const cgmath::Vector3<double> direction = split.end - split.start;
  const cgmath::Vector3<double> along = direction - cgmath::Dot(direction, normal) * normal;
  const double length = cgmath::Length(along);
  if (!(length > 0.0)) return std::nullopt;
  double low = 0.0;
  double high = 0.0;
  for (const cgmath::Point3<double>& p : points) {
    const double offset = cgmath::Dot(p - split.start, normal);
    low = std::min(low, offset);
    high = std::max(high, offset);
  }
  Plane plane;
  plane.origin = split.start + ((low + high) / 2.0) * normal;
  plane.normal = normal;
  plane.xAxis = along / length;
  plane.yAxis = cgmath::Cross(plane.normal, plane.xAxis);
  if (!HoldsAll(plane, points)) return std::nullopt;
  return plane;
}

// An edge met by the walk: its ends' positions, whether it is a live edge of the context
// (the first two tests of EdgeLiesInPlane), read once, and whether it lies along the line the
// walk followed.
struct NearEdge {
  EntityId id;
  cgmath::Point3<double> start;
  cgmath::Point3<double> end;
  bool listed;
  bool along = false;

  /// EdgeLiesInPlane from what the walk read.
  [[nodiscard]] bool LiesIn(const Plane& plane) const { return listed && plane.Contains(start) && plane.Contains(end); }
};

// The ids a walk has met: open addressing over ids, kept at most half full.
class MetIds {
 public:
  /// Whether `id` was not met before.
  bool Insert(EntityId id) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    for (std::size_t i = Home(id);; i = (i + 1) & (slots_.size() - 1)) {
      if (!slots_[i].IsValid()) {
        slots_[i] = id;
        ++count_;
        return true;
      }
      if (slots_[i] == id) return false;
    }
  }

 private:
  [[nodiscard]] std::size_t Home(EntityId id) const {
    return static_cast<std::size_t>((id.GetValue() * 0x9e3779b97f4a7c15ULL) >> shift_);
  }
  void Grow() {
    std::vector<EntityId> old = std::move(slots_);
    const std::size_t capacity = std::max<std::size_t>(256, 4 * old.size());
    slots_.assign(capacity, EntityId());
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    count_ = 0;
    for (EntityId id : old) {
      if (id.IsValid()) Insert(id);
    }
  }

  std::vector<EntityId> slots_;
  std::size_t count_ = 0;
  unsigned shift_ = 64;
};

// The record of `id`, or null for an id without one: EntityTable::Find where the walk can
// inline it.
ConstRecordPtr FindRecord(const EntityTable& table, EntityId id) {
  return table.Find(id);
}

// PrefetchRecord through the inlined lookup; nothing for an id without a record.
void FetchWholeRecord(const EntityTable& table, EntityId id) {
  if (ConstRecordPtr record = FindRecord(table, id)) PrefetchRecord(*record);
}

void FetchOwner(const ModelState& state, EntityId id) {
  if (id.GetValue() < state.owner_contexts.size()) state.owner_contexts.Prefetch(id.GetValue());
}

// ModelState::FindOwnerContext(id) == context, inlined.
bool OwnedBy(const ModelState& state, EntityId id, std::uint64_t context) {
  if (!id.IsValid() || id.GetValue() >= state.owner_contexts.size()) return false;
  const std::uint64_t owner = state.owner_contexts.Get(id.GetValue());
  return owner != kNoContext && owner == context;
}

// The edges at the touched vertices, following chains of edges along the segment's line
// beyond its ends, each once. The walk goes level by level: every vertex found in one step is
// taken in the next, and at each level the index slots, the lists, the edges' records and
// their far ends' records of all its vertices are asked for, stage by stage, before any is
// read. A chain's steps wait on memory one level at a time, and the chains running away from
// the segment's two ends wait together.
std::vector<NearEdge> WalkNearEdges(const SplitFacesState& split, const LineFrame& line, const IdListMap& atVertices,
                                    std::vector<EntityId> level) {
  ModelState& state = *split.state;
  const EntityTable& table = state.entity_table;
  MetIds reached;
  for (EntityId vertex : level) reached.Insert(vertex);
  MetIds seen;
  std::vector<NearEdge> near;
  std::vector<std::span<const EntityId>> lists;
  std::vector<EntityId> next;
  while (!level.empty()) {
    lists.clear();
    for (EntityId vertex : level) {
      const std::vector<EntityId>* list = atVertices.Find(vertex);
      lists.push_back(list == nullptr ? std::span<const EntityId>() : std::span<const EntityId>(*list));
      if (list != nullptr) __builtin_prefetch(list->data());
    }
    for (std::span<const EntityId> list : lists) {
      for (EntityId id : list) {
        FetchWholeRecord(table, id);
        FetchOwner(state, id);
      }
    }
    for (std::size_t v = 0; v < level.size(); ++v) {
      for (EntityId id : lists[v]) {
        const EdgeData& edge = PayloadOf<EdgeData>(state, id);
        const EntityId far = edge.start == level[v] ? edge.end : edge.start;
        FetchWholeRecord(table, far);
        // The walk may go on from there: the first step of its lookup is asked for too.
        atVertices.PrefetchHome(far);
      }
    }
    next.clear();
    for (std::span<const EntityId> list : lists) {
      for (EntityId id : list) {
        if (!seen.Insert(id)) continue;
        ConstRecordRef record = state.RecordAt(id);
        const EdgeData& edge = record.As<EdgeData>();
        const bool listed = !record.IsDeleted() && OwnedBy(state, id, split.context);
        NearEdge& kept = near.emplace_back(NearEdge{id, PayloadOf<VertexData>(state, edge.start).position,
                                                    PayloadOf<VertexData>(state, edge.end).position, listed});
        kept.along = OnSegmentLine(line, kept.start) && OnSegmentLine(line, kept.end);
        if (!kept.along) continue;
        for (EntityId end : {edge.start, edge.end}) {
          if (reached.Insert(end)) next.push_back(end);
        }
      }
    }
    std::swap(level, next);
  }
  return near;
}

// The last walk made on this thread, with the stamp of the context's edges and vertices it
// read under. The next insertion on the same line (dividing an edge inserts its pieces, then
// the whole) walks the same chains: while the stamp stays, nothing the walk read has changed,
// so from the same touched vertices, with every edge met lying along the new line exactly
// where it lay along the old one, the walk would meet the same edges.
struct WalkMemo {
  std::uint64_t stamp = 0;
  std::vector<EntityId> touched;
  std::vector<NearEdge> near;
};

thread_local WalkMemo tWalkMemo;

bool SameDecisions(const std::vector<NearEdge>& near, const LineFrame& line) {
  return std::all_of(near.begin(), near.end(), [&](const NearEdge& edge) {
    return edge.along == (OnSegmentLine(line, edge.start) && OnSegmentLine(line, edge.end));
  });
}

// The edges at the touched vertices, following chains along the segment's line beyond its
// ends, each once, in no particular order: the last walk's when it is known to meet the same
// edges, else a new walk's. Valid until the next call on this thread.
const std::vector<NearEdge>& CollectNearEdges(const SplitFacesState& split, const LineFrame& line) {
  std::vector<EntityId> touched = CollectTouchedVertices(split);
  // Brought up to date once; the walk only reads it.
  const ContextIndex& index = split.state->GetContextIndex(split.context);
  WalkMemo& memo = tWalkMemo;
  if (index.edge_stamp != 0 && memo.stamp == index.edge_stamp && memo.touched == touched &&
      SameDecisions(memo.near, line)) {
    return memo.near;
  }
  memo.stamp = 0;  // no stale memo survives a throw below
  memo.near = WalkNearEdges(split, line, index.edges_at_vertex, touched);
  memo.touched = std::move(touched);
  memo.stamp = index.edge_stamp;
  return memo.near;
}

// Whether a point of `box` may lie in `plane` (Plane::Contains). The distance's term on each
// axis is bounded by its values at the box's two sides and summed in Dot's order; rounding is
// monotone, so no point the bounds rule out would pass Contains. The slack covers a product
// and sum the compiler contracts.
bool MayHoldPointIn(const Plane& plane, const cgmath::BBox3<double>& box) {
  double low = 0.0;
  double high = 0.0;
  double scale = 0.0;
  const auto add = [&](double min, double max, double origin, double normal) {
    const double a = (min - origin) * normal;
    const double b = (max - origin) * normal;
    low += std::min(a, b);
    high += std::max(a, b);
    scale += std::max(std::abs(a), std::abs(b));
  };
  add(box.min.x, box.max.x, plane.origin.x, plane.normal.x);
  add(box.min.y, box.max.y, plane.origin.y, plane.normal.y);
  add(box.min.z, box.max.z, plane.origin.z, plane.normal.z);
  const double reach = cgmath::kDistanceTolerance + 1e-12 * scale;
  return !(low > reach || high < -reach);  // NaN bounds rule nothing out
}

// EdgeLiesInPlane with its record and owner lookups inlined, for a search that asks it of
// many edges and refuses most.
bool ListedEdgeInPlane(const SplitFacesState& split, const Plane& plane, EntityId id) {
  const ModelState& state = *split.state;
  ConstRecordPtr record = FindRecord(state.entity_table, id);
  if (record == nullptr || record->IsDeleted()) return false;
  const EdgeData* edge = record->If<EdgeData>();
  if (edge == nullptr) return EdgeLiesInPlane(split, plane, id);
  return plane.Contains(PayloadOf<VertexData>(state, edge->start).position) &&
         plane.Contains(PayloadOf<VertexData>(state, edge->end).position) && OwnedBy(state, id, split.context);
}

// The first edge of the context's list, ascending, that lies in `plane` and is not parallel
// to the segment, with that edge's own plane with the segment. The boxes of the context's
// edges by id block pass by every block that holds no point of the plane.
std::optional<std::pair<EntityId, Plane>> LowestEdgeInPlane(const SplitFacesState& split, const EdgeIdBoxes& boxes,
                                                            const Plane& plane) {
  std::optional<Plane> own;
  auto meets = [&](const cgmath::BBox3<double>& box) { return MayHoldPointIn(plane, box); };
  auto accept = [&](EntityId id) {
    if (!ListedEdgeInPlane(split, plane, id)) return false;
    own = PlaneThroughSegmentAndEdge(split, id);
    return own.has_value();
  };
  // The batch's edge records are asked for first, then their ends' records, so that each
  // batch waits on memory together instead of one edge after another.
  const EntityTable& table = split.state->entity_table;
  auto fetch = [&](std::span<const EntityId> ids) {
    for (EntityId id : ids) FetchWholeRecord(table, id);
    for (EntityId id : ids) {
      ConstRecordPtr record = FindRecord(table, id);
      if (record == nullptr) continue;
      if (const EdgeData* edge = record->If<EdgeData>()) {
        FetchWholeRecord(table, edge->start);
        FetchWholeRecord(table, edge->end);
      }
    }
  };
  const std::optional<EntityId> found = boxes.First(split.contents->edges, meets, accept, fetch);
  if (!found) return std::nullopt;
  return std::pair{*found, *own};
}

}  // namespace

std::vector<EntityId> CollectTouchedVertices(const SplitFacesState& split) {
  const ModelState& state = *split.state;
  std::set<EntityId> vertices;
  auto addEdge = [&](EntityId id) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    vertices.insert(edge.start);
    vertices.insert(edge.end);
  };
  for (EntityId edge : split.new_edges) addEdge(edge);
  for (const auto& [edge, pieces] : split.pieces) {
    if (pieces.size() < 2) continue;
    for (EntityId piece : pieces) addEdge(piece);
  }
  return {vertices.begin(), vertices.end()};
}

std::optional<Plane> PlaneThroughSegmentAndEdge(const SplitFacesState& split, EntityId id) {
  const ModelState& state = *split.state;
  const EdgeData& edge = PayloadOf<EdgeData>(state, id);
  const cgmath::Point3<double> s = PayloadOf<VertexData>(state, edge.start).position;
  const cgmath::Point3<double> e = PayloadOf<VertexData>(state, edge.end).position;
  std::optional<Plane> plane = MakePlane(split.start, split.end - split.start, e - s);
  if (!plane || !plane->Contains(s)) return std::nullopt;
  return plane;
}

// Orientation and order from the lowest-id edge of each plane that is not parallel to the
// segment; a candidate without one is dropped.
void OrientCandidatePlanes(SplitFacesState& split) {
  const EdgeIdBoxes& boxes = split.state->GetEdgeIdBoxes(split.context).id_boxes;
  struct Keyed {
    EntityId key;
    Plane plane;
  };
  std::vector<Keyed> kept;
  for (Plane& plane : split.planes) {
    const std::optional<std::pair<EntityId, Plane>> lowest = LowestEdgeInPlane(split, boxes, plane);
    if (!lowest) continue;
    if (cgmath::Dot(lowest->second.normal, plane.normal) < 0.0) Flip(plane);
    kept.push_back({lowest->first, plane});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
  split.planes.clear();
  for (const Keyed& k : kept) split.planes.push_back(k.plane);
}

bool EdgeLiesInPlane(const SplitFacesState& split, const Plane& plane, EntityId id) {
  const ModelState& state = *split.state;
  ConstRecordPtr record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted()) return false;
  // The plane first: it rules out most of the edges asked about, and reads no index.
  if (const EdgeData* edge = record->If<EdgeData>();
      edge != nullptr && !(plane.Contains(PayloadOf<VertexData>(state, edge->start).position) &&
                           plane.Contains(PayloadOf<VertexData>(state, edge->end).position))) {
    return false;
  }
  if (state.FindOwnerContext(id) != split.context) return false;
  const EdgeData& edge = record->As<EdgeData>();
  return plane.Contains(PayloadOf<VertexData>(state, edge.start).position) &&
         plane.Contains(PayloadOf<VertexData>(state, edge.end).position);
}

void FindCandidatePlanes(SplitFacesState& split) {
  const LineFrame line(split.start, split.end);
  const std::vector<NearEdge>& near = CollectNearEdges(split, line);
  split.near_edges.clear();
  split.near_edges.reserve(near.size());
  for (const NearEdge& edge : near) split.near_edges.push_back(edge.id);

  // One candidate per plane, defined by its edge of largest spread. The edges are taken by
  // falling spread (then ascending id): a short edge close to the segment's line spans a
  // plane that can tilt by far more than the tolerance across the drawing, so it must join
  // the plane of a better conditioned edge it lies in instead of founding one of its own.
  struct Ranked {
    double spread;
    EntityId id;
    std::size_t index;
  };
  const auto better = [](const Ranked& x, const Ranked& y) {
    return x.spread > y.spread || (!(y.spread > x.spread) && x.id < y.id);
  };
  // An edge's own plane is made only where it would found or replace a candidate.
  const auto consider = [&](const Ranked& candidate) {
    const NearEdge& edge = near[candidate.index];
    std::size_t k = 0;
    while (k < split.planes.size() && !edge.LiesIn(split.planes[k])) ++k;
    if (k < split.planes.size() && !(candidate.spread > split.spreads[k])) return;
    std::optional<Plane> plane = MakePlane(split.start, split.end - split.start, edge.end - edge.start);
    if (!plane || !plane->Contains(edge.start)) return;
    if (k == split.planes.size()) {
      split.planes.push_back(*plane);
      split.spreads.push_back(candidate.spread);
    } else {
      if (cgmath::Dot(plane->normal, split.planes[k].normal) < 0.0) Flip(*plane);
      split.planes[k] = *plane;
      split.spreads[k] = candidate.spread;
    }
  };
  std::vector<Ranked> open;
  open.reserve(near.size());
  for (std::size_t i = 0; i < near.size(); ++i) {
    const double spread = std::max(DistanceFromLine(line, near[i].start), DistanceFromLine(line, near[i].end));
    open.push_back({spread, near[i].id, i});
  }
  // The same order without sorting every edge: in each round the best open edge is taken,
  // and when it founds a candidate the edges lying in it leave, as they would join it. Once
  // the rounds run long (many planes, or many edges founding nothing) the rest is sorted.
  constexpr std::size_t kSelectionRounds = 8;
  const std::size_t rounds = split.planes.empty() ? kSelectionRounds : 0;
  for (std::size_t round = 0; !open.empty(); ++round) {
    if (round == rounds) {
      std::sort(open.begin(), open.end(), better);
      for (const Ranked& candidate : open) consider(candidate);
      break;
    }
    const auto best = std::min_element(open.begin(), open.end(), better);
    const Ranked chosen = *best;
    open.erase(best);
    const std::size_t before = split.planes.size();
    consider(chosen);
    if (split.planes.size() == before) continue;
    const Plane& founded = split.planes.back();
    std::erase_if(open, [&](const Ranked& r) { return near[r.index].LiesIn(founded); });
  }
  OrientCandidatePlanes(split);
}

// A plane through the segment's line tilts against a face the segment lies in wherever an end
// of the segment lies off the face's own plane, by less than the tolerance: the face's far
// corners then fall outside it and the face is left undivided. Such a candidate gives way to a
// plane along the face's normal that holds the face and everything near the segment that the
// candidate held. A candidate that a plane before it then covers is dropped.
void FitCandidatePlanesToFaces(SplitFacesState& split) {
  if (split.planes.empty() || split.snapshots.empty()) return;
  const ModelState& state = *split.state;
  std::vector<FaceCorners> faces;
  faces.reserve(split.snapshots.size());
  for (const FaceSnapshot& snapshot : split.snapshots) faces.push_back(CornersOf(state, snapshot));
  std::vector<Plane> planes;
  std::vector<bool> fits;
  for (std::size_t k = 0; k < split.planes.size(); ++k) {
    const Plane candidate = split.planes[k];
    Plane plane = candidate;
    // The corners of the faces the plane holds, and the ends of the near edges in the
    // candidate, added only once a fit or a cover test reads them (the order of the points
    // never matters: only their extremes and whether all lie in a plane do).
    std::vector<cgmath::Point3<double>> held;
    bool nearHeld = false;
    const auto holdNearEdges = [&] {
      if (nearHeld) return;
      nearHeld = true;
      for (EntityId id : split.near_edges) {
        if (!EdgeLiesInPlane(split, candidate, id)) continue;
        const EdgeData& edge = PayloadOf<EdgeData>(state, id);
        held.push_back(PayloadOf<VertexData>(state, edge.start).position);
        held.push_back(PayloadOf<VertexData>(state, edge.end).position);
      }
    };
    std::vector<bool> holds(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
      holds[f] = HoldsAll(plane, faces[f].corners);
      if (holds[f]) held.insert(held.end(), faces[f].corners.begin(), faces[f].corners.end());
    }
    bool fitted = false;
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const FaceCorners& face = faces[f];
      if (holds[f]) continue;
      if (HoldsAll(plane, face.corners)) {
        held.insert(held.end(), face.corners.begin(), face.corners.end());
        continue;
      }
      holdNearEdges();
      // Along the face's normal, or along the candidate's own where the face is a sliver
      // whose normal tilts by far more than its corners lie off a plane.
      std::vector<cgmath::Vector3<double>> normals;
      if (face.normal) {
        const double cosine = cgmath::Dot(*face.normal, plane.normal);
        if (std::abs(cosine) >= cgmath::kParallelCosine) normals.push_back(cosine < 0.0 ? -*face.normal : *face.normal);
      }
      normals.push_back(plane.normal);
      std::vector<cgmath::Point3<double>> points = held;
      points.insert(points.end(), face.corners.begin(), face.corners.end());
      for (const cgmath::Vector3<double>& normal : normals) {
        if (std::optional<Plane> fit = PlaneAlong(split, normal, points)) {
          plane = *fit;
          held = std::move(points);
          fitted = true;
          break;
        }
      }
    }
    bool covered = false;
    for (std::size_t j = 0; j < planes.size() && !covered; ++j) {
      if (!fitted && !fits[j]) continue;
      holdNearEdges();
      covered = HoldsAll(planes[j], held);
    }
    if (covered) continue;
    planes.push_back(plane);
    fits.push_back(fitted);
  }
  split.planes = std::move(planes);
}

}  // namespace model::detail
