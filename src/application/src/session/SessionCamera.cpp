// Camera requests of the session and the per-frame scene playback step.
#include <spdlog/spdlog.h>

#include "application/CameraCheck.h"
#include "application/CameraFraming.h"
#include "application/SectionState.h"
#include "application/SelectionQueries.h"
#include "application/src/session/SessionData.h"

namespace application {

using document::DocumentError;
using document::DocumentErrorCode;

// Reads the replaceable clock, see SetClock. The count starts at that clock's own epoch, so only
// differences between two readings have a meaning.
std::int64_t DocumentSession::Data::NowNanoseconds() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now().time_since_epoch()).count();
}

model::SceneTransition DocumentSession::Data::CurrentTransition() const {
  if (!documentState) return model::SceneTransition{0, 1.0, 1.0};
  return documentState->document.Model().SceneTransition();
}

// The span refers to the model's own storage, so fetch it again after anything that may change the
// scenes.
std::span<const model::Scene> DocumentSession::Data::CurrentScenes() const {
  if (!documentState) return {};
  return documentState->document.Model().Scenes();
}

// Advances the player, moves the view's camera and, when a scene is reached, applies that scene's
// remaining state. Glide also calls it, outside the regular frame step.
void DocumentSession::Data::StepPlayback() {
  if (!documentState) {
    scenePlayer.Stop();
    return;
  }
  const std::optional<model::Camera> shown =
      scenePlayer.Advance(view.Camera(), CurrentScenes(), CurrentTransition(), NowNanoseconds());
  // A camera that fails validation is dropped, and the view keeps the one it has.
  if (shown && ValidateCamera(*shown)) view.Camera() = *shown;
  // The player is told the camera really in the view, which differs from the computed one if that
  // was just rejected.
  scenePlayer.SetViewCamera(view.Camera());
  const std::optional<std::uint64_t> reached = scenePlayer.TakeReachedScene();
  // Without an editable document the camera still moves, but the scene's layers and section state
  // are not applied.
  if (!reached || !Availability().editable) return;
  // The reached scene's layers and section state, then its section display.
  CommandContext context = MakeCommandContext();
  // A failure is only logged; the section display below is still applied.
  if (auto shown = editState.ShowScene(*reached, context, *this); !shown) {
    spdlog::warn("Showing scene {} failed: {}", *reached, shown.error().message);
  }
  // Read again because showing the scene works on the model. The index is then checked against
  // this fresh list.
  const std::span<const model::Scene> scenes = CurrentScenes();
  if (*reached < scenes.size()) ApplySectionDisplay(view, scenes[*reached]);
}

// Comes from the scene held by sceneSync, so it describes what was last presented and can lag
// behind the model.
std::optional<cgmath::BBox3<double>> DocumentSession::Data::PresentedBounds() const {
  const std::optional<drawing::RenderScene>& scene = sceneSync.HeldScene();
  if (!scene) return std::nullopt;
  return scene->bounds;
}

void DocumentSession::Data::FitCameraTo(const std::optional<cgmath::BBox3<double>>& box) {
  const viewport::PixelSize size = view.Size();
  ScreenRect visible = CurrentViewGeometry().visible;
  FrameInVisibleRect(view.Camera(), box, static_cast<float>(size.width), static_cast<float>(size.height), visible);
}

// Both checks come before the player is touched, so a refused glide leaves running playback as it
// was.
std::expected<void, DocumentError> DocumentSession::Data::Glide(const model::Camera& camera, double seconds) {
  if (auto valid = ValidateGlideTime(seconds); !valid) return valid;
  if (auto valid = ValidateCamera(camera); !valid) return valid;
  model::SceneTransition transition = CurrentTransition();
  // Changes a local copy; the transition stored in the model keeps its own glide time.
  transition.glide_time = seconds;
  scenePlayer.GlideFromView(view.Camera(), camera, transition, NowNanoseconds());
  // Takes the first step at once instead of waiting for the next frame.
  StepPlayback();
  return {};
}

model::Camera DocumentSession::GetCamera() const { return data_->view.Camera(); }

std::expected<void, DocumentError> DocumentSession::SetCamera(const model::Camera& camera) {
  if (auto valid = ValidateCamera(camera); !valid) return valid;
  data_->view.Camera() = camera;
  return {};
}

std::expected<void, DocumentError> DocumentSession::GlideCamera(const model::Camera& camera, double seconds) {
  return data_->Glide(camera, seconds);
}

// Computes the goal on a copy of the view's camera and hands it to Glide, so the view does not
// jump and a refused request leaves it unchanged.
std::expected<void, DocumentError> DocumentSession::FrameBounds(const FrameRequest& request) {
  Data& d = *data_;
  if (auto valid = ValidateFramePadding(request.padding); !valid) return valid;
  if (auto valid = ValidateGlideTime(request.glideSeconds); !valid) return valid;
  const std::optional<cgmath::BBox3<double>> box = request.box ? request.box : d.PresentedBounds();
  // A box whose max.x lies below its min.x counts as empty and is refused like a missing one.
  if (!box || box->max.x < box->min.x) {
    return Fail(DocumentErrorCode::kInvalidArgument, "There is nothing to frame.");
  }
  model::Camera camera = d.view.Camera();
  // Direction and projection are settled before framing, since the fit is computed for the camera
  // as it is then.
  if (request.standardView) StandardView(camera, *request.standardView);
  if (request.perspective) camera.SetPerspective(*request.perspective);
  const ScreenRect whole = d.CurrentViewGeometry().visible;
  // Padding is a fraction of the visible rectangle, taken off on each side. With 800 by 600
  // visible and a padding of 0.1, padX is 80 and padY is 60, which leaves a target of 640 by 480.
  const auto padX = static_cast<float>(request.padding * whole.width);
  const auto padY = static_cast<float>(request.padding * whole.height);
  ScreenRect target{whole.x + padX, whole.y + padY, whole.width - 2.0f * padX, whole.height - 2.0f * padY};
  const viewport::PixelSize size = d.view.Size();
  FrameInVisibleRect(camera, box, static_cast<float>(size.width), static_cast<float>(size.height), target);
  return d.Glide(camera, request.glideSeconds);
}

ViewportSize DocumentSession::GetViewportSize() const {
  const viewport::PixelSize size = data_->view.Size();
  return ViewportSize{size.width, size.height};
}

ViewportRect DocumentSession::GetViewportRect() const {
  const Data& d = *data_;
  // The canvas size is zero until it is first set, and viewArea is not used before then; the
  // computed view geometry answers instead.
  if (d.canvasWidth <= 0 || d.canvasHeight <= 0) return d.CurrentViewGeometry().visible;
  const ViewArea& area = d.viewArea;
  return ViewportRect{static_cast<float>(area.x), static_cast<float>(area.y), static_cast<float>(area.width),
                      static_cast<float>(area.height)};
}

std::optional<cgmath::BBox3<double>> DocumentSession::SelectionBounds() {
  Data& d = *data_;
  if (!d.documentState) return std::nullopt;
  document::EditContext& context = d.documentState->editContext;
  std::optional<EditBinding> binding = ResolveEditPath(d.documentState->document.Model(), context.selection,
                                                       context.path);
  // An edit path that cannot be resolved in the model gives no bounds.
  if (!binding) return std::nullopt;
  // The namespace is spelled out because the member of the same name would hide the free function
  // here.
  return application::SelectionBounds(*binding);
}

void DocumentSession::SetClock(SessionClock clock) {
  // An empty clock is ignored, so now can be called at any time.
  if (clock) data_->now = std::move(clock);
}

const ScenePlayer& DocumentSession::Player() const { return data_->scenePlayer; }

}  // namespace application
