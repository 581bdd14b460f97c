// The selection a paste leaves: the pasted elements, in order, built in one pass.
#pragma once

#include <vector>

#include "model/Entity.h"
#include "model/Selection.h"

namespace tools::detail {

/// Replaces the selection by the elements of `pasted` that its context holds, each once, in
/// the given order; the selection ends empty when it has no valid leafless context.
void SelectPasted(model::Selection& selection, const std::vector<model::DrawingElement>& pasted);

}  // namespace tools::detail
