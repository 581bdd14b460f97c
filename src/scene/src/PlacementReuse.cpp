// Lining the previous scene's instances up with the root's containers, and the walk that
// finds which containers reach a changed context.
#include "scene/src/PlacementReuse.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <unordered_map>
#include <utility>

#include "model/ChangeCategories.h"
#include "model/Entities.h"

namespace scene::detail {
namespace {

/// The categories under which an edit of a context may change what is placed through it:
/// its containers (kContainerChange: placement, definition, creation, erasure, and the
/// camera-facing flag of the context's own definition), their paint (kMaterialChange) and
/// their hidden flags and layers (kVisibilityChange). Geometry, vertex moves and names change
/// meshes at most. Section planes are not looked at: plans are made only while none is active.
constexpr model::detail::ChangeCategories kPlacementCategories =
    model::kContainerChange | model::kMaterialChange | model::kVisibilityChange;

constexpr std::uint64_t kNoMesh = ~std::uint64_t{0};

/// The contexts below the root whose changes may alter what is placed through them.
std::unordered_set<std::uint64_t> ChangedContexts(const model::ModelChangeSet& changes,
                                                  const std::unordered_set<std::uint64_t>& drawablesChanged) {
  std::unordered_set<std::uint64_t> changed;
  for (const std::uint64_t context : drawablesChanged) {
    if (context != 0) changed.insert(context);
  }
  for (const auto& [context, categories] : changes.ContextCategories()) {
    if (context != 0 && (categories & kPlacementCategories) != 0) changed.insert(context);
  }
  return changed;
}

/// Whether a definition's context, or one it holds containers of at any depth, changed.
/// Each context is walked once; nesting depth comes from files, so the walk keeps its own
/// stack. A context met again while it is being walked (a cycle) counts as changed.
class ChangeReach {
 public:
  explicit ChangeReach(std::unordered_set<std::uint64_t> changed) : changed_(std::move(changed)) {}

  /// No context changed: nothing reaches one.
  bool Empty() const { return changed_.empty(); }

  bool Reaches(const model::ComponentDefinition& definition) {
    if (changed_.empty()) return false;
    const model::Entities start = definition.Entities();
    if (const auto known = reached_.find(start.Context()); known != reached_.end()) return known->second;
    std::vector<Frame> stack;
    stack.push_back(Open(start));
    bool result = false;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.reached || top.next == top.children.size()) {
        result = top.reached;
        reached_[top.context] = result;
        stack.pop_back();
        if (!stack.empty()) stack.back().reached = stack.back().reached || result;
        continue;
      }
      const model::Entities child = top.children[top.next++].Entities();
      if (const auto known = reached_.find(child.Context()); known != reached_.end()) {
        top.reached = top.reached || known->second;
        continue;
      }
      stack.push_back(Open(child));  // `top` may dangle from here
    }
    return result;
  }

 private:
  struct Frame {
    std::uint64_t context = 0;
    std::vector<model::ComponentDefinition> children;
    std::size_t next = 0;
    bool reached = false;
  };

  Frame Open(const model::Entities& context) {
    reached_[context.Context()] = true;  // until the walk below it ends
    Frame frame{context.Context(), {}, 0, changed_.contains(context.Context())};
    if (frame.reached) return frame;
    for (const model::ComponentInstance& instance : context.Instances()) frame.children.push_back(instance.Definition());
    for (const model::Group& group : context.Groups()) frame.children.push_back(group.Definition());
    return frame;
  }

  std::unordered_set<std::uint64_t> changed_;
  std::unordered_map<std::uint64_t, bool> reached_;
};

/// Previous mesh index to new mesh index by context key; kNoMesh where the key is gone.
std::vector<std::uint64_t> MeshIndexMap(const std::vector<std::uint64_t>& previousKeys,
                                        const std::vector<std::uint64_t>& keys) {
  std::vector<std::uint64_t> map(previousKeys.size());
  if (previousKeys == keys) {
    std::iota(map.begin(), map.end(), std::uint64_t{0});
    return map;
  }
  std::unordered_map<std::uint64_t, std::uint64_t> indexOfKey;
  indexOfKey.reserve(keys.size());
  for (std::uint64_t i = 0; i < keys.size(); ++i) indexOfKey.emplace(keys[i], i);
  for (std::size_t i = 0; i < previousKeys.size(); ++i) {
    const auto found = indexOfKey.find(previousKeys[i]);
    map[i] = found == indexOfKey.end() ? kNoMesh : found->second;
  }
  return map;
}

/// The root's containers in traversal order: component instances, then groups.
std::vector<TopLevelPlacement> RootContainers(const model::Entities& root) {
  std::vector<TopLevelPlacement> containers;
  std::vector<model::ComponentInstance> instances = root.Instances();
  std::vector<model::Group> groups = root.Groups();
  containers.reserve(instances.size() + groups.size());
  for (model::ComponentInstance& instance : instances) containers.push_back({std::move(instance)});
  for (model::Group& group : groups) containers.push_back({std::move(group)});
  return containers;
}

/// Gives each container its run of previous instances (those whose path starts with it,
/// after the root's own instance); false when the runs do not cover the previous scene.
bool LineUp(const drawing::InstanceList& previous, std::vector<TopLevelPlacement>& containers) {
  auto cursor = previous.begin();
  if (cursor != previous.end() && cursor->pathIds.empty()) ++cursor;
  for (TopLevelPlacement& placement : containers) {
    const std::uint64_t id = placement.container->Id().GetValue();
    placement.begin = static_cast<std::size_t>(cursor - previous.begin());
    while (cursor != previous.end() && !cursor->pathIds.empty() && cursor->pathIds.front() == id) ++cursor;
    placement.end = static_cast<std::size_t>(cursor - previous.begin());
  }
  return cursor == previous.end();
}

bool CanBeKept(const drawing::MeshInstance& instance, const std::vector<std::uint64_t>& meshIndexOfPrevious) {
  return instance.texture == nullptr && instance.meshIndex < meshIndexOfPrevious.size() &&
         meshIndexOfPrevious[instance.meshIndex] != kNoMesh;
}

/// Whether every previous instance in [begin, end) can be kept: none carries a texture and
/// each one's mesh is still there. A whole block with a tally is judged by its tally.
/// Previous mesh index to new mesh index, and whether every previous mesh is still there.
struct MeshMap {
  std::vector<std::uint64_t> index;
  bool complete = false;
};

bool RunCanBeKept(const drawing::InstanceList& previous, std::size_t begin, std::size_t end, const MeshMap& map) {
  const std::vector<std::uint64_t>& meshIndexOfPrevious = map.index;
  for (std::size_t at = begin; at < end;) {
    const std::size_t block = previous.BlockOf(at);
    const std::size_t blockBegin = previous.BlockBegin(block);
    const std::size_t blockEnd = std::min(previous.BlockEnd(block), end);
    const std::optional<drawing::InstanceBlockTally>& tally = previous.BlockNote(block);
    if (tally && at == blockBegin && blockEnd == previous.BlockEnd(block)) {
      // A tally's plain flag also covers clip planes, which kept instances lose anyway.
      // The indices ascend; with no mesh gone, the last one in range is enough.
      const bool meshesKept =
          map.complete ? tally->meshIndices.empty() || tally->highestMesh < meshIndexOfPrevious.size()
                        : std::ranges::all_of(tally->meshIndices, [&](std::uint64_t mesh) {
                            return mesh < meshIndexOfPrevious.size() && meshIndexOfPrevious[mesh] != kNoMesh;
                          });
      const bool textured = !tally->plain && std::ranges::any_of(previous.BlockValues(block), [](const auto& instance) {
                              return instance.texture != nullptr;
                            });
      if (!meshesKept || textured) return false;
      at = blockEnd;
      continue;
    }
    const std::span<const drawing::MeshInstance> values = previous.BlockValues(block);
    for (; at < blockEnd; ++at) {
      if (!CanBeKept(values[at - blockBegin], meshIndexOfPrevious)) return false;
    }
  }
  return true;
}

/// Nothing below the root changed what is placed and every context kept its position: the
/// previous instances after the root's own stand as one run, unless one of them cannot be
/// kept (then the containers are planned one by one).
std::optional<PlacementPlan> KeepAllBelowRoot(const drawing::RenderScene& previous, const MeshMap& map) {
  const drawing::InstanceList& instances = previous.instances;
  const std::size_t begin = !instances.empty() && instances.front().pathIds.empty() ? 1 : 0;
  const std::size_t end = instances.size();
  if (!RunCanBeKept(instances, begin, end, map)) return std::nullopt;
  PlacementPlan plan{{}, map.index};
  plan.containers.push_back({std::nullopt, true, begin, end});
  return plan;
}

}  // namespace

std::optional<PlacementPlan> PlanPlacementReuse(const model::Model& model, const drawing::RenderScene& previous,
                                                const model::ModelChangeSet& changes, const drawing::RenderScene& built,
                                                const std::unordered_set<std::uint64_t>& drawablesChanged) {
  const auto& categories = changes.ContextCategories();
  if (const auto root = categories.find(0); root != categories.end() && (root->second & kPlacementCategories) != 0) {
    return std::nullopt;
  }
  ChangeReach reach(ChangedContexts(changes, drawablesChanged));
  MeshMap map{MeshIndexMap(previous.meshKeys, built.meshKeys)};
  map.complete = std::ranges::find(map.index, kNoMesh) == map.index.end();
  // The root records creation, erasure and reordering of its containers, so with no change
  // below it they are the previous scene's.
  if (reach.Empty() && previous.meshKeys == built.meshKeys) {
    if (auto kept = KeepAllBelowRoot(previous, map)) return kept;
  }
  PlacementPlan plan{RootContainers(model.RootContext()), map.index};
  if (!LineUp(previous.instances, plan.containers)) return std::nullopt;
  for (TopLevelPlacement& placement : plan.containers) {
    placement.reused = RunCanBeKept(previous.instances, placement.begin, placement.end, map) &&
                       (reach.Empty() || !reach.Reaches(placement.container->Definition()));
  }
  return plan;
}

}  // namespace scene::detail
