// Clipboard capture and paste in place.
#include "application/ClipboardCommands.h"

#include <memory>

#include "application/SelectionChecks.h"
#include "application/src/commands/CommandRefusal.h"
#include "model/TransformationCheck.h"

namespace application {

// Captures the selected elements together with the edit path's transformation, and later pastes
// them where they were copied from, even when a different context is open. CaptureClipboard builds
// the content that PasteInPlaceBody consumes, and PasteInPlacePlacement supplies the
// transformation from the source context to the target one. The content points at the snapshot's
// data and keeps the whole snapshot alive through that same pointer.
ClipboardContent MakeClipboardContent(model::EntitySnapshot snapshot, const cgmath::Affine3<double>& sourceTransform) {
  // The data is shared through the snapshot that owns it.
  auto owner = std::make_shared<const model::EntitySnapshot>(std::move(snapshot));
  // Read before the next line moves `owner` away; the aliasing pointer built there needs both the
  // owner and this address.
  const model::EntitySnapshot::Data* data = &owner->GetData();
  return {std::shared_ptr<const model::EntitySnapshot::Data>(std::move(owner), data), sourceTransform};
}

std::expected<std::optional<ClipboardContent>, document::DocumentError> CaptureClipboard(
    const document::EditContext& edit) {
  const auto& elements = edit.selection.Elements();
  // An empty selection is a success without content, which callers can tell apart from a refusal.
  if (elements.empty()) return std::optional<ClipboardContent>{};
  if (!SelectionInEditPath(edit)) return detail::Refuse("Selection is outside the active context");
  auto snapshot = model::EntitySnapshot::Capture(edit.path.Context(), elements);
  if (!snapshot) return detail::Refuse(snapshot.error());
  return MakeClipboardContent(std::move(*snapshot), edit.path.Transformation());
}

std::expected<cgmath::Affine3<double>, document::DocumentError> PasteInPlacePlacement(
    const cgmath::Affine3<double>& target, const cgmath::Affine3<double>& source) {
  constexpr const char* kRefusal = "Cannot paste in place: the open context's placement cannot be inverted";
  if (!model::IsValidTransformation(target)) return detail::Refuse(kRefusal);
  // Only the linear part is inverted. The translations are subtracted first, so two large nearby
  // offsets cancel before the inverse touches them. With a target scaled by 2 at (10, 0, 0) and a
  // source at (14, 0, 0), the placement's translation is (4, 0, 0) / 2 = (2, 0, 0).
  cgmath::Affine3<double> linearInverse = target;
  linearInverse.translation = {};
  linearInverse = linearInverse.Inverse();
  cgmath::Affine3<double> placement = linearInverse * source;
  placement.translation = linearInverse.ApplyVector(source.translation - target.translation);
  if (!cgmath::IsFinite(placement)) return detail::Refuse(kRefusal);
  return placement;
}

std::expected<void, document::DocumentError> PasteInPlaceBody(model::Model& model, document::EditContext& edit,
                                                              const ClipboardContent& content) {
  const auto placement = PasteInPlacePlacement(edit.path.Transformation(), content.transform);
  if (!placement) return std::unexpected(placement.error());
  auto operation = model.BeginOperation("Paste in Place");
  if (!operation) return detail::Refuse(operation.error());
  const model::EntitySnapshot snapshot(content.payload);
  auto pasted = edit.path.Context().PasteEntities(*operation, snapshot, *placement);
  if (!pasted) return detail::Refuse(pasted.error());
  if (auto committed = operation->Commit(); !committed) return detail::Refuse(committed.error());
  // Touched only after the commit, so a paste that fails keeps the user's selection.
  edit.selection.Clear();
  for (const model::DrawingElement& element : *pasted) {
    // An element the selection refuses is left out.
    (void)edit.selection.Add(element);
  }
  return {};
}

}  // namespace application
