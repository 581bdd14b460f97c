// Section cuts: the line segments along which the model's active section planes cut its
// visible faces, and the triangles that fill the closed cut outlines, in world coordinates.
#pragma once

#include <expected>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/Id.h"
#include "model/ModelError.h"

namespace model {

class Model;

/// One cut of one active section plane at one placement of the plane's context. Its identity
/// is (`plane`, `containerIds`).
struct SectionCut {
  SectionPlane plane;
  /// The groups and component instances from the root context to the context holding the
  /// plane, outermost first; empty for a plane of the root context.
  std::vector<Id<EntityIdTag>> containerIds;
  /// A point of the plane and its unit normal toward the kept side, world coordinates.
  cgmath::Point3<double> point;
  cgmath::Vector3<double> normal;
  /// Two consecutive points per segment, world coordinates.
  std::vector<cgmath::Point3<double>> segments;
  /// Three consecutive points per triangle, world coordinates; empty without fills.
  std::vector<cgmath::Point3<double>> fillTriangles;
};

/// Whether ComputeSectionCuts also fills the closed cut outlines.
enum class SectionFills { Omitted, Included };

/// Every active plane's cuts through every visible occurrence it applies to, recomputed from
/// scratch, in the order the cuts are first met (occurrence traversal order, then plane
/// order). A cut is made for each (plane, placement) whose context's cached bounds straddle
/// the plane, even when no face crosses it. Segments of one plane are clipped to the kept
/// side of the other planes applying at that occurrence, and so are the fills. Only closed
/// outlines are filled (end points joined on a 1e-7 grid). Fails with the root path's error
/// ("model is not valid") or the traversal's; no partial list. Reads only.
[[nodiscard]] std::expected<std::vector<SectionCut>, ModelError> ComputeSectionCuts(const Model& model,
                                                                                  SectionFills fills);

}  // namespace model
