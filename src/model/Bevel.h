// Bevelling edges of a drawing context: fillets, chamfers and angled bevels, planned first
// (the plan changes nothing and may be kept between frames) and applied afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace model {

namespace detail {
struct BevelPlanData;
}  // namespace detail

/// The cut a bevel makes. The numbers are stable: scripts pass them.
enum class BevelProfile : std::uint32_t {
  Fillet = 0,   // a circular arc of radius `distance`, tangent to both faces, in `segments` strips
  Chamfer = 1,  // one flat strip set back `distance` on both faces
  Bevel = 2,    // one flat strip set back `distance` on the reference face
};

/// Most segments a fillet may have.
inline constexpr std::int32_t kMaxFilletSegments = 64;

struct BevelOptions {
  BevelProfile profile = BevelProfile::Fillet;
  /// Fillet radius, chamfer setback, or the setback on a bevel's reference face; metres of the
  /// measurement space.
  double distance = 0.0;
  /// Fillet strips, 1 to kMaxFilletSegments; ignored by the other profiles.
  std::int32_t segments = 6;
  /// Bevel only: radians between the cut and the reference face.
  double angle = 0.0;
  /// Bevel only: the setback on the other face; replaces `angle` when present.
  std::optional<double> secondDistance;
};

/// @name Planning and applying
/// Plans bevelling `edges` of `context` without changing the model. Every vertex is seen
/// through `measurement` (the edit context's world transformation for the tool, so that
/// distances are world distances); the plan is in context coordinates. For the profile Bevel,
/// `referenceFaces[i]` is the reference face of `edges[i]`; otherwise the span is not read. An
/// edge listed twice is bevelled once.
///
/// Refusals are values: code 0 "drawing context is invalid" (the context index as the only
/// context), "edge does not belong to this drawing context" (the edge's id and the context
/// index), "bevel reference face is invalid"; code 1 "Bevel needs a reference face for each
/// edge." and every planning refusal, whose entity ids name the edges the tool shows in red.
[[nodiscard]] std::expected<std::shared_ptr<const detail::BevelPlanData>, ModelError> PrepareBevel(
    const Entities& context, std::span<const Edge> edges, const BevelOptions& options,
    const cgmath::Affine3<double>& measurement, std::span<const Face> referenceFaces);

/// Writes `plan` into `context` inside the open `operation`, all or nothing: the faces around
/// the bevelled edges are remade, strips and corner patches are added, and edges and vertices
/// no face uses any more are removed. Refused with code 4 and nothing changed:
/// "Bevel requires the active model operation." when `operation` is not the context's model's
/// open operation, and "bevel plan is expired, foreign or stale" when the plan is empty, made
/// for another model or context, or the model or the context changed since it was made (a
/// commit, undo, redo, rollback, another edit of the context, or this plan applied already).
[[nodiscard]] std::expected<void, ModelError> ApplyBevel(const Entities& context, ModelOperation& operation,
                                                         const std::shared_ptr<const detail::BevelPlanData>& plan);

/// The faces `plan` adds (the strips and corner patches, not the re-made faces): the outer
/// loop of each, in measurement space, without the first point repeated.
[[nodiscard]] std::vector<std::vector<cgmath::Point3<double>>> BevelPreviewLoops(const detail::BevelPlanData& plan);

/// PrepareBevel, then ApplyBevel with the new plan; a failed preparation changes nothing.
[[nodiscard]] std::expected<void, ModelError> BevelEdges(const Entities& context, ModelOperation& operation,
                                                         std::span<const Edge> edges, const BevelOptions& options,
                                                         const cgmath::Affine3<double>& measurement,
                                                         std::span<const Face> referenceFaces);

}  // namespace model
