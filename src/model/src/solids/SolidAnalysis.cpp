// The closed-solid test, container labels and the reasons a container is not a solid.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "model/Solids.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/state/FlatIdMap.h"
#include "model/src/state/History.h"
#include "model/src/state/RecordPrefetch.h"

namespace model {
namespace {

/// The valid group or component instance the element names, as a container handle.
std::optional<Container> AsContainer(const DrawingElement& element) {
  if (!element.IsValid()) return std::nullopt;
  if (element.Kind() != EntityKind::Group && element.Kind() != EntityKind::ComponentInstance) {
    return std::nullopt;
  }
  return Container(element.State(), element.Id(), element.Kind());
}

/// The first group of the context, else its first component instance.
std::optional<DrawingElement> FirstNestedContainer(const Entities& context) {
  const std::vector<Group> groups = context.Groups();
  if (!groups.empty()) return groups.front();
  const std::vector<ComponentInstance> instances = context.Instances();
  if (!instances.empty()) return instances.front();
  return std::nullopt;
}

}  // namespace

namespace {

/// An edge's uses as one word: 0 before the first; then the first use's face index (high half),
/// its direction (bit 2) and a count in the low two bits that stays at 3 once a use spoils the
/// pair (a third use, or a second of the same face or direction).
using EdgeUses = std::uint64_t;
constexpr EdgeUses kSpoilt = 3;

void AddUse(EdgeUses& uses, std::uint64_t face, bool reversed) {
  const std::uint64_t count = uses & 3;
  if (count == 0) {
    uses = (face << 32) | (std::uint64_t{reversed} << 2) | 1;
  } else if (count == 1 && (uses >> 32) != face && ((uses >> 2) & 1) != std::uint64_t{reversed}) {
    uses = (uses & ~std::uint64_t{3}) | 2;
  } else {
    uses |= kSpoilt;
  }
}

/// Exactly two uses of different faces running opposite ways.
bool JoinsTwoFaces(EdgeUses uses) { return (uses & 3) == 2; }

bool HoldsLive(const detail::ModelState& state, std::uint64_t context, detail::ContextList list) {
  for (EntityId id : state.GetList(context, list)) {
    const detail::ConstRecordPtr record = state.entity_table.Find(id);
    if (record != nullptr && !record->IsDeleted()) return true;
  }
  return false;
}

/// Hands `use(face index, edge, reversed)` every edge use of the context's live faces, read from
/// the records (a handle per face, loop and use would cost more than the test), fetching the
/// records ahead; false when there is no live face.
template <typename Use>
bool ForEachFaceUse(const detail::ModelState& state, std::uint64_t context, Use&& use) {
  const detail::EntityTable& table = state.entity_table;
  const detail::IdList& faces = state.GetList(context, detail::ContextList::Faces);
  const detail::IdSlots slots = faces.Slots();
  std::uint64_t index = 0;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    detail::FetchAhead(table, slots, slot, slots.size(), detail::FetchDepth::FaceBoundary);
    if (faces.IsRemovedSlot(slot)) continue;
    const detail::ConstRecordPtr record = table.Find(slots[slot]);
    if (record == nullptr || record->IsDeleted()) continue;
    for (EntityId loop : detail::ReadPayload<detail::FaceData>(state, slots[slot], EntityKind::Face).loops) {
      for (EntityId useId : detail::ReadPayload<detail::LoopData>(state, loop, EntityKind::Loop).edge_uses) {
        const auto& edgeUse = detail::ReadPayload<detail::EdgeUseData>(state, useId, EntityKind::EdgeUse);
        if (edgeUse.edge.IsValid()) use(index, edgeUse.edge, edgeUse.reversed);  // else no edge of the context
      }
    }
    ++index;
  }
  return index != 0;
}

/// The test itself, on a context that exists.
bool ComputeIsSolid(const detail::ModelState& state, std::uint64_t index) {
  if (HoldsLive(state, index, detail::ContextList::Groups) || HoldsLive(state, index, detail::ContextList::Instances)) {
    return false;
  }
  const detail::EntityTable& table = state.entity_table;
  // The context's live edges; their uses are counted in an array over their id range when
  // that range is not much wider than the edges are many, else in a map.
  std::vector<EntityId> edges;
  std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t highest = 0;
  for (EntityId id : state.GetList(index, detail::ContextList::Edges)) {
    const detail::ConstRecordPtr record = table.Find(id);
    if (record == nullptr || record->IsDeleted()) continue;
    edges.push_back(id);
    lowest = std::min(lowest, id.GetValue());
    highest = std::max(highest, id.GetValue());
  }
  // Face indices must fit the high half of a word.
  if (state.GetList(index, detail::ContextList::Faces).size() >= (std::uint64_t{1} << 32)) return false;
  constexpr std::uint64_t kSlack = 4096;
  if (!edges.empty() && highest - lowest < 8 * static_cast<std::uint64_t>(edges.size()) + kSlack) {
    std::vector<EdgeUses> byEdge(highest - lowest + 1, 0);
    const bool anyFace = ForEachFaceUse(state, index, [&](std::uint64_t face, EntityId edge, bool reversed) {
      const std::uint64_t at = edge.GetValue() - lowest;
      if (at < byEdge.size()) AddUse(byEdge[at], face, reversed);  // else not an edge of the context
    });
    if (!anyFace) return false;
    return std::ranges::all_of(edges, [&](EntityId edge) { return JoinsTwoFaces(byEdge[edge.GetValue() - lowest]); });
  }
  detail::FlatIdMap<EdgeUses> byEdge;
  byEdge.reserve(2 * edges.size());
  const bool anyFace = ForEachFaceUse(state, index, [&](std::uint64_t face, EntityId edge, bool reversed) {
    AddUse(byEdge[edge], face, reversed);
  });
  if (!anyFace) return false;
  return std::ranges::all_of(edges, [&](EntityId edge) {
    const EdgeUses* seen = byEdge.Find(edge);
    return seen != nullptr && JoinsTwoFaces(*seen);
  });
}

/// Answers of the test by model and context, each with the state it was found in: the model's
/// generation, raised by every committed change, undo and redo, and its entity count, raised
/// by every record a model builder adds. Kept for the few models and contexts asked about last.
class SolidityMemo {
 public:
  struct Key {
    std::uint64_t model = 0;
    std::uint64_t context = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Stamp {
    std::uint64_t generation = 0;
    std::uint64_t entities = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  std::optional<bool> Find(const Key& key, const Stamp& stamp) {
    const std::scoped_lock lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.key == key) return entry.stamp == stamp ? std::optional<bool>(entry.solid) : std::nullopt;
    }
    return std::nullopt;
  }
  void Keep(const Key& key, const Stamp& stamp, bool solid) {
    const std::scoped_lock lock(mutex_);
    for (Entry& entry : entries_) {
      if (entry.key == key) {
        entry = {key, stamp, solid};
        return;
      }
    }
    if (entries_.size() == kSize) entries_.erase(entries_.begin());
    entries_.push_back({key, stamp, solid});
  }

 private:
  static constexpr std::size_t kSize = 64;
  struct Entry {
    Key key;
    Stamp stamp;
    bool solid = false;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

SolidityMemo& Memo() {
  static SolidityMemo memo;
  return memo;
}

}  // namespace

bool IsSolid(const Entities& context) {
  const detail::ModelState* resolved = detail::ResolveState(context.State());
  if (resolved == nullptr || context.Context() >= resolved->contexts.size()) return false;
  const detail::ModelState& state = *resolved;
  // While an operation is open its changes raise no generation yet: no memo then.
  if (state.history != nullptr && !state.history->writers.empty()) return ComputeIsSolid(state, context.Context());
  const SolidityMemo::Key key{state.model_id, context.Context()};
  const SolidityMemo::Stamp stamp{state.model_generation, state.entity_table.entity_count};
  if (const std::optional<bool> known = Memo().Find(key, stamp)) return *known;
  const bool solid = ComputeIsSolid(state, context.Context());
  Memo().Keep(key, stamp, solid);
  return solid;
}

std::string ContainerLabel(const DrawingElement& element) {
  std::string name;
  std::string fallback = "a group";
  if (const std::optional<Container> container = AsContainer(element)) {
    name = container->Name();
    if (element.Kind() == EntityKind::ComponentInstance) {
      fallback = "a component";
      if (name.empty()) name = container->Definition().Name();
    }
  }
  return name.empty() ? fallback : "\"" + name + "\"";
}

std::optional<std::string> SolidDiagnostics(const DrawingElement& element) {
  const std::optional<Container> container = AsContainer(element);
  if (!container) return "solid tools work on solid groups or components";
  const Entities context = container->Definition().Entities();
  const std::string label = ContainerLabel(element);
  if (const std::optional<DrawingElement> nested = FirstNestedContainer(context)) {
    const std::string inner = ContainerLabel(*nested);
    const char* kind = element.Kind() == EntityKind::Group ? "group" : "component";
    const std::string around = inner.starts_with('"') ? inner : std::string("it");
    return label + " holds " + inner +
           " inside it; a solid holds only faces and edges, so explode the " + kind + " around " +
           around + " first";
  }
  if (context.Faces().empty()) return label + " has no faces, so it is not a solid";
  if (IsSolid(context)) return std::nullopt;
  return label + " is not a closed solid; each of its edges must join exactly two faces";
}

}  // namespace model
