// The units change on the model.
#include "application/UnitsCommand.h"

#include "application/src/commands/OperationFrame.h"

namespace application {

// True means that at least one of the three settings differs from the model's, so false tells the
// caller that applying would change nothing. Going from 2 to 3 decimals alone gives true.
std::expected<bool, document::DocumentError> CheckUnitSettings(const model::Model& model,
                                                               const model::UnitSettings& wanted) {
  if (!wanted.IsValid()) return detail::Refuse("Invalid unit settings");
  const model::UnitSettings& current = model.UnitSettings();
  return wanted.length_unit != current.length_unit || wanted.decimals != current.decimals ||
         wanted.show_suffix != current.show_suffix;
}

// Neither validates nor compares: what CheckUnitSettings tests has to be asked before this call.
std::expected<void, document::DocumentError> ApplyUnitSettings(model::Model& model,
                                                              const model::UnitSettings& wanted) {
  return detail::RunInOperation(model, "Change model units",
                                [&](model::ModelOperation& op) { return model.SetUnitSettings(op, wanted); });
}

}  // namespace application
