// Section plane bodies.
#include "application/SectionPlaneCommands.h"

#include "application/src/commands/OperationFrame.h"

namespace application {

// Carries out section plane edits, each in one named operation through RunInOperation, which also
// turns model errors into refusals. The editing functions take a plane the caller has already
// resolved; ResolveSectionPlane gets one from a loose handle.
std::expected<void, document::DocumentError> ApplySectionPlaneActive(model::Model& model,
                                                                     const model::SectionPlane& plane) {
  // Read once before the operation, so the step name and the new value agree: an active plane
  // gives "Deactivate section plane" and is set to false.
  const bool active = plane.IsActive();
  return detail::RunInOperation(model, active ? "Deactivate section plane" : "Activate section plane",
                                [&](model::ModelOperation& op) { return plane.SetActive(op, !active); });
}

std::expected<void, document::DocumentError> ApplyReverseSectionPlane(model::Model& model,
                                                                      const model::SectionPlane& plane) {
  return detail::RunInOperation(model, "Reverse section plane",
                                [&](model::ModelOperation& op) { return plane.Reverse(op); });
}

// Stores the symbol as given; the UTF-8 test is up to the caller.
std::expected<void, document::DocumentError> ApplySectionSymbol(model::Model& model, const model::SectionPlane& plane,
                                                                const std::string& symbol) {
  return detail::RunInOperation(model, "Change section symbol",
                                [&](model::ModelOperation& op) { return plane.SetSymbol(op, symbol); });
}

std::expected<model::SectionPlane, document::DocumentError> ResolveSectionPlane(const model::Model& model,
                                                                               const model::DrawingElement& handle) {
  if (handle.IsValid() && handle.Kind() == model::EntityKind::SectionPlane) {
    std::optional<model::Entity> found = model.FindEntity(handle.Id());
    // Finding the id is not enough: the entity found must also equal the handle, otherwise the
    // handle is refused.
    if (found && *found == handle) return model::SectionPlane(handle.State(), handle.Id());
  }
  return detail::Refuse("Invalid section plane");
}

}  // namespace application
