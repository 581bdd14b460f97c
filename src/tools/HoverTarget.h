// What a hovered or transformed set of elements is made of, as drawable geometry in model
// coordinates: container outlines, the edges that stretch with moving vertices, guides,
// labels and section planes; placing outlines for a transformation; and a cache that keeps
// a resolved target across frames while nothing it was made from has changed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Camera.h"
#include "model/Entity.h"
#include "model/InstancePath.h"

namespace viewport {
class View;
}  // namespace viewport

namespace tools {

/// A run of `outline` that belongs to a component instance turned toward the camera.
struct HoverFacingRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  /// The instance's placement in model coordinates before it is turned.
  cgmath::Affine3<double> transformation;
  /// The run belongs to a given element itself, not to an instance nested inside one.
  bool isElement = false;

  friend bool operator==(const HoverFacingRange&, const HoverFacingRange&) = default;
};

struct HoverGuideLine {
  cgmath::Point3<double> point{};
  cgmath::Vector3<double> direction{};

  friend bool operator==(const HoverGuideLine&, const HoverGuideLine&) = default;
};

/// Every point in model (root) coordinates; segments are two points each.
struct HoverTarget {
  std::vector<cgmath::Point3<double>> outline;
  std::vector<HoverFacingRange> facingRanges;
  std::vector<cgmath::Point3<double>> stretchPoints;
  /// One flag per stretch point: it moves with the elements.
  std::vector<bool> stretchMoves;
  std::vector<cgmath::Point3<double>> rigidPoints;
  std::vector<cgmath::Point3<double>> singlePoints;
  std::vector<HoverGuideLine> guideLines;

  friend bool operator==(const HoverTarget&, const HoverTarget&) = default;
};

/// Outline points past which the containers of one call are drawn as boxes.
inline constexpr std::uint64_t kHoverOutlineLimit = 2048;

/// Gathers what `elements` (handles in the context `activePath` names) are made of. The
/// extra vertex, when given, moves too. Never fails: what does not resolve adds nothing.
[[nodiscard]] HoverTarget ResolveHoverTarget(const std::vector<model::DrawingElement>& elements,
                                             const model::InstancePath& activePath, viewport::View& view,
                                             const std::optional<model::Entity>& extraVertex);

/// `points` under `transformation`, the runs of `ranges` turned toward the view's camera at
/// their new placement; one point per input point.
[[nodiscard]] std::vector<cgmath::Point3<double>> TransformPoints(const std::vector<cgmath::Point3<double>>& points,
                                                                  const std::vector<HoverFacingRange>& ranges,
                                                                  const cgmath::Affine3<double>& transformation,
                                                                  const viewport::View& view);

/// Appends the visible edges of a group or component instance and of everything nested in
/// it, placed by `parent`; false (and stops) once the outline would pass kHoverOutlineLimit.
bool AppendContainerOutline(const model::DrawingElement& container, const cgmath::Affine3<double>& parent,
                            std::vector<cgmath::Point3<double>>& outline, std::vector<HoverFacingRange>& ranges,
                            const viewport::View& view, bool checkFacing, bool isElement);

/// The edges of `context` that have an end among `vertexIds`, in ascending edge id, found
/// through the vertices' own edge lists. `vertices` are the handles of those ids.
[[nodiscard]] std::vector<model::Edge> EdgesAtVertices(const model::Entities& context,
                                                       const std::vector<model::Vertex>& vertices);

/// A hover target with its outline placed by the identity, kept while the elements, the
/// path, the model and query-scene revisions, the display flags and, when the target
/// depends on it, the camera stay the same. Main thread only.
class HoverTargetCache {
 public:
  /// The target of `elements` with no extra vertex, recomputed only when its inputs changed.
  const HoverTarget& Resolve(const std::vector<model::DrawingElement>& elements, const model::InstancePath& activePath,
                             viewport::View& view);
  /// The resolved target's outline through TransformPoints with the identity.
  [[nodiscard]] const std::vector<cgmath::Point3<double>>& PlacedOutline() const { return placed_; }
  /// How many times Resolve recomputed.
  [[nodiscard]] std::uint64_t Resolutions() const { return resolutions_; }
  void Clear();

 private:
  struct Key {
    std::vector<model::DrawingElement> elements;
    model::InstancePath path;
    std::optional<std::uint64_t> modelRevision;
    std::uint64_t sceneRevision = 0;
    bool hiddenGeometry = false;
    bool hiddenObjects = false;
    std::optional<model::Camera> camera;  ///< kept only when the target depends on it
  };

  [[nodiscard]] bool Matches(const std::vector<model::DrawingElement>& elements, const model::InstancePath& activePath,
                             const viewport::View& view) const;

  std::optional<Key> key_;
  HoverTarget target_;
  std::vector<cgmath::Point3<double>> placed_;
  std::uint64_t resolutions_ = 0;
};

}  // namespace tools
