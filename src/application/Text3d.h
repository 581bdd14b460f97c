// 3D text as model geometry: text in a font built into faces in a scratch model and handed
// over as a snapshot to paste, and existing 3D text components rebuilt in place.
#pragma once

#include <expected>
#include <vector>

#include "application/Text3dOptions.h"
#include "cgmath/Point3.h"
#include "document/DocumentError.h"
#include "model/Entity.h"
#include "model/EntitySnapshot.h"
#include "model/Model.h"

namespace application {

/// What PlaceText3d hands back.
enum class Text3dForm {
  /// One new component instance of a new definition named "3D Text" (or "3D Text (n)" for
  /// the smallest n from 2 that no definition of the document has) carrying the settings.
  Component,
  /// The edges and faces of the text themselves.
  Elements,
};

/// The preview wireframe of the text: points in pairs, in the text's own coordinates (the first
/// baseline starting at the origin, flat text in z = 0 extruded toward +z, upright text in y = 0
/// extruded toward +y), per outline its outer boundary and then its holes. Text without visible
/// characters gives an empty list. Code 5 errors: "3D text needs a height greater than zero and
/// a depth of zero or more", or the font's own message.
[[nodiscard]] std::expected<std::vector<cgmath::Point3<double>>, document::DocumentError> ValidateText3dOptions(
    const Text3dOptions& options);

/// Builds the text in a scratch model (the document's length unit) and returns a snapshot
/// of it, the first baseline starting at the origin: flat text in z = 0 extruded toward +z,
/// upright text in y = 0 extruded toward +y, walls of curved letters soft and smooth. Reads
/// `document` only (its unit and definition names). Errors are code 5: "3D text needs a
/// height greater than zero", "3D text needs a depth of zero or more", the font's own message,
/// "3D text needs at least one visible character", or "Could not build 3D text: " and the
/// model's message.
[[nodiscard]] std::expected<model::EntitySnapshot, document::DocumentError> PlaceText3d(
    const Text3dOptions& options, const model::Model& document, Text3dForm form);

/// Replaces everything inside `definition` (a 3D text component of `document`) by text built
/// from `options` and stores the new settings, as one undo step "Edit 3D Text"; every instance
/// shows the new text where it stood. Code 5 errors: "Select an editable 3D text component"
/// (also for a definition recognised by its name alone that holds more than edges and faces),
/// PlaceText3d's refusals, or "Could not build 3D text: " and the model's message. A refusal
/// leaves the document as it was.
[[nodiscard]] std::expected<void, document::DocumentError> EditText3d(model::Model& document,
                                                                     const model::ComponentDefinition& definition,
                                                                     const Text3dOptions& options);

}  // namespace application
