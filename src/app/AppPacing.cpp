// The wait before the next frame: while nothing changes by itself, the window sleeps until an
// event or the next timer instead of drawing the same frame again.
#include <algorithm>
#include <limits>

#include "app/AppImpl.h"

App::Impl::FrameMarks App::Impl::CurrentMarks() {
  FrameMarks marks;
  marks.message_serial = session.MessageSerial();
  marks.load_status = static_cast<std::uint32_t>(session.LoadStatus());
  marks.tool = static_cast<std::uint32_t>(session.CurrentToolId());
  marks.context_menu = session.ContextMenuTarget().has_value();
  marks.pending_replacement = session.HasPendingReplacement();
  marks.console_revision = console ? console->Revision() : 0;
  marks.title = window_title;
  if (session.HasDocument()) {
    const model::Model& model = session.GetModel();
    marks.model_id = model.GetId();
    marks.model_revision = model.GetRevision();
  }
  return marks;
}

std::optional<double> App::Impl::IdleWaitSeconds(const FrameMarks& drawn, bool requested,
                                                 std::int64_t frameStartNs) {
  constexpr double kNanosecondsPerSecond = 1e9;
  constexpr double kLoadingFrameSeconds = 1.0 / 30.0;
  // An agent's input arrives on standard input, not as window events.
  if (agent) return std::nullopt;
  // Plugins work in frames: their timers, network answers and reloads wait at most this long.
  const std::optional<double> pluginWait =
      plugins ? plugins->IdleSeconds() : std::optional<double>(std::numeric_limits<double>::infinity());
  if (!pluginWait) return std::nullopt;
  // Something the frame did after it was drawn shows in the next one.
  if (requested || !(CurrentMarks() == drawn)) return std::nullopt;
  if (HasPendingInput()) return std::nullopt;
  // Loads, document tasks, scene updates and camera motion go on by themselves.
  const application::SessionFlags flags = session.Flags();
  if (pending_open || flags.taskRunning || flags.synchronizing || flags.editLocked) return std::nullopt;
  // While a file loads, only the loading card moves: it is drawn at its own pace, so that the
  // load keeps the cores, and the end of the load shows within one such frame. The pause
  // follows the frame's end, however long the frame took.
  if (session.IsLoading() || flags.loadPending) {
    return static_cast<double>(SteadyNowNs() - frameStartNs) / kNanosecondsPerSecond + kLoadingFrameSeconds;
  }
  if (command_line_load_pending) return std::nullopt;
  if (session.Player().IsPlaying() || session.Player().IsMoving()) return std::nullopt;
  // Scripts waiting to run, captures and exports under way.
  if (queued_script || pending_agent_script.queued || (console && console->HasQueuedInput())) return std::nullopt;
  if (!command_line_script_done && !options.script_path.empty()) return std::nullopt;
  if (!capture_queue.empty() || animation_export || workspace_capture_pending) return std::nullopt;
  // The recovery steps that wait for the first drawn frame or a finished load.
  if (!recovery_offered || restored_recovery || (recovery && recovery->HasPendingWrite())) return std::nullopt;

  // The interface's timers were read at the frame's start.
  double wait = std::min(gui.SecondsUntilChange(), *pluginWait);
  if (recovery) {
    const std::int64_t now = SteadyNowNs();
    if (const std::optional<std::int64_t> due =
            NextRecoveryCopyNs(autosave, CurrentAutosaveDocument(), last_input_ns, now)) {
      wait = std::min(wait, static_cast<double>(*due - frameStartNs) / kNanosecondsPerSecond);
    }
  }
  if (!(wait > 0)) return std::nullopt;
  return wait;
}

void App::Impl::ScheduleNextFrame(const FrameMarks& drawn, bool requested, std::int64_t frameStartNs) {
  if (window == nullptr) return;
  if (const std::optional<double> wait = IdleWaitSeconds(drawn, requested, frameStartNs)) {
    window->WaitForEvents(*wait);
  }
}
