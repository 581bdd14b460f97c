// The open dialog's preview in the viewport: the Divide points, the 3D text wireframe and the
// Create Component box as model-space shapes, drawn in violet over the model, and the per-frame
// cache that rebuilds a shape only when what it is made from changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "application/RequestFields.h"
#include "application/TextOutlineCache.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "render/FrameSnapshot.h"
#include "render/ViewOverlay.h"
#include "viewport/View.h"

namespace application::detail {

/// A preview in model coordinates.
struct DialogPreviewShape {
  std::vector<cgmath::Point3<double>> lines;        ///< pairs, drawn solid
  std::vector<cgmath::Point3<double>> dashedLines;  ///< pairs, drawn dashed
  std::vector<cgmath::Point3<double>> points;       ///< each drawn as a 7 by 7 pixel square

  [[nodiscard]] std::size_t PointCount() const { return lines.size() + dashedLines.size() + points.size(); }
  friend bool operator==(const DialogPreviewShape&, const DialogPreviewShape&) = default;
};

/// A preview of more points than this is left out.
inline constexpr std::size_t kMaxDialogPreviewPoints = 1'000'000;

/// Empties `shape`, then fills it for `preview`: the points that divide the selected edges, the
/// text's wireframe, or the dashed box of the selection. Whatever cannot be shown is left out,
/// a shape of more than kMaxDialogPreviewPoints points included (it stays empty).
void AddDialogPreview(DialogPreviewShape& shape, const DialogPreview& preview, const model::Model& model,
                      const model::Selection& selection, const viewport::View& view, cgmath::Point2<float> centre,
                      TextOutlineCache& outlines);

/// Appends the 3D text wireframe: over every visible instance of the edited definition, or, for
/// new text, with its origin where the ray through the anchor (else `centre`) meets the ground,
/// or at the camera's target when it meets it nowhere in front of the eye. Adds nothing when the
/// appended lines would pass kMaxDialogPreviewPoints.
void AddText(DialogPreviewShape& shape, const Text3dDialogPreview& preview, const model::Model& model,
             const viewport::View& view, cgmath::Point2<float> centre, TextOutlineCache& outlines);

/// Adds the shape to `overlay` in violet at 2 pixels: the solid lines, the dashed lines, then
/// the points as screen squares; leaves the width at 1 and the style solid.
void DrawPreviewShape(viewport::ViewOverlay& overlay, const DialogPreviewShape& shape, const viewport::View& view);

/// Appends the wireframe of one closed loop (text coordinates): the front segments, and with a
/// depth above zero the back segments and a side segment at each corner that turns by more than
/// 0.5 radians. Flat text lies in z = 0 and is extruded toward +z, upright text in y = 0 toward +y.
void AddLoopWireframe(std::vector<cgmath::Point3<double>>& wireframe, std::span<const cgmath::Point2<double>> loop,
                      bool upright, double depth);

/// The session's preview shape, kept between frames: rebuilt only when the preview, the
/// selection, the model or its revision, the display flags or (for 3D text) the camera, the
/// view's active path, its size or the centre change.
class DialogPreviewCache {
 public:
  /// Draws the shape of `preview` into `overlay`, building it first when its inputs changed.
  void AppendTo(viewport::ViewOverlay& overlay, const DialogPreview& preview, const model::Model& model,
                const model::Selection& selection, const viewport::View& view, cgmath::Point2<float> centre,
                TextOutlineCache& outlines);
  /// Forgets the shape; the next AppendTo builds.
  void Reset();

  [[nodiscard]] const DialogPreviewShape& Shape() const { return shape_; }
  /// How many times AppendTo has built the shape.
  [[nodiscard]] std::uint64_t BuildCount() const { return builds_; }

 private:
  struct Key {
    DialogPreview preview;
    std::uint64_t modelId = 0;
    std::uint64_t modelRevision = 0;
    std::uint64_t selectionRevision = 0;
    std::optional<model::InstancePath> selectionContext;
    std::array<bool, 7> displayFlags{};
    /// Only for 3D text previews.
    std::optional<model::Camera> camera;
    std::optional<model::InstancePath> activePath;
    viewport::PixelSize viewSize;
    cgmath::Point2<float> centre{};
  };
  [[nodiscard]] static Key MakeKey(const DialogPreview& preview, const model::Model& model,
                                   const model::Selection& selection, const viewport::View& view,
                                   cgmath::Point2<float> centre);
  [[nodiscard]] static bool SameKey(const Key& a, const Key& b);

  std::optional<Key> key_;
  DialogPreviewShape shape_;
  std::uint64_t builds_ = 0;
};

/// One frame of the session's dialog-preview slot: drops `preview` when `model` is not the one
/// it was set for (`modelId`); otherwise appends the preview's items to the frame's view items.
void AppendDialogPreview(drawing::FrameSnapshot& frame, std::optional<DialogPreview>& preview, std::uint64_t modelId,
                         const model::Model& model, const model::Selection& selection, const viewport::View& view,
                         cgmath::Point2<float> centre, DialogPreviewCache& cache, TextOutlineCache& outlines);

}  // namespace application::detail
