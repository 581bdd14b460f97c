// Copying the selection into the session's clipboard and pasting it back where it was copied.
#pragma once

#include <expected>
#include <optional>

#include "application/EditHost.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/EntitySnapshot.h"
#include "model/Model.h"

namespace application {

/// The clipboard content holding `snapshot`'s data, copied with `sourceTransform`.
[[nodiscard]] ClipboardContent MakeClipboardContent(model::EntitySnapshot snapshot,
                                                    const cgmath::Affine3<double>& sourceTransform);

/// The selection as clipboard content with the edit path's world transformation; none for an
/// empty selection. Code 5 "Selection is outside the active context", or the model's message
/// when the snapshot cannot be taken.
[[nodiscard]] std::expected<std::optional<ClipboardContent>, document::DocumentError> CaptureClipboard(
    const document::EditContext& edit);

/// The placement that puts content copied under `source` at the same world position inside a
/// context whose world transformation is `target`; code 5 when `target` cannot be inverted
/// or the placement is not finite.
[[nodiscard]] std::expected<cgmath::Affine3<double>, document::DocumentError> PasteInPlacePlacement(
    const cgmath::Affine3<double>& target, const cgmath::Affine3<double>& source);

/// Pastes the content into the edit path's context at its copied world position in one
/// operation "Paste in Place"; the pasted elements become the selection. A refusal changes
/// neither the model nor the selection.
[[nodiscard]] std::expected<void, document::DocumentError> PasteInPlaceBody(model::Model& model,
                                                                           document::EditContext& edit,
                                                                           const ClipboardContent& content);

}  // namespace application
