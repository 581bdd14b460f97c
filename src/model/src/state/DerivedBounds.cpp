// The derived-bounds update: per-entity bounds, per-context bounds and hulls, and the
// parallel loop that runs the per-entity passes of large contexts.
#include "model/src/state/DerivedBounds.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <variant>

#include "model/src/geometry/ConvexHull.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

using Box = cgmath::BBox3<double>;
using OptionalBox = std::optional<Box>;

// The drawing context of the container's definition, or nothing when the container does not
// name a live definition whose context the model has.
std::optional<std::uint64_t> DefinitionContextOf(const ModelState& state, const ContainerData& container) {
  const EntityRecord* definition = state.entity_table.Find(container.definition);
  if (definition == nullptr || definition->IsDeleted() ||
      definition->kind != EntityKind::ComponentDefinition) {
    return std::nullopt;
  }
  const std::uint64_t context = std::get<DefinitionData>(definition->payload).context;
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
  return std::get<ContainerData>(state.RecordAt(id).payload);
}

const std::vector<EntityId>& MemberIds(const EntityPayload& payload, EntityKind kind) {
  switch (kind) {
    case EntityKind::Loop:
      return std::get<LoopData>(payload).edge_uses;
    case EntityKind::Face:
      return std::get<FaceData>(payload).loops;
    case EntityKind::ArcCurve:
      return std::get<ArcCurveData>(payload).edges;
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
  return std::get<CurveData>(payload).edges;
}

// One per-entity pass over `ids`: each thread writes only the entries of its own range and
// reads entries written by earlier passes.
template <typename Compute>
void BoundsPass(ModelState& state, const std::vector<EntityId>& ids, Compute compute) {
  ParallelFor(ids.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      const EntityId id = ids[i];
      const EntityRecord& record = state.RecordAt(id);
      state.entity_bounds[id.GetValue()] =
          record.IsDeleted() ? OptionalBox{} : compute(record);
    }
  });
}

void VertexBoundsPass(ModelState& state, const std::vector<EntityId>& ids) {
  BoundsPass(state, ids, [](const EntityRecord& record) -> OptionalBox {
    return Box::FromPoint(std::get<VertexData>(record.payload).position);
  });
}

void EdgeBoundsPass(ModelState& state, const std::vector<EntityId>& ids) {
  BoundsPass(state, ids, [&state](const EntityRecord& record) {
    const EdgeData& edge = std::get<EdgeData>(record.payload);
    OptionalBox bounds = state.entity_bounds[edge.start.GetValue()];
    ExtendBounds(bounds, state.entity_bounds[edge.end.GetValue()]);
    return bounds;
  });
}

void EdgeUseBoundsPass(ModelState& state, const std::vector<EntityId>& ids) {
  BoundsPass(state, ids, [&state](const EntityRecord& record) {
    return state.entity_bounds[std::get<EdgeUseData>(record.payload).edge.GetValue()];
  });
}

// Loops from their edge uses, faces from their loops, curves from their edges.
void UnionBoundsPass(ModelState& state, const std::vector<EntityId>& ids) {
  BoundsPass(state, ids, [&state](const EntityRecord& record) {
    OptionalBox bounds;
    for (EntityId member : MemberIds(record.payload, record.kind)) {
      ExtendBounds(bounds, state.entity_bounds[member.GetValue()]);
    }
    return bounds;
  });
}

void LoopBoundsPass(ModelState& state, const std::vector<EntityId>& ids) { UnionBoundsPass(state, ids); }
void FaceBoundsPass(ModelState& state, const std::vector<EntityId>& ids) { UnionBoundsPass(state, ids); }
void CurveBoundsPass(ModelState& state, const std::vector<EntityId>& ids) { UnionBoundsPass(state, ids); }

// The six passes in order, each finished before the next reads its entries.
void RecomputeGeometry(ModelState& state, std::uint64_t context) {
  const DrawingContextData& data = state.contexts[context];
  VertexBoundsPass(state, data.vertices);
  EdgeBoundsPass(state, data.edges);
  EdgeUseBoundsPass(state, data.edge_uses);
  LoopBoundsPass(state, data.loops);
  FaceBoundsPass(state, data.faces);
  CurveBoundsPass(state, data.curves);
  DerivedContextRecord& record = state.derived_records[context];
  record.own_bounds.reset();
  for (EntityId vertex : data.vertices) ExtendBounds(record.own_bounds, state.entity_bounds[vertex.GetValue()]);
}

// The part of a rebuild that follows the children's rebuilds.
void FinishRebuild(ModelState& state, std::uint64_t context) {
  DerivedContextRecord& record = state.derived_records[context];
  if (record.geometry_stale) RecomputeGeometry(state, context);
  record.bounds = record.own_bounds;
  for (EntityId container : LiveContainers(state, context)) AddContainerBounds(state, context, container);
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
    std::vector<EntityId> containers;
    std::size_t next = 0;
  };
  if (!EnterRebuild(update, context)) return;
  std::vector<Frame> stack;
  stack.push_back({context, LiveContainers(state, context)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.containers.size()) {
      const EntityId container = frame.containers[frame.next++];
      const auto child = DefinitionContextOf(state, ContainerAt(state, container));
      if (child && EnterRebuild(update, *child)) {
        std::vector<EntityId> childContainers = LiveContainers(state, *child);
        stack.push_back({*child, std::move(childContainers)});  // `frame` is not used after this
      }
      continue;
    }
    FinishRebuild(state, frame.context);
    stack.pop_back();
  }
}

void AddContainerBounds(ModelState& state, std::uint64_t context, EntityId container) {
  std::optional<Box>& own = state.entity_bounds[container.GetValue()];
  own.reset();
  const EntityRecord& record = state.RecordAt(container);
  if (record.IsDeleted()) return;
  const ContainerData& data = std::get<ContainerData>(record.payload);
  const auto definitionContext = DefinitionContextOf(state, data);
  if (!definitionContext) return;
  if (const OptionalBox& bounds = state.derived_records[*definitionContext].bounds) {
    own = cgmath::TransformBox(data.transformation, *bounds);
  }
  const std::vector<cgmath::Point3<double>>& hull = ContextHullPoints(state, *definitionContext);
  OptionalBox& target = state.derived_records[context].bounds;
  for (const cgmath::Point3<double>& point : hull) {
    ExtendBounds(target, data.transformation.ApplyPoint(point));
  }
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
      const EntityRecord& record = state.RecordAt(vertex);
      if (!record.IsDeleted()) frame.points.push_back(std::get<VertexData>(record.payload).position);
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

void ModelState::UpdateDerivedBounds() {
  const std::uint64_t contextCount = ContextCount();
  derived_records.resize(contextCount);

  DerivedBoundsUpdate update{*this, std::vector<bool>(contextCount, false),
                             std::vector<bool>(contextCount, false)};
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

  entity_bounds.resize(EntityCount());

  std::vector<std::optional<EntityId>> definitionOfContext(contextCount);
  for (EntityId definition : definitions) {
    const EntityRecord* record = entity_table.Find(definition);
    if (record == nullptr || record->IsDeleted() || record->kind != EntityKind::ComponentDefinition) {
      continue;
    }
    const std::uint64_t context = std::get<DefinitionData>(record->payload).context;
    if (context < contextCount) definitionOfContext[context] = definition;
  }

  for (std::size_t i = 0; i < work.size(); ++i) {
    const std::optional<EntityId> definition = definitionOfContext[work[i]];
    if (!definition) continue;
    const std::span<const EntityId> instances = InstancesOfDefinition(*definition);
    for (EntityId instance : instances) {
      const std::optional<std::uint64_t> owner = FindOwnerContext(instance);
      if (!owner || *owner >= contextCount || update.to_rebuild[*owner]) continue;
      update.to_rebuild[*owner] = true;
      derived_records[*owner].stale = true;
      work.push_back(*owner);
    }
  }

  for (std::uint64_t context : work) RebuildDerivedRecord(update, context);
}

// --- Parallel loop ---------------------------------------------------------------------------

ParallelPlan PlanParallelFor(std::uint64_t count, unsigned hardwareThreads) {
  ParallelPlan plan;
  if (count >= kParallelMinItems) {
    plan.threads = std::min<std::uint64_t>(std::max(hardwareThreads, 1U), kParallelMaxThreads);
  }
  plan.chunk = (count + plan.threads - 1) / plan.threads;
  while (plan.chunk > 0 && (plan.workers + 1) * plan.chunk < count) ++plan.workers;
  return plan;
}

void ParallelForWith(std::uint64_t count, unsigned hardwareThreads, const ThreadStarter& start,
                     const RangeBody& body) {
  const ParallelPlan plan = PlanParallelFor(count, hardwareThreads);
  if (plan.workers == 0) {
    if (count > 0) body(0, count);
    return;
  }

  std::vector<std::exception_ptr> workerErrors(plan.workers);
  std::vector<std::thread> workers;
  workers.reserve(plan.workers);
  // Joins whatever was started, also while an exception leaves this function.
  struct JoinAll {
    std::vector<std::thread>& threads;
    ~JoinAll() {
      for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
      }
    }
  } joinAll{workers};

  std::vector<std::uint64_t> unstarted;  // chunks whose thread could not start
  for (std::uint64_t k = 0; k < plan.workers; ++k) {
    const std::uint64_t begin = k * plan.chunk;
    const std::uint64_t end = begin + plan.chunk;
    try {
      std::thread thread = start([&body, &workerErrors, k, begin, end] {
        try {
          body(begin, end);
        } catch (...) {
          workerErrors[k] = std::current_exception();
        }
      });
      if (thread.joinable()) {
        workers.push_back(std::move(thread));
      } else {
        unstarted.push_back(k);
      }
    } catch (...) {
      unstarted.push_back(k);
    }
  }

  std::exception_ptr callerError;
  try {
    for (std::uint64_t k : unstarted) body(k * plan.chunk, (k + 1) * plan.chunk);
    body(plan.workers * plan.chunk, count);
  } catch (...) {
    callerError = std::current_exception();
  }
  for (std::thread& thread : workers) thread.join();  // all joinable: checked when started
  if (callerError) std::rethrow_exception(callerError);
  for (const std::exception_ptr& error : workerErrors) {
    if (error) std::rethrow_exception(error);
  }
}

void ParallelFor(std::uint64_t count, const RangeBody& body) {
  static const ThreadStarter kStartThread = [](std::function<void()> work) {
    return std::thread(std::move(work));
  };
  ParallelForWith(count, std::thread::hardware_concurrency(), kStartThread, body);
}

}  // namespace model::detail
