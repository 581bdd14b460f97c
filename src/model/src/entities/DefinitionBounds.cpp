// Cached definition bounds, filled with an explicit stack of definitions (nesting depth
// comes from files).
#include "model/DefinitionBounds.h"

#include <algorithm>
#include <mutex>

#include "model/Entities.h"
#include "model/src/entities/TypedRead.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/ParallelFor.h"

namespace model::detail {
namespace {

/// A definition whose entry is being filled, and the next of its elements to take.
struct Pending {
  EntityId definition;
  std::vector<DrawingElement> elements;
  std::size_t next = 0;
};

void ExtendByCorners(std::optional<cgmath::BBox3<double>>& box,
                     const cgmath::Affine3<double>& transformation,
                     const cgmath::BBox3<double>& part) {
  if (part.IsEmpty()) return;
  if (!box) box.emplace();
  box->Extend(cgmath::TransformBox(transformation, part));
}

/// Inserts the empty entry first, so that a definition reached again while its entry is
/// being filled sees the partial entry, then takes the edges. The edges' ends are read from
/// the records and only the containers are kept as elements: a large definition would
/// otherwise make a handle of every edge and face.
Pending Begin(const ComponentDefinition& definition, DefinitionBoundsCache& cache) {
  DefinitionBounds& entry = cache[definition.Id()];
  const Entities contents = definition.Entities();
  Pending pending{definition.Id(), {}, 0};
  const std::shared_ptr<const ModelState> state = contents.State().lock();
  if (!state || contents.Context() >= state->contexts.size()) return pending;
  // In ranges on the pool for a large definition; a box's union does not depend on the order.
  const std::vector<EntityId> edges = state->contexts[contents.Context()].edges.ToVector();
  std::mutex merged;
  ParallelFor(edges.size(), [&](std::uint64_t begin, std::uint64_t end) {
    std::optional<cgmath::BBox3<double>> part;
    for (std::uint64_t i = begin; i < end; ++i) {
      const EntityId id = edges[i];
      ConstRecordPtr record = state->entity_table.Find(id);
      if (record == nullptr || record->IsDeleted()) continue;
      const EdgeData& edge = RequirePayload<EdgeData>(RequireRecord(record, id, EntityKind::Edge), id);
      for (EntityId at : {edge.start, edge.end}) {
        ConstRecordRef vertex = RequireRecord(state->entity_table.Find(at), at, EntityKind::Vertex);
        if (!part) part.emplace();
        part->Extend(RequirePayload<VertexData>(vertex, at).position);
      }
    }
    if (!part) return;
    const std::lock_guard lock(merged);
    if (!entry.box) entry.box.emplace();
    const cgmath::BBox3<double>& p = *part;
    cgmath::BBox3<double>& box = *entry.box;
    // Per axis, as extending point by point would give.
    box.min = {std::min(box.min.x, p.min.x), std::min(box.min.y, p.min.y), std::min(box.min.z, p.min.z)};
    box.max = {std::max(box.max.x, p.max.x), std::max(box.max.y, p.max.y), std::max(box.max.z, p.max.z)};
  });
  if (contents.IsValid()) {
    for (ElementIterator it = contents.Containers(); !it.AtEnd(); ++it) pending.elements.push_back(it.Current());
  }
  return pending;
}

struct Placement {
  ComponentDefinition definition;
  cgmath::Affine3<double> transformation;
  bool facing_instance = false;
};

std::optional<Placement> PlacementOf(const DrawingElement& element) {
  if (!element.IsValid()) return std::nullopt;
  if (element.Kind() == EntityKind::Group) {
    const Group group(element.State(), element.Id());
    return Placement{group.Definition(), group.Transformation(), false};
  }
  if (element.Kind() == EntityKind::ComponentInstance) {
    const ComponentInstance instance(element.State(), element.Id(), EntityKind::ComponentInstance);
    const ComponentDefinition definition = instance.Definition();
    return Placement{definition, instance.Transformation(), definition.FacingCamera()};
  }
  return std::nullopt;
}

}  // namespace

DefinitionBounds& CachedDefinitionBounds(const ComponentDefinition& definition,
                                         DefinitionBoundsCache& cache) {
  if (const auto it = cache.find(definition.Id()); it != cache.end()) return it->second;

  std::vector<Pending> stack;
  stack.push_back(Begin(definition, cache));
  while (!stack.empty()) {
    Pending& pending = stack.back();
    if (pending.next == pending.elements.size()) {
      stack.pop_back();
      continue;
    }
    const std::optional<Placement> placement = PlacementOf(pending.elements[pending.next]);
    if (!placement) {
      ++pending.next;
      continue;
    }
    // Map references stay valid while the map grows.
    DefinitionBounds& entry = cache.at(pending.definition);
    if (placement->facing_instance) {
      if (const auto bounds = placement->definition.Bounds(); bounds && !bounds->IsEmpty()) {
        entry.facing_parts.push_back({placement->transformation, *bounds});
      }
      ++pending.next;
      continue;
    }
    const auto child = cache.find(placement->definition.Id());
    if (child == cache.end()) {
      // Fill the child first; this element is taken again once it is done.
      stack.push_back(Begin(placement->definition, cache));
      continue;
    }
    const DefinitionBounds& inner = child->second;
    if (inner.facing_parts.empty()) {
      if (const auto bounds = placement->definition.Bounds()) {
        ExtendByCorners(entry.box, placement->transformation, *bounds);
      }
    } else {
      if (inner.box) ExtendByCorners(entry.box, placement->transformation, *inner.box);
      // Copy first: `inner` and `entry` are the same entry for a definition placed in itself.
      const std::vector<FacingCameraBox> parts = inner.facing_parts;
      for (const FacingCameraBox& part : parts) {
        entry.facing_parts.push_back({placement->transformation * part.transformation, part.box});
      }
    }
    ++pending.next;
  }
  return cache.at(definition.Id());
}

}  // namespace model::detail
