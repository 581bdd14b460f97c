// The inference solver's candidate record and the offer step, which measures a candidate on
// the screen, ranks it against the best kept so far in a slot and keeps the stronger.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryScene.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

class VisibilityMemo;

/// One possible answer of the inference solver, world coordinates.
struct Candidate {
  /// Set only when a lock-line filter moved a point candidate onto its line: where it came from.
  std::optional<FromPointInference> reference;
  cgmath::Point3<double> position{};
  InferenceKind kind = InferenceKind::None;
  /// Strength class; lower is stronger.
  std::uint32_t rank = 0;
  /// Pixels from the cursor; written by the offer step.
  float screenDistance = 0.0f;
  /// View depth of `position`; written by the offer step (and the face pass).
  double depth = 0.0;
  std::optional<model::Vertex> vertex;
  std::optional<model::Edge> edge;
  std::optional<model::Face> face;
  /// Instance path of the entity's context.
  std::optional<model::InstancePath> path;
  /// World transform of that context; identity when none.
  cgmath::Affine3<double> transform;
  /// Face candidates: the face's unit normal, world coordinates.
  std::optional<cgmath::Vector3<double>> normal;
  /// Line-like candidates: a point of the line and its direction (a segment: end minus start).
  cgmath::Point3<double> lineOrigin{};
  cgmath::Vector3<double> lineDirection{};
  /// Plugin snaps: their label, their shape (0 point, 1 line) and, for a line, 1 when it is
  /// unbounded; empty and 0 otherwise.
  std::string label;
  std::uint32_t snapShape = 0;
  std::uint8_t unbounded = 0;

  /// No reference, no label, snap shape and unbounded 0.
  Candidate(const cgmath::Point3<double>& position, InferenceKind kind, std::uint32_t rank, float screenDistance,
            double depth, std::optional<model::Vertex> vertex, std::optional<model::Edge> edge,
            std::optional<model::Face> face, std::optional<model::InstancePath> path,
            const cgmath::Affine3<double>& transform, std::optional<cgmath::Vector3<double>> normal,
            const cgmath::Point3<double>& lineOrigin, const cgmath::Vector3<double>& lineDirection);
  Candidate(const Candidate&) = default;
  Candidate& operator=(const Candidate&) = default;
  /// Moves every field; the source keeps no reference, handles, path or label.
  Candidate(Candidate&& other) noexcept;
  Candidate& operator=(Candidate&& other) noexcept;
  ~Candidate() = default;
};

/// The solver's lock-line filter: transforms a candidate or drops it (empty result). An empty
/// function applies no filter.
using CandidateFilter = std::function<std::optional<Candidate>(Candidate)>;

/// 2 × rank, plus 1 for a plugin snap (kind Custom); lower is stronger.
[[nodiscard]] std::int64_t RankingKey(const Candidate& candidate);

/// Offers `candidate` (always consumed) to the slot `best`, which changes only when it wins:
/// it is dropped when weaker-ranked than the best, when it does not project, when it lies
/// farther than `aperture` pixels from `cursor` (or its distance cannot be measured), when
/// `filter` refuses it, when it loses the ranking (key, then screen distance, then depth;
/// full ties keep the best) and, with `testVisibility`, when it is hidden. A candidate with a
/// reference is tested for visibility at its position before the filter, without a path.
/// `memo`, when given, serves the visibility tests of one pass (IsPointVisible).
void OfferCandidate(const View& view, const QueryScene& scene, cgmath::Point2<float> cursor, Candidate&& candidate,
                    std::optional<Candidate>& best, float aperture, bool testVisibility, const CandidateFilter& filter,
                    VisibilityMemo* memo = nullptr);

}  // namespace viewport::detail
