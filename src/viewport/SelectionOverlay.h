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

namespace model {
class Model;
class ModelChangeSet;
}  // namespace model

namespace viewport {

class View;

/// Model changes noted since the highlight was built: the revisions they lead from and to,
/// and the ids of the entities whose entries they may have changed (ascending, no repeats).
struct NotedModelChanges {
  std::uint64_t revisionBefore = 0;
  std::uint64_t revisionAfter = 0;
  std::vector<std::uint64_t> ids;
  /// Any entry may have changed: the next frame rebuilds.
  bool everything = false;
};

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

/// How many entries one selected element added to each of the highlight's lists.
struct HighlightShare {
  std::uint32_t lines = 0;
  std::uint32_t faceTriangles = 0;
  std::uint32_t guideLines = 0;
  std::uint32_t guidePoints = 0;
  std::uint32_t labelElements = 0;
  std::uint32_t cameraBoxes = 0;

  friend bool operator==(const HighlightShare&, const HighlightShare&) = default;
};

/// What the highlight was built for (the key) and the geometry it holds. A default overlay is
/// invalid and empty.
struct SelectionOverlay {
  /// The selection's context path; empty for a selection without one.
  std::optional<model::InstancePath> path;
  std::optional<std::uint64_t> revision;
  std::vector<model::DrawingElement> elements;
  /// The selection's revision when `elements` was taken from it.
  std::optional<std::uint64_t> selectionRevision;
  /// Per entry of `elements`, its share of the lists below, so that a selection change
  /// patches only the entries of the elements that came or went.
  std::vector<HighlightShare> shares;
  bool showsHiddenGeometry = false;
  bool showsHiddenObjects = false;
  bool showsGuides = true;
  bool showsSectionPlanes = true;
  /// The cache may be reused.
  bool valid = false;
  /// What the model changes since `revision` may have touched; a frame that finds them
  /// leading from `revision` to the model's revision recollects only those entries.
  std::optional<NotedModelChanges> noted;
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
/// when its key no longer matches or a model operation is open. When only the selection
/// changed, the entries of the elements it kept are kept and those of the others patched in. `view` may be null (then
/// every display flag counts as on and no label is outlined); `units` format dimension labels.
void RecordFrameAnnotations(SelectionOverlay& overlay, drawing::OverlayRecorder& recorder,
                            const model::Selection& selection, const View* view,
                            const model::UnitSettings& units);

/// Notes a change of `model` (taken once by its owner, after the change was made) for the next
/// frame: the ids of the selectable elements whose highlight it may have changed. A change that
/// reaches containers, definitions, layers or section planes, or whose touched entities are not
/// known, makes the next frame rebuild.
void NoteModelChanges(SelectionOverlay& overlay, const model::Model& model, const model::ModelChangeSet& changes);

/// Rebuilds the overlay's geometry from `selection` (the key is left to the caller). With a
/// view, elements on paths it does not show are skipped, and guides, section planes and soft
/// edges follow its display flags; without one everything is included.
void CollectContextAnnotations(SelectionOverlay& overlay, const model::Selection& selection, const View* view);

/// Appends to `lines` the twelve edges of `box` as seen with the view's camera (unturned
/// without a view, or when the box's transformation cannot be inverted).
void AppendCameraFacingBox(SelectionOverlay& overlay, std::vector<cgmath::Point3<double>>& lines,
                           const CameraFacingBox& box, const View* view);

}  // namespace viewport
