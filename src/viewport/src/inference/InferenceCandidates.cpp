// The candidate record and the offer step.
#include "viewport/InferenceCandidates.h"

#include <cmath>
#include <utility>

#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {

// Carries one snapping candidate from construction to the slot that keeps the best one.
// OfferCandidate takes a candidate over, measures it on screen, lets the optional filter replace
// it, ranks it against the slot's holder and tests its visibility last. An early return at any of
// these steps leaves the slot as it was. The ranking rests on RankingKey first, then on the
// measured distance and depth, so those two must be set before Beats compares them.
Candidate::Candidate(const cgmath::Point3<double>& position, InferenceKind kind, std::uint32_t rank,
                     float screenDistance, double depth, std::optional<model::Vertex> vertex,
                     std::optional<model::Edge> edge, std::optional<model::Face> face,
                     std::optional<model::InstancePath> path, const cgmath::Affine3<double>& transform,
                     std::optional<cgmath::Vector3<double>> normal, const cgmath::Point3<double>& lineOrigin,
                     const cgmath::Vector3<double>& lineDirection)
    : position(position),
      kind(kind),
      rank(rank),
      screenDistance(screenDistance),
      depth(depth),
      vertex(std::move(vertex)),
      edge(std::move(edge)),
      face(std::move(face)),
      path(std::move(path)),
      transform(transform),
      normal(normal),
      lineOrigin(lineOrigin),
      lineDirection(lineDirection) {}

// Moving from a std::optional leaves it engaged around a moved-from value, so the optionals are
// exchanged with nullopt and the source ends up without reference, vertex, edge, face or path. The
// plain values are copied and stay readable in the source.
Candidate::Candidate(Candidate&& other) noexcept
    : reference(std::exchange(other.reference, std::nullopt)),
      position(other.position),
      kind(other.kind),
      rank(other.rank),
      screenDistance(other.screenDistance),
      depth(other.depth),
      vertex(std::exchange(other.vertex, std::nullopt)),
      edge(std::exchange(other.edge, std::nullopt)),
      face(std::exchange(other.face, std::nullopt)),
      path(std::exchange(other.path, std::nullopt)),
      transform(other.transform),
      normal(other.normal),
      lineOrigin(other.lineOrigin),
      lineDirection(other.lineDirection),
      label(std::exchange(other.label, std::string())),
      snapShape(other.snapShape),
      unbounded(other.unbounded) {}

Candidate& Candidate::operator=(Candidate&& other) noexcept {
  if (this == &other) return *this;
  reference = std::exchange(other.reference, std::nullopt);
  position = other.position;
  kind = other.kind;
  rank = other.rank;
  screenDistance = other.screenDistance;
  depth = other.depth;
  vertex = std::exchange(other.vertex, std::nullopt);
  edge = std::exchange(other.edge, std::nullopt);
  face = std::exchange(other.face, std::nullopt);
  path = std::exchange(other.path, std::nullopt);
  transform = other.transform;
  normal = other.normal;
  lineOrigin = other.lineOrigin;
  lineDirection = other.lineDirection;
  label = std::exchange(other.label, std::string());
  snapShape = other.snapShape;
  unbounded = other.unbounded;
  return *this;
}

// Doubling the rank leaves an odd slot for custom snaps: at rank 2 a built-in kind gets 4 and a
// custom one 5, still ahead of rank 3 with 6. The cast comes before the product, so a large 32-bit
// rank does not wrap.
std::int64_t RankingKey(const Candidate& candidate) {
  return 2 * static_cast<std::int64_t>(candidate.rank) + (candidate.kind == InferenceKind::Custom ? 1 : 0);
}

namespace {

// Whether `candidate` takes the slot from `best`: a lower key; at equal keys a strictly
// smaller distance, then at equal distances a strictly smaller depth. NaN never wins.
bool Beats(const Candidate& candidate, const Candidate& best) {
  const std::int64_t key = RankingKey(candidate);
  const std::int64_t bestKey = RankingKey(best);
  if (key != bestKey) return key < bestKey;
  if (best.screenDistance > candidate.screenDistance) return true;
  if (best.screenDistance == candidate.screenDistance) return best.depth > candidate.depth;
  return false;
}

}  // namespace

void OfferCandidate(const View& view, const QueryScene& scene, cgmath::Point2<float> cursor, Candidate&& candidate,
                    std::optional<Candidate>& best, float aperture, bool testVisibility, const CandidateFilter& filter,
                    VisibilityMemo* memo) {
  Candidate offered = std::move(candidate);
  // A higher rank loses whatever its distance, since even a custom holder's key 2r+1 is below
  // 2(r+1). Equal ranks go on, because kind, distance or depth may still decide.
  if (best && offered.rank > best->rank) return;

  const ProjectedPoint projected = memo ? memo->Project(offered.position) : ProjectWithView(view, offered.position);
  if (!projected.visible) return;
  const float dx = projected.screen.x - cursor.x;
  const float dy = projected.screen.y - cursor.y;
  offered.screenDistance = std::sqrt(dx * dx + dy * dy);
  offered.depth = projected.depth;
  // Written so that a distance that cannot be measured (NaN) lies outside any aperture.
  if (!(offered.screenDistance <= aperture)) return;

  // Kept because the filter consumes the candidate and may return one with another position.
  const cgmath::Point3<double> measuredAt = offered.position;
  if (filter) {
    std::optional<Candidate> filtered = filter(std::move(offered));
    if (!filtered) return;
    offered = std::move(*filtered);
  }

  // A full tie keeps the holder, so the earlier offer wins.
  if (best && !Beats(offered, *best)) return;

  if (testVisibility) {
    // A candidate with a reference is tested where it was measured, not where the filter put it,
    // and without a path.
    const bool visible = offered.reference ? IsPointVisible(view, scene, measuredAt, nullptr, memo)
                                           : IsPointVisible(view, scene, offered.position,
                                                            offered.path ? &*offered.path : nullptr, memo);
    if (!visible) return;
  }
  best = std::move(offered);
}

}  // namespace viewport::detail
