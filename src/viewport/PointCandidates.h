// The inference solver's point, edge and guide pass: the context origin and the endpoints,
// midpoints, points, perpendicular feet and crossings of the edges and guides near the
// cursor, each offered into the solver's slot; and the search for the pairs of a few edges
// whose boxes overlap, which finds their crossings without walking the whole edge index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/InstancePath.h"
#include "render/CameraProjection.h"
#include "viewport/CandidateSources.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/QueryScene.h"
#include "viewport/SceneLookups.h"
#include "viewport/SpatialQueries.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

/// An edge near the cursor whose path the view shows.
struct NearEdge {
  std::uint64_t number = 0;
  EdgeOccurrence occurrence;
};

/// @name The pass
/// Every candidate goes through OfferCandidate with `cursor`, an aperture of 8 pixels, the
/// visibility test (with `memo` when given), and `filter`; the order of the offers settles full ties (the first stays).
/// Nothing is reported: what cannot be projected or measured yields no candidate.
/// @{
/// Empties `best`, then offers, in this order: the origin of `axes` (in `activePath`); for
/// each visible edge near the cursor its endpoints, midpoint, the point under the cursor and
/// the foot of the perpendicular from `from`; the crossings of those edges; and, while the
/// view shows guides, the guide points, the guide lines near the cursor (foot of the
/// perpendicular, nearest point) and their crossings with the edges and with each other.
/// Without a view projection only the origin is offered. One memo of the faces in front
/// serves every visibility test of the pass. Without a filter, the edges that `occluder` (when
/// given) hides wholly are left out: every candidate they give lies behind it, so none would
/// be visible; with a filter, which may move candidates, it is not used.
void CollectPointCandidates(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                            const model::InstancePath& activePath, cgmath::Point2<float> cursor,
                            const cgmath::Affine3<double>& axes, const std::optional<cgmath::Point3<double>>& from,
                            const CandidateFilter& filter, const PickOccluder* occluder = nullptr);

/// The edges whose boxes come within 8.01 pixels of the cursor and whose paths the view
/// shows, in the order the pick-square query finds them, each after its offers: Endpoints
/// (while the path has a parent; without a path, since a vertex cannot end one), Midpoint, On Edge within 8 pixels on
/// the screen and the Perpendicular from `from`. With `occluder`, the edges whose boxes it
/// hides are left out (QueryPickSquare with the occluder).
[[nodiscard]] std::vector<NearEdge> OfferNearEdges(std::optional<Candidate>& best, const View& view,
                                                   const QueryScene& scene, const ViewProjection& projection,
                                                   cgmath::Point2<float> cursor, const cgmath::Affine3<double>& axes,
                                                   const std::optional<cgmath::Point3<double>>& from,
                                                   const CandidateFilter& filter, VisibilityMemo* memo = nullptr,
                                                   const PickOccluder* occluder = nullptr);
/// Offers the Intersection of each pair of near edges that cross, the pairs in the order
/// FindCrossingPairs gives them; the first edge of a pair is the one the candidate carries.
void OfferEdgeCrossings(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                        cgmath::Point2<float> cursor, std::span<const NearEdge> edges, const CandidateFilter& filter,
                        VisibilityMemo* memo = nullptr);
/// While the view shows guides: the guide candidates and the crossings of the guide lines
/// near the cursor with `edges` and with one another.
void OfferGuideCandidates(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                          const ViewProjection& projection, cgmath::Point2<float> cursor,
                          const cgmath::Affine3<double>& axes, const std::optional<cgmath::Point3<double>>& from,
                          std::span<const NearEdge> edges, const CandidateFilter& filter,
                          VisibilityMemo* memo = nullptr);
/// @}

/// The occluder of the first of `hits` (the faces under the cursor) that makes one
/// (PickSquareOccluder) for the square the point pass searches; none without a view
/// projection or such a face.
[[nodiscard]] std::optional<PickOccluder> FindPickOccluder(const View& view, cgmath::Point2<float> cursor,
                                                           std::span<const FaceHit> hits);

/// @name Crossing pairs
/// @{
/// Two positions in a list of edges whose boxes overlap.
struct CrossingPair {
  std::size_t first = 0;
  std::size_t second = 0;

  friend bool operator==(const CrossingPair&, const CrossingPair&) = default;
};

/// The pairs of a list of distinct edge numbers with their world boxes whose boxes overlap
/// within the box query's tolerance (BoxTouchesBox, the later number's box as the stored one), each unordered
/// pair once: for each position a in list order, every position b whose number is greater,
/// by ascending number. These are the pairs a box query of each listed edge's box over the
/// whole edge index finds among the listed edges, without walking the index: the cost
/// follows the list, not the model.
[[nodiscard]] std::vector<CrossingPair> FindCrossingPairs(std::span<const std::uint64_t> numbers,
                                                          std::span<const cgmath::BBox3<double>> boxes);
/// @}

}  // namespace viewport::detail
