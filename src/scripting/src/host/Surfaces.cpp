// Panels, dialogs, Properties sections and tool options: the per-frame draw of every running
// plugin's surfaces, the widget list each draw returns, and the user opening or closing one.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/PathText.h"
#include "plugincontract/PluginWidgetEvents.h"
#include "plugincontract/PluginWidgets.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {
namespace {

/// The longest a draw nobody asked for may run.
constexpr std::chrono::milliseconds kDrawTimeLimit{1000};
/// How long a surface whose draw failed waits before it is drawn again without user input.
constexpr std::int64_t kRetryWait = 1'000'000'000;

// Each code is passed to the engine's Dispatch in SurfaceRequest::action. Tools send 2, timers 3
// and the viewport 4 through the same field, so a new action needs a number none of them uses.
constexpr std::uint32_t kDrawAction = 0;
constexpr std::uint32_t kCloseAction = 1;

// Returns a pointer into the record's own vector, or null when no surface has that id. Adding
// surfaces or restarting the plugin can invalidate it, so callers look the surface up again after
// a job instead of keeping the pointer.
PluginSurface* FindSurface(PluginRecord& record, const std::string& id) {
  std::vector<PluginSurface>& surfaces = record.status.surfaces;
  const auto found = std::ranges::find(surfaces, id, &PluginSurface::id);
  return found == surfaces.end() ? nullptr : &*found;
}

/// The events' interaction when they all share one that is not 0; otherwise 0.
std::uint64_t SharedInteraction(const SurfaceInput* input) {
  if (input == nullptr || input->events.empty()) return 0;
  // Only the first event's number needs comparing with the rest: interactions 7, 7, 7 give 7,
  // while 7, 8 give 0. If the first is 0 the result is 0 either way.
  const std::uint64_t first = input->events.front().interaction;
  const bool shared = std::ranges::all_of(
      input->events, [first](const plugincontract::PluginWidgetEvent& event) { return event.interaction == first; });
  return shared ? first : 0;
}

/// What the model-operation natives may amend during a draw that carries one gesture.
struct AmendToken {
  // Has meaning only while `amendable` is true. A token with `amendable` false marks a gesture
  // that has no step to join yet.
  std::uint64_t revision = 0;
  bool amendable = false;
};

/// Keeps what a successful draw returned: its widget list when the text reads well and
/// differs from the last one, or the reason it was refused and the wait before the next try.
void TakeWidgets(PluginRecord& record, PluginSurface& surface, std::string text, std::int64_t frameStart) {
  // Maps a surface id to the text its current widgets were parsed from. An unchanged draw is
  // recognised by this text and keeps the parsed list it already has.
  std::map<std::string, std::string>& kept = record.instance.surfaceJson;
  if (text.size() > kWidgetTextBytes) {
    surface.error = fmt::format("The panel's widgets take more than {} MiB", kWidgetTextBytes / 1048576);
    record.retryAfter[surface.id] = frameStart + kRetryWait;
    return;
  }
  // A draw that returns the JSON text `null` has nothing to show. That is a success, not an error:
  // the widgets and the kept text go, and any earlier error and wait are cleared below.
  const bool none = text == "null";
  const auto same = kept.find(surface.id);
  if (none) {
    surface.widgets.reset();
    if (same != kept.end()) kept.erase(same);
  } else if (same == kept.end() || same->second != text) {
    std::expected<std::vector<plugincontract::PluginWidget>, std::string> parsed =
        plugincontract::ParseWidgetList(text);
    if (!parsed) {
      surface.error = "Malformed widgets: " + parsed.error();
      record.retryAfter[surface.id] = frameStart + kRetryWait;
      // The same text is read, and refused, again after the wait.
      if (same != kept.end()) kept.erase(same);
      return;
    }
    surface.widgets = std::make_shared<const std::vector<plugincontract::PluginWidget>>(std::move(*parsed));
    // Stored only after a successful parse, because a match with the kept text skips parsing
    // altogether. `text` is moved here, so it must not be read afterwards.
    kept.insert_or_assign(surface.id, std::move(text));
  }
  // A Properties section has no open state of its own choosing: it is open exactly when its latest
  // successful draw returned something other than `null`.
  if (surface.kind == SurfaceKind::Properties) surface.open = !none;
  surface.error.reset();
  record.retryAfter.erase(surface.id);
}

}  // namespace

// Draws the surfaces of every plugin that has an engine, in the budget's rotating order. Returns
// true once a draw with user input has run, even if it failed, or when an unasked draw left its
// plugin with an error and no engine.
bool PluginHost::DrawSurfaces(document::TaskHost& taskHost, std::span<const SurfaceInput> inputs,
                              const RunOptions& options) {
  Impl& impl = *impl_;
  // One reading serves every wait in this frame. A draw that fails in a frame starting at
  // 5'000'000'000 is skipped while `now0` is below 6'000'000'000 and is tried again from then on.
  const std::int64_t now0 = impl.steadyNow();
  bool synchronise = false;
  RunOptions unasked = options;
  // Lowers the limit but never raises it: 200 ms stays 200 ms, while 5000 ms or no limit becomes
  // 1000 ms. Draws that carry user input use the caller's options unchanged.
  if (!unasked.timeLimit || *unasked.timeLimit > kDrawTimeLimit) unasked.timeLimit = kDrawTimeLimit;

  const std::uint64_t count = impl.plugins.size();
  for (std::uint64_t step = 0; step < count; ++step) {
    const std::uint64_t index = impl.frameBudget.RotatedIndex(step, count);
    // A draw may restart the plugin or add surfaces: nothing of the record is held across one.
    for (std::uint64_t position = 0;; ++position) {
      // Fetched anew on each pass, with the size test below, so surfaces added by the previous
      // draw are reached in the same frame and a plugin that lost its engine is left at once.
      PluginRecord& record = impl.Record(index);
      if (record.instance.engine == nullptr || position >= record.status.surfaces.size()) break;
      const PluginSurface& surface = record.status.surfaces[position];
      // Closed Properties sections are drawn all the same, since only a draw can tell whether they
      // should open.
      if (!surface.open && surface.kind != SurfaceKind::Properties) continue;
      const std::string surfaceId = surface.id;
      const SurfaceKind kind = surface.kind;
      const std::string pluginId = record.status.manifest.id;
      const std::uint64_t generation = record.status.generation;

      // The generation must match too, so input gathered for an earlier generation of the plugin
      // is not delivered to the present one.
      const auto entry = std::ranges::find_if(inputs, [&](const SurfaceInput& input) {
        return input.pluginId == pluginId && input.surfaceId == surfaceId && input.generation == generation;
      });
      const SurfaceInput* input = entry == inputs.end() ? nullptr : &*entry;
      std::string events = input != nullptr ? plugincontract::WidgetEventsToJson(input->events) : std::string("{}");
      // Must be worked out before `events` is moved into the request. It decides the time limit,
      // the document access and whether the waits and the frame budget apply.
      const bool userInput = events != "{}";

      // User input passes all three gates: a stopped or waiting surface is drawn again, and no
      // turn is asked of the budget.
      if (!userInput) {
        if (record.stoppedSurfaces.contains(surfaceId)) {
          record.status.surfaces[position].error =
              fmt::format("Stopped: it took longer than {} s to draw. Close and reopen it to try again.",
                          kDrawTimeLimit.count() / 1000);
          continue;
        }
        if (const auto wait = record.retryAfter.find(surfaceId);
            wait != record.retryAfter.end() && wait->second > now0) {
          continue;
        }
        if (!impl.frameBudget.TakeTurn(pluginId + "\nsurface/" + surfaceId)) continue;
      }

      const std::uint64_t interaction = SharedInteraction(input);
      std::optional<AmendToken> token;
      // A shared interaction makes this draw part of a gesture, but at first with nothing to
      // amend. The job fills in a revision if the previous draw of the same gesture left one.
      if (interaction != 0) token = AmendToken{};
      const bool continuesGesture = impl.lastWidgetGesture && impl.lastWidgetGesture->pluginId == pluginId &&
                                    impl.lastWidgetGesture->surfaceId == surfaceId &&
                                    impl.lastWidgetGesture->generation == generation &&
                                    impl.lastWidgetGesture->interaction == interaction;

      const DocumentAccess access = !userInput                         ? DocumentAccess::ReadTask
                                    : kind == SurfaceKind::ToolOptions ? DocumentAccess::RunQuietTask
                                                                       : DocumentAccess::RunTask;
      const SurfaceRequest request{kDrawAction, surfaceId, std::move(events), static_cast<std::uint32_t>(access)};
      const std::string name = platform::ToUtf8(record.entryPath);
      std::string returned;
      std::uint64_t modelId = 0;
      // The job finds the engine when it runs.
      const Job draw = [&](Lease& lease, const RunOptions& runOptions) {
        modelId = lease.task.model.GetId();
        // The model can be compared only here, where the lease gives access to it. A revision
        // recorded for another model must not be joined.
        if (token && continuesGesture && impl.lastWidgetGesture->modelId == modelId) {
          token = AmendToken{impl.lastWidgetGesture->revision, true};
        }
        lease.joinSteps = token.has_value();
        lease.joinRevision = token && token->amendable ? std::optional(token->revision) : std::nullopt;
        std::optional<ScriptError> failure =
            impl.Record(index).instance.engine->Dispatch(lease, runOptions, request, returned, name);
        // Dispatch may leave a revision in the lease. It is copied out before the lease is reset,
        // so that the next draw of this gesture can amend it.
        if (token && lease.joinRevision) token = AmendToken{*lease.joinRevision, true};
        lease.joinSteps = false;
        lease.joinRevision.reset();
        return failure;
      };
      std::expected<void, ScriptError> ran = RunJob(taskHost, index, userInput ? options : unasked, draw, access);
      // The document refused the job, so the remaining surfaces wait for a later frame. The result
      // still reports what earlier draws did.
      if (!ran && ran.error().kind == 3) return synchronise;

      PluginRecord& after = impl.Record(index);
      if (userInput) {
        // Remembers where the gesture's next draw may continue. A draw of the same gesture that
        // yields no revision keeps the old entry, while input from anywhere else clears it.
        if (token && token->amendable) {
          impl.lastWidgetGesture =
              WidgetGesture{pluginId, surfaceId, generation, interaction, modelId, token->revision};
        } else if (!continuesGesture) {
          impl.lastWidgetGesture.reset();
        }
        synchronise = true;
      } else if (!ran && after.instance.engine == nullptr && after.status.error) {
        synchronise = true;
      }

      PluginSurface* drawn = FindSurface(after, surfaceId);
      // The draw may have restarted the plugin, and the surface may no longer exist.
      if (drawn == nullptr) continue;
      const std::int64_t t0 = impl.steadyNow();
      if (ran) {
        TakeWidgets(after, *drawn, std::move(returned), now0);
      } else {
        drawn->error = std::move(ran.error().message);
        if (ran.error().kind == 5 || ran.error().kind == 6) {
          // These two kinds stop the surface until it is opened again through SetSurfaceOpen or
          // gets user input; other failures only wait.
          after.stoppedSurfaces.insert(surfaceId);
        } else {
          after.retryAfter[surfaceId] = now0 + kRetryWait;
        }
      }
      // Reading the widgets happens after the job has ended, so its time is added to the frame's
      // spending here.
      impl.frameBudget.spent += impl.steadyNow() - t0;
    }
  }
  return synchronise;
}

std::expected<void, ScriptError> PluginHost::SetSurfaceOpen(document::TaskHost& taskHost, std::string_view pluginId,
                                                            std::string_view surfaceId, bool open,
                                                            const RunOptions& options) {
  Impl& impl = *impl_;
  const std::optional<std::uint64_t> index = impl.Find(pluginId);
  if (!index || impl.Record(*index).instance.engine == nullptr) {
    return std::unexpected(ScriptError{4, fmt::format("No plugin '{}' is running", pluginId), std::nullopt});
  }
  PluginRecord& record = impl.Record(*index);
  const std::string id(surfaceId);
  PluginSurface* surface = FindSurface(record, id);
  if (surface == nullptr) {
    return std::unexpected(ScriptError{
        4, fmt::format("The plugin '{}' has no panel or dialog '{}'", record.status.manifest.name, surfaceId),
        std::nullopt});
  }
  // Done before the test for an unchanged state, so asking to open a surface that is already open
  // also lifts its stop and its wait.
  if (open) {
    record.stoppedSurfaces.erase(id);
    record.retryAfter.erase(id);
  }
  if (surface->open == open) return {};
  const bool closesDialog = surface->kind == SurfaceKind::Dialog && !open;
  UpdateSurfaceOpen(record, *surface, open, impl.openPanels, [this] { (void)SaveState(); });
  // Only closing a dialog runs plugin code. Opening any surface or closing another kind ends here.
  if (!closesDialog) return {};

  const SurfaceRequest request{kCloseAction, id, "{}", static_cast<std::uint32_t>(DocumentAccess::RunTask)};
  const std::string name = platform::ToUtf8(record.entryPath);
  const std::uint64_t at = *index;
  const Job close = [&impl, at, &request, &name](Lease& lease, const RunOptions& runOptions) {
    std::string ignored;
    return impl.Record(at).instance.engine->Dispatch(lease, runOptions, request, ignored, name);
  };
  // The surface was updated before this job, and nothing here reverts that if the job fails: the
  // caller then gets the error for a close that has already been applied.
  return RunJob(taskHost, at, options, close, DocumentAccess::RunTask);
}

}  // namespace scripting
