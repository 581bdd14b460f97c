// The derived bounds' per-context geometry part, worked out ahead of the model's first update.
#pragma once

namespace model::detail {

class ModelState;

/// The part of the next UpdateDerivedBounds that reads only each context's own records: the
/// per-entity bounds and own bounds of every live context due for a whole recompute, done
/// ahead. Reads records and lists, and writes only the state's entity bounds and its derived
/// records and changes; the records must hold together (as the validator's checks before its
/// overlap search find them).
void PrepareDerivedGeometry(ModelState& state);

}  // namespace model::detail
