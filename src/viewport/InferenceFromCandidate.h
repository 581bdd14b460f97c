// The inference a solver candidate becomes, the solver's small point tests (on a line,
// inside a face, an edge's world direction, the face under the solved point) and the edits
// of the inference and kind lists it assembles.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryScene.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

/// @name Inference from a candidate
/// @{
/// The alternative of the candidate's kind (index = kind − 1) holding copies of exactly the
/// candidate fields it carries: handles, path and transform for the point and edge kinds, the
/// normal (zero when none) for On Face, the line for the line kinds, the label for a plugin
/// snap; a Perpendicular keeps its edge, or the line direction when it has none. A missing
/// handle or path gives an empty one. From Point gets the empty form (point (0, 0, 0), an
/// origin source with an empty path and the identity, no axis). Kind 0 and values above 35
/// give a free inference with an empty path and the identity.
[[nodiscard]] Inference MakeInference(const Candidate& candidate);
/// @}

/// @name Solver point tests
/// @{
/// Whether `p` lies on the infinite line through `origin` along `direction` (any length):
/// within 1e-7 × max(1, |p − origin|) of its foot. False for a direction whose squared length
/// is at most 1e-14 or not finite.
[[nodiscard]] bool IsPointOnLine(const cgmath::Point3<double>& p, const cgmath::Point3<double>& origin,
                                 const cgmath::Vector3<double>& direction);
/// Whether `p`, solved on the plane of the face candidate, lies inside that very face (the
/// candidate's face reached through the candidate's path): within 1e-9 × max(1, distance) of
/// the candidate's plane, inside the outer loop, outside the holes and not cut away, as a
/// probe from one unit above the face to one unit below finds it. False for a candidate
/// without a face, a path or a normal.
[[nodiscard]] bool FaceContainsPoint(const QueryScene& scene, const Candidate& candidate,
                                     const cgmath::Point3<double>& p);
/// End minus start of the edge in its own context, through the linear part of `transform`
/// (not normalised); empty for an edge handle that does not resolve.
[[nodiscard]] std::optional<cgmath::Vector3<double>> EdgeDirectionInWorld(const model::Edge& edge,
                                                                          const cgmath::Affine3<double>& transform);
/// Sets the result's face record to the On Face payload of `nearestFace` when `p` lies on the
/// face's plane (1e-9 × max(1, distance) along its stored normal) or not deeper than the face
/// (its depth + 1e-7 × max(1, distance from the eye)); clears it otherwise. `nearestFace`,
/// when given, must be an On Face candidate: anything else is a caller error that stops.
void RecordFaceUnderPoint(InputPointData& result, const View& view, const std::optional<Candidate>& nearestFace,
                          const cgmath::Point3<double>& p);
/// @}

/// @name Inference and kind list edits
/// Removals keep the order of what stays.
/// @{
void AppendKind(std::vector<InferenceKind>& kinds, InferenceKind kind);
/// Destroys every inference; the capacity stays.
void ClearInferences(std::vector<Inference>& inferences);
/// Removes the On Face inferences.
void EraseFaceInferences(std::vector<Inference>& inferences);
/// Removes every `kind`; answers how many.
std::size_t EraseKind(std::vector<InferenceKind>& kinds, InferenceKind kind);
/// Appends a plugin snap inference holding `label`, which is moved from and left empty.
void AppendCustomInference(std::vector<Inference>& inferences, std::string&& label);
/// @}

}  // namespace viewport::detail
