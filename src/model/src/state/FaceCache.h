// The per-context face cache: live face ids, their loops and boxes, and a box tree over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/Id.h"
#include "model/src/geometry/BoxTree.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

class ModelState;

/// 64-bit FNV-1a over the id's eight bytes, lowest byte first.
struct FnvIdHash {
  std::size_t operator()(EntityId id) const noexcept;
};

/// One drawing context's faces as of its last rebuild.
struct FaceCache {
  /// Set after the first build.
  bool valid = false;
  /// The context's topology generation at the last build.
  std::uint64_t contextGeneration = 0;
  /// The model's replay generation at the last build.
  std::uint64_t replayGeneration = 0;
  /// Live faces in the context's face-list order (ascending ids).
  std::vector<EntityId> faces;
  /// Each cached face's loops in the context's coordinates, outer loop first.
  std::unordered_map<EntityId, PolygonSet, FnvIdHash> loops;
  /// Box i bounds every point of `faces[i]`; a face without points has the empty box.
  BoxTree boxTree;
};

/// The face cache of `context`, rebuilt first when the context's topology generation or the
/// model's replay generation changed since its last build. The reference stays valid, and
/// keeps naming this context's cache, for as long as `state` lives: requesting other
/// contexts' caches never moves it. Its content is rebuilt in place by a later request after
/// a change. `context` must name an existing drawing context (checked).
FaceCache& GetFaceCache(ModelState& state, std::uint64_t context);

}  // namespace model::detail
