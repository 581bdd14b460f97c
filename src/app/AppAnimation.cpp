// The GIF export of the scenes' tour: started from the file dialog, watched at the start of
// each frame, fed from the snapshot pass, and written once the camera is back at the first scene.
#include <spdlog/spdlog.h>

#include "app/AppImpl.h"
#include "platform/DurableFile.h"
#include "render/SnapshotTarget.h"

void App::Impl::StartAnimation(const application::AnimationExportOptions& options, const std::filesystem::path& path) {
  const application::PresentationState presentation = session.GetPresentationState();
  auto plan = PlanAnimationExport(options, presentation.sceneNames.size(), presentation.sceneTransition);
  if (!plan) {
    session.ShowMessage(plan.error());
    return;
  }
  plan->gif.emplace(GifAnimation::Size{options.width, options.height});
  plan->path = path;
  plan->model_id = presentation.modelId;
  // A running export is dropped unwritten.
  animation_export = std::move(*plan);
  // While an export runs the playback sees the export's clock, else the real one.
  session.SetClock([this] {
    return animation_export ? AnimationExportClock(*animation_export) : std::chrono::steady_clock::now();
  });
  const gui::AppRequest showFirst{application::ShowSceneAction{.index = 0, .glideSeconds = 0.0}};
  if (auto shown = session.Execute(showFirst); !shown) StopAnimationExport(shown.error().message);
}

void App::Impl::CheckAnimationExport() {
  if (!animation_export) return;
  if (session.GetPresentationState().modelId != animation_export->model_id) {
    StopAnimationExport("The animation export stopped because another model was opened.");
    return;
  }
  if (AnimationExportReachedMinimum(*animation_export)) {
    if (auto played = session.Execute(gui::AppRequest{application::PlayScenesAction{}}); !played) {
      StopAnimationExport(played.error().message);
    }
  }
}

void App::Impl::WriteAnimationFrame(const application::PresentationState& presentation) {
  if (!animation_export) return;
  if (presentation.modelId != animation_export->model_id) {
    StopAnimationExport("The animation export stopped because another model was opened.");
    return;
  }
  auto pixels = render::ReadSnapshotPixels(snapshot_target);
  if (!pixels) {
    StopAnimationExport("Could not read the animation frame: " + pixels.error());
    return;
  }
  const ScenePlayback playback{.playing = presentation.scenesPlaying,
                               .moving = presentation.sceneTransitionMoving,
                               .current_scene = presentation.playedScene};
  const auto complete = AdvanceAnimationExport(*animation_export, playback);
  if (!complete) {
    StopAnimationExport(complete.error());
    return;
  }
  if (!*complete) {
    const auto delay = static_cast<std::int32_t>(AnimationFrameDelay(*animation_export));
    if (auto added = animation_export->gif->AddFrame(*pixels, delay); !added) StopAnimationExport(added.error());
    return;
  }
  auto bytes = animation_export->gif->Finish();
  const std::filesystem::path path = animation_export->path;
  EndAnimationExport();
  if (!bytes) {
    session.ShowMessage(bytes.error());
    return;
  }
  // Through a temporary sibling: a failed write leaves the file that was there whole.
  if (auto written = platform::ReplaceFileContents(path, *bytes); !written) {
    session.ShowMessage("Could not write the animation '" + path.string() + "'.");
    return;
  }
  spdlog::info("Wrote animation '{}'.", path.string());
}

void App::Impl::EndAnimationExport() {
  animation_export.reset();
  if (auto stopped = session.Execute(gui::AppRequest{application::StopScenesAction{}}); !stopped) {
    spdlog::debug("Stopping the scenes after the animation export: {}", stopped.error().message);
  }
}

void App::Impl::StopAnimationExport(const std::string& message) {
  EndAnimationExport();
  session.ShowMessage(message);
}
