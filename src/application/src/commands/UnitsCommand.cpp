// The units change on the model.
#include "application/UnitsCommand.h"

#include "application/CommandErrors.h"

namespace application {

std::expected<bool, document::DocumentError> CheckUnitSettings(const model::Model& model,
                                                               const model::UnitSettings& wanted) {
  if (!wanted.IsValid()) return std::unexpected(document::DocumentError{document::DocumentErrorCode::kFailed, "Invalid unit settings"});
  const model::UnitSettings& current = model.UnitSettings();
  return wanted.length_unit != current.length_unit || wanted.decimals != current.decimals ||
         wanted.show_suffix != current.show_suffix;
}

std::expected<void, document::DocumentError> ApplyUnitSettings(model::Model& model,
                                                              const model::UnitSettings& wanted) {
  auto operation = model.BeginOperation("Change model units");
  if (!operation) return std::unexpected(PrefixModelError("", operation.error()));
  if (auto set = model.SetUnitSettings(*operation, wanted); !set) {
    return std::unexpected(PrefixModelError("", set.error()));
  }
  if (auto committed = operation->Commit(); !committed) {
    return std::unexpected(PrefixModelError("", committed.error()));
  }
  return {};
}

}  // namespace application
