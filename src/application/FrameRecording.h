// What the viewport draws over the model each frame: the frame annotations of the selection,
// guides, text and dimension labels, section plane symbols, the highlight of selected plugin
// pickables, the tool's preview and the open edit context.
#pragma once

#include <memory>
#include <span>

#include "model/InstancePath.h"
#include "plugincontract/PluginShapes.h"
#include "render/FrameSnapshot.h"
#include "render/ViewOverlay.h"
#include "tools/Tool.h"
#include "tools/Tools.h"
#include "viewport/SelectionOverlay.h"
#include "viewport/View.h"

namespace model {
class Model;
class ModelChangeSet;
}  // namespace model

namespace viewport {
class View;
}  // namespace viewport

namespace application {

class ContextNavigation;

/// What the recording keeps from one frame to the next: which drawing contexts hold texts,
/// dimensions, section planes or guides at or below them (for one model revision), the labels
/// placed in the world (until the model or the view's display flags change; after noted
/// changes only the labels they touched are placed again) and last recorded
/// (until the camera or the view's size change too),
/// and an index of the view's pickable items by id (rebuilt when their ids change). Holds no
/// reference into a model; any cache may be used with any model.
class FrameRecordingCache {
 public:
  FrameRecordingCache();
  ~FrameRecordingCache();
  FrameRecordingCache(FrameRecordingCache&&) noexcept;
  FrameRecordingCache& operator=(FrameRecordingCache&&) noexcept;
  FrameRecordingCache(const FrameRecordingCache&) = delete;
  FrameRecordingCache& operator=(const FrameRecordingCache&) = delete;

  /// Forgets everything kept.
  void Reset();

  /// What is kept; defined in the layer's session sources.
  struct State;
  [[nodiscard]] State& Kept() { return *state_; }
  [[nodiscard]] const State& Kept() const { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

/// Notes what one commit, undo or redo of `model` changed, so that the next placement of the
/// cache's labels places again only those of the texts and dimensions the changes wrote and
/// of the occurrences whose transformation changed, and keeps the rest. Changes that do not
/// follow on from the kept placement, that do not tell what they wrote, or that show or hide a
/// layer make it place every label.
void NoteLabelChanges(FrameRecordingCache& cache, const model::Model& model, const model::ModelChangeSet& changes);

/// One frame's snapshot: the view's camera and overlay, then the frame annotation, guide and
/// label items. The view's overlay is reset first; the tool draws into it last, in black with
/// width 1. Without an edit binding the annotation, guide and label lists stay empty.
/// `selectionOverlay` may be null (an empty one is used). `pluginShapes` are drawn into the
/// overlay after the labels and before the selected pickables, leaving the style solid and
/// the width 1. Without a `cache` one lives for the call.
[[nodiscard]] drawing::FrameSnapshot RecordViewportFrame(tools::Tools& tools, const tools::ToolContext& context,
                                                         viewport::SelectionOverlay* selectionOverlay,
                                                         std::span<const plugincontract::PluginToolShape> pluginShapes,
                                                         FrameRecordingCache* cache = nullptr);

/// The labels of the shown texts and dimensions and, while the view shows section planes,
/// the symbols of the shown section planes, of every visible drawing context. Labels need a
/// view with a size and a valid camera. With a
/// `cache`, labels recorded for the same model state, camera, view size, display flags,
/// active path and recorder style are appended again as they were, and after a change of only
/// the camera or view size they are recorded from where they were placed, without laying
/// their texts out again.
void RecordAnnotations(drawing::OverlayRecorder& recorder, const model::Model& model, const viewport::View& view,
                       FrameRecordingCache* cache = nullptr);

/// The labels and plane symbols RecordAnnotations records for `view` were it of `size` (view
/// pixels), as an image of another shape than the view shows them. With a `cache`, the labels
/// placed for the model state are kept and shared with the view's frames; its recorded labels
/// stay as they are.
[[nodiscard]] viewport::SharedList<viewport::OverlayItem> RecordLabelsForSize(const model::Model& model,
                                                                            const viewport::View& view,
                                                                            viewport::PixelSize size,
                                                                            FrameRecordingCache* cache = nullptr);

/// The world transformation and instance ids (root first) of the open edit path, and the
/// navigation's boundary box as one dashed world item of lines (none without a box).
void RecordEditContext(drawing::FrameSnapshot& snapshot, const model::InstancePath& editPath,
                       const ContextNavigation& navigation);

}  // namespace application
