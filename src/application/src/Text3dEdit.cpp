// Editing 3D text in place: the definition's contents are replaced by freshly built text and
// its settings rewritten, in one model operation on the document.
#include "application/Text3d.h"

#include <utility>
#include <vector>

#include "application/src/Text3dErrors.h"

namespace application {
namespace {

using document::DocumentError;

constexpr const char* kNotEditable = "Select an editable 3D text component";

/// Text recognised by its name alone may be edited only while it holds nothing but edges and
/// faces, as the text made before settings were stored did: anything else would be lost.
bool HoldsOnlyEdgesAndFaces(const model::Entities& context) {
  return context.Instances().empty() && context.Groups().empty() && context.Guides().empty() &&
         context.Texts().empty() && context.Dimensions().empty() && context.SectionPlanes().empty();
}

bool IsEditable(const model::Model& document, const model::ComponentDefinition& definition) {
  if (!definition.IsValid()) return false;
  const std::optional<model::ComponentDefinition> found = document.FindDefinition(definition.Id());
  if (!found || !(*found == definition) || !IsText3dComponent(definition)) return false;
  if (definition.PluginData(kText3dPluginId)) return true;
  return HoldsOnlyEdgesAndFaces(definition.Entities());
}

}  // namespace

std::expected<void, DocumentError> EditText3d(model::Model& document, const model::ComponentDefinition& definition,
                                              const Text3dOptions& options) {
  if (!IsEditable(document, definition)) return std::unexpected(Text3dError(kNotEditable));
  auto snapshot = PlaceText3d(options, document, Text3dForm::Elements);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));

  auto operation = document.BeginOperation("Edit 3D Text");
  if (!operation) return std::unexpected(Text3dBuildError(operation.error()));
  model::Entities context = definition.Entities();
  if (const std::vector<model::DrawingElement> old = context.Elements(); !old.empty()) {
    if (auto erased = context.EraseElements(*operation, old); !erased) {
      return std::unexpected(Text3dBuildError(erased.error()));
    }
  }
  if (auto pasted = context.PasteEntities(*operation, *snapshot, cgmath::Affine3<double>::Identity()); !pasted) {
    return std::unexpected(Text3dBuildError(pasted.error()));
  }
  if (auto stored = definition.SetPluginData(*operation, kText3dPluginId, WriteText3dSettings(options)); !stored) {
    return std::unexpected(Text3dBuildError(stored.error()));
  }
  if (auto committed = operation->Commit(); !committed) return std::unexpected(Text3dBuildError(committed.error()));
  return {};
}

}  // namespace application
