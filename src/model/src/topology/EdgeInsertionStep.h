// One edge insertion of an edit built from repeated insertions (make faces, extrude edges,
// divide edge), passed in so that tests can make a chosen insertion fail.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace model::detail {

/// Inserts the edge `start`–`end` without material under `fill`.
using InsertEdgeStep = std::function<std::expected<EdgeInsertionResult, ModelError>(
    const cgmath::Point3<double>& start, const cgmath::Point3<double>& end, const FaceFill& fill)>;

/// The step every edit uses: `Entities::AddEdge` of `context` under `operation`.
[[nodiscard]] inline InsertEdgeStep AddEdgeStep(Entities context, ModelOperation& operation) {
  return [context, &operation](const cgmath::Point3<double>& start,
                               const cgmath::Point3<double>& end, const FaceFill& fill) mutable {
    return context.AddEdge(operation, start, end, std::nullopt, fill);
  };
}

/// MakeFaces with `insert` in place of the context's own edge insertion. All insertions run
/// in one writer nested in any open one: a failed insertion leaves nothing of the call.
[[nodiscard]] std::expected<std::vector<Face>, ModelError> MakeFacesWith(
    const Entities& context, ModelOperation& operation, std::span<const Edge> edges,
    const InsertEdgeStep& insert);

}  // namespace model::detail
