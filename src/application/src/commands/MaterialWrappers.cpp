// The wrappers of the paint and material requests.
#include "application/EditState.h"
#include "application/MaterialCommands.h"
#include "application/src/commands/CommandRefusal.h"

namespace application {
namespace {

// Carries out paint and material requests for the edit state. A model edit is checked first, then
// the running tool operation is cancelled, the change is applied, and the result goes through
// FinishCommand whether it succeeded or failed. Where an edit affects what the user paints with,
// the paint settings are updated only after the model accepted it. Successive color edits of one
// material are joined through a record that holds the model, the revision and the material.
constexpr tools::ToolId kPaintTool = 17;

}  // namespace

EditState::Result EditState::SetPaintColor(const SetPaintColorAction& action, CommandContext& context,
                                           EditHost& host) {
  // A refused color returns here, before any tool operation is cancelled.
  if (auto set = paint.SetPaintColor(action.color); !set) return set;
  // Only the paint tool is interrupted, because a stroke in progress would otherwise span two
  // colors. Operations of other tools carry on.
  if (context.currentTool == kPaintTool) host.CancelToolOperation(tools::CancelReason::FocusLost);
  return {};
}

EditState::Result EditState::PaintWithMaterial(const SelectPaintMaterialAction& action, CommandContext& context,
                                               EditHost& host) {
  if (auto resolved = ResolveMaterial(context.document->Model(), action.material); !resolved) return resolved;
  if (auto activated = host.ActivateTool(kPaintTool); !activated) return activated;
  // The material is stored only after the tool was activated, so a failed activation leaves the
  // previous paint material in place.
  paint.SetMaterial(action.material, std::nullopt);
  return {};
}

EditState::Result EditState::EditMaterialColor(const EditMaterialColorAction& action, CommandContext& context,
                                               EditHost& host) {
  model::Model& model = context.document->Model();
  const auto changes = ValidateMaterialColor(model, action.material, action.color);
  if (!changes) return std::unexpected(changes.error());
  // An unchanged color returns before the record is cleared, so repeating the current color does
  // not break a series of joined edits.
  if (!*changes) return {};
  const std::uint64_t materialId = action.material.Id().GetValue();
  // Amending needs the same model, an untouched revision and the same material. After an edit of
  // material 7 that left revision 20, another edit of 7 at revision 20 may amend; an edit of
  // material 8 starts a new step.
  const bool mayAmend = colorEditRecord && colorEditRecord->modelId == model.GetId() &&
                        colorEditRecord->revision == model.GetRevision() &&
                        colorEditRecord->materialId == materialId;
  // Cleared before the attempt, so a failed edit leaves no record to amend. The decision was
  // already saved in mayAmend.
  colorEditRecord.reset();
  host.CancelToolOperation(tools::CancelReason::History);
  Result body = ApplyMaterialColor(model, action.material, action.color,
                                   mayAmend ? std::optional<std::uint64_t>(model.GetRevision()) : std::nullopt);
  if (body) {
    paint.OnMaterialColorEdited(action.material, action.color);
    // The revision is read after the edit, so the next call can tell whether anything else has
    // changed the model since.
    colorEditRecord = ColorEditRecord{model.GetId(), model.GetRevision(), materialId};
  }
  return FinishCommand(host, context.outcome, std::move(body), ReportCommitted::Yes);
}

EditState::Result EditState::EditMaterialTexture(const EditMaterialTextureAction& action, CommandContext& context,
                                                 EditHost& host) {
  model::Model& model = context.document->Model();
  if (auto resolved = ResolveMaterial(model, action.material); !resolved) return resolved;
  const auto edit = ValidateMaterialTexture(model, action.material, action.texture, action.color);
  if (!edit) return std::unexpected(edit.error());
  // With neither part different, the command succeeds without cancelling the tool or opening an
  // operation.
  if (!edit->colorChanged && !edit->textureChanged) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  Result body = ApplyMaterialTexture(model, action.material, action.texture, action.color, *edit);
  // This also runs when only the texture changed; the color passed then equals the one the
  // material already had.
  if (body) paint.OnMaterialColorEdited(action.material, action.color);
  return FinishCommand(host, context.outcome, std::move(body), ReportCommitted::Yes);
}

EditState::Result EditState::RenameMaterial(const RenameMaterialAction& action, CommandContext& context,
                                            EditHost& host) {
  model::Model& model = context.document->Model();
  const auto changes = ValidateMaterialName(model, action.material, action.name);
  if (!changes) return std::unexpected(changes.error());
  if (!*changes) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ApplyMaterialName(model, action.material, action.name),
                       ReportCommitted::No);
}

EditState::Result EditState::DeleteMaterial(const DeleteMaterialAction& action, CommandContext& context,
                                            EditHost& host) {
  model::Model& model = context.document->Model();
  // Deletion has no case without a change, so resolving the material is the only check before the
  // tool operation is cancelled.
  if (auto resolved = ResolveMaterial(model, action.material); !resolved) return resolved;
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ApplyDeleteMaterial(model, action.material), ReportCommitted::No);
}

EditState::Result EditState::RemoveUnusedMaterials(CommandContext& context, EditHost& host) {
  model::Model& model = context.document->Model();
  // With no unused materials the command succeeds at once, the tool operation stays as it is and
  // no operation is opened.
  if (model.UnusedMaterials().empty()) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ApplyRemoveUnusedMaterials(model), ReportCommitted::No);
}

EditState::Result EditState::CreateMaterial(const CreateMaterialAction& action, CommandContext& context,
                                            EditHost& host) {
  const NewMaterial& wanted = action.material;
  // The request is checked in full before the cancel, so a bad name, color or credit does not
  // interrupt the user's tool.
  if (auto valid = ValidateNewMaterial(wanted); !valid) return valid;
  host.CancelToolOperation(tools::CancelReason::History);
  auto created = CreateMaterialBody(context.document->Model(), wanted);
  Result result;
  if (!created) {
    // A failed creation changes neither the paint material nor the active tool.
    result = std::unexpected(std::move(created.error()));
  } else {
    // The new material is made the paint material before the tool is activated, so the paint tool
    // starts with it.
    paint.SetMaterial(*created, std::nullopt);
    // The outcome of the activation becomes the command's result. By then the material exists in
    // the model, so an error here does not mean that creating it failed.
    result = host.ActivateTool(kPaintTool);
  }
  return FinishCommand(host, context.outcome, std::move(result), ReportCommitted::Yes);
}

}  // namespace application
