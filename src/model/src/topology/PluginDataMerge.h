// Merging two shared plugin-data maps of edges and faces without copying when nothing changes.
#pragma once

#include "model/src/state/EntityRecord.h"

namespace model::detail {

/// The kept map with the entries of `other` whose keys it lacks; the kept map's values win.
/// Hands back one of the two inputs (shared, not copied) whenever that is the answer: `kept`
/// when `other` is absent or empty, when both are the same object or hold equal entries, or
/// when `other` adds no key; `other` when `kept` is absent or empty. Only a merge that adds
/// keys to a non-empty kept map makes a new map.
[[nodiscard]] SharedPluginData MergePluginData(const SharedPluginData& kept,
                                               const SharedPluginData& other);

}  // namespace model::detail
