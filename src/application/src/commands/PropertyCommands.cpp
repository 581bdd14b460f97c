// Rename, face camera and guide deletion.
#include "application/PropertyCommands.h"

#include "application/src/commands/CommandRefusal.h"
#include "application/src/commands/TargetResolution.h"
#include "document/ProjectFormat.h"

namespace application {
namespace {

// Renames entities, sets the camera-facing flag of component definitions and deletes guides, each
// as one undoable model operation. The Check functions only read: they give an error for a bad
// target, false when the model already has the wanted value and true when there is something to
// do. The editing functions look the target up again instead of relying on an earlier check, then
// begin, edit and commit.
constexpr const char* kInvalidRename = "Invalid rename target";

// Also serves as the test for what can be renamed: a kind that falls to the default has no name
// here, and both CheckRename and RenameEntity refuse it.
std::optional<std::string> CurrentName(const model::Entity& target) {
  switch (target.Kind()) {
    case model::EntityKind::Group:
    case model::EntityKind::ComponentInstance:
      return model::Container(target.State(), target.Id(), target.Kind()).Name();
    case model::EntityKind::ComponentDefinition:
      return model::ComponentDefinition(target.State(), target.Id()).Name();
    case model::EntityKind::SectionPlane:
      return model::SectionPlane(target.State(), target.Id()).Name();
    default:
      return std::nullopt;
  }
}

const char* RenameStepName(model::EntityKind kind) {
  switch (kind) {
    case model::EntityKind::Group:
      return "Rename group";
    case model::EntityKind::SectionPlane:
      return "Rename section plane";
    // Component instances and definitions share this step name.
    default:
      return "Rename component";
  }
}

std::expected<void, model::ModelError> SetName(model::ModelOperation& operation, const model::Entity& target,
                                               const std::string& name) {
  switch (target.Kind()) {
    case model::EntityKind::Group:
    case model::EntityKind::ComponentInstance:
      return model::Container(target.State(), target.Id(), target.Kind()).SetName(operation, name);
    case model::EntityKind::ComponentDefinition:
      return model::ComponentDefinition(target.State(), target.Id()).SetName(operation, name);
    // Section planes take the default branch. That holds only because RenameEntity has already
    // turned away every kind for which CurrentName gives nothing; a new kind added there needs its
    // own case here.
    default:
      return model::SectionPlane(target.State(), target.Id()).SetName(operation, name);
  }
}

// Gives nothing both for a handle that no longer resolves and for one that resolves to another
// kind, such as a component instance.
std::optional<model::ComponentDefinition> ResolveDefinition(const model::Model& model, const model::Entity& handle) {
  const auto found = detail::ResolveTarget(model, handle);
  if (!found || found->Kind() != model::EntityKind::ComponentDefinition) return std::nullopt;
  return model::ComponentDefinition(found->State(), found->Id());
}

}  // namespace

std::expected<bool, document::DocumentError> CheckRename(const model::Model& model, const model::Entity& target,
                                                         const std::string& name) {
  const auto found = detail::ResolveTarget(model, target);
  if (!found) return detail::Refuse(kInvalidRename);
  const std::optional<std::string> current = CurrentName(*found);
  if (!current) return detail::Refuse(kInvalidRename);
  if (!document::IsValidUtf8(name.data(), name.size())) return detail::Refuse("Names must be valid UTF-8 text");
  // Renaming "Door" to "Door" gives false, which the caller takes as success without an edit.
  return name != *current;
}

// Does not test the name for valid UTF-8 itself, so CheckRename has to come first.
std::expected<void, document::DocumentError> RenameEntity(model::Model& model, const model::Entity& target,
                                                          const std::string& name) {
  const auto found = detail::ResolveTarget(model, target);
  if (!found || !CurrentName(*found)) return detail::Refuse(kInvalidRename);
  auto operation = model.BeginOperation(RenameStepName(found->Kind()));
  if (!operation) return detail::Refuse(operation.error());
  // Returning before Commit abandons the operation as it leaves scope, so a failed rename adds no
  // step.
  if (auto renamed = SetName(*operation, *found, name); !renamed) return detail::Refuse(renamed.error());
  if (auto committed = operation->Commit(); !committed) return detail::Refuse(committed.error());
  return {};
}

std::expected<bool, document::DocumentError> CheckFacesCamera(const model::Model& model,
                                                              const model::Entity& definition, bool facing) {
  const auto found = ResolveDefinition(model, definition);
  if (!found) return detail::Refuse("Invalid component definition");
  // With the flag already true and facing true this gives false, so no empty step is made.
  return found->FacingCamera() != facing;
}

std::expected<void, document::DocumentError> ApplyFacesCamera(model::Model& model, const model::Entity& definition,
                                                              bool facing) {
  const auto found = ResolveDefinition(model, definition);
  if (!found) return detail::Refuse("Invalid component definition");
  auto operation = model.BeginOperation(facing ? "Face camera" : "Stop facing camera");
  if (!operation) return detail::Refuse(operation.error());
  if (auto set = found->SetFacingCamera(*operation, facing); !set) return detail::Refuse(set.error());
  if (auto committed = operation->Commit(); !committed) return detail::Refuse(committed.error());
  return {};
}

std::expected<void, document::DocumentError> EraseGuides(model::Model& model, model::Entities context,
                                                         const std::vector<model::Guide>& guides) {
  auto operation = model.BeginOperation("Delete guides");
  if (!operation) return detail::Refuse(operation.error());
  // All guides go in a single operation: if the third of five fails, the first two erasures are
  // abandoned with it. An empty list would still commit a step, so the caller filters that out.
  for (const model::Guide& guide : guides) {
    if (auto erased = context.Erase(*operation, guide); !erased) return detail::Refuse(erased.error());
  }
  if (auto committed = operation->Commit(); !committed) return detail::Refuse(committed.error());
  return {};
}

}  // namespace application
