// Copying the whole contents of one drawing context into another.
#include "model/src/entities/ContextCopy.h"

#include <array>
#include <concepts>
#include <set>
#include <variant>
#include <vector>

#include "model/src/state/Check.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace render::detail {

namespace {

using model::EntityId;
using IdMap = std::map<EntityId, EntityId>;

// Duplicates the contents of one drawing context into another in three passes that share a map
// from source id to copy id. The first creates a copy of each live listed entity, the second
// redirects references among the copies, and the third adds the copies to the target's lists. An
// id that is not in the map stays as it is, which is how references out of the context survive.
void Rewrite(EntityId& id, const IdMap& copies) {
  if (const auto it = copies.find(id); it != copies.end()) id = it->second;
}

void Rewrite(model::detail::CompactEntityId& id, const IdMap& copies) {
  if (const auto it = copies.find(id); it != copies.end()) id = it->second;
}

// Limited to containers of the two id types, whose elements go to the overloads above. Ids are
// replaced in place, so the length and order stay, which matters for a loop's edge uses.
template <typename Ids>
  requires std::same_as<typename Ids::value_type, EntityId> ||
           std::same_as<typename Ids::value_type, model::detail::CompactEntityId>
void Rewrite(Ids& ids, const IdMap& copies) {
  for (auto& id : ids) Rewrite(id, copies);
}

// Only topology points inside the context; materials, layers and definitions are shared.
void RewriteReferences(model::detail::EntityPayload& payload, const IdMap& copies) {
  using namespace model::detail;
  // A payload holds one alternative, so at most one branch runs. Kinds without a branch, such as
  // vertices, keep their payload as copied.
  if (auto* edge = std::get_if<EdgeData>(&payload)) {
    Rewrite(edge->start, copies);
    Rewrite(edge->end, copies);
    // Both the extras and the curve inside them are optional, and each is tested before it is
    // read.
    if (auto* extras = edge->extras.Find(); extras != nullptr && extras->curve) Rewrite(*extras->curve, copies);
  } else if (auto* curve = std::get_if<CurveData>(&payload)) {
    Rewrite(curve->edges, copies);
  } else if (auto* arc = PayloadIf<ArcCurveData>(&payload)) {
    Rewrite(arc->edges, copies);
  } else if (auto* use = std::get_if<EdgeUseData>(&payload)) {
    Rewrite(use->edge, copies);
    Rewrite(use->loop, copies);
    Rewrite(use->face, copies);
  } else if (auto* loop = PayloadIf<LoopData>(&payload)) {
    Rewrite(loop->edge_uses, copies);
    Rewrite(loop->face, copies);
  } else if (auto* face = std::get_if<FaceData>(&payload)) {
    Rewrite(face->loops, copies);
  }
}

}  // namespace

std::map<EntityId, EntityId> BuildLookupTables(const model::detail::ModelState& state,
                                               model::detail::MutationWriter& writer,
                                               std::uint64_t source, std::uint64_t target) {
  using model::detail::kContextLists;
  // Has to precede the indexing of `contexts` by `source` below.
  CHECK(source != target && source < state.ContextCount() && target < state.ContextCount(),
        "context copy from {} into {} needs two distinct existing contexts", source, target);

  // Creating entities may move the context table, so the lists are taken first.
  std::array<std::vector<EntityId>, kContextLists.size()> lists;
  for (std::size_t l = 0; l < kContextLists.size(); ++l) {
    lists[l] = (state.contexts[source].*(kContextLists[l].member)).ToVector();
  }

  // A set copies an entity once even when several lists name it, and its order makes the new ids
  // follow the source ids.
  std::set<EntityId> live;
  for (const std::vector<EntityId>& list : lists) {
    for (EntityId id : list) {
      model::detail::ConstRecordPtr record = state.entity_table.Find(id);
      if (record != nullptr && !record->IsDeleted()) live.insert(id);
    }
  }

  IdMap copies;
  for (EntityId id : live) {
    model::detail::ConstRecordRef record = writer.Record(id);
    const model::EntityKind kind = record.Kind();
    // Kind and payload are taken by value, so nothing refers to the source record while
    // CreateEntity adds to the model.
    model::detail::EntityPayload payload = record.Payload();
    copies.emplace(id, writer.CreateEntity(kind, std::move(payload)));
  }
  // Needs the full map, because references can point forward. If edge 5 names curve 9 and the
  // copies are 20 and 21, then 21 does not exist yet when 20 is created; here the curve of 20
  // changes from 9 to 21.
  for (const auto& [from, copy] : copies) RewriteReferences(writer.Modify(copy).MutablePayload(), copies);

  for (std::size_t l = 0; l < kContextLists.size(); ++l) {
    for (EntityId id : lists[l]) {
      // Ids that were dead when `live` was built have no copy and are skipped. An id found in two
      // lists adds its one copy to both.
      if (const auto it = copies.find(id); it != copies.end()) {
        writer.SetMember(target, kContextLists[l].list, it->second, true);
      }
    }
  }
  return copies;
}

}  // namespace render::detail
