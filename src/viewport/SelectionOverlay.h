// The selection highlight: a cache of the selection's geometry in world coordinates, rebuilt
// when the selection, its context, the model revision or a display flag changes, and recorded
// each frame into an overlay recorder in orange.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/DefinitionBounds.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "model/UnitSettings.h"
#include "render/ViewOverlay.h"

namespace viewport {

class View;

/// A container box whose edges depend on the camera.
struct CameraFacingBox {
  /// The container definition's bounds in its own coordinates.
  cgmath::BBox3<double> box;
  /// The container's world transformation.
  cgmath::Affine3<double> transformation;
  /// Engaged when the definition holds camera-facing component instances; empty when the
  /// container itself faces the camera.
  std::optional<model::ComponentDefinition> definition;
};

/// What the highlight was built for (the key) and the geometry it holds. A default overlay is
/// invalid and empty.
struct SelectionOverlay {
  /// The selection's context path; empty for a selection without one.
  std::optional<model::InstancePath> path;
  std::optional<std::uint64_t> revision;
  std::vector<model::DrawingElement> elements;
  bool showsHiddenGeometry = false;
  bool showsHiddenObjects = false;
  bool showsGuides = true;
  bool showsSectionPlanes = true;
  /// The cache may be reused.
  bool valid = false;
  /// World segments, two points each: edges, section-plane outlines and boxes that do not
  /// depend on the camera. The lists are shared with the items recorded from them.
  SharedPoints lines;
  SharedLines guideLines;
  /// Three points per triangle.
  SharedPoints faceTriangles;
  SharedPoints guidePoints;
  /// Selected texts and linear dimensions, outlined each frame.
  std::vector<model::DrawingElement> labelElements;
  std::vector<CameraFacingBox> cameraBoxes;
  /// Filled during a rebuild and reused by the camera updates until the next one.
  model::detail::DefinitionBoundsCache definitionBounds;
  /// `lines` followed by the edges of `cameraBoxes` as seen with `camera`.
  SharedPoints cameraLines;
  model::Camera camera;
  bool hasCamera = false;
};

/// Records the highlight of `selection` for one frame into `recorder`, rebuilding the cache
/// when its key no longer matches or a model operation is open. `view` may be null (then
/// every display flag counts as on and no label is outlined); `units` format dimension labels.
void RecordFrameAnnotations(SelectionOverlay& overlay, drawing::OverlayRecorder& recorder,
                            const model::Selection& selection, const View* view,
                            const model::UnitSettings& units);

/// Rebuilds the overlay's geometry from `selection` (the key is left to the caller). With a
/// view, elements on paths it does not show are skipped, and guides, section planes and soft
/// edges follow its display flags; without one everything is included.
void CollectContextAnnotations(SelectionOverlay& overlay, const model::Selection& selection, const View* view);

/// Appends to `lines` the twelve edges of `box` as seen with the view's camera (unturned
/// without a view, or when the box's transformation cannot be inverted).
void AppendCameraFacingBox(SelectionOverlay& overlay, std::vector<cgmath::Point3<double>>& lines,
                           const CameraFacingBox& box, const View* view);

}  // namespace viewport
