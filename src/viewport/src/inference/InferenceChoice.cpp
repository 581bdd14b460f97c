// The choice of the solver's answer and the assembly of the input point record.
#include "viewport/InferenceChoice.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <variant>

#include "viewport/InferenceFromCandidate.h"
#include "viewport/InferenceKinds.h"
#include "viewport/LockLineFilter.h"
#include "viewport/PlaneSnapCrossing.h"
#include "viewport/PointClassification.h"
#include "viewport/ReferenceDirections.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"
#include "viewport/src/inference/Tolerances.h"

namespace viewport::detail {
namespace {

using tolerances::kPlaneTolerance;
using tolerances::Relative;

using Point3 = cgmath::Point3<double>;
using Vector3 = cgmath::Vector3<double>;

// Turns the filled slots of a query into one input point record: position, inferences, freedom,
// label and path depth. ChooseInference first settles the lock line and the plane, then picks a
// winner among the best candidate, the axis candidate and the free point, and builds the record
// from it. A best candidate with a reference on a lock line takes the shorter way through
// AssembleFromReference. The slots are working storage: the axis slot can be overwritten and the
// best one moved or cleared, so they should not be read afterwards as the original offers.
constexpr double kAlongFace = 1e-9;
constexpr char kLabelSeparator[] = " · ";

bool IsFinite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A custom snap counts as a line only with shape 1; its shape number is also its freedom in
// ChooseInference.
bool IsLineLike(const Candidate& c) {
  return c.kind == InferenceKind::OnEdge || c.kind == InferenceKind::OnLine ||
         (c.kind == InferenceKind::Custom && c.snapShape == 1);
}

bool Contains(const std::vector<InferenceKind>& kinds, InferenceKind kind) {
  return std::ranges::find(kinds, kind) != kinds.end();
}

std::uint32_t PathDepth(const Candidate& c) { return c.path ? static_cast<std::uint32_t>(c.path->Steps().size()) : 0u; }

// A point moved onto the lock line: the point, what it lies on exactly, where it came from and
// the line.
InputPointData AssembleFromReference(const ChoiceSetting& setting, const Candidate& best, const Candidate& lockLine) {
  InputPointData result;
  result.valid = true;
  result.position = best.position;
  // Whatever lies exactly at the moved position comes first in the list and supplies the path
  // depth; if nothing is found, the list starts with the reference.
  std::optional<Candidate> exact;
  ClassifyPoint(exact, setting.view, setting.scene, setting.activePath, setting.axes, result.position);
  if (exact) {
    result.inferences.push_back(MakeInference(*exact));
    result.pathDepth = PathDepth(*exact);
  }
  // Requires best.reference to be set; the one caller checks it.
  const FromPointInference& reference = *best.reference;
  const InferenceKind sourceKind = KindOf(ToInference(reference.source));
  result.inferences.emplace_back(reference);
  result.inferences.push_back(MakeInference(lockLine));
  result.freedom = 0;
  // An endpoint moved onto the red axis reads "From Endpoint · On Red Axis". The exact hit is
  // listed among the inferences but not named here.
  result.label = "From " + InferenceKindLabel(sourceKind) + kLabelSeparator + InferenceKindLabel(lockLine.kind);
  return result;
}

// The freedom of a point held both by the winner and by the axis line (origin, d).
std::uint32_t CombinedFreedom(const Candidate& winner, const Point3& origin, const Vector3& d, std::uint32_t freedom) {
  // Two constraints leave 1 when the winner's edge contains the axis line's direction along its
  // whole length, and 0 when they merely cross. With the axis along x through the origin, an edge
  // from (1,0,0) to (5,0,0) gives 1, and one ending at (5,2,0) gives 0.
  if (winner.kind == InferenceKind::OnEdge && winner.edge) {
    if (!winner.edge->IsValid()) return freedom;
    const Point3 s = winner.transform.ApplyPoint(winner.edge->Start().Position());
    const Point3 f = winner.transform.ApplyPoint(winner.edge->End().Position());
    return IsPointOnLine(s, origin, d) && IsPointOnLine(f, origin, d) ? 1 : 0;
  }
  if (winner.kind == InferenceKind::OnFace && winner.normal) {
    // Scaling by the length of d makes the test independent of how long the direction is. Only the
    // direction is compared, not the distance of the origin from the face.
    return std::abs(cgmath::Dot(d, *winner.normal)) <= cgmath::Length(d) * kAlongFace ? 1 : 0;
  }
  if (winner.kind == InferenceKind::OnLine || (winner.kind == InferenceKind::Custom && winner.snapShape == 1)) {
    // Two points fix a line, so the origin and the origin plus the direction stand for the whole
    // of it.
    return IsPointOnLine(winner.lineOrigin, origin, d) &&
                   IsPointOnLine(winner.lineOrigin + winner.lineDirection, origin, d)
               ? 1
               : 0;
  }
  return freedom;
}

}  // namespace

// Counts the directions left to the point: 0 for a fixed point, 1 along a line, 2 on a surface or
// free. None and unlisted values give 3, which cannot lower the minimum taken in ChooseInference.
std::uint32_t KindFreedom(InferenceKind kind) {
  switch (kind) {
    case InferenceKind::Origin:
    case InferenceKind::ComponentOrigin:
    case InferenceKind::Endpoint:
    case InferenceKind::Intersection:
    case InferenceKind::Midpoint:
    case InferenceKind::ArcMidpoint:
    case InferenceKind::Center:
    case InferenceKind::GuidePoint:
    case InferenceKind::IntersectionWithHiddenSection:
    case InferenceKind::Perpendicular:
    case InferenceKind::ArcSideAndCenter:
    case InferenceKind::CirclePolygonCenter:
    case InferenceKind::EqualCornerDistance:
      return 0;
    case InferenceKind::OnEdge:
    case InferenceKind::OnLine:
    case InferenceKind::OnSection:
    case InferenceKind::RedAxis:
    case InferenceKind::GreenAxis:
    case InferenceKind::BlueAxis:
    case InferenceKind::FromPoint:
    case InferenceKind::ThroughPoint:
    case InferenceKind::Parallel:
    case InferenceKind::ExtendEdge:
    case InferenceKind::PerpendicularToEdge:
    case InferenceKind::PerpendicularToFace:
    case InferenceKind::TangentAtVertex:
    case InferenceKind::Square:
    case InferenceKind::GoldenSection:
    case InferenceKind::HalfCircle:
    case InferenceKind::QuarterCircle:
    case InferenceKind::ThreeQuarterCircle:
    case InferenceKind::TangentToBothEdges:
    case InferenceKind::Custom:
      return 1;
    case InferenceKind::OnFace:
    case InferenceKind::Free:
      return 2;
    case InferenceKind::None:
      break;
  }
  return 3;
}

// Custom snaps show their own label instead of the kind's. Empty parts are skipped before the
// separator is added, so no separator stands at an end or twice in a row.
std::string JoinInferenceLabels(const std::vector<Inference>& inferences) {
  std::string label;
  for (const Inference& inference : inferences) {
    const auto* snap = std::get_if<CustomInference>(&inference);
    const std::string part = snap ? snap->label : InferenceKindLabel(KindOf(inference));
    if (part.empty()) continue;
    if (!label.empty()) label += kLabelSeparator;
    label += part;
  }
  return label;
}

InputPointData ChooseInference(const ChoiceSetting& setting, InferenceSlots& slots, InferenceState& state) {
  std::optional<Candidate>& best = slots.best;
  std::optional<Candidate>& axisBest = slots.axisBest;

  // The lock line replaces any axis candidate and takes over the best position, so both slots
  // describe the same point.
  if (slots.lockLine && best) {
    axisBest = *slots.lockLine;
    axisBest->position = best->position;
    if (best->reference) return AssembleFromReference(setting, *best, *slots.lockLine);
  }
  // A locked axis without an axis candidate gives an invalid record, even when another candidate
  // was found.
  if (setting.axisLocked && !axisBest) return InputPointData{};

  if (best && setting.effectivePlane) {
    // The distance from the plane is compared with a tolerance scaled by the distance from the
    // plane's origin. A candidate off the plane is dropped here, which lets the axis or the free
    // point win below.
    const Vector3 offset = best->position - setting.effectivePlane->origin;
    if (std::abs(cgmath::Dot(offset, setting.effectivePlane->normal)) >
        kPlaneTolerance * Relative(cgmath::Length(offset))) {
      best.reset();
    }
  }

  std::optional<Candidate> winner;
  std::vector<InferenceKind> kinds;
  if (axisBest) {
    const Vector3 d = axisBest->lineDirection;
    std::optional<Candidate> combined;
    bool coincident = false;
    bool classify = !best;
    if (best) {
      // A best candidate already on the axis line satisfies both, so it is kept together with the
      // axis.
      if (IsPointOnLine(best->position, setting.origin, d)) {
        combined = *best;
        coincident = true;
      } else {
        if (IsLineLike(*best)) {
          // A line-like candidate off the axis may still cross it; if the crossing is visible, the
          // candidate moves there and counts as coincident.
          const std::optional<Point3> crossing = CrossLockLine(setting.view, *best, setting.origin, d, setting.cursor);
          if (crossing && IsPointVisible(setting.view, setting.scene, *crossing, nullptr)) {
            best->position = *crossing;
            combined = *best;
            coincident = true;
          }
        }
        // Complements the choice below: without a lock, a best candidate of rank 2 or less wins
        // alone and needs no classification, while from rank 3 on the axis point is classified and
        // takes over.
        if (!coincident) classify = setting.axisLocked || best->rank >= 3;
      }
    }
    if (classify) {
      ClassifyPoint(combined, setting.view, setting.scene, setting.activePath, setting.axes, axisBest->position);
    }
    if (!setting.axisLocked && best && !coincident && best->rank <= 2) {
      winner = best;
      kinds = {best->kind};
    } else {
      winner = combined ? combined : axisBest;
      // An endpoint on the red axis yields both kinds, Endpoint first. A combined candidate of
      // another sort still supplies the position, but only the axis is listed.
      if (combined && (IsPointInference(combined->kind) || combined->kind == InferenceKind::OnLine)) {
        kinds.push_back(combined->kind);
      }
      kinds.push_back(axisBest->kind);
    }
  } else if (best) {
    winner = best;
    kinds = {best->kind};
  } else if (slots.freePoint) {
    winner = slots.freePoint;
    kinds = {InferenceKind::Free};
  }

  if (!winner || !IsFinite(winner->position)) return InputPointData{};

  InputPointData result;
  result.valid = true;
  result.position = winner->position;
  for (const InferenceKind k : kinds) {
    const Candidate& source = axisBest && k == axisBest->kind ? *axisBest : *winner;
    result.inferences.push_back(MakeInference(source));
  }
  result.pathDepth = PathDepth(*winner);
  RecordFaceUnderPoint(result, setting.view, slots.nearestFace, result.position);

  std::uint32_t freedom = 3;
  for (const InferenceKind k : kinds) freedom = std::min(freedom, KindFreedom(k));
  // A custom snap's shape replaces the general value of 1 when it stands alone, or when shape 0
  // pins the point. With an axis beside it, shapes 1 and 2 are left to the step below.
  if (winner->kind == InferenceKind::Custom && (kinds.size() == 1 || winner->snapShape == 0)) {
    freedom = winner->snapShape;
  }
  // The minimum alone is too high for two crossing lines: On Edge with On Red Axis gives 1, yet a
  // point on both is fixed unless the edge runs along the axis.
  if (kinds.size() >= 2 && axisBest) {
    freedom = CombinedFreedom(*winner, setting.origin, axisBest->lineDirection, freedom);
  }
  result.freedom = freedom;

  // Runs before the label is joined, so the label names the inferences as this call leaves them.
  CrossPlaneSnapTargets(result, kinds, *winner, axisBest, setting.effectivePlane, slots.nearestFace, setting.view,
                        setting.scene);
  result.label = JoinInferenceLabels(result.inferences);

  // Reached only with a valid record that did not come from a reference; otherwise the remembered
  // edge stays as it was.
  if (setting.from.IsValid() && !Contains(kinds, InferenceKind::Endpoint)) {
    if (const std::optional<Vector3> direction = FirstInferenceDirection(result.inferences)) {
      state.rememberedEdge = RememberedEdge{setting.from.Position(), *direction};
    }
  }
  return result;
}

}  // namespace viewport::detail
