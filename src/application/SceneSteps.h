// The two steps of a scene synchronisation: taking the model's changes (and resetting the
// view for a different model), then rebuilding and deciding which failure is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "application/ContextNavigation.h"
#include "application/SceneSync.h"
#include "application/SessionDocument.h"
#include "viewport/View.h"
#include "model/ModelChangeSet.h"

namespace application {

enum class SyncMode : std::uint32_t {
  Changes = 0,     ///< after tasks, commands and edits: only when changes are pending
  Frame = 1,       ///< per frame: also retry while the held scene is out of date
  FullRebuild = 2, ///< initialisation: always in full, pending changes dropped
};

struct TakenChanges {
  std::optional<model::ModelChangeSet> changes;  ///< none: a full rebuild
  bool retry = false;                            ///< no changes, but the held scene is out of date
  bool visibilityChanged = false;
};

struct SyncOutcome {
  bool ok = false;
  std::optional<std::string> message;  ///< to show and log
};

/// Starts `record` and `view` over for the model the record's document now holds: records its
/// identity, empties the hide history and puts the view's display options back to their
/// defaults (the axes keep their setting). Installing a document and taking the changes of a
/// model the record has not seen both come here.
void StartOverForModel(SessionDocument& record, viewport::View& view);

/// Nothing when there is nothing to do; a model other than the record's starts over.
[[nodiscard]] std::optional<TakenChanges> TakeModelChanges(SessionDocument& record, viewport::View& view,
                                                           const SceneSync& sync, SyncMode mode);

/// A retried rebuild failing with the text already on the message line brings no message.
/// A rebuilt scene refreshes the boundary of the open context.
[[nodiscard]] SyncOutcome RebuildScenes(const TakenChanges& taken, SceneSync& sync, SessionDocument& record,
                                        viewport::View& view, ContextNavigation& navigation,
                                        const std::string& messageLine);

}  // namespace application
