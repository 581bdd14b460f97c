// The intersect-faces operation: segments where faces cross or overlap, welded loose
// coplanar geometry, and the segments inserted as edges of the context.
#include "cgmath/Tolerance.h"
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "model/Entities.h"
#include "model/FaceOccurrence.h"
#include "model/ModelOperation.h"
#include "model/detail/BoxTree.h"
#include "model/src/intersection/ClipAgainstFaces.h"
#include "model/src/intersection/FaceIntersection.h"
#include "model/src/intersection/FaceOccurrencePolygons.h"
#include "model/src/intersection/LooseWeld.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/state/Resolve.h"

namespace model {
namespace {

// Twice the distance tolerance, so edges whose ends settled slightly off a segment are still found
// by the box searches before and after insertion.
constexpr double kSnapshotPad = 2.0 * cgmath::kDistanceTolerance;

using detail::FacePolygon;
using detail::Segment3;

// A quick rejection test: false if all outer points lie clearly on one side. A point within the
// tolerance counts as both above and below, so a face that merely touches the plane passes.
bool ReachesPlane(const FacePolygon& polygon, const FacePolygon& plane) {
  bool above = false;
  bool below = false;
  for (const cgmath::Point3<double>& p : polygon.loops.front()) {
    const double distance = cgmath::Dot(plane.normal, p.AsVector()) - plane.offset;
    above = above || distance > -cgmath::kDistanceTolerance;
    below = below || distance < cgmath::kDistanceTolerance;
  }
  return above && below;
}

/// The point of both planes nearest to `near`.
cgmath::Point3<double> PointOnBothPlanes(const FacePolygon& a, const FacePolygon& b,
                                         const cgmath::Point3<double>& near) {
  // Moving from `near` by alpha along one normal and beta along the other must satisfy alpha +
  // k·beta = ra and k·alpha + beta = rb. With k = 0.5, ra = 1 and rb = 2, det is 0.75, alpha 0 and
  // beta 2. Parallel planes would make det zero; the caller has sorted those out beforehand.
  const double k = cgmath::Dot(a.normal, b.normal);
  const double ra = a.offset - cgmath::Dot(a.normal, near.AsVector());
  const double rb = b.offset - cgmath::Dot(b.normal, near.AsVector());
  const double det = 1.0 - k * k;
  const double alpha = (ra - k * rb) / det;
  const double beta = (rb - k * ra) / det;
  return near + a.normal * alpha + b.normal * beta;
}

/// The segments along which the faces of one pair cross; coplanar faces give the parts of
/// each outline inside the other. Returns whether the faces are coplanar.
bool PairSegments(const FacePolygon& a, const FacePolygon& b, std::vector<Segment3>& out) {
  const cgmath::Vector3<double> c = cgmath::Cross(a.normal, b.normal);
  // Both normals have unit length, so the length of the cross product is the sine of the angle
  // between them, and a tiny one means parallel planes.
  if (cgmath::LengthSquared(c) <= cgmath::kSquaredDistanceTolerance) {
    // Opposite normals describe the same plane with offsets of opposite sign: 5 and -5 compare as
    // equal here.
    const double s = cgmath::Dot(a.normal, b.normal) >= 0.0 ? b.offset : -b.offset;
    if (std::abs(a.offset - s) > cgmath::kDistanceTolerance) return false;
    // Clipped both ways, because either outline may run inside the other; a small face within a
    // large one contributes only its own outline.
    detail::ClipLoopsToPolygon(a.loops, b, out);
    detail::ClipLoopsToPolygon(b.loops, a, out);
    return true;
  }
  if (!ReachesPlane(a, b) || !ReachesPlane(b, a)) return false;
  const cgmath::Vector3<double> u = c / cgmath::Length(c);
  // Starting near the first face keeps the line parameters small even if the model lies far from
  // the origin, which limits rounding.
  const cgmath::Point3<double> o = PointOnBothPlanes(a, b, a.box.Center());
  // Both lists are measured from the same point along the same direction, so their parameters
  // compare directly. The walk below depends on each list being ascending.
  const std::vector<detail::LineInterval> inA = detail::LineIntervals(a, o, u);
  const std::vector<detail::LineInterval> inB = detail::LineIntervals(b, o, u);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < inA.size() && j < inB.size()) {
    // The overlap of the two current intervals. With 0–4 and 6–9 in one face and 3–7 in the other,
    // the walk yields 3–4 and then 6–7.
    const double lo = std::max(inA[i].first, inB[j].first);
    const double hi = std::min(inA[i].second, inB[j].second);
    // The ends as stored: near 1e7 they round by up to 9.3e-10 each.
    const cgmath::Point3<double> from = o + u * lo;
    const cgmath::Point3<double> to = o + u * hi;
    // The squared distance can't show that the interval is inverted, so `hi > lo` is tested
    // separately.
    if (hi > lo && cgmath::DistanceSquared(from, to) > cgmath::kSquaredDistanceTolerance) out.push_back({from, to});
    // The interval that ends first can't meet anything further on, so it is the one to leave
    // behind.
    if (inB[j].second <= inA[i].second) {
      ++j;
    } else {
      ++i;
    }
  }
  return false;
}

// The same padding serves the snapshot and the final search, so both look at the same region
// around a segment.
cgmath::BBox3<double> SegmentBox(const Segment3& segment) {
  cgmath::BBox3<double> box;
  box.Extend(segment.start);
  box.Extend(segment.end);
  const cgmath::Vector3<double> pad{kSnapshotPad, kSnapshotPad, kSnapshotPad};
  box.min -= pad;
  box.max += pad;
  return box;
}

/// The other side's faces in box trees by source: a face of a nonzero source is never paired
/// with a face of the same source, so it need not meet them. Beyond a few sources the faces
/// share one tree and such pairs are skipped one by one.
class FacesBySource {
 public:
  // `occurrences` and `polygons` run parallel by index; entries without a polygon are left out of
  // the trees.
  FacesBySource(std::span<const FaceOccurrence> occurrences,
                const std::vector<std::optional<FacePolygon>>& polygons) {
    std::vector<std::uint64_t> sources;
    for (std::size_t b = 0; b < polygons.size(); ++b) {
      if (polygons[b] && std::ranges::find(sources, occurrences[b].source) == sources.end()) {
        sources.push_back(occurrences[b].source);
        // One source beyond the limit settles the choice, so counting stops there.
        if (sources.size() > kMaxTrees) break;
      }
    }
    bySource_ = sources.size() <= kMaxTrees;
    // The shared group carries source 0, and faces of every source go into it.
    if (!bySource_) sources.assign(1, 0);
    std::vector<std::vector<cgmath::BBox3<double>>> boxes(sources.size());
    groups_.resize(sources.size());
    for (std::size_t g = 0; g < sources.size(); ++g) groups_[g].source = sources[g];
    const cgmath::Vector3<double> pad{cgmath::kDistanceTolerance, cgmath::kDistanceTolerance,
                                      cgmath::kDistanceTolerance};
    for (std::size_t b = 0; b < polygons.size(); ++b) {
      if (!polygons[b]) continue;
      std::size_t g = 0;
      if (bySource_) g = std::ranges::find(sources, occurrences[b].source) - sources.begin();
      // Only the stored boxes are grown, not the one searched with, so faces within the tolerance
      // of each other still meet. Box and face index are added together, which lets a tree
      // position lead back to its face.
      boxes[g].push_back({polygons[b]->box.min - pad, polygons[b]->box.max + pad});
      groups_[g].index.push_back(b);
    }
    for (std::size_t g = 0; g < groups_.size(); ++g) groups_[g].tree.Build(std::move(boxes[g]));
  }

  /// Into `out`, ascending: the faces whose grown boxes overlap `box`, less those of `source`
  /// when it is nonzero and has a tree of its own.
  void Overlapping(const cgmath::BBox3<double>& box, std::uint64_t source, std::vector<std::size_t>& out) {
    out.clear();
    std::size_t searched = 0;
    for (const Group& group : groups_) {
      // This skip works only with a tree per source. With the shared tree, faces of the same
      // source come back as well and the caller must drop them.
      if (bySource_ && source != 0 && group.source == source) continue;
      group.tree.Overlapping(box, found_, stack_);
      for (std::uint64_t position : found_) out.push_back(group.index[position]);
      ++searched;
    }
    // Hits from several trees follow one another by group, so they are sorted into one order,
    // which in turn fixes the order in which segments are made and inserted.
    if (searched > 1) std::ranges::sort(out);
  }

 private:
  static constexpr std::size_t kMaxTrees = 4;
  struct Group {
    std::uint64_t source = 0;
    detail::BoxTree tree;
    std::vector<std::size_t> index;  // face by position in the tree, ascending
  };
  std::vector<Group> groups_;
  bool bySource_ = true;
  // Working buffers kept between searches to reuse their memory. A search writes to them, so one
  // object can't serve two searches at once.
  std::vector<std::uint64_t> found_;
  std::vector<std::uint64_t> stack_;
};

Segment3 EdgeSegment(const detail::ModelState& state, EntityId edge) {
  const auto& data = state.RecordAt(edge).As<detail::EdgeData>();
  return {state.RecordAt(data.start).As<detail::VertexData>().position,
          state.RecordAt(data.end).As<detail::VertexData>().position};
}

/// Entities::IntersectFaces; without `returned` the edges are drawn and none is listed.
std::expected<std::vector<Edge>, ModelError> Intersect(Entities self, ModelOperation& operation,
                                                       std::span<const FaceOccurrence> faces,
                                                       std::span<const FaceOccurrence> others,
                                                       std::optional<IntersectionEdges> returned) {
  const std::shared_ptr<detail::ModelState> state = self.State().lock();
  const std::uint64_t contextId = self.Context();
  // The lock is tested first, since the last condition reads through it. The operation must belong
  // to this very model state and still be active.
  if (!state || operation.State().lock() != state || !state->IsOperationActive(operation.Serial())) {
    return std::unexpected(detail::OperationError(
        "intersecting faces requires the active operation for this model"));
  }
  if (!self.IsValid()) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "drawing context is invalid", {}, {contextId}));
  }

  // Compares the spans, not their contents: equal lists in separate arrays are treated as two
  // sets, and each is read.
  const bool sameSet = faces.data() == others.data() && faces.size() == others.size();
  auto first = detail::BuildFacePolygons(*state, faces);
  if (!first) return std::unexpected(std::move(first.error()));
  // One face set is read once and serves both sides.
  std::expected<std::vector<std::optional<FacePolygon>>, ModelError> otherPolygons;
  if (!sameSet) {
    otherPolygons = detail::BuildFacePolygons(*state, others);
    if (!otherPolygons) return std::unexpected(std::move(otherPolygons.error()));
  }
  const std::vector<std::optional<FacePolygon>>* second = sameSet ? &*first : &*otherPolygons;

  FacesBySource tree(others, *second);

  const auto isIdentity = [](const cgmath::Affine3<double>& t) {
    return t == cgmath::Affine3<double>::Identity();
  };
  const auto ownedHere = [&](const Face& face) {
    return state->FindOwnerContext(face.Id()) == std::optional<std::uint64_t>(contextId);
  };
  std::vector<Segment3> segments;
  std::vector<std::pair<EntityId, EntityId>> coplanarPairs;
  std::vector<std::size_t> near;
  // All segments are worked out from the copied polygons before the weld or any insertion changes
  // the model, so no pair sees the effects of an earlier one.
  for (std::size_t a = 0; a < first->size(); ++a) {
    if (!(*first)[a]) continue;
    const FacePolygon& polygonA = *(*first)[a];
    tree.Overlapping(polygonA.box, faces[a].source, near);
    for (const std::size_t b : near) {
      // With one set each pair is taken once, and no face meets itself: three faces give 0–1, 0–2
      // and 1–2.
      if (sameSet && b <= a) continue;
      const FaceOccurrence& occA = faces[a];
      const FaceOccurrence& occB = others[b];
      // Still needed for the shared tree, which doesn't leave out the source.
      if (occA.source != 0 && occA.source == occB.source) continue;
      // The same face in the same place has nothing to cross. Under a different transformation it
      // is a separate occurrence and is paired.
      if (occA.face == occB.face && occA.transformation == occB.transformation) continue;
      const std::size_t before = segments.size();
      const bool coplanar = PairSegments(polygonA, *(*second)[b], segments);
      // Coplanar faces are listed for welding only if they gave segments, belong to this context
      // and stand untransformed, so that their stored positions are the ones compared here.
      if (coplanar && segments.size() > before && ownedHere(occA.face) && ownedHere(occB.face) &&
          isIdentity(occA.transformation) && isIdentity(occB.transformation)) {
        coplanarPairs.emplace_back(occA.face.Id(), occB.face.Id());
      }
    }
  }

  detail::MutationWriter writer(*state);
  if (!coplanarPairs.empty()) {
    std::expected<bool, ModelError> welded =
        detail::WeldCoplanarLooseGeometry(state, contextId, coplanarPairs);
    if (!welded) return std::unexpected(std::move(welded.error()));
    // The context is marked as changed only if the weld reports that it altered something.
    if (*welded) {
      state->MarkChanged(operation.Serial(), contextId, kGeometryChange | kTransformChange);
    }
  }

  // The edges already along each segment, to tell the new ones by; not read without an answer.
  std::vector<std::vector<Segment3>> snapshots;
  // Taken after the weld, which may alter edges, and before the first insertion, or new edges
  // would count as old. There is one list per segment, at the same index.
  if (returned == IntersectionEdges::New) {
    snapshots.reserve(segments.size());
    for (const Segment3& segment : segments) {
      std::vector<Segment3>& snapshot = snapshots.emplace_back();
      for (EntityId edge : state->EdgesInBox(contextId, SegmentBox(segment))) {
        snapshot.push_back(EdgeSegment(*state, edge));
      }
    }
  }
  for (const Segment3& segment : segments) {
    FaceFill fill;
    fill.fill = true;
    std::expected<EdgeInsertionResult, ModelError> inserted =
        self.AddEdge(operation, segment.start, segment.end, std::nullopt, fill);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
  }
  // Reached only when the weld and every insertion have succeeded; each failure above returns
  // before it.
  writer.Commit();
  if (!returned) return std::vector<Edge>();

  // An edge lying on several segments is listed once, and the result comes out ascending by id.
  std::set<EntityId> found;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    for (EntityId edge : state->EdgesInBox(contextId, SegmentBox(segments[i]))) {
      const Segment3 piece = EdgeSegment(*state, edge);
      // Edges are found by position because an insertion may leave a segment as several edges. The
      // box also catches edges that merely pass nearby, and this test removes them.
      if (!detail::SegmentLiesOnSegment(piece, segments[i])) continue;
      if (returned == IntersectionEdges::All) {
        found.insert(edge);
        continue;
      }
      // A piece of an earlier edge still lies on that edge and so isn't new. If an edge covered
      // 0–10 of a segment 0–15, the piece 10–15 is listed and those within 0–10 are not.
      const bool old = std::ranges::any_of(snapshots[i], [&piece](const Segment3& before) {
        return detail::SegmentLiesOnSegment(piece, before);
      });
      if (!old) found.insert(edge);
    }
  }
  std::vector<Edge> result;
  result.reserve(found.size());
  for (EntityId edge : found) result.emplace_back(self.State(), edge);
  return result;
}

}  // namespace

std::expected<std::vector<Edge>, ModelError> Entities::IntersectFaces(
    ModelOperation& operation, std::span<const FaceOccurrence> faces,
    std::span<const FaceOccurrence> others, IntersectionEdges returned) {
  return Intersect(*this, operation, faces, others, returned);
}

std::expected<void, ModelError> detail::DrawFaceCrossings(Entities context, ModelOperation& operation,
                                                          std::span<const FaceOccurrence> faces) {
  // Passing the same span twice makes the call treat it as one set, so its polygons are built once
  // and each pair is tested once. Without a choice of edges, the snapshots and the final search
  // are skipped.
  auto drawn = Intersect(context, operation, faces, faces, std::nullopt);
  if (!drawn) return std::unexpected(std::move(drawn.error()));
  return {};
}

}  // namespace model
