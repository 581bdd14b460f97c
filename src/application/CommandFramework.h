// What every edit command runs with: the context the session builds for it, the finishing
// step after its body, and the binding of the model that tools and commands edit.
#pragma once

#include <expected>
#include <functional>
#include <optional>

#include "application/EditHost.h"
#include "application/InputFeedback.h"
#include "document/Document.h"
#include "document/DocumentError.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/Tool.h"
#include "tools/ToolId.h"

namespace application {

/// Built by the session on its stack for one command.
struct CommandContext {
  document::Document* document = nullptr;
  InputOutcome* outcome = nullptr;
  tools::ToolId currentTool = 0;
};

/// Whether a finished command reports its success as a committed change.
enum class ReportCommitted : bool { No = false, Yes = true };

/// Synchronises through `host` whatever the body gave; a successful body with
/// `ReportCommitted::Yes` sets `handled` and `committed`. A failed synchronisation's error
/// replaces the body's result.
[[nodiscard]] std::expected<void, document::DocumentError> FinishCommand(
    EditHost& host, InputOutcome* outcome, std::expected<void, document::DocumentError>&& bodyResult,
    ReportCommitted reportCommitted);

/// The model a tool or command edits: the document's selection and its edit path.
using EditBinding = tools::EditBinding;

/// A binding only when `editPath` is a valid leafless path of `model` that walks up to the
/// model's root and equals the selection's context.
[[nodiscard]] std::optional<EditBinding> ResolveEditPath(model::Model& model, model::Selection& selection,
                                                         const model::InstancePath& editPath);

}  // namespace application
