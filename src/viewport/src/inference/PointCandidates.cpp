// The point, edge and guide pass of the inference solver.
#include "viewport/PointCandidates.h"

#include <cmath>
#include <utility>

#include "cgmath/Vector3.h"
#include "viewport/CandidateLines.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using Point3 = cgmath::Point3<double>;
using Vector3 = cgmath::Vector3<double>;
using Affine3 = cgmath::Affine3<double>;

constexpr float kAperture = 8.0f;
// Slightly wider than the tests that follow, so that no edge they accept is missed.
constexpr float kEdgeSearchAperture = 8.01f;

// Offers with the pass's fixed aperture and the visibility test.
struct Offer {
  // Refers to the caller's slot, so the stages of a pass, each with its own `Offer`, compete for
  // the same best candidate.
  std::optional<Candidate>& best;
  const View& view;
  const QueryScene& scene;
  cgmath::Point2<float> cursor;
  const CandidateFilter& filter;
  VisibilityMemo* memo;

  void operator()(Candidate&& candidate) const {
    OfferCandidate(view, scene, cursor, std::move(candidate), best, kAperture, true, filter, memo);
  }
};

// The face and normal stay empty here. Callers pass rank 0 for the origin, edge ends and guide
// points, 1 for midpoints and perpendicular feet, and 2 for points along an edge or guide.
Candidate MakeCandidate(const Point3& position, InferenceKind kind, std::uint32_t rank,
                        std::optional<model::Vertex> vertex, std::optional<model::Edge> edge,
                        std::optional<model::InstancePath> path, const Affine3& transform,
                        const Point3& lineOrigin = {}, const Vector3& lineDirection = {}) {
  return Candidate(position, kind, rank, 0.0f, 0.0, std::move(vertex), std::move(edge), std::nullopt, std::move(path),
                   transform, std::nullopt, lineOrigin, lineDirection);
}

// The line keeps a pointer to `edge`, so the occurrence must outlive it. The direction is the
// whole span from start to end, not a unit vector.
CandidateLine EdgeLine(const EdgeOccurrence& edge) {
  return CandidateLine{&edge, nullptr, edge.worldStart, edge.worldEnd - edge.worldStart};
}

CandidateLine GuideLine(const QueryGuide& guide) {
  return CandidateLine{nullptr, &guide, guide.position, guide.direction};
}

// Offers the ends and the middle whatever the screen distance, leaving the aperture to `Offer`;
// the point along the edge is built only once the cursor is known to be near.
void OfferEdge(const Offer& offer, const ViewProjection& projection, const EdgeOccurrence& e,
               const cgmath::Affine3<double>& axes, const std::optional<Point3>& from) {
  // A vertex cannot end an instance path, so an end carries its edge's path: the same containers.
  offer(MakeCandidate(e.worldStart, InferenceKind::Endpoint, 0, e.start, e.edge, e.path, e.transform));
  offer(MakeCandidate(e.worldEnd, InferenceKind::Endpoint, 0, e.end, e.edge, e.path, e.transform));
  offer(MakeCandidate(e.worldStart + (e.worldEnd - e.worldStart) * 0.5, InferenceKind::Midpoint, 1, std::nullopt,
                      e.edge, e.path, e.transform));
  const ProjectedPoint s = ProjectPoint(projection, e.worldStart);
  const ProjectedPoint t = ProjectPoint(projection, e.worldEnd);
  // An end that does not project leaves no screen segment to measure against. Such an edge loses
  // its On Edge candidate but keeps the others.
  if (s.visible && t.visible) {
    float fraction = 0.0f;
    if (DistanceToScreenSegment(offer.cursor, s.screen, t.screen, &fraction) <= kAperture) {
      // The fraction is measured on screen, and perspective makes it differ from the fraction in
      // the model. With ends at depths 1 and 3, the middle on screen lies only a quarter of the
      // way along the edge.
      offer(MakeCandidate(PointAtScreenFraction(projection, e.worldStart, e.worldEnd, fraction), InferenceKind::OnEdge,
                          2, std::nullopt, e.edge, e.path, e.transform));
    }
  }
  if (const std::optional<Point3> foot = PerpendicularFoot(from, axes, EdgeLine(e))) {
    offer(MakeCandidate(*foot, InferenceKind::Perpendicular, 1, std::nullopt, e.edge, e.path, e.transform));
  }
}

}  // namespace

// Runs the stages in a fixed order: the origin, the edges near the cursor, the crossings among
// those edges, then the guides. The edge list from the second stage feeds the two after it, so the
// scene's edge index is queried once.
void CollectPointCandidates(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                            const model::InstancePath& activePath, cgmath::Point2<float> cursor,
                            const cgmath::Affine3<double>& axes, const std::optional<cgmath::Point3<double>>& from,
                            const CandidateFilter& filter, const PickOccluder* occluder) {
  // Cleared first so that a candidate from an earlier call cannot compete. Without a projection,
  // the origin is the only candidate that can end up here.
  best.reset();
  // One memo serves the whole pass. The stages hold only its address, so it has to live until the
  // last of them returns.
  VisibilityMemo memo(view);
  const Offer offer{best, view, scene, cursor, filter, &memo};
  offer(MakeCandidate(axes.ApplyPoint({0, 0, 0}), InferenceKind::Origin, 0, std::nullopt, std::nullopt, activePath,
                      axes));
  const auto projection = view.Projection();
  if (!projection) return;
  const std::vector<NearEdge> edges =
      OfferNearEdges(best, view, scene, *projection, cursor, axes, from, filter, &memo, filter ? nullptr : occluder);
  OfferEdgeCrossings(best, view, scene, cursor, edges, filter, &memo);
  OfferGuideCandidates(best, view, scene, *projection, cursor, axes, from, edges, filter, &memo);
}

// Returns each edge found in the search square whose path is visible, even if none of its
// candidates was taken, because it may still cross another edge or a guide.
std::vector<NearEdge> OfferNearEdges(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                                     const ViewProjection& projection, cgmath::Point2<float> cursor,
                                     const cgmath::Affine3<double>& axes,
                                     const std::optional<cgmath::Point3<double>>& from, const CandidateFilter& filter,
                                     VisibilityMemo* memo, const PickOccluder* occluder) {
  const Offer offer{best, view, scene, cursor, filter, memo};
  const std::vector<std::uint64_t> numbers =
      QueryPickSquare(scene.edgeIndex, {projection, cursor, kEdgeSearchAperture}, occluder);
  std::vector<NearEdge> edges;
  edges.reserve(numbers.size());
  for (const std::uint64_t number : numbers) {
    EdgeOccurrence e = ResolveEdge(scene, number);
    if (!view.IsPathVisible(e.path)) continue;
    // The occurrence has been moved into the list, so from here on it must be read through `near`,
    // not `e`.
    const NearEdge& near = edges.emplace_back(NearEdge{number, std::move(e)});
    OfferEdge(offer, projection, near.occurrence, axes, from);
  }
  return edges;
}

// Returns the occluder of the first hit that yields one, in the order of `hits`; empty when there
// are no hits, no projection or no hit that qualifies.
std::optional<PickOccluder> FindPickOccluder(const View& view, cgmath::Point2<float> cursor,
                                             std::span<const FaceHit> hits) {
  if (hits.empty()) return std::nullopt;
  const auto projection = view.Projection();
  if (!projection) return std::nullopt;
  // Must be the same square that `OfferNearEdges` searches: an occluder worked out for a smaller
  // one would say nothing about edges near the rim.
  const PickSquare square{*projection, cursor, kEdgeSearchAperture};
  for (const FaceHit& hit : hits) {
    if (std::optional<PickOccluder> occluder = PickSquareOccluder(view, square, hit.occurrence)) return occluder;
  }
  return std::nullopt;
}

void OfferEdgeCrossings(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                        cgmath::Point2<float> cursor, std::span<const NearEdge> edges, const CandidateFilter& filter,
                        VisibilityMemo* memo) {
  const Offer offer{best, view, scene, cursor, filter, memo};
  // `numbers` and `boxes` run parallel to `edges`, entry for entry, because the pairs that come
  // back are used as indices into `edges`.
  std::vector<std::uint64_t> numbers;
  std::vector<cgmath::BBox3<double>> boxes;
  numbers.reserve(edges.size());
  boxes.reserve(edges.size());
  for (const NearEdge& near : edges) {
    numbers.push_back(near.number);
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(near.occurrence.worldStart);
    box.Extend(near.occurrence.worldEnd);
    boxes.push_back(box);
  }
  for (const CrossingPair& pair : FindCrossingPairs(numbers, boxes)) {
    const EdgeOccurrence& first = edges[pair.first].occurrence;
    const EdgeOccurrence& second = edges[pair.second].occurrence;
    const CandidateLine line = EdgeLine(first);
    if (const std::optional<Point3> crossing = IntersectCandidateLines(line, EdgeLine(second))) {
      offer(MakeIntersectionCandidate(*crossing, line, &second));
    }
  }
}

// The first loop offers what each guide gives by itself and gathers the line guides near the
// cursor; the second crosses those with the near edges and with each other.
void OfferGuideCandidates(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                          const ViewProjection& projection, cgmath::Point2<float> cursor,
                          const cgmath::Affine3<double>& axes, const std::optional<cgmath::Point3<double>>& from,
                          std::span<const NearEdge> edges, const CandidateFilter& filter, VisibilityMemo* memo) {
  if (!view.ShowsGuides()) return;
  const Offer offer{best, view, scene, cursor, filter, memo};
  std::vector<const QueryGuide*> nearGuides;
  for (const QueryGuide& g : scene.guides) {
    if (!view.IsPathVisible(g.path)) continue;
    if (g.guide.IsPoint()) {
      // A guide point has no direction, so it takes no part in the line tests or the crossings.
      offer(MakeCandidate(g.position, InferenceKind::GuidePoint, 0, std::nullopt, std::nullopt, g.path, Affine3{}));
      continue;
    }
    const ProjectedPoint s0 = ProjectPoint(projection, g.position);
    const ProjectedPoint s1 = ProjectPoint(projection, g.position + g.direction);
    // Both points are needed to fix the guide's screen line. If either fails to project, the guide
    // is left out of the crossings as well.
    if (!s0.visible || !s1.visible) continue;
    // The foot of the cursor on the guide's infinite screen line, in float.
    const float ux = s1.screen.x - s0.screen.x;
    const float uy = s1.screen.y - s0.screen.y;
    const float uu = ux * ux + uy * uy;
    // A guide seen end-on projects to a single point, and the division below would be by zero.
    if (uu <= 1e-12f) continue;
    // Not clamped, because the guide has no ends. With s0 = (10, 10), s1 = (20, 10) and the cursor
    // at (45, 13), `along` is 350 / 100 = 3.5, q is (45, 10) and the distance is 3, inside the
    // aperture.
    const float along = ((cursor.x - s0.screen.x) * ux + (cursor.y - s0.screen.y) * uy) / uu;
    const cgmath::Point2<float> q{s0.screen.x + along * ux, s0.screen.y + along * uy};
    const float dx = cursor.x - q.x;
    const float dy = cursor.y - q.y;
    if (std::sqrt(dx * dx + dy * dy) > kAperture) continue;
    nearGuides.push_back(&g);
    if (const std::optional<Point3> foot = PerpendicularFoot(from, axes, GuideLine(g))) {
      offer(MakeCandidate(*foot, InferenceKind::Perpendicular, 1, std::nullopt, std::nullopt, g.path, g.transform,
                          g.position, g.direction));
    }
    // The ray goes through q, which lies on the guide's screen line, rather than through the
    // cursor, so the nearest point on the guide appears at q.
    if (const std::optional<cgmath::Ray<double>> ray = PickRayAt(view, q)) {
      if (const std::optional<Point3> nearest = ClosestPointOnLineToRay(g.position, g.direction, *ray)) {
        offer(MakeCandidate(*nearest, InferenceKind::OnLine, 2, std::nullopt, std::nullopt, g.path, Affine3{},
                            g.position, g.direction));
      }
    }
  }
  // Runs after the loop above because a guide can cross one that comes later in the scene.
  for (std::size_t i = 0; i < nearGuides.size(); ++i) {
    const CandidateLine line = GuideLine(*nearGuides[i]);
    for (const NearEdge& near : edges) {
      if (const std::optional<Point3> crossing = IntersectCandidateLines(line, EdgeLine(near.occurrence))) {
        offer(MakeIntersectionCandidate(*crossing, line, &near.occurrence));
      }
    }
    // Starting at i + 1 takes each pair once and never a guide with itself: three guides give 0-1,
    // 0-2 and 1-2.
    for (std::size_t j = i + 1; j < nearGuides.size(); ++j) {
      if (const std::optional<Point3> crossing = IntersectCandidateLines(line, GuideLine(*nearGuides[j]))) {
        // The second line is a guide, so there is no second edge to name.
        offer(MakeIntersectionCandidate(*crossing, line, nullptr));
      }
    }
  }
}

}  // namespace viewport::detail
