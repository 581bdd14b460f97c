// Change events: the snapshot of the document and the view, the event names between two
// snapshots, and the per-frame step that hands them to listening plugins.
#include "scripting/ChangeEvents.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {
namespace {

// Turns differences between two snapshots of the document and view into event names and runs them
// through the plugins that listen. NotifyChanges captures a new snapshot, swaps it with the
// baseline in `impl.documentState`, compares the two and then visits the plugins in rotated order.
// A plugin that gets no turn from the frame budget keeps its events in its instance for a later
// call. Capturing may move the selection out of the old snapshot, so the comparison has to check
// the selection key before it looks at the elements.
constexpr std::chrono::milliseconds kNotifyTimeLimit{1000};

bool SameCamera(const model::Camera& a, const model::Camera& b) {
  // Compared as doubles: a NaN is always a change.
  const auto same = [](const auto& p, const auto& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  return same(a.GetEye(), b.GetEye()) && same(a.GetTarget(), b.GetTarget()) && same(a.GetUp(), b.GetUp()) &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

/// The selection can be taken from `previous` without reading it again.
bool SameSelectionKey(const DocumentState& a, const DocumentState& b) {
  // A missing revision on either side never matches, which forces a fresh read. The model and its
  // revision count too: selection revision 7 on both sides with model revisions 3 and 4 is no
  // match.
  return a.selectionRevision && b.selectionRevision && *a.selectionRevision == *b.selectionRevision &&
         a.modelId == b.modelId && a.revision == b.revision;
}

// With a matching key the selection is moved out of `previous` rather than copied, so after a
// success `previous` may hold an empty selection.
std::optional<DocumentState> Capture(document::TaskHost& host, const ViewportState& view, DocumentState* previous) {
  DocumentState state;
  const document::TaskResult read = host.ReadTask([&](document::DocumentTask& task) -> document::TaskResult {
    state.modelId = task.model.GetId();
    state.revision = task.model.GetRevision();
    state.activeContext = task.context.path;
    const std::expected<model::InstancePath, model::ModelError> root = model::InstancePath::Root(task.model);
    // Inside an open operation elements may come and go without a new revision.
    if (root && !root->HasOpenOperation()) state.selectionRevision = task.selection.Revision();
    // During an open operation `selectionRevision` stays unset, so this test fails and the
    // elements are read again.
    if (previous != nullptr && SameSelectionKey(*previous, state)) {
      state.selection = std::move(previous->selection);
      return {};
    }
    const std::vector<model::DrawingElement>& elements = task.selection.Elements();
    state.selection.reserve(elements.size());
    for (const model::DrawingElement& element : elements) {
      if (element.IsValid()) state.selection.push_back(element);
    }
    return {};
  });
  if (!read) {
    // A host that ran the task and then failed leaves the baseline as it was.
    if (previous != nullptr && SameSelectionKey(*previous, state)) previous->selection = std::move(state.selection);
    return std::nullopt;
  }
  state.viewport = view;
  return state;
}

// A stateful command counts as listening even when the plugin has registered no events.
bool Listens(const PluginRecord& record) {
  return !record.instance.listenedEvents.empty() ||
         std::ranges::any_of(record.status.commands, [](const PluginCommand& command) { return command.stateful; });
}

bool Stateful(const PluginRecord& record) {
  return std::ranges::any_of(record.status.commands, [](const PluginCommand& command) { return command.stateful; });
}

}  // namespace

std::optional<DocumentState> CaptureState(document::TaskHost& host, const ViewportState& view) {
  return Capture(host, view, nullptr);
}

std::optional<DocumentState> CaptureState(document::TaskHost& host, const ViewportState& view,
                                          DocumentState& previous) {
  return Capture(host, view, &previous);
}

std::vector<std::string> ChangeEventNames(const DocumentState& before, const DocumentState& after) {
  std::vector<std::string> names;
  if (before.modelId != after.modelId) {
    // With another model, the context, selection and revision of the two snapshots are not
    // compared; the camera and view size below still are.
    names = {"documentClosed", "documentOpened"};
  } else {
    if (!(before.activeContext == after.activeContext)) names.emplace_back("activeContextChanged");
    // The key goes first because a match means the old selection may have been moved into `after`.
    // Comparing the elements alone would then set an empty list against, say, three elements and
    // report a change that never happened.
    if (!SameSelectionKey(before, after) && before.selection != after.selection) {
      names.emplace_back("selectionChanged");
    }
    if (before.revision != after.revision) names.emplace_back("modelChanged");
  }
  if (!SameCamera(before.viewport.camera, after.viewport.camera)) names.emplace_back("cameraChanged");
  if (before.viewport.width != after.viewport.width || before.viewport.height != after.viewport.height) {
    names.emplace_back("viewResized");
  }
  return names;
}

ChangeNotification PluginHost::NotifyChanges(document::TaskHost& taskHost, const RunOptions& options) {
  Impl& impl = *impl_;
  ChangeNotification notification;
  // Plugins whose listeners ran too long stay out until they are started afresh.
  const auto interested = [](const PluginRecord& record) {
    return record.instance.engine != nullptr && !record.eventsOff && Listens(record);
  };
  if (std::ranges::none_of(impl.plugins, [&](const auto& record) { return interested(*record); })) {
    // Without a listener the baseline is dropped, so a plugin that starts listening later is not
    // told of changes from before.
    impl.documentState.reset();
    return notification;
  }

  std::optional<DocumentState> captured = impl.documentState
                                              ? CaptureState(taskHost, impl.viewportState, *impl.documentState)
                                              : CaptureState(taskHost, impl.viewportState);
  // The baseline stays in place after a failed capture, so the next successful one still finds
  // these changes.
  if (!captured) return notification;
  std::optional<DocumentState> previous = std::exchange(impl.documentState, std::move(captured));
  // The first snapshot has nothing to be compared with and yields no changes, though deferred
  // events can still go out below.
  const std::vector<std::string> changes =
      previous ? ChangeEventNames(*previous, *impl.documentState) : std::vector<std::string>{};
  previous.reset();
  const bool viewOnly = std::ranges::all_of(
      changes, [](const std::string& name) { return name == "cameraChanged" || name == "viewResized"; });

  RunOptions lowered = options;
  // The caller's limit can only be shortened: 250 ms stays, while 5000 ms or no limit becomes 1000
  // ms.
  if (!lowered.timeLimit || *lowered.timeLimit > kNotifyTimeLimit) lowered.timeLimit = kNotifyTimeLimit;

  const std::uint64_t count = impl.plugins.size();
  for (std::uint64_t step = 0; step < count; ++step) {
    const std::uint64_t index = impl.frameBudget.RotatedIndex(step, count);
    PluginRecord& record = impl.Record(index);
    if (!interested(record)) continue;
    PluginInstance& instance = record.instance;
    std::vector<std::string> events = instance.pendingEvents;
    for (const std::string& change : changes) {
      // Events kept from a refused turn are merged without duplicates: a pending
      // "selectionChanged" and a new one go out as a single name.
      if (instance.listenedEvents.contains(change) && std::ranges::find(events, change) == events.end()) {
        events.push_back(change);
      }
    }
    // A plugin with no event of its own is still called with an empty list when something changed,
    // but for a change of the view alone only if it has a stateful command.
    if (events.empty() && !instance.eventsDeferred) {
      if (changes.empty()) continue;
      if (viewOnly && !Stateful(record)) continue;
    }
    if (!impl.frameBudget.TakeTurn(record.status.manifest.id + "\nevents")) {
      instance.pendingEvents = std::move(events);
      // The flag is needed besides the list, because the deferred call may have had no event names
      // at all.
      instance.eventsDeferred = true;
      continue;
    }
    // Cleared before the run, so events whose listeners fail are not sent a second time.
    instance.pendingEvents.clear();
    instance.eventsDeferred = false;
    notification.notified = true;
    const std::string name = platform::ToUtf8(record.entryPath);
    // The job finds the engine when it runs; a restart replaces the instance.
    const Job notify = [&impl, index, &events, &name](Lease& lease, const RunOptions& runOptions) {
      return impl.Record(index).instance.engine->Notify(lease, runOptions, events, name);
    };
    std::expected<void, ScriptError> ran = RunJob(taskHost, index, lowered, notify, DocumentAccess::ReadTask);
    if (ran) continue;
    // Looked up again by index, as the record may not be the same object after plugin code ran.
    PluginRecord& after = impl.Record(index);
    // Kind 5 is the time limit and 6 a cancel. Other errors are reported too, but leave the
    // listeners on.
    if (ran.error().kind == 5 || ran.error().kind == 6) {
      after.eventsOff = true;
      ran.error().message += "\nIts change listeners are off until it is turned off and on again or reloads";
    }
    notification.failures.push_back(after.status.manifest.name + ": " + ran.error().message);
  }
  return notification;
}

}  // namespace scripting
