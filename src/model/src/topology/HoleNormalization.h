// Hole normalisation of a freshly built model: rewrites the holes of every face that fails
// the complete hole check into the union of its holes, over the face's own vertices and edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>

#include "model/Entity.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;
class MutationWriter;

/// Validates the model (holes against their outer loop only), normalises every face and
/// validates again with the complete hole check; returns how many faces changed, or the
/// first problem, in which case the model is left as it was. Used only on a model nothing
/// else holds yet (the model builder), outside any model operation: a model with an open
/// operation is refused with code 4. Makes no history entry; the derived bounds of every
/// context are marked stale.
[[nodiscard]] std::expected<std::size_t, ModelError> NormalizeAllFaces(
    const std::shared_ptr<ModelState>& state);

/// Replaces the holes of `face` (in drawing context `context`) by the outlines of their
/// union when the complete hole check refuses them; true when it rewrote them, false when
/// the face needed nothing. Hole edges are split at the union's corners (only edges that no
/// other face uses and that belong to no curve); old hole edges inside the union stay as
/// loose edges. Writes only through `writer`; on an error its writes stay in the writer,
/// which the caller abandons.
[[nodiscard]] std::expected<bool, ModelError> NormalizeFace(ModelState& state, const Face& face,
                                                            std::uint64_t context,
                                                            MutationWriter& writer);

}  // namespace model::detail
