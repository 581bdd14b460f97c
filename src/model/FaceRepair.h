// Keeping a model one the project reader accepts: the check and mend a save runs first.
#pragma once

#include <expected>

#include "model/FaceMends.h"
#include "model/Model.h"
#include "model/ModelError.h"

namespace model {

/// Validates the live drawing contexts that commits, undo and redo changed since the last
/// call. Where only faces fail, their corners lying at most 1e-7 off one plane or another
/// face in their plane covering them, mends them as the project reader does (ModelBuilder::
/// MendFaces) in one undoable operation "Repair Faces" and returns what was mended; nothing
/// when all passed. Fails with the validator's first problem, the model unchanged, for any
/// other fault or one the mend leaves; the contexts are then checked again by the next call.
/// Code 3 while an operation is open.
[[nodiscard]] std::expected<FaceMends, ModelError> MendChangedContexts(Model& model);

}  // namespace model
