// Copying the whole contents of one drawing context into another of the same model.
#pragma once

#include <cstdint>
#include <map>

#include "model/Id.h"

namespace model::detail {
class ModelState;
class MutationWriter;
}  // namespace model::detail

namespace render::detail {

/// Copies every live entity listed in context `source` into context `target` (a fresh, empty
/// context other than `source`) through `writer`: copies get new ids in ascending order of
/// their sources, references among the copies (edge ends and curve, curve edges, edge uses,
/// loops, faces) point at the copies, and each copy joins the target lists its source is in.
/// References to entities outside the context (materials, layers, definitions) stay.
/// Returns source id → copy id.
std::map<model::EntityId, model::EntityId> BuildLookupTables(const model::detail::ModelState& state,
                                                             model::detail::MutationWriter& writer,
                                                             std::uint64_t source,
                                                             std::uint64_t target);

}  // namespace render::detail
