// The agent's requests the shell serves itself: synthetic input through the event path, the
// camera, model and scene tools, and the capture and recording kinds through capture control.
#include <filesystem>
#include <system_error>

#include "app/AgentInput.h"
#include "app/AppImpl.h"
#include "base/Version.h"
#include "document/ProjectFile.h"

namespace {

/// `text` (UTF-8) as an absolute path against the working directory, or `prefix` and why not.
/// A NUL would end the path early in the system's calls, naming another file.
std::expected<std::filesystem::path, std::string> AbsoluteAgentPath(const std::string& text, std::string_view prefix) {
  if (text.find('\0') != std::string::npos) {
    return std::unexpected(std::string(prefix) + std::make_error_code(std::errc::invalid_argument).message());
  }
  std::error_code error;
  // The overload with an error code reports failure without throwing, and the file need not exist.
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(text), error);
  if (error) return std::unexpected(std::string(prefix) + error.message());
  // Folds "." and ".." by text alone, without following links: "a/../b.plen" against "/w" gives
  // "/w/b.plen".
  return absolute.lexically_normal();
}

std::int64_t SteadyNowMs() { return SteadyNowNs() / 1000000; }

}  // namespace

// The framebuffer's size, unless capture control holds a canvas size of its own. Needs an open
// window, unlike UiScale, which falls back to a scale of 1.
std::pair<std::int32_t, std::int32_t> App::Impl::CanvasSize() const {
  const mcp::CaptureControl::Size framebuffer{static_cast<std::uint32_t>(window->FramebufferWidth()),
                                              static_cast<std::uint32_t>(window->FramebufferHeight())};
  const mcp::CaptureControl::Size canvas = capture.CanvasSizeOr(framebuffer);
  return {static_cast<std::int32_t>(canvas.first), static_cast<std::int32_t>(canvas.second)};
}

float App::Impl::UiScale() const { return capture.UiScaleOr(window != nullptr ? window->DpiScale() : 1.0f); }

// Sends each event down the same HandleEvent path as the window's own input. The order matters:
// the baseline is recorded first, then the request's note is started, then the event is logged,
// and only then may it change anything.
void App::Impl::DeliverAgentInput(const std::vector<mcp::InputEvent>& events) {
  for (const mcp::InputEvent& event : events) {
    RecordRequestStart(mcp_runtime->ActiveRequest());
    // Runs at the first event of each new request. Later events of the same request skip it, so
    // their effects gather in one note; clearing it for each event would leave only the last one's
    // outcome for MergeAgentInputNote.
    if (const mcp::Request* request = mcp_runtime->ActiveRequest();
        request != nullptr && input_request_id != request->sequence) {
      input_request_id = request->sequence;
      input_interaction = {};
      input_request_messages = session.MessageSerial();
      session.ResetOutcome();
    }
    LogAgentInput(event);
    HandleEvent(ToWindowEvent(event, window->FrameCount(), window->FramebufferWidth(), window->FramebufferHeight()),
                true);
  }
}

// Called once for each request. Success sends nothing from here for the kinds handled in this
// class: their answer follows from CompleteAgentRequest once a frame has settled. A failure is
// answered at once with its text.
void App::Impl::ServeAgentRequest(const mcp::Request& request) {
  using K = mcp::RequestKind;
  std::expected<void, std::string> served;
  switch (request.kind) {
    case K::CameraSet: {
      // Milliseconds become seconds: 1500 gives a glide of 1.5 s. Without a duration the camera is
      // set directly.
      auto set = request.cameraDurationMs ? session.GlideCamera(request.camera, *request.cameraDurationMs / 1000.0)
                                          : session.SetCamera(request.camera);
      if (!set) served = std::unexpected(set.error().message);
      break;
    }
    case K::CameraFit:
      served = FitCameraForAgent(request);
      break;
    case K::RunScript:
      // The script is only queued under the request's sequence, so an error in it can't show up in
      // `served`.
      pending_agent_script = {.id = request.sequence, .queued = true};
      break;
    case K::OpenModel:
      served = OpenModelForAgent(request);
      break;
    case K::SaveModel:
      served = SaveModelForAgent(request);
      break;
    case K::SceneShow:
      served = ShowSceneForAgent(request);
      break;
    default: {
      const mcp::CaptureControl::Size framebuffer{static_cast<std::uint32_t>(window->FramebufferWidth()),
                                                  static_cast<std::uint32_t>(window->FramebufferHeight())};
      served = capture.HandleRequest(request, *mcp_runtime, framebuffer, session.GetCamera(),
                                     std::string(base::Version()), SteadyNowMs());
      break;
    }
  }
  // Checked after every kind of request; an empty result leaves the option as it was.
  if (const std::optional<bool> hide = capture.AutomationFlags()) options.hide_automation_panel = *hide;
  if (!served) mcp_runtime->CompleteWithText(served.error());
}

// The selection takes precedence over given bounds. With neither, no box is set here and the
// choice is left to FrameBounds.
std::expected<void, std::string> App::Impl::FitCameraForAgent(const mcp::Request& request) {
  application::FrameRequest frame;
  if (request.fitSelection) {
    frame.box = session.SelectionBounds();
    if (!frame.box) return std::unexpected(std::string("Nothing with bounds is selected."));
  } else if (request.bounds) {
    const mcp::Box3& box = *request.bounds;
    frame.box = cgmath::BBox3<double>{{box.min[0], box.min[1], box.min[2]}, {box.max[0], box.max[1], box.max[2]}};
  }
  // The tool's views after the isometric one are numbered as the standard views.
  if (request.view) frame.standardView = static_cast<std::int32_t>(*request.view);
  frame.perspective = request.perspective;
  frame.padding = request.padding;
  frame.glideSeconds = request.cameraDurationMs ? *request.cameraDurationMs / 1000.0 : 0.0;
  if (auto framed = session.FrameBounds(frame); !framed) return std::unexpected(framed.error().message);
  return {};
}

// Success here means that the opening was accepted, not that the model has loaded.
// DecideAgentCompletion waits while the session loads, and CompleteAgentRequest replaces the text
// prepared here with the load's message if the model wasn't installed.
std::expected<void, std::string> App::Impl::OpenModelForAgent(const mcp::Request& request) {
  auto path = AbsoluteAgentPath(request.path, "Could not resolve the model path: ");
  if (!path) return std::unexpected(path.error());
  if (auto opened = session.Open(*path); !opened) return std::unexpected(opened.error().message);
  // Opening over unsaved changes leaves a replacement waiting for a decision. It is resolved
  // either way, with false to turn it down, so a refused request leaves no open question behind in
  // the session.
  if (session.HasPendingReplacement()) {
    if (!request.discard) {
      (void)session.ResolvePendingReplacement(false);
      return std::unexpected(std::string("The model has unsaved changes; save it first or pass discard: true"));
    }
    if (auto resolved = session.ResolvePendingReplacement(true); !resolved) {
      return std::unexpected(resolved.error().message);
    }
  }
  dialog_folder = path->parent_path();
  shell_request_id = request.sequence;
  shell_interaction = {};
  shell_request_text = "Opened " + path->string() +
                       ". Entities kept in variables from earlier run_script calls belong to the previous model and "
                       "now throw; look them up again from plenora.activeModel.";
  return {};
}

// An empty path means the document's own file, which works only if that is already a project file;
// a model opened from another format needs a path.
std::expected<void, std::string> App::Impl::SaveModelForAgent(const mcp::Request& request) {
  if (!session.Availability().documentReady) return std::unexpected(std::string("The model can't be saved right now"));
  std::filesystem::path path;
  if (!request.path.empty()) {
    auto absolute = AbsoluteAgentPath(request.path, "Could not resolve the project path: ");
    if (!absolute) return std::unexpected(absolute.error());
    path = std::move(*absolute);
  } else {
    path = session.DocumentPath();
    if (!document::IsProjectPath(path)) {
      return std::unexpected(std::string("The model has no project file yet; pass a path ending in .plen"));
    }
  }
  // From here on the validated path is used for the save, the dialog folder and the answer, since
  // it may differ from the path that was asked for.
  auto validated = document::ValidateProjectFilename(path);
  if (!validated) return std::unexpected(validated.error());
  if (auto saved = session.Save(*validated); !saved) return std::unexpected(saved.error().message);
  dialog_folder = validated->parent_path();
  // Set only after the save succeeded, so CompleteAgentRequest never reports a saved path for a
  // save that failed.
  shell_request_id = request.sequence;
  shell_interaction = {};
  shell_request_saved_path = validated->string();
  return {};
}

// A name takes precedence over the index. Without a document the scene list is empty, so either
// lookup ends in an error that says so.
std::expected<void, std::string> App::Impl::ShowSceneForAgent(const mcp::Request& request) {
  const std::vector<model::Scene> noScenes;
  const std::vector<model::Scene>& scenes = session.HasDocument() ? session.GetModel().Scenes() : noScenes;
  std::size_t index = 0;
  if (!request.sceneName.empty()) {
    // Takes the first match, so of two scenes with the same name the later one can be reached only
    // by its index.
    const auto found = std::find_if(scenes.begin(), scenes.end(),
                                    [&](const model::Scene& scene) { return scene.name == request.sceneName; });
    if (found == scenes.end()) {
      std::string names;
      for (const model::Scene& scene : scenes) names += (names.empty() ? "\"" : ", \"") + scene.name + "\"";
      return std::unexpected("There is no scene named \"" + request.sceneName + "\"; the model's scenes are " +
                             (names.empty() ? std::string("none") : names));
    }
    index = static_cast<std::size_t>(found - scenes.begin());
  } else {
    // Indexes count from zero: with three scenes, 2 is the last, and 3 is refused with "There is
    // no scene 3; the model has 3".
    if (request.sceneIndex >= scenes.size()) {
      return std::unexpected("There is no scene " + std::to_string(request.sceneIndex) + "; the model has " +
                             std::to_string(scenes.size()));
    }
    index = request.sceneIndex;
  }
  // No duration leaves the glide time unset, which is not the same as a duration of 0, passed on
  // as a glide of 0 seconds.
  application::ShowSceneAction show{.index = index, .glideSeconds = std::nullopt};
  if (request.cameraDurationMs) show.glideSeconds = *request.cameraDurationMs / 1000.0;
  if (auto shown = session.Execute(gui::AppRequest{show}); !shown) return std::unexpected(shown.error().message);
  shell_request_id = request.sequence;
  shell_interaction = {};
  shell_request_text = "Showing scene " + std::to_string(index) + " \"" + scenes[index].name + "\"";
  return {};
}

// Adds what the request's input events caused. The flags are combined with "or", so a change found
// by comparing with the baseline isn't lost when the input note reports none. A request that
// delivered no input is left untouched.
void App::Impl::MergeAgentInputNote(const mcp::Request& request, const FramePlan& plan,
                                    mcp::InteractionResult& result) const {
  if (input_request_id != request.sequence) return;
  result.handled = result.handled || input_interaction.handled;
  result.committed = result.committed || input_interaction.committed;
  result.inferences = input_interaction.inferenceKinds;
  result.modelPoint = input_interaction.inputPoint;
  result.error = input_interaction.message;
  // A message shown while the request ran says what went wrong when the tool said nothing.
  if (result.error.empty() && plan.presentation.messageSerial > input_request_messages) {
    result.error = plan.presentation.message;
  }
}
