// The box of the shown edges under a path, in a frame the caller chooses.
#include <optional>

#include "viewport/QueryValidation.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport {

// Grows a box over both end points of each shown edge whose occurrence lies under `path` and is
// visible, and gives none when the query does not validate or no edge qualifies.
std::optional<cgmath::BBox3<double>> View::PathBoundsInFrame(const model::InstancePath& path,
                                                             const cgmath::Affine3<double>& worldToFrame) const {
  const auto scene = detail::ValidateQuery(*this, path);
  if (!scene) return std::nullopt;
  const bool showsSoft = ShowsHiddenGeometry();
  cgmath::BBox3<double> box;
  bool any = false;
  for (const detail::QueryOccurrence& occurrence : (*scene)->occurrences) {
    if (occurrence.geometry->edges.empty()) continue;
    if (!detail::PathHasPrefix(occurrence.path, path) || !IsPathVisible(occurrence.path)) continue;
    for (const detail::QueryEdge& edge : occurrence.geometry->edges) {
      if (!detail::IsRecordShown(**scene, edge, showsSoft)) continue;
      if (!showsSoft && edge.edge.IsSoft()) continue;
      // Each point is carried into the target frame before the box grows; converting a finished
      // world box instead could give a looser one under rotation.
      box.Extend(worldToFrame.ApplyPoint(occurrence.transform.ApplyPoint(edge.startPosition)));
      box.Extend(worldToFrame.ApplyPoint(occurrence.transform.ApplyPoint(edge.endPosition)));
      any = true;
    }
  }
  // Tells "nothing shown" apart from a real box, so callers never receive an unextended one.
  if (!any) return std::nullopt;
  return box;
}

}  // namespace viewport
