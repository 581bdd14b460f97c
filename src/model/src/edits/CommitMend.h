// Keeping the faces an operation shaped valid when it commits: planar within the tolerance
// and not overlapping a coplanar face beside a shared edge.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;
struct Journal;

/// The live faces of live contexts whose shape `journal` changed, by context, ascending:
/// faces it created or whose loops it rewrote, faces whose loops or edge uses it rewrote,
/// and faces at the vertices it moved or along the edges it reconnected. Writes that leave
/// the shape as it was (a soft flag, a material, a layer) name none. The cost follows the
/// journal and the faces around what it changed.
[[nodiscard]] std::map<std::uint64_t, std::vector<EntityId>> FacesShapedBy(ModelState& state, const Journal& journal);

/// Checks the faces the open operation shaped and, where one lies out of plane or overlaps a
/// coplanar face, mends it inside the operation as the project reader does (MendContextFaces:
/// snap or split; the covered face of an overlap removed); a face with a hole across its
/// outline is mended first where MendHoleFaults can. Code 1 "the edit was refused: ..."
/// when a fault has no mend or outlives it; what the mend wrote is then rolled back and the
/// caller aborts the operation.
/// Nothing for an operation marked LeaveFacesAsWritten, and nothing for a face whose
/// records do not resolve as a face's should (a structure fault is not this check's to mend).
[[nodiscard]] std::expected<void, ModelError> MendShapedFaces(ModelState& state);

/// Marks the open operation to commit its faces as written, unchecked: for fixtures built
/// invalid on purpose. No effect without an open operation.
void LeaveFacesAsWritten(ModelState& state);

}  // namespace model::detail
