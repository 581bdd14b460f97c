// Geometry the point passes share: which edges or faces of a query scene can meet a box, the
// foot of the perpendicular from the From point onto an edge or guide line, where two such
// lines cross, and the candidate a crossing becomes. World coordinates, double precision.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/detail/BoxTree.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/QueryScene.h"
#include "viewport/SceneLookups.h"

namespace viewport::detail {

/// A transient view of one edge (a segment) or one guide line (unbounded); exactly one of
/// the two pointers is set, and both must outlive the view.
struct CandidateLine {
  /// An edge: the segment from `origin` to `origin + direction`, parameters in [0, 1].
  const EdgeOccurrence* edgeOccurrence = nullptr;
  /// A guide line: the unbounded line through `origin` along `direction`.
  const QueryGuide* guide = nullptr;
  cgmath::Point3<double> origin{};
  cgmath::Vector3<double> direction{};

  [[nodiscard]] bool IsBounded() const { return edgeOccurrence != nullptr; }
};

/// @name The box query
/// A stored box [lo, hi] touches a query box [qlo, qhi] when on each axis
/// qlo ≤ hi + tol and lo ≤ qhi + tol, tol = 1e-9 × ((hi − lo) + 1 + (qhi − qlo)); an empty
/// or NaN box touches nothing. The relation is symmetric.
/// @{
/// A box in world space against boxes in an occurrence's local space.
struct TransformedBox {
  cgmath::Affine3<double> transform;
  cgmath::BBox3<double> box;
};

[[nodiscard]] bool BoxTouchesBox(const cgmath::BBox3<double>& stored, const cgmath::BBox3<double>& query);
/// The local box carried into world space as centre and half extents, grown by
/// 1e-12 × max(1, |centre| + half extent over the three axes), against the query box.
[[nodiscard]] bool TransformedBoxTouchesBox(const TransformedBox& query, const cgmath::BBox3<double>& localBox);
/// Item numbers of the tree whose boxes touch the box, ascending.
[[nodiscard]] std::vector<std::uint64_t> WalkHierarchyInBox(const model::detail::BoxTree& tree,
                                                            const cgmath::BBox3<double>& box);
/// As WalkHierarchyInBox, every box carried through the transform first.
[[nodiscard]] std::vector<std::uint64_t> WalkTransformedHierarchyInBox(const model::detail::BoxTree& tree,
                                                                       const TransformedBox& query);
/// The same two walks over a geometry block's two-level tree.
[[nodiscard]] std::vector<std::uint64_t> WalkHierarchyInBox(const PagedTree& tree, const cgmath::BBox3<double>& box);
[[nodiscard]] std::vector<std::uint64_t> WalkTransformedHierarchyInBox(const PagedTree& tree,
                                                                       const TransformedBox& query);
/// Scene-wide element numbers of the index (edges or faces, by its kind) whose boxes touch
/// `box`; a transformed occurrence's elements are re-tested by their exact world boxes. By
/// occurrence, ascending within each.
[[nodiscard]] std::vector<std::uint64_t> QueryBox(const ElementIndex& index, const cgmath::BBox3<double>& box);
/// @}

/// @name Lines
/// A bounded line's parameters count in [-1e-9, 1.000000001].
/// @{
/// The foot F of the perpendicular from `from` onto the line; none without `from`, for a
/// degenerate or infinite line, for a foot beyond a segment's ends, when `from` lies on the
/// line (|F − from| ≤ 1e-7 × max(1, |direction|)) or when F − from runs along one of the
/// three axes of `axes` (their columns; the translation is not read).
[[nodiscard]] std::optional<cgmath::Point3<double>> PerpendicularFoot(const std::optional<cgmath::Point3<double>>& from,
                                                                      const cgmath::Affine3<double>& axes,
                                                                      const CandidateLine& line);
/// Where two lines cross: the midpoint of their closest points; none when both are segments
/// whose boxes are apart, when they are parallel or degenerate, when they pass farther than
/// 2^-46 × max(|da|, |db|, |ob − oa|) + 1e-9 apart, when the crossing lies beyond a segment,
/// or when it is not finite.
[[nodiscard]] std::optional<cgmath::Point3<double>> IntersectCandidateLines(const CandidateLine& a,
                                                                            const CandidateLine& b);
/// The candidate a crossing of `line` with another line becomes: an Intersection carrying
/// the edge of `line`, else of `other`, with its path and transform; a Guide Point with the
/// path of `line`'s guide when neither is an edge. Rank 0, distance and depth 0.
[[nodiscard]] Candidate MakeIntersectionCandidate(const cgmath::Point3<double>& point, const CandidateLine& line,
                                                  const EdgeOccurrence* other);
/// @}

}  // namespace viewport::detail
