// The derived-bounds update: per-entity bounds (from the whole lists of a context, or from
// what changed in it), per-context bounds and hulls.
#include "model/src/state/DerivedBounds.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "model/src/geometry/ConvexHull.h"
#include "model/src/state/DerivedGeometry.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

using Box = cgmath::BBox3<double>;
using OptionalBox = std::optional<Box>;

// The drawing context of the container's definition, or nothing when the container does not
// name a live definition whose context the model has.
std::optional<std::uint64_t> DefinitionContextOf(const ModelState& state, const ContainerData& container) {
  ConstRecordPtr definition = state.entity_table.Find(container.definition);
  if (definition == nullptr || definition->IsDeleted() || definition->Kind() != EntityKind::ComponentDefinition) {
    return std::nullopt;
  }
  const std::uint64_t context = definition->As<DefinitionData>().context;
  if (context >= state.contexts.size()) return std::nullopt;
  return context;
}

// The live containers of a context, instances first, then groups, in list order.
std::vector<EntityId> LiveContainers(const ModelState& state, std::uint64_t context) {
  const DrawingContextData& data = state.contexts[context];
  std::vector<EntityId> containers;
  containers.reserve(data.instances.size() + data.groups.size());
  for (const auto* list : {&data.instances, &data.groups}) {
    for (EntityId id : *list) {
      if (!state.RecordAt(id).IsDeleted()) containers.push_back(id);
    }
  }
  return containers;
}

const ContainerData& ContainerAt(const ModelState& state, EntityId id) {
  return state.RecordAt(id).As<ContainerData>();
}

// Calls `visit` with each member id of the payload: a loop's edge uses, a face's loops, a
// curve's edges.
template <typename Visit>
void ForEachMember(const EntityPayload& payload, EntityKind kind, Visit visit) {
  const auto each = [&visit](const auto& ids) {
    for (EntityId id : ids) visit(id);
  };
  switch (kind) {
    case EntityKind::Loop:
      each(PayloadAs<LoopData>(payload).edge_uses);
      return;
    case EntityKind::Face:
      each(std::get<FaceData>(payload).loops);
      return;
    case EntityKind::ArcCurve:
      each(PayloadAs<ArcCurveData>(payload).edges);
      return;
    case EntityKind::Curve:
    // No other kind holds member ids; asking for them is the variant's own error below.
    case EntityKind::Vertex:
    case EntityKind::Edge:
    case EntityKind::EdgeUse:
    case EntityKind::ComponentDefinition:
    case EntityKind::ComponentInstance:
    case EntityKind::Group:
    case EntityKind::Material:
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::Layer:
    case EntityKind::SectionPlane:
      break;
  }
  each(std::get<CurveData>(payload).edges);
}

// The ids of a pass: every slot of a vector's, or the slots of a list but its removed ones.
struct PassIds {
  IdSlots slots;
  const IdList* list = nullptr;

  PassIds(const std::vector<EntityId>& ids) : slots(ids) {}
  PassIds(const IdList& ids) : slots(ids.Slots()), list(&ids) {}
  [[nodiscard]] bool Removed(std::uint64_t k) const { return list != nullptr && list->IsRemovedSlot(k); }
};

// One per-entity pass over `ids`: each thread writes only the entries of its own range and
// reads entries written by earlier passes. The ids still without a bounds slot are found on
// worker threads and given theirs here, in the order of `ids`.
template <typename Compute>
void BoundsPass(ModelState& state, const PassIds& ids, Compute compute) {
  const std::uint64_t count = ids.slots.size();
  std::mutex lacking;
  std::vector<std::pair<std::uint64_t, std::vector<EntityId>>> unslotted;
  ParallelFor(count, [&](std::uint64_t begin, std::uint64_t end) {
    std::vector<EntityId> found;
    for (std::uint64_t k = begin; k < end; ++k) {
      if (!ids.Removed(k) && state.entity_bounds.LacksSlot(ids.slots[k])) found.push_back(ids.slots[k]);
    }
    if (found.empty()) return;
    const std::lock_guard guard(lacking);
    unslotted.emplace_back(begin, std::move(found));
  });
  std::sort(unslotted.begin(), unslotted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [begin, found] : unslotted) state.entity_bounds.AddSlots(found);
  ParallelFor(count, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t k = begin; k < end; ++k) {
      if (ids.Removed(k)) continue;
      const EntityId id = ids.slots[k];
      ConstRecordRef record = state.RecordAt(id);
      state.entity_bounds.Set(id, record.IsDeleted() ? OptionalBox{} : compute(record));
    }
  });
}

// The live record of `id` when it holds payload `T`, else null.
template <typename T>
const T* LiveData(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  return record != nullptr && !record->IsDeleted() ? record->If<T>() : nullptr;
}

// A vertex's bounds: its position, none for a deleted one.
OptionalBox VertexBounds(const ModelState& state, EntityId vertex) {
  const VertexData* data = LiveData<VertexData>(state, vertex);
  return data != nullptr ? OptionalBox(Box::FromPoint(data->position)) : std::nullopt;
}

// An edge's bounds: the union of its live ends' positions.
OptionalBox EdgeBounds(const ModelState& state, const EdgeData& edge) {
  OptionalBox bounds = VertexBounds(state, edge.start);
  ExtendBounds(bounds, VertexBounds(state, edge.end));
  return bounds;
}

// An edge use's bounds: its live edge's.
OptionalBox EdgeUseBounds(const ModelState& state, EntityId use) {
  const EdgeUseData* data = LiveData<EdgeUseData>(state, use);
  if (data == nullptr) return std::nullopt;
  const EdgeData* edge = LiveData<EdgeData>(state, data->edge);
  return edge != nullptr ? EdgeBounds(state, *edge) : std::nullopt;
}

// A loop's bounds: the union of its edge uses'.
OptionalBox LoopBounds(const ModelState& state, EntityId loop) {
  const LoopData* data = LiveData<LoopData>(state, loop);
  if (data == nullptr) return std::nullopt;
  OptionalBox bounds;
  for (EntityId use : data->edge_uses) ExtendBounds(bounds, EdgeUseBounds(state, use));
  return bounds;
}

// Faces from their loops, each the union of its edge uses, each its edge's ends.
void FaceBoundsPass(ModelState& state, const PassIds& ids) {
  BoundsPass(state, ids, [&state](ConstRecordRef record) {
    OptionalBox bounds;
    for (EntityId loop : record.As<FaceData>().loops) {
      ExtendBounds(bounds, LoopBounds(state, loop));
    }
    return bounds;
  });
}

// Curves from their edges.
void CurveBoundsPass(ModelState& state, const PassIds& ids) {
  BoundsPass(state, ids, [&state](ConstRecordRef record) {
    OptionalBox bounds;
    ForEachMember(record.Payload(), record.Kind(),
                  [&](EntityId member) { ExtendBounds(bounds, state.EntityBoundsOf(member)); });
    return bounds;
  });
}

constexpr std::uint64_t kPageShift = 10;  // pages of 1024 ids, as the entity table's

bool Listed(const IdList& list, EntityId id) { return list.Contains(id); }

// The union of the entries of the listed vertices of one page.
std::optional<Box> VertexPageBounds(const ModelState& state, const IdList& vertices,
                                    std::uint64_t page) {
  const EntityId first(page << kPageShift);
  const EntityId last((page + 1) << kPageShift);
  OptionalBox bounds;
  for (auto it = vertices.LowerBound(first); it != vertices.end() && *it < last; ++it) {
    ExtendBounds(bounds, VertexBounds(state, *it));
  }
  return bounds;
}

// `own_bounds` and the vertex pages from the entries of the context's listed vertices; the
// change record then follows what changes from here on.
void GatherVertexEntries(ModelState& state, std::uint64_t context, DerivedContextChanges& changes) {
  const DrawingContextData& data = state.contexts[context];
  DerivedContextRecord& record = state.derived_records[context];
  record.own_bounds.reset();
  changes.vertex_pages.clear();
  // Ranges of the list in parallel, each with its own box and its pages in the order it meets
  // them; merged in range order, they are what one walk in list order makes: each box keeps
  // the first of equal extremes (a zero's sign included) and the pages come in the same order.
  struct Part {
    std::uint64_t begin = 0;
    OptionalBox own;
    std::vector<std::pair<std::uint64_t, Box>> pages;
  };
  const IdList& vertices = data.vertices;
  const detail::IdSlots slots = vertices.Slots();
  std::mutex partsLock;
  std::vector<Part> parts;
  ParallelFor(slots.size(), [&](std::uint64_t begin, std::uint64_t end) {
    Part part{begin, {}, {}};
    std::unordered_map<std::uint64_t, std::size_t> pageAt;
    for (std::uint64_t k = begin; k < end; ++k) {
      if (vertices.IsRemovedSlot(k)) continue;
      const EntityId vertex = slots[k];
      const OptionalBox entry = VertexBounds(state, vertex);
      if (!entry) continue;
      ExtendBounds(part.own, *entry);
      const std::uint64_t page = vertex.GetValue() >> kPageShift;
      if (!part.pages.empty() && part.pages.back().first == page) {
        part.pages.back().second.Extend(*entry);
        continue;
      }
      const auto [at, inserted] = pageAt.try_emplace(page, part.pages.size());
      if (inserted) {
        part.pages.emplace_back(page, *entry);
      } else {
        part.pages[at->second].second.Extend(*entry);
      }
    }
    const std::lock_guard guard(partsLock);
    parts.push_back(std::move(part));
  });
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.begin < b.begin; });
  for (const Part& part : parts) {
    ExtendBounds(record.own_bounds, part.own);
    for (const auto& [page, box] : part.pages) {
      const auto [at, inserted] = changes.vertex_pages.try_emplace(page, box);
      if (!inserted) at->second.Extend(box);
    }
  }
  changes.whole = false;
  // The storage goes too: a bulk edit may have noted every id of the context.
  std::vector<EntityId>().swap(changes.ids);
}

// The passes in order over the context's whole lists, each finished before the next reads
// its entries; then `own_bounds` and the vertex pages from the vertex positions.
void RecomputeGeometry(ModelState& state, std::uint64_t context, DerivedContextChanges& changes) {
  const DrawingContextData& data = state.contexts[context];
  FaceBoundsPass(state, data.faces);
  CurveBoundsPass(state, data.curves);
  GatherVertexEntries(state, context, changes);
}

// Whether a page whose box was `before` and is now `now` may have held a side of `own` that
// nothing else holds: then `own` must be reassembled from every page.
bool LeavesSide(const Box& own, const Box& before, const OptionalBox& now) {
  for (int axis = 0; axis < 3; ++axis) {
    if (before.min[axis] == own.min[axis] && !(now && now->min[axis] <= before.min[axis])) return true;
    if (before.max[axis] == own.max[axis] && !(now && now->max[axis] >= before.max[axis])) return true;
  }
  return false;
}

// Renews the boxes of the changed `pages` and the union `total` of every page's box: grown by
// the pages that only grew, reassembled from every page when one may have held a side alone.
template <typename PageBounds>
void UpdatePagedUnion(std::unordered_map<std::uint64_t, Box>& boxes, OptionalBox& total,
                      const std::vector<std::uint64_t>& pages, PageBounds pageBounds) {
  bool shrank = false;
  std::vector<Box> grown;
  for (std::uint64_t page : pages) {
    const OptionalBox now = pageBounds(page);
    const auto it = boxes.find(page);
    if (it != boxes.end() && total && LeavesSide(*total, it->second, now)) shrank = true;
    if (now) {
      boxes.insert_or_assign(page, *now);
      grown.push_back(*now);
    } else if (it != boxes.end()) {
      boxes.erase(it);
    }
  }
  if (shrank) {
    total.reset();
    for (const auto& [page, box] : boxes) ExtendBounds(total, box);
  } else {
    for (const Box& box : grown) ExtendBounds(total, box);
  }
}

// The changed ids of one context sorted by kind, each list ascending and holding only ids
// the context lists under that kind (the passes write only those entries).
struct ChangedByKind {
  std::vector<EntityId> vertices, edges, edge_uses, loops, faces, curves;
};

void SortListed(std::vector<EntityId>& ids, const IdList& list) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::erase_if(ids, [&](EntityId id) { return !Listed(list, id); });
}

// The same passes over what changed and what depends on it: a vertex's edges, an edge's
// uses and curve, a use's loop, a loop's face. Entries of the other elements are already
// what the passes would give, since nothing they are made from changed.
void UpdateChangedGeometry(ModelState& state, std::uint64_t context, DerivedContextChanges& changes) {
  const DrawingContextData& data = state.contexts[context];
  std::vector<EntityId> ids = std::move(changes.ids);
  changes.ids.clear();
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  ChangedByKind changed;
  for (EntityId id : ids) {
    if (id.GetValue() >= state.EntityCount()) continue;
    switch (state.RecordAt(id).Kind()) {
      case EntityKind::Vertex: changed.vertices.push_back(id); break;
      case EntityKind::Edge: changed.edges.push_back(id); break;
      case EntityKind::EdgeUse: changed.edge_uses.push_back(id); break;
      case EntityKind::Loop: changed.loops.push_back(id); break;
      case EntityKind::Face: changed.faces.push_back(id); break;
      case EntityKind::Curve:
      case EntityKind::ArcCurve: changed.curves.push_back(id); break;
      case EntityKind::ComponentDefinition:
      case EntityKind::ComponentInstance:
      case EntityKind::Group:
      case EntityKind::Material:
      case EntityKind::Guide:
      case EntityKind::Text:
      case EntityKind::LinearDimension:
      case EntityKind::Layer:
      case EntityKind::SectionPlane: break;
    }
  }

  // Vertices, keeping the old boxes of their pages to tell growth from shrinking.
  SortListed(changed.vertices, data.vertices);
  std::vector<std::uint64_t> pages;
  for (EntityId vertex : changed.vertices) pages.push_back(vertex.GetValue() >> kPageShift);
  // Vertices that left the list also change their page and their edges.
  for (EntityId id : ids) {
    if (id.GetValue() < state.EntityCount() && state.RecordAt(id).Kind() == EntityKind::Vertex &&
        !Listed(data.vertices, id)) {
      pages.push_back(id.GetValue() >> kPageShift);
    }
  }
  for (EntityId id : ids) {
    if (id.GetValue() >= state.EntityCount() || state.RecordAt(id).Kind() != EntityKind::Vertex) continue;
    for (EntityId edge : state.EdgesAtVertex(context, id)) changed.edges.push_back(edge);
  }

  SortListed(changed.edges, data.edges);
  for (EntityId edge : changed.edges) {
    for (EntityId use : state.EdgeUsesOfEdge(context, edge)) changed.edge_uses.push_back(use);
    ConstRecordRef record = state.RecordAt(edge);
    if (record.IsDeleted()) continue;
    if (const std::optional<EntityId> curve = record.As<EdgeData>().Curve()) {
      changed.curves.push_back(*curve);
    }
  }

  SortListed(changed.edge_uses, data.edge_uses);
  for (EntityId use : changed.edge_uses) {
    ConstRecordRef record = state.RecordAt(use);
    if (!record.IsDeleted()) changed.loops.push_back(record.As<EdgeUseData>().loop);
  }

  SortListed(changed.loops, data.loops);
  for (EntityId loop : changed.loops) {
    ConstRecordRef record = state.RecordAt(loop);
    if (!record.IsDeleted()) changed.faces.push_back(record.As<LoopData>().face);
  }

  SortListed(changed.faces, data.faces);
  FaceBoundsPass(state, changed.faces);
  SortListed(changed.curves, data.curves);
  CurveBoundsPass(state, changed.curves);

  // own_bounds: grown by pages that only grew, recomputed from every page when one shrank.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  UpdatePagedUnion(changes.vertex_pages, state.derived_records[context].own_bounds, pages,
                   [&](std::uint64_t page) { return VertexPageBounds(state, data.vertices, page); });
}

// The union of the stored hull boxes of the context's containers in one page.
OptionalBox ContainerPageBounds(const DrawingContextData& data, const DerivedContextChanges& changes,
                                std::uint64_t page) {
  const EntityId first(page << kPageShift);
  const EntityId last((page + 1) << kPageShift);
  OptionalBox bounds;
  for (const auto* list : {&data.instances, &data.groups}) {
    for (auto it = list->LowerBound(first); it != list->end() && *it < last; ++it) {
      if (const auto hull = changes.container_hulls.find(*it); hull != changes.container_hulls.end()) {
        ExtendBounds(bounds, hull->second);
      }
    }
  }
  return bounds;
}

// Each live container's own bounds and its hull box, from every container of the context or
// from those that changed or show a rebuilt definition; then the union of the hull boxes,
// grown by pages that only grew or reassembled from every page when one shrank.
void UpdateContainerShares(ModelState& state, std::uint64_t context, DerivedContextChanges& changes) {
  const DrawingContextData& data = state.contexts[context];
  if (changes.containers_whole) {
    changes.container_hulls.clear();
    changes.container_pages.clear();
    changes.containers_bounds.reset();
    for (EntityId container : LiveContainers(state, context)) {
      const OptionalBox hull = AddContainerBounds(state, container);
      if (!hull) continue;
      changes.container_hulls.insert_or_assign(container, *hull);
      const auto [page, inserted] = changes.container_pages.try_emplace(container.GetValue() >> kPageShift, *hull);
      if (!inserted) page->second.Extend(*hull);
      ExtendBounds(changes.containers_bounds, *hull);
    }
    changes.containers_whole = false;
    changes.container_ids.clear();
    return;
  }
  if (changes.container_ids.empty()) return;

  std::vector<EntityId> ids = std::move(changes.container_ids);
  changes.container_ids.clear();
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<std::uint64_t> pages;
  for (EntityId id : ids) {
    pages.push_back(id.GetValue() >> kPageShift);
    const bool live = id.GetValue() < state.EntityCount() && !state.RecordAt(id).IsDeleted() &&
                      (Listed(data.instances, id) || Listed(data.groups, id));
    const OptionalBox hull = live ? AddContainerBounds(state, id) : OptionalBox{};
    if (hull) {
      changes.container_hulls.insert_or_assign(id, *hull);
    } else {
      changes.container_hulls.erase(id);
    }
  }
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  UpdatePagedUnion(changes.container_pages, changes.containers_bounds, pages,
                   [&](std::uint64_t page) { return ContainerPageBounds(data, changes, page); });
}

// Whether the passes over the whole lists cost less than following `changes.ids`: the
// passes stream through the lists, while each changed id and each of its dependants (about
// as many as a vertex has) costs index lookups and searches. Both give the same entries;
// small changes always take the incremental path.
bool RecomputeIsCheaper(const ModelState& state, std::uint64_t context,
                        const DerivedContextChanges& changes) {
  if (changes.ids.size() < kMinimumDerivedChanges) return false;
  const DrawingContextData& data = state.contexts[context];
  const std::size_t listed = data.GeometryListed();
  const std::size_t perVertex = std::max<std::size_t>(1, listed / std::max<std::size_t>(1, data.vertices.size()));
  return changes.ids.size() * perVertex * 4 >= listed;
}

// The part of a rebuild that follows the children's rebuilds.
void FinishRebuild(ModelState& state, std::uint64_t context) {
  DerivedContextRecord& record = state.derived_records[context];
  if (record.geometry_stale) {
    DerivedContextChanges& changes = state.DerivedChangesOf(context);
    if (changes.whole || RecomputeIsCheaper(state, context, changes)) {
      RecomputeGeometry(state, context, changes);
    } else {
      UpdateChangedGeometry(state, context, changes);
    }
  }
  UpdateContainerShares(state, context, state.DerivedChangesOf(context));
  record.bounds = record.own_bounds;
  ExtendBounds(record.bounds, state.DerivedChangesOf(context).containers_bounds);
  record.stale = false;
  record.geometry_stale = false;
}

// Marks the record rebuilt and does the part before the children. False when there is
// nothing more to do for it (not to be rebuilt, already rebuilt, or dead).
bool EnterRebuild(DerivedBoundsUpdate& update, std::uint64_t context) {
  if (!update.to_rebuild[context] || update.rebuilt[context]) return false;
  update.rebuilt[context] = true;
  ModelState& state = update.state;
  ++state.derived_rebuild_count;
  DerivedContextRecord& record = state.derived_records[context];
  record.hull_points.reset();
  if (!state.contexts[context].alive) {
    record.bounds.reset();
    record.own_bounds.reset();
    DerivedContextChanges& changes = state.DerivedChangesOf(context);
    changes.whole = true;  // a revived context starts afresh
    changes.containers_whole = true;
    record.stale = false;
    record.geometry_stale = false;
    return false;
  }
  return true;
}

}  // namespace

void RebuildDerivedRecord(DerivedBoundsUpdate& update, std::uint64_t context) {
  ModelState& state = update.state;
  struct Frame {
    std::uint64_t context;
    std::size_t next = 0;
  };
  static const std::vector<std::uint64_t> kNone;
  auto childrenOf = [&update](std::uint64_t k) -> const std::vector<std::uint64_t>& {
    const auto it = update.children.find(k);
    return it == update.children.end() ? kNone : it->second;
  };
  if (!EnterRebuild(update, context)) return;
  std::vector<Frame> stack;
  stack.push_back({context});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::vector<std::uint64_t>& children = childrenOf(frame.context);
    if (frame.next < children.size()) {
      const std::uint64_t child = children[frame.next++];
      if (EnterRebuild(update, child)) stack.push_back({child});  // `frame` is not used after this
      continue;
    }
    FinishRebuild(state, frame.context);
    stack.pop_back();
  }
}

OptionalBox AddContainerBounds(ModelState& state, EntityId container) {
  state.entity_bounds.AddSlots(std::span<const EntityId>(&container, 1));
  state.entity_bounds.Reset(container);
  ConstRecordRef record = state.RecordAt(container);
  if (record.IsDeleted()) return std::nullopt;
  const ContainerData& data = record.As<ContainerData>();
  const auto definitionContext = DefinitionContextOf(state, data);
  if (!definitionContext) return std::nullopt;
  if (const OptionalBox& bounds = state.derived_records[*definitionContext].bounds) {
    state.entity_bounds.Set(container, cgmath::TransformBox(data.transformation, *bounds));
  }
  OptionalBox hullBox;
  for (const cgmath::Point3<double>& point : ContextHullPoints(state, *definitionContext)) {
    ExtendBounds(hullBox, data.transformation.ApplyPoint(point));
  }
  return hullBox;
}

void AppendContainerHullPoints(const cgmath::Affine3<double>& transformation,
                               const std::vector<cgmath::Point3<double>>& hull,
                               std::vector<cgmath::Point3<double>>& points) {
  points.reserve(points.size() + hull.size());
  for (const cgmath::Point3<double>& point : hull) points.push_back(transformation.ApplyPoint(point));
}

const std::vector<cgmath::Point3<double>>& ContextHullPoints(ModelState& state, std::uint64_t context) {
  std::vector<DerivedContextRecord>& records = state.derived_records;
  if (records[context].hull_points) return *records[context].hull_points;

  struct Frame {
    std::uint64_t context;
    std::vector<EntityId> containers;
    std::size_t next = 0;
    std::vector<cgmath::Point3<double>> points;
  };
  std::unordered_set<std::uint64_t> onStack;
  auto push = [&](std::vector<Frame>& stack, std::uint64_t k) {
    Frame frame{k, LiveContainers(state, k), 0, {}};
    for (EntityId vertex : state.contexts[k].vertices) {
      ConstRecordRef record = state.RecordAt(vertex);
      if (!record.IsDeleted()) frame.points.push_back(record.As<VertexData>().position);
    }
    onStack.insert(k);
    stack.push_back(std::move(frame));
  };

  std::vector<Frame> stack;
  push(stack, context);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.containers.size()) {
      const ContainerData& data = ContainerAt(state, frame.containers[frame.next]);
      const auto child = DefinitionContextOf(state, data);
      if (!child || onStack.contains(*child)) {
        ++frame.next;  // no definition, or a cycle back to a context being collected
        continue;
      }
      if (!records[*child].hull_points) {
        push(stack, *child);  // `frame` is not used after this
        continue;
      }
      AppendContainerHullPoints(data.transformation, *records[*child].hull_points, frame.points);
      ++frame.next;
      continue;
    }
    records[frame.context].hull_points = BuildHullPoints(frame.points);
    onStack.erase(frame.context);
    stack.pop_back();
  }
  return *records[context].hull_points;
}

bool ModelState::DerivedEntriesCurrent(std::uint64_t context) const {
  if (context >= derived_changes.size() || context >= derived_records.size()) return false;
  const DerivedContextChanges& changes = derived_changes[context];
  return !changes.whole && changes.ids.empty();
}

void ModelState::CarryDerivedEntries(std::uint64_t target,
                                     std::span<const std::pair<EntityId, EntityId>> copies,
                                     std::span<const EntityId> changed) {
  SizeDerivedRecords();
  SizeEntityBounds();
  for (const auto& [original, copy] : copies) {
    entity_bounds.AddSlots(std::span<const EntityId>(&copy, 1));
    entity_bounds.Set(copy, entity_bounds.Get(original));
  }
  DerivedContextChanges& changes = DerivedChangesOf(target);
  GatherVertexEntries(*this, target, changes);
  changes.ids.assign(changed.begin(), changed.end());
}

std::optional<cgmath::BBox3<double>> ModelState::EntityBoundsOf(EntityId id) const {
  ConstRecordPtr record = entity_table.Find(id);
  if (record == nullptr || record->IsDeleted()) return std::nullopt;
  if (const EdgeData* edge = record->If<EdgeData>()) return EdgeBounds(*this, *edge);
  return entity_bounds.Get(id);
}

void ModelState::SizeEntityBounds() {
  entity_bounds.Resize(EntityCount(), [this](EntityId id) { return RecordAt(id).Kind(); });
}

DerivedContextChanges& ModelState::DerivedChangesOf(std::uint64_t context) {
  if (context >= derived_changes.size()) derived_changes.resize(context + 1);
  return derived_changes[context];
}

void ModelState::NoteDerivedChange(std::uint64_t context, EntityId id, DerivedChangeKind kind) {
  NoteDerivedChanges(context, std::span<const EntityId>(&id, 1), kind);
}

void ModelState::NoteDerivedChanges(std::uint64_t context, std::span<const EntityId> ids,
                                    DerivedChangeKind kind) {
  if (ids.empty()) return;
  DerivedContextChanges& changes = DerivedChangesOf(context);
  const bool containers = kind == DerivedChangeKind::Container;
  bool& whole = containers ? changes.containers_whole : changes.whole;
  std::vector<EntityId>& noted = containers ? changes.container_ids : changes.ids;
  if (whole) return;
  // Past twice the size of the context's lists a rebuild from the lists is cheaper: ids are
  // noted while at most `bound` are, and the lists measured do not change in between.
  if (context < contexts.size()) {
    const DrawingContextData& data = contexts[context];
    const std::size_t listed =
        containers ? data.instances.size() + data.groups.size() : data.GeometryListed();
    if (!FitsUnderBound(noted.size(), ids.size(), 2 * listed + 64)) {
      whole = true;
      noted.clear();
      return;
    }
  }
  noted.insert(noted.end(), ids.begin(), ids.end());
}

void PrepareDerivedGeometry(ModelState& state) {
  const std::uint64_t contextCount = state.ContextCount();
  state.derived_records.resize(contextCount);
  if (state.derived_changes.size() < contextCount) state.derived_changes.resize(contextCount);
  state.SizeEntityBounds();
  for (std::uint64_t c = 0; c < contextCount; ++c) {
    DerivedContextRecord& record = state.derived_records[c];
    DerivedContextChanges& changes = state.derived_changes[c];
    // What FinishRebuild would recompute from the whole lists, and nothing else.
    if (!state.contexts[c].alive || !record.stale || !record.geometry_stale || !changes.whole) continue;
    RecomputeGeometry(state, c, changes);
    record.geometry_stale = false;
  }
}

void ModelState::UpdateDerivedBounds() {
  const std::uint64_t contextCount = ContextCount();
  derived_records.resize(contextCount);

  DerivedBoundsUpdate update{*this, std::vector<bool>(contextCount, false),
                             std::vector<bool>(contextCount, false), {}};
  std::vector<std::uint64_t> work;
  for (std::uint64_t c = 0; c < contextCount; ++c) {
    const DerivedContextRecord& record = derived_records[c];
    const bool holdsData = record.bounds || record.own_bounds || record.hull_points;
    if (record.stale || (!contexts[c].alive && holdsData)) {
      work.push_back(c);
      update.to_rebuild[c] = true;
    }
  }
  if (work.empty()) return;

  SizeEntityBounds();

  std::vector<std::optional<EntityId>> definitionOfContext(contextCount);
  for (EntityId definition : definitions) {
    ConstRecordPtr record = entity_table.Find(definition);
    if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::ComponentDefinition) {
      continue;
    }
    const std::uint64_t context = record->As<DefinitionData>().context;
    if (context < contextCount) definitionOfContext[context] = definition;
  }

  for (std::size_t i = 0; i < work.size(); ++i) {
    const std::optional<EntityId> definition = definitionOfContext[work[i]];
    if (!definition) continue;
    const std::span<const EntityId> span = InstancesOfDefinition(*definition);
    const std::vector<EntityId> instances(span.begin(), span.end());  // noting may not move it
    for (EntityId instance : instances) {
      const std::optional<std::uint64_t> owner = FindOwnerContext(instance);
      if (!owner || *owner >= contextCount) continue;
      // The owner is rebuilt after this context, and this instance's share of it renewed.
      std::vector<std::uint64_t>& children = update.children[*owner];
      if (children.empty() || children.back() != work[i]) children.push_back(work[i]);
      NoteDerivedChange(*owner, instance, DerivedChangeKind::Container);
      if (update.to_rebuild[*owner]) continue;
      update.to_rebuild[*owner] = true;
      derived_records[*owner].stale = true;
      work.push_back(*owner);
    }
  }

  for (std::uint64_t context : work) RebuildDerivedRecord(update, context);
}

}  // namespace model::detail
