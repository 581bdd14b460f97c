// The inference solver's last stage: from the filled candidate slots it chooses the answer,
// lists the kinds that explain it, assembles the input point record (inferences, path depth,
// face record, freedom, label) and remembers the edge direction it was snapped along.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "model/InstancePath.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryScene.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

struct InferenceState;

/// The slots the candidate sources filled.
struct InferenceSlots {
  /// Points, edges, guides, plugin snaps, section segments and faces.
  std::optional<Candidate> best;
  /// Axes and directions.
  std::optional<Candidate> axisBest;
  std::optional<Candidate> freePoint;
  /// The face hit nearest to the eye.
  std::optional<Candidate> nearestFace;
  /// The locked line's candidate, when a line is locked.
  std::optional<Candidate> lockLine;
};

/// What the solve knows besides its slots.
struct ChoiceSetting {
  const View& view;
  const QueryScene& scene;
  const model::InstancePath& activePath;
  /// The active transform; its columns are the red, green and blue directions.
  const cgmath::Affine3<double>& axes;
  cgmath::Point2<float> cursor;
  /// The origin of every axis and direction line of the solve.
  const cgmath::Point3<double>& origin;
  const InputPoint& from;
  const std::optional<cgmath::Plane3<double>>& effectivePlane;
  /// An axis lock, or an active perpendicular lock.
  bool axisLocked = false;
};

/// Chooses among the slots (which it may change) and answers the record:
/// - a lock line with a best candidate moved onto it (a reference): that point, its exact
///   classification, From Point and the lock line's inference, freedom 0, "From <kind> · <lock>";
/// - locked without an axis candidate: not valid;
/// - a best candidate off `effectivePlane` is dropped first;
/// - with an axis candidate: a best candidate on the axis (or, for an edge or line, crossing it
///   visibly near the cursor) combines with it; else one of rank at most 2 wins alone while
///   nothing is locked; else the axis point with what it lies on exactly;
/// - else the best candidate, else the free point.
/// The freedom is the least over the kinds, refined for a plugin snap and for an edge, face or
/// line combined with an axis; the plugin plane targets may move the point; the label joins the
/// inferences' labels with " · ". A valid answer outside the reference case with a valid `from`
/// and no Endpoint remembers `from`'s position and its first inference direction in `state`.
[[nodiscard]] InputPointData ChooseInference(const ChoiceSetting& setting, InferenceSlots& slots,
                                             InferenceState& state);

/// The degrees of freedom a kind leaves: 0, 1 or 2; 3 for None and values above 35.
[[nodiscard]] std::uint32_t KindFreedom(InferenceKind kind);

/// The inferences' labels in order (a Snap's own label), empty ones skipped, joined by " · ".
[[nodiscard]] std::string JoinInferenceLabels(const std::vector<Inference>& inferences);

}  // namespace viewport::detail
