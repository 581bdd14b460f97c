// Shared pieces of the edge-edit tests: edge handles from ids, and an edge insertion that
// fails on a chosen call so that all-or-nothing can be checked.
#pragma once

#include <vector>

#include "model/Entities.h"
#include "model/src/topology/EdgeInsertionStep.h"
#include "model/support/TopologySupport.h"

namespace model::edit_testing {

inline std::vector<Edge> EdgeHandles(topology_testing::TopologyModel& m, const std::vector<EntityId>& ids) {
  std::vector<Edge> edges;
  for (EntityId id : ids) edges.emplace_back(m.GetModel().State(), id);
  return edges;
}

/// The context's own insertion, except that call number `failAt` (from 1) fails with code 1
/// "injected"; `calls` counts the calls made.
inline detail::InsertEdgeStep FailingInsertion(const Entities& context, ModelOperation& operation,
                                               int failAt, int& calls) {
  return [context, &operation, failAt, &calls](const cgmath::Point3<double>& a,
                                               const cgmath::Point3<double>& b, const FaceFill& fill)
             -> std::expected<EdgeInsertionResult, ModelError> {
    if (++calls == failAt) return std::unexpected(ModelError(ModelError::kGeometry, "injected"));
    return detail::AddEdgeStep(context, operation)(a, b, fill);
  };
}

}  // namespace model::edit_testing
