// Welding overlapping coplanar loose geometry through the face-set merge.
#include "model/src/intersection/LooseWeld.h"

#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "model/Entity.h"
#include "model/src/intersection/FaceIntersection.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

/// Union-find over ids with path compression; an id without an entry is its own root.
class UnionFind {
 public:
  // Walks to the root first, then points every id on the path straight at it. With 1→2→3, Find(1)
  // returns 3 and leaves both 1 and 2 pointing at 3.
  EntityId Find(EntityId x) {
    EntityId root = Parent(x);
    while (root != Parent(root)) root = Parent(root);
    while (x != root) {
      const EntityId next = parent_[x];
      parent_[x] = root;
      x = next;
    }
    return root;
  }
  // The root of y stays the root, so the id that names a set depends on call order and need not be
  // its smallest.
  void Union(EntityId x, EntityId y) { parent_[Find(x)] = Find(y); }

 private:
  // Inserts x as its own parent on first sight, so even a lookup may add an entry; Find can then
  // index parent_ without creating default ones.
  EntityId Parent(EntityId x) { return parent_.try_emplace(x, x).first->second; }
  std::unordered_map<EntityId, EntityId, IdHash> parent_;
};

const EdgeData* LiveEdge(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted()) return nullptr;
  return record->If<EdgeData>();
}

const FaceData* LiveFace(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted()) return nullptr;
  return record->If<FaceData>();
}

/// The start vertex of the edge of the face's first use, or nothing.
std::optional<EntityId> FirstVertex(const ModelState& state, EntityId face) {
  const FaceData* data = LiveFace(state, face);
  if (data == nullptr || data->loops.empty()) return std::nullopt;
  const auto& uses = state.RecordAt(data->loops.front()).As<LoopData>().edge_uses;
  if (uses.empty()) return std::nullopt;
  const EntityId edge = state.RecordAt(uses.front()).As<EdgeUseData>().edge;
  return state.RecordAt(edge).As<EdgeData>().start;
}

}  // namespace

[[nodiscard]] std::expected<bool, ModelError> WeldCoplanarLooseGeometry(
    const std::shared_ptr<ModelState>& state, std::uint64_t context,
    std::span<const std::pair<EntityId, EntityId>> pairs) {
  const std::vector<EntityId> edges = state->contexts[context].edges.ToVector();
  const std::vector<EntityId> faces = state->contexts[context].faces.ToVector();
  UnionFind vertices;
  for (EntityId id : edges) {
    if (const EdgeData* edge = LiveEdge(*state, id)) vertices.Union(edge->start, edge->end);
  }
  for (EntityId id : faces) {
    const FaceData* face = LiveFace(*state, id);
    if (face == nullptr) continue;
    // Kept across all loops of the face, so a hole shares the outer loop's set even where no edge
    // connects them.
    std::optional<EntityId> first;
    for (EntityId loop : face->loops) {
      for (EntityId use : state->RecordAt(loop).As<LoopData>().edge_uses) {
        const EntityId edge = state->RecordAt(use).As<EdgeUseData>().edge;
        const EntityId v = state->RecordAt(edge).As<EdgeData>().start;
        if (!first) {
          first = v;
        } else {
          vertices.Union(*first, v);
        }
      }
    }
  }
  // Counted only after all unions, because a later union could change the root used as key.
  std::map<EntityId, std::uint64_t> edgeCounts;
  for (EntityId id : edges) {
    if (const EdgeData* edge = LiveEdge(*state, id)) ++edgeCounts[vertices.Find(edge->start)];
  }
  const auto componentOf = [&](EntityId face) -> std::optional<EntityId> {
    // Any edge start of the face would give the same root, since the loop above united them all.
    const std::optional<EntityId> vertex = FirstVertex(*state, face);
    if (!vertex) return std::nullopt;
    return vertices.Find(*vertex);
  };

  // Groups piece roots apart from `vertices`, whose roots must go on telling the pieces apart.
  // Overlap carries over: pairs A-B and B-C put A, B and C in one class.
  UnionFind classes;
  std::set<EntityId> touched;
  for (const auto& [a, b] : pairs) {
    const std::optional<EntityId> ca = componentOf(a);
    const std::optional<EntityId> cb = componentOf(b);
    if (!ca || !cb || *ca == *cb) continue;
    classes.Union(*ca, *cb);
    touched.insert(*ca);
    touched.insert(*cb);
  }
  std::map<EntityId, EntityId> representatives;
  for (EntityId r : touched) {
    const EntityId root = classes.Find(r);
    // Roots come in ascending order, so on equal counts the earlier, smaller one stays. For one
    // class with roots 4, 7, 9 and 4, 12, 12 edges, 4 enters first, 7 replaces it and 9 does not,
    // so 4 and 9 are welded.
    auto [it, inserted] = representatives.try_emplace(root, r);
    if (inserted) continue;
    const EntityId p = it->second;
    if (edgeCounts[r] > edgeCounts[p] || (edgeCounts[r] == edgeCounts[p] && r < p)) it->second = r;
  }
  std::set<EntityId> toWeld;
  for (EntityId r : touched) {
    if (representatives.at(classes.Find(r)) != r) toWeld.insert(r);
  }
  // Every class joins at least two distinct roots, so this is empty only when no pair linked
  // different pieces.
  if (toWeld.empty()) return false;

  std::vector<DrawingElement> elements;
  for (EntityId id : edges) {
    const EdgeData* edge = LiveEdge(*state, id);
    // Either end would do, as both share a root. The staying piece is not listed.
    if (edge != nullptr && toWeld.contains(vertices.Find(edge->start))) {
      elements.emplace_back(state, id, EntityKind::Edge);
    }
  }
  for (EntityId id : faces) {
    const std::optional<EntityId> component = componentOf(id);
    if (component && toWeld.contains(*component)) elements.emplace_back(state, id, EntityKind::Face);
  }
  std::expected<std::vector<DrawingElement>, ModelError> merged =
      IntersectFaceSets(state, context, elements, static_cast<std::int32_t>(MergeMode::Intersect));
  if (!merged) return std::unexpected(std::move(merged.error()));
  return true;
}

}  // namespace model::detail
