// Canonical text of a whole model read through its public handles, with every reference
// given as a position (in the model's lists or the context's own lists) instead of an id, so
// that a model and the model read back from its file compare as text.
#pragma once

#include <string>

#include "model/Model.h"

namespace projecttest {

/// Settings, plugin data, materials, layers, definitions with their contexts, the root
/// context and the scenes. Id lists a file keeps sorted (a scene's hidden layers and active
/// section planes) are listed sorted.
[[nodiscard]] std::string CanonicalDump(const model::Model& model);

/// The entity ids of every list of every context and of the model's own lists.
[[nodiscard]] std::string IdDump(const model::Model& model);

}  // namespace projecttest
