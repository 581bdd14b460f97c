// The snapshot pass and the frame's outputs: animation frames, queued image files, and the end
// of a command-line run once its last file is served.
#include <spdlog/spdlog.h>

#include "app/AppImpl.h"
#include "render/SnapshotFiles.h"

App::Impl::CaptureResult App::Impl::PrepareSnapshots(const FramePlan& plan) {
  CaptureResult result;
  if (!plan.capture_needed) return result;
  result.request = plan.capture_request;
  // An animation frame at the export's size: no guides, opaque, as a PNG would be.
  std::optional<application::ImageExportOptions> image;
  if (plan.animation_frame && animation_export) {
    image = application::ImageExportOptions{.width = animation_export->options.width,
                                            .height = animation_export->options.height,
                                            .include_guides = false,
                                            .transparent_background = false,
                                            .format = ImageFormat::Png,
                                            .quality = 90};
  } else if (plan.capture_request) {
    image = plan.capture_request->image;
  }
  const std::int32_t width = image ? image->width : plan.canvas_size.first;
  const std::int32_t height = image ? image->height : plan.canvas_size.second;
  if (auto made = render::CreateSnapshotTarget(snapshot_target, width, height, kFrameSampleCount); !made) {
    session.ShowMessage("Could not prepare snapshot: " + made.error());
    return result;
  }
  if (image) {
    if (UsesTransparentBackground(*image)) {
      render::BeginSnapshotPass(snapshot_target);
    } else {
      render::BeginSnapshotPassWithAction(snapshot_target, pass_action);
    }
    drawing::FrameSnapshot shot = MakeSnapshotFrame(plan.frame, *image);
    // The window's labels are kept to its view; the image records its own for its shape.
    shot.label_items = session.RecordLabelsForImage({shot.view_width, shot.view_height});
    renderer.DrawFrame(shot);
  } else {
    render::BeginSnapshotPassWithAction(snapshot_target, pass_action);
    renderer.DrawFrame(plan.frame);
    if (plan.include_interface) gui.Render();
  }
  render::gpu::EndPass();
  result.rendered = true;
  return result;
}

void App::Impl::CompleteFrameOutputs(const FramePlan& plan, const CaptureResult& result) {
  // 1. The animation's frame; a failed snapshot pass has said why and ends the export.
  if (plan.animation_frame) {
    if (result.rendered) {
      WriteAnimationFrame(plan.presentation);
    } else {
      EndAnimationExport();
    }
  }
  // 2. The feedback form's picture of the window.
  if (plan.workspace_capture) {
    workspace_capture_pending = false;
    gui.CaptureFeedbackScreenshot(CaptureWorkspace(result), session.DocumentPath());
  }
  WriteCaptureFile(result);
  // The pixels of the agent's image and of the recording's frame, then the agent's answer.
  std::vector<std::uint8_t> image;
  if (!CaptureAgentPixels(plan, result, image)) return;
  CompleteAgentRequest(plan, std::move(image));
}

void App::Impl::WriteCaptureFile(const CaptureResult& result) {
  if (!result.request) return;
  const CaptureRequest& request = *result.request;
  bool written = false;
  if (result.rendered) {
    const std::string shown = request.path.string();
    std::expected<void, std::string> write;
    if (request.image && request.image->format == ImageFormat::Jpeg) {
      write = render::WriteJpegSnapshot(snapshot_target, request.path, request.image->quality);
    } else {
      const bool transparent = request.image && UsesTransparentBackground(*request.image);
      write = render::WritePngSnapshot(snapshot_target, request.path,
                                       transparent ? render::AlphaMode::DividedByAlpha : render::AlphaMode::AsDrawn);
    }
    if (write) {
      spdlog::info("Wrote snapshot '{}'.", shown);
      written = true;
    } else {
      session.ShowMessage("Could not capture snapshot '" + shown + "': " + write.error());
    }
  }
  // A command-line run reports a capture that failed through its exit code.
  if (!written && request.exit_when_done) exit_failure = true;
  capture_queue.pop_front();
  if (capture_queue.empty() && request.exit_when_done) window->Quit();
}
