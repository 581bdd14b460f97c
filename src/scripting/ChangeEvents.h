// Change events: the snapshot of the document and the view that the plugin host takes once a
// frame, and the event names between two snapshots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/TaskHost.h"
#include "model/Camera.h"
#include "model/Entity.h"
#include "model/InstancePath.h"

namespace scripting {

/// The camera and size of the desktop view as the host last received them.
struct ViewportState {
  model::Camera camera;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

/// One snapshot of the open document and the view.
struct DocumentState {
  std::uint64_t modelId = 0;  ///< the open model's identity number
  std::uint64_t revision = 0;  ///< the model's change revision
  model::InstancePath activeContext;
  /// The selected elements in selection order, without those that no longer resolve.
  std::vector<model::DrawingElement> selection;
  ViewportState viewport;
  /// The selection's revision when it was read while no model operation was open; empty
  /// otherwise. Two snapshots of one model at one revision with the same value hold the same
  /// selection, so it is neither read again nor compared.
  std::optional<std::uint64_t> selectionRevision;
};

/// What one NotifyChanges call did.
struct ChangeNotification {
  bool notified = false;  ///< at least one plugin's notify job was started
  /// "{plugin name}: {message}" for each notify job that failed, in the order visited.
  std::vector<std::string> failures;
};

/// Takes a snapshot through the host's read task, with `view` copied in; empty when the host
/// refuses the task.
[[nodiscard]] std::optional<DocumentState> CaptureState(document::TaskHost& host, const ViewportState& view);

/// As CaptureState; when `previous` was taken of the same model at the same revision and
/// selection revision, its selection is moved into the new snapshot instead of being copied
/// and checked again (the model revision guards the elements' liveness). `previous` keeps
/// everything else. A refused task moves nothing.
[[nodiscard]] std::optional<DocumentState> CaptureState(document::TaskHost& host, const ViewportState& view,
                                                        DocumentState& previous);

/// The change events from `before` to `after`: "documentClosed" and "documentOpened" when
/// another model is open (then nothing about the context, selection or model), else
/// "activeContextChanged", "selectionChanged", "modelChanged" as they differ; then
/// "cameraChanged" and "viewResized".
[[nodiscard]] std::vector<std::string> ChangeEventNames(const DocumentState& before, const DocumentState& after);

}  // namespace scripting
