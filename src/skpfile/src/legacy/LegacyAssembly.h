// What the legacy walk read, turned into the raw parse record that the zip path fills:
// materials, layers, component definitions and the model's own entities.
#pragma once

#include <vector>

#include "skpfile/RawParsed.h"
#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/LayerList.h"

namespace skpfile::detail {

/// The lists and the archive of a completed walk.
struct LegacyWalkResult {
  Archive archive;
  std::vector<SlotRecord> materials;
  std::vector<SlotRecord> layers;
  std::vector<ObjectRef> root;
};

/// Fills the materials, layers, definitions and root of `out` from the walk.
void assemble_legacy(const LegacyWalkResult& walk, RawParsed& out);

}  // namespace skpfile::detail
