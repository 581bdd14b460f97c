// Exact point classification: the strongest candidate that describes a model point itself.
#include "viewport/PointClassification.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Ray.h"
#include "model/LoopNormal.h"
#include "viewport/CandidateLines.h"
#include "viewport/PointCandidates.h"
#include "viewport/PointQuery.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

// The origin and a crossing must lie this close to the point.
constexpr double kPointTolerance = 1e-7;
// An edge's ends, middle and segment: this times max(1, the edge's world length).
constexpr double kEdgeTolerance = 1e-7;
// How far an edge's parameter may run past its ends for the point to count as on it.
constexpr double kParameterSlack = 1e-7;
constexpr double kSearchRadius = 1e-5;

constexpr std::uint32_t kRankPoint = 0;
constexpr std::uint32_t kRankMidpoint = 1;
constexpr std::uint32_t kRankOnEdge = 2;
constexpr std::uint32_t kRankOnFace = 3;

// Keeps the candidate that the slot takes: a strictly lower rank than the one kept, and the
// point seen from the eye.
class Slot {
 public:
  Slot(std::optional<Candidate>& result, const View& view, const QueryScene& scene)
      : result_(result), view_(view), scene_(scene) {}

  void Offer(Candidate&& candidate) {
    if (result_ && !(static_cast<std::int32_t>(candidate.rank) < static_cast<std::int32_t>(result_->rank))) return;
    const model::InstancePath* path = candidate.path ? &*candidate.path : nullptr;
    if (!IsPointVisible(view_, scene_, candidate.position, path)) return;
    result_ = std::move(candidate);
  }

 private:
  std::optional<Candidate>& result_;
  const View& view_;
  const QueryScene& scene_;
};

Candidate MakeCandidate(const cgmath::Point3<double>& position, InferenceKind kind, std::uint32_t rank,
                        std::optional<model::Vertex> vertex, std::optional<model::Edge> edge,
                        std::optional<model::Face> face, std::optional<model::InstancePath> path,
                        const cgmath::Affine3<double>& transform, std::optional<cgmath::Vector3<double>> normal) {
  return Candidate(position, kind, rank, 0.0f, 0.0, std::move(vertex), std::move(edge), std::move(face),
                   std::move(path), transform, std::move(normal), {}, {});
}

double EdgeTolerance(const EdgeOccurrence& e) {
  return kEdgeTolerance * std::max(1.0, cgmath::Length(e.worldEnd - e.worldStart));
}

// The parameter of the point's foot on the edge's line; 0 for an edge of zero length.
double FootParameter(const EdgeOccurrence& e, const cgmath::Point3<double>& p) {
  const cgmath::Vector3<double> d = e.worldEnd - e.worldStart;
  const double l2 = cgmath::Dot(d, d);
  return l2 == 0.0 ? 0.0 : cgmath::Dot(p - e.worldStart, d) / l2;
}

double DistanceToClampedFoot(const EdgeOccurrence& e, const cgmath::Point3<double>& p, double t) {
  const cgmath::Vector3<double> d = e.worldEnd - e.worldStart;
  return cgmath::Length(p - (e.worldStart + d * std::clamp(t, 0.0, 1.0)));
}

CandidateLine SegmentOf(const EdgeOccurrence& e) {
  return CandidateLine{&e, nullptr, e.worldStart, e.worldEnd - e.worldStart};
}

void OfferOrigin(Slot& slot, const model::InstancePath& activePath, const cgmath::Affine3<double>& axes,
                 const cgmath::Point3<double>& p) {
  const cgmath::Point3<double> origin = axes.Origin();
  if (!(cgmath::Length(p - origin) <= kPointTolerance)) return;
  slot.Offer(MakeCandidate(origin, InferenceKind::Origin, kRankPoint, std::nullopt, std::nullopt, std::nullopt,
                           activePath, axes, std::nullopt));
}

// The ends, the middle and the segment of one shown edge.
void OfferEdge(Slot& slot, const EdgeOccurrence& e, const cgmath::Point3<double>& p) {
  const double tol = EdgeTolerance(e);
  // A vertex cannot end an instance path, so an end carries its edge's path: the same containers.
  for (const auto& [end, vertex] : {std::pair{e.worldStart, e.start}, std::pair{e.worldEnd, e.end}}) {
    if (!(cgmath::Length(p - end) <= tol)) continue;
    slot.Offer(MakeCandidate(end, InferenceKind::Endpoint, kRankPoint, vertex, e.edge, std::nullopt, e.path,
                             e.transform, std::nullopt));
  }
  const cgmath::Point3<double> middle = e.worldStart + (e.worldEnd - e.worldStart) * 0.5;
  if (cgmath::Length(p - middle) <= tol) {
    slot.Offer(MakeCandidate(middle, InferenceKind::Midpoint, kRankMidpoint, std::nullopt, e.edge, std::nullopt, e.path,
                             e.transform, std::nullopt));
  }
  const double t = FootParameter(e, p);
  if (t >= -kParameterSlack && t <= 1.0 + kParameterSlack && DistanceToClampedFoot(e, p, t) <= tol) {
    slot.Offer(MakeCandidate(p, InferenceKind::OnEdge, kRankOnEdge, std::nullopt, e.edge, std::nullopt, e.path,
                             e.transform, std::nullopt));
  }
}

// Where two of the edges through the point cross at the point. Only those edges are paired
// (the scene's whole edge index is never walked for them), each pair once.
void OfferCrossings(Slot& slot, const std::vector<std::uint64_t>& numbers, const std::vector<EdgeOccurrence>& edges,
                    const cgmath::Point3<double>& p) {
  std::vector<cgmath::BBox3<double>> boxes;
  boxes.reserve(edges.size());
  for (const EdgeOccurrence& e : edges) {
    cgmath::BBox3<double> box;
    box.Extend(e.worldStart);
    box.Extend(e.worldEnd);
    boxes.push_back(box);
  }
  for (const CrossingPair& pair : FindCrossingPairs(numbers, boxes)) {
    const CandidateLine first = SegmentOf(edges[pair.first]);
    const std::optional<cgmath::Point3<double>> x = IntersectCandidateLines(first, SegmentOf(edges[pair.second]));
    if (!x || !(cgmath::Length(p - *x) <= kPointTolerance)) continue;
    slot.Offer(MakeIntersectionCandidate(*x, first, &edges[pair.second]));
  }
}

void OfferFaces(Slot& slot, const View& view, const QueryScene& scene, const cgmath::Point3<double>& p) {
  for (const std::uint64_t number : QueryPoint(scene.faceIndex, {p, kSearchRadius})) {
    FaceOccurrence f = ResolveFace(scene, number);
    if (!view.IsPathVisible(f.path) || f.worldLoops.empty()) continue;
    const std::optional<cgmath::Vector3<double>> n = model::NewellNormal(f.worldLoops[0]);
    if (!n) continue;
    const std::optional<cgmath::Point3<double>> x = IntersectRayWithFace(cgmath::Ray<double>{p - *n, *n, 0.0}, f);
    if (!x || !(cgmath::Length(p - *x) <= kPointTolerance)) continue;
    slot.Offer(MakeCandidate(p, InferenceKind::OnFace, kRankOnFace, std::nullopt, std::nullopt, f.face,
                             std::move(f.path), f.transform, n));
  }
}

}  // namespace

void ClassifyPoint(std::optional<Candidate>& result, const View& view, const QueryScene& scene,
                   const model::InstancePath& activePath, const cgmath::Affine3<double>& axes,
                   const cgmath::Point3<double>& point) {
  result.reset();
  Slot slot(result, view, scene);
  OfferOrigin(slot, activePath, axes, point);

  // The edges at the point, resolved once; those passing through it take part in the crossings.
  std::vector<std::uint64_t> throughNumbers;
  std::vector<EdgeOccurrence> through;
  for (const std::uint64_t number : QueryPoint(scene.edgeIndex, {point, kSearchRadius})) {
    EdgeOccurrence e = ResolveEdge(scene, number);
    if (!view.IsPathVisible(e.path)) continue;
    OfferEdge(slot, e, point);
    if (DistanceToClampedFoot(e, point, FootParameter(e, point)) <= EdgeTolerance(e)) {
      throughNumbers.push_back(number);
      through.push_back(std::move(e));
    }
  }
  OfferCrossings(slot, throughNumbers, through, point);
  OfferFaces(slot, view, scene, point);
}

}  // namespace viewport::detail
