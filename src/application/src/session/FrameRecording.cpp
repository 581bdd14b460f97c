#include "application/FrameRecording.h"

#include "model/Model.h"
#include "viewport/View.h"

namespace application {

drawing::FrameSnapshot RecordViewportFrame(tools::Tools& tools, const tools::ToolContext& context,
                                           viewport::SelectionOverlay* selectionOverlay,
                                           std::span<const plugincontract::PluginToolShape> pluginShapes) {
  (void)tools;
  (void)selectionOverlay;
  (void)pluginShapes;
  return context.view.get().Snapshot();
}

void RecordAnnotations(drawing::OverlayRecorder& recorder, const model::Model& model, const viewport::View& view) {
  (void)recorder;
  (void)model;
  (void)view;
}

void RecordEditContext(drawing::FrameSnapshot& snapshot, const model::InstancePath& editPath) {
  (void)snapshot;
  (void)editPath;
}

}  // namespace application
