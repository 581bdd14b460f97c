// The inference solver's axis and direction pass: the lines through the reference origin it
// infers along (a locked line; else, from a From point, the context's axes and the
// perpendiculars to the From point's edge and to the remembered edge), and the point of each
// nearest the cursor, offered to the axis slot.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"

namespace viewport::detail {

/// One line direction the pass tries, with the kind its candidate gets.
struct DirectionEntry {
  InferenceKind kind = InferenceKind::None;
  cgmath::Vector3<double> direction{};
};

/// Empties the remembered edge when `from` is not valid or lies more than 1e-7 from its anchor.
void ForgetMovedRememberedEdge(InferenceState& state, const InputPoint& from);

/// The directions to infer along, in order: the lock line's alone; else, while `from` is valid,
/// the red, green and blue axes (the columns of `axes`) and then, as Perpendicular to Edge, the
/// perpendiculars of `from`'s first reference direction and of the remembered edge's direction
/// (AddPerpendicularDirections against the working-plane normal); else none.
[[nodiscard]] std::vector<DirectionEntry> BuildDirectionList(const std::optional<Candidate>& lockLine,
                                                             const cgmath::Affine3<double>& axes,
                                                             const std::optional<cgmath::Plane3<double>>& plane,
                                                             const InputPoint& from, const InferenceState& state);

/// For each entry, the point of the line through `origin` nearest the pick ray at the cursor's
/// foot on the line's screen image, offered to `axisBest` at rank 0 without the visibility test
/// or a filter. Skipped: lines whose two projections (of `origin` and origin + direction) are not
/// both visible or lie within 1e-6 pixels, lines more than 8 pixels from the cursor unless
/// `locked` (the aperture is then unlimited), lines parallel to the ray, and points off `plane`
/// by more than 1e-9 × max(1, distance from its origin).
void OfferAxisCandidates(std::optional<Candidate>& axisBest, const View& view, const QueryScene& scene,
                         cgmath::Point2<float> cursor, const cgmath::Point3<double>& origin,
                         std::span<const DirectionEntry> entries, bool locked,
                         const std::optional<cgmath::Plane3<double>>& plane);

/// The whole pass: ForgetMovedRememberedEdge, BuildDirectionList and OfferAxisCandidates
/// (locked exactly when there is a lock line).
void CollectAxisCandidates(std::optional<Candidate>& axisBest, const View& view, const QueryScene& scene,
                           InferenceState& state, cgmath::Point2<float> cursor, const cgmath::Point3<double>& origin,
                           const std::optional<Candidate>& lockLine, const cgmath::Affine3<double>& axes,
                           const std::optional<cgmath::Plane3<double>>& plane, const InputPoint& from);

}  // namespace viewport::detail
