#include <span>

#include "application/DocumentSession.h"
#include "application/FrameRecording.h"
#include "application/src/session/SessionData.h"

namespace application {

drawing::FrameSnapshot DocumentSession::BuildFrameSnapshot() {
  Data& d = *data_;
  drawing::FrameSnapshot frame = d.BuildViewFrame();
  frame.framebuffer_x = d.viewArea.x;
  frame.framebuffer_y = d.viewArea.y;
  return frame;
}

viewport::SharedList<viewport::OverlayItem> DocumentSession::RecordLabelsForImage(viewport::PixelSize size) {
  Data& d = *data_;
  if (!d.initialized) return {};
  // As the frame records them: only while the document can be edited.
  const std::optional<tools::EditBinding> binding = d.Binding();
  if (!binding) return {};
  return RecordLabelsForSize(binding->model.get(), d.view, size, &d.frameRecords);
}

drawing::FrameSnapshot DocumentSession::Data::BuildViewFrame() {
  Data& d = *this;
  if (!d.initialized) return d.view.Snapshot();
  // The tools, the selection's highlight and the annotations.
  // A camera-facing component inside the open context turns with the camera.
  if (d.documentState) d.navigation.RefreshIfCameraMoved(d.documentState->editContext, d.view);
  const tools::ToolContext context = d.MakeToolContext();
  drawing::FrameSnapshot frame =
      RecordViewportFrame(d.tools, context, &d.selectionOverlay, d.pluginToolShapes, &d.frameRecords);
  // The open edit context.
  if (d.documentState) RecordEditContext(frame, d.documentState->editContext.path, d.navigation);
  // The open dialog's preview.
  d.AppendDialogPreview(frame);
  return frame;
}

}  // namespace application
