// What the transform tools (Move, Rotate, Scale, Flip) share: the record of their targets
// with the selection snapshot and context stamp it was taken under, the test whether it is
// still current, the preview geometry captured once and drawn under any transform, and the
// rule that picks the object under the pointer when nothing is selected, and the oriented
// box around the targets that the grip tools build on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Camera.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "tools/ContextStamp.h"
#include "tools/HoverTarget.h"
#include "tools/Tool.h"

namespace viewport {
class View;
}  // namespace viewport

namespace tools {

/// Targets that share one list of edit-context transforms, one per copy.
struct TransformGroup {
  std::vector<model::DrawingElement> elements;
  std::vector<cgmath::Affine3<double>> transforms;
};

struct PreviewVertex {
  cgmath::Point3<double> position{};
  cgmath::Vector3<double> normal{};
};

/// A value member of each transform tool. Handles are weak: a record naming erased entities
/// stays safe to reset and destroy. Points are in world coordinates.
struct TransformTargets {
  ContextStamp stamp;
  /// The selection's elements when they were taken, in selection order.
  std::vector<model::DrawingElement> elements;
  /// The selection as last accepted.
  std::vector<model::DrawingElement> selectionSnapshot;
  /// Container outline segments, two points each.
  std::vector<cgmath::Point3<double>> outlinePoints;
  /// Runs of `outlinePoints` turned toward the camera when drawn.
  std::vector<HoverFacingRange> facingRecords;
  /// Segments drawn while the targets themselves move; see `movingPoints`.
  std::vector<cgmath::Point3<double>> segmentPoints;
  /// Segments drawn for a copy.
  std::vector<cgmath::Point3<double>> copySegmentPoints;
  /// Points drawn as dots.
  std::vector<cgmath::Point3<double>> vertexPoints;
  /// Target face triangles, three vertices each.
  std::vector<PreviewVertex> faceTriangles;
  /// Guide lines among the targets.
  std::vector<HoverGuideLine> guideLines;
  /// One bit per `segmentPoints` entry: set for a point that moves with the targets, clear for
  /// the far end of an edge that only touches them.
  std::vector<bool> movingPoints;
  cgmath::Affine3<double> frame = cgmath::Affine3<double>::Identity();
  cgmath::BBox3<double> frameBox{};
  std::optional<model::Camera> frameCamera;
  bool cameraDependent = false;

  /// Takes the selection as the targets, stamps the edit context and builds the preview
  /// geometry once. `hovered` (a lone vertex) moves too. Needs a binding.
  void Capture(const ToolContext& context, const std::optional<model::Entity>& hovered);
  /// After the tool's own commit: the model's revision and the live selection become current.
  void RememberSelection(const ToolContext& context);
  /// After the tool's own copy commit: the copies replace the selection in one step and the
  /// record is remembered as current, also when the selection refuses them, since the commit
  /// stands. Gives the refusal's message, empty when the copies were selected.
  [[nodiscard]] std::string SelectCopies(const ToolContext& context, const std::vector<model::DrawingElement>& copies);
  /// Forgets everything, keeping the lists' storage.
  void Reset();
  /// The stamp matches and the live selection equals the snapshot element by element; a
  /// record holding no path is current whenever the stamp's own test passes.
  [[nodiscard]] bool IsCurrent(const ToolContext& context) const;
  /// Adds the preview under `transform` to the overlay in the caller's colour and style.
  /// Copying draws the targets' own geometry moved whole; otherwise edges that only touch
  /// the targets stretch from their fixed ends. Reads no model entity.
  void DrawPreview(viewport::View& view, const cgmath::Affine3<double>& transform, bool copying) const;
  /// The points one DrawPreview call adds, for the copy-array budget.
  [[nodiscard]] std::uint64_t PreviewPointCount(bool copying) const;

  /// The oriented box of the targets: `frame` is the edit context's axes or, with
  /// `useObjectAxes` 1 and one valid group or component instance as the only element, that
  /// container's (turned toward the camera as the view shows it when it faces the camera and
  /// the context is not inside such an instance); `frameBox` holds the moving points and the
  /// shown geometry of the target containers in frame coordinates. Records the camera. True
  /// when the box is finite with a diagonal of at least 1e-9.
  bool ComputeFrame(viewport::View& view, std::uint32_t useObjectAxes);
  /// The box depends on the camera and the view's camera is no longer the recorded one.
  [[nodiscard]] bool FrameCameraChanged(const viewport::View& view) const;

  /// The world transforms `transforms` in edit-context coordinates for the targets: the first
  /// group holds every target that needs no transforms of its own; each camera-facing
  /// component instance whose transforms differ gets a group whose transforms keep it facing
  /// the camera (the recorded camera, else the view's).
  [[nodiscard]] std::vector<TransformGroup> GroupTransforms(const viewport::View& view,
                                                            std::span<const cgmath::Affine3<double>> transforms) const;
};

/// The element a transform tool takes from a pick when nothing is selected: for a hit inside
/// the edit context, the group or component directly inside the context that holds it, else
/// the hit element itself. A hit whose path does not begin with the edit path's steps lies
/// outside the context and gives none, as does no hit.
[[nodiscard]] std::optional<model::DrawingElement> TransformTargetUnderPointer(
    const std::optional<model::InstancePath>& hit, const model::InstancePath& editPath);

/// A first click with nothing selected: picks at `point` in the binding's edit path and makes
/// the transform target under it (`TransformTargetUnderPointer`) the selection's only element.
/// True when it selected one; a pick or selection failure is the error. Needs a binding.
[[nodiscard]] std::expected<bool, ToolError> SelectTargetUnderPointer(const ToolContext& context,
                                                                      cgmath::Point2<float> point);

}  // namespace tools
