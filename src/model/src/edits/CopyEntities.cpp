// Copying drawing elements under transformations: the copy set (faces with their whole
// boundaries, curves copied entirely), one rewired duplicate per transformation placed by the
// transform worker, the merge with the context; guides and annotations as transformed records.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/Check.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/TransformationCheck.h"
#include "model/src/edits/AnnotationTransforms.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/intersection/FaceIntersection.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/state/RecordPrefetch.h"
#include "model/src/state/SortedIdIndex.h"
#include "model/src/state/SortedIdMap.h"
#include "model/src/validation/FaceHoleValidation.h"
#include "model/src/validation/ModelValidator.h"

namespace model {
namespace {

using detail::ContextList;
using detail::EntityPayload;
using detail::ModelState;
using detail::MutationWriter;

constexpr double kShrunkDirectionSquared = 1e-24;

bool IsCopyElement(EntityKind kind) {
  return kind == EntityKind::Edge || kind == EntityKind::Face || kind == EntityKind::Group ||
         kind == EntityKind::ComponentInstance;
}

ModelError CopyRefused() {
  return ModelError(ModelError::kTransform, "copy requires entities and a finite invertible transform");
}

/// The lists a copy joins, in the order it joins them.
constexpr ContextList kCopiedLists[] = {
    ContextList::Elements, ContextList::Vertices, ContextList::Edges,
    ContextList::Curves,   ContextList::EdgeUses, ContextList::Loops,
    ContextList::Faces,    ContextList::Instances, ContextList::Groups};

/// The entities to duplicate and the context's lists cut down to them.
struct CopySet {
  /// Ascending, no duplicates.
  std::vector<EntityId> ids;
  /// The kind of each id, in the order of `ids`.
  std::vector<EntityKind> kinds;
  std::map<ContextList, std::vector<EntityId>> lists;

  bool Contains(EntityId id) const { return detail::SortedHas(ids, id); }
};

/// Steps 5 and 6: the given elements with the loops, edge uses and edges of the given faces,
/// then the ends of the edges among them that the context lists, found in one walk of its
/// list.
std::vector<EntityId> GatherElementsAndBoundaries(const ModelState& state, std::uint64_t context,
                                                  std::span<const DrawingElement> elements) {
  std::vector<EntityId> ids;
  std::vector<EntityId> edges;  // what may be an edge: given elements and the edges of uses
  for (const DrawingElement& element : elements) {
    ids.push_back(element.Id());
    detail::ConstRecordRef record = state.RecordAt(element.Id());
    if (record.Kind() != EntityKind::Face) {
      edges.push_back(element.Id());
      continue;
    }
    for (EntityId loop : record.As<detail::FaceData>().loops) {
      ids.push_back(loop);
      for (EntityId use : state.RecordAt(loop).As<detail::LoopData>().edge_uses) {
        ids.push_back(use);
        edges.push_back(state.RecordAt(use).As<detail::EdgeUseData>().edge);
      }
    }
  }
  detail::SortUniqueIds(edges);
  const std::vector<EntityId> listed =
      state.GetList(context, ContextList::Edges).HeldAscending(edges);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    detail::FetchAhead(state.entity_table, listed, i, listed.size(), detail::FetchDepth::Record);
    detail::ConstRecordRef record = state.RecordAt(listed[i]);
    if (record.Kind() != EntityKind::Edge) continue;
    const auto& data = record.As<detail::EdgeData>();
    ids.push_back(data.start);
    ids.push_back(data.end);
  }
  ids.insert(ids.end(), edges.begin(), edges.end());
  detail::SortUniqueIds(ids);
  return ids;
}

/// Steps 5 to 9. Only the curve step reads a whole list of the context: a curve joins the copy
/// when all its edges do.
CopySet GatherCopySet(const ModelState& state, std::uint64_t context,
                      std::span<const DrawingElement> elements) {
  CopySet copy;
  copy.ids = GatherElementsAndBoundaries(state, context, elements);
  std::vector<EntityId>& ids = copy.ids;
  std::vector<EntityId> curves;
  for (EntityId curve : state.contexts[context].curves) {
    detail::ConstRecordRef record = state.RecordAt(curve);
    if (record.IsDeleted()) continue;
    const std::vector<EntityId>& edges = record.Kind() == EntityKind::ArcCurve ? record.As<detail::ArcCurveData>().edges
                                                                               : record.As<detail::CurveData>().edges;
    if (std::all_of(edges.begin(), edges.end(), [&](EntityId e) { return copy.Contains(e); })) {
      curves.push_back(curve);
    }
  }
  ids.insert(ids.end(), curves.begin(), curves.end());
  detail::SortUniqueIds(ids);
  // An id can stand only in the list of its kind and in the element list; each cut list is
  // found in one walk of the context's list.
  std::map<ContextList, std::vector<EntityId>> candidates;
  for (ContextList list : kCopiedLists) candidates[list];
  copy.kinds.reserve(ids.size());
  for (EntityId id : ids) {
    const EntityKind kind = state.RecordAt(id).Kind();
    copy.kinds.push_back(kind);
    const ContextList own = detail::ListOfKind(kind);
    if (detail::IsInElementList(kind) && own != ContextList::Elements) {
      candidates[ContextList::Elements].push_back(id);
    }
    if (const auto cut = candidates.find(own); cut != candidates.end()) cut->second.push_back(id);
  }
  for (const auto& [list, members] : candidates) {
    copy.lists[list] = state.GetList(context, list).HeldAscending(members);
  }
  return copy;
}

/// Source id → its duplicate, for the ids of the copy set.
class CopyIds {
 public:
  CopyIds(const CopySet& copy, std::vector<EntityId> copies)
      : copies_(std::move(copies)), index_(copy.ids) {}

  /// Throws std::out_of_range for an id outside the copy set, as std::map::at does.
  [[nodiscard]] EntityId At(EntityId source) const { return copies_[PositionOf(source)]; }
  [[nodiscard]] bool Contains(EntityId source) const { return index_.Find(source).has_value(); }
  [[nodiscard]] std::size_t PositionOf(EntityId source) const {
    const std::optional<std::size_t> at = index_.Find(source);
    if (!at) throw std::out_of_range("id is not in the copy set");
    return *at;
  }
  [[nodiscard]] const std::vector<EntityId>& Copies() const { return copies_; }

 private:
  std::vector<EntityId> copies_;
  detail::SortedIdIndex index_;
};

/// Step 11: a copy's references point at the other copies.
void Rewire(detail::RecordRef record, const CopyIds& ids) {
  const auto map = [&ids](auto& id) { id = ids.At(id); };
  if (auto* edge = record.If<detail::EdgeData>()) {
    map(edge->start);
    map(edge->end);
    if (edge->Curve() && ids.Contains(*edge->Curve())) {
      EntityId curve = *edge->Curve();
      map(curve);
      edge->SetCurve(curve);
    } else {
      edge->SetCurve(std::nullopt);
    }
  } else if (auto* curve = record.If<detail::CurveData>()) {
    for (EntityId& e : curve->edges) map(e);
  } else if (auto* arc = record.If<detail::ArcCurveData>()) {
    for (EntityId& e : arc->edges) map(e);
  } else if (auto* loop = record.If<detail::LoopData>()) {
    map(loop->face);
    for (detail::CompactEntityId& use : loop->edge_uses) map(use);
  } else if (auto* use = record.If<detail::EdgeUseData>()) {
    map(use->edge);
    map(use->loop);
    map(use->face);
  } else if (auto* face = record.If<detail::FaceData>()) {
    for (EntityId& loop : face->loops) map(loop);
  }
}

/// Steps 10 to 13 for one transformation: the duplicates, given elements first. The table
/// hands out ids in order, so each duplicate's id is known before it is made and its record
/// is written once, in its slot, rewired already; each list takes its duplicates in one pass.
std::vector<DrawingElement> Duplicate(MutationWriter& writer, const ModelState& state,
                                      const std::weak_ptr<ModelState>& handle, std::uint64_t context,
                                      const CopySet& copy, std::span<const DrawingElement> elements) {
  const std::uint64_t firstId = state.EntityCount();
  std::vector<EntityId> copies(copy.ids.size());
  for (std::size_t i = 0; i < copies.size(); ++i) copies[i] = EntityId(firstId + i);
  const CopyIds ids(copy, std::move(copies));
  const auto write = [&](std::size_t i, detail::RecordRef record) {
    detail::ConstRecordRef source = state.RecordAt(copy.ids[i]);
    record.SetPayload(source.Payload());
    Rewire(record, ids);
  };
  const auto kindOf = [&](std::size_t i) { return state.RecordAt(copy.ids[i]).Kind(); };
  const EntityId made = writer.CreateEntities(copy.ids.size(), kindOf, write);
  CHECK(made.GetValue() == firstId, "the duplicates took ids from {} instead of {}",
        made.GetValue(), firstId);
  for (const auto& [list, members] : copy.lists) {
    std::vector<EntityId> joining;
    joining.reserve(members.size());
    for (EntityId id : members) joining.push_back(ids.At(id));
    writer.InsertMembers(context, list, joining);
  }
  std::vector<DrawingElement> result;
  std::vector<std::uint8_t> seen(copy.ids.size(), 0);
  const auto append = [&](EntityId source) {
    const std::size_t at = ids.PositionOf(source);
    if (seen[at] != 0) return;
    seen[at] = 1;
    result.emplace_back(handle, ids.Copies()[at], copy.kinds[at]);
  };
  for (const DrawingElement& element : elements) append(element.Id());
  for (EntityId id : copy.lists.at(ContextList::Elements)) append(id);
  return result;
}

/// A guide or annotation copy prepared before anything is written.
struct PreparedRecord {
  EntityKind kind;
  EntityPayload payload;
};

std::expected<PreparedRecord, ModelError> PrepareAnnotationCopy(const ModelState& state,
                                                                EntityId source,
                                                                const cgmath::Affine3<double>& t) {
  detail::ConstRecordRef record = state.RecordAt(source);
  PreparedRecord prepared{record.Kind(), record.Payload()};
  if (auto* guide = detail::PayloadIf<detail::GuideData>(&prepared.payload)) {
    guide->point = t.ApplyPoint(guide->point);
    guide->direction = t.ApplyVector(guide->direction);
    const double s = cgmath::LengthSquared(guide->direction);
    if (!cgmath::IsFinite(guide->point) || !std::isfinite(s) ||
        (s > 0.0 && s < kShrunkDirectionSquared)) {
      return std::unexpected(ModelError(ModelError::kTransform,
                                        "copy transform produces invalid guide geometry", {source}));
    }
    return prepared;
  }
  if (!detail::TransformAnnotation(prepared.payload, t)) {
    return std::unexpected(ModelError(ModelError::kTransform,
                                      "copy transform produces invalid annotation geometry", {source}));
  }
  if (auto* plane = detail::PayloadIf<detail::SectionPlaneData>(&prepared.payload)) plane->active = false;
  return prepared;
}

}  // namespace

std::expected<std::vector<DrawingElement>, ModelError> Entities::CopyEntities(
    ModelOperation& operation, std::span<const DrawingElement> elements,
    const cgmath::Affine3<double>& transformation) {
  return CopyWithTransform(operation, elements, std::span(&transformation, 1));
}

std::expected<std::vector<DrawingElement>, ModelError> Entities::CopyWithTransform(
    ModelOperation& operation, std::span<const DrawingElement> elements,
    std::span<const cgmath::Affine3<double>> transformations) {
  auto locked = detail::LockContextForEdit(*this, operation, "copy");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  using Result = std::expected<std::vector<DrawingElement>, ModelError>;
  return detail::GuardLookups("copy", [&]() -> Result {
    if (elements.empty() || transformations.empty() ||
        !std::all_of(transformations.begin(), transformations.end(), IsValidTransformation)) {
      return std::unexpected(CopyRefused());
    }
    if (std::any_of(elements.begin(), elements.end(), [&](const DrawingElement& e) {
          return Contains(e) && IsAnnotationKind(state->RecordAt(e.Id()).Kind());
        })) {
      return CopyWithAnnotations(operation, elements, transformations);
    }
    for (const DrawingElement& element : elements) {
      if (!Contains(element)) {
        return std::unexpected(
            ModelError(ModelError::kInvalidEntity, "copy entity is outside the drawing context"));
      }
      if (!IsCopyElement(state->RecordAt(element.Id()).Kind())) {
        return std::unexpected(ModelError(ModelError::kTransform, "unsupported copy element"));
      }
    }
    const CopySet copy = GatherCopySet(*state, context_, elements);

    MutationWriter writer(*state);
    std::vector<DrawingElement> result;
    for (const cgmath::Affine3<double>& transformation : transformations) {
      std::vector<DrawingElement> copies = Duplicate(writer, *state, state_, context_, copy, elements);
      if (auto placed = ApplyTransform(operation, copies, transformation, AttachedAnnotations::Stay);
          !placed) {
        return std::unexpected(std::move(placed.error()));
      }
      result.insert(result.end(), copies.begin(), copies.end());
    }
    // The merge puts loose copied edges back through edge insertion, so the elements that
    // stand for the copies afterwards are the ones it returns, in the same order.
    auto merged = detail::IntersectFaceSets(state, context_, result,
                                            static_cast<std::int32_t>(detail::MergeMode::Copy));
    if (!merged) return std::unexpected(std::move(merged.error()));
    const std::uint64_t contexts[] = {context_};
    if (std::optional<ModelError> problem =
            detail::ValidateEntities(*state, contexts, detail::HoleCheck::Complete)) {
      return std::unexpected(std::move(*problem));
    }
    writer.Commit();
    state->MarkChanged(operation.Serial(), context_,
                       kGeometryChange | kContainerChange | kTransformChange);
    return std::move(*merged);
  });
}

std::expected<std::vector<DrawingElement>, ModelError> Entities::CopyWithAnnotations(
    ModelOperation& operation, std::span<const DrawingElement> elements,
    std::span<const cgmath::Affine3<double>> transformations) {
  const std::shared_ptr<ModelState> state = state_.lock();
  std::vector<DrawingElement> annotations;
  std::vector<DrawingElement> others;
  for (const DrawingElement& element : elements) {
    if (!Contains(element)) {
      return std::unexpected(
          ModelError(ModelError::kInvalidEntity, "copy entity is outside the drawing context"));
    }
    if (!IsAnnotationKind(state->RecordAt(element.Id()).Kind())) {
      others.push_back(element);
    } else if (std::find(annotations.begin(), annotations.end(), element) == annotations.end()) {
      annotations.push_back(element);
    }
  }
  std::vector<PreparedRecord> prepared;
  for (const cgmath::Affine3<double>& transformation : transformations) {
    for (const DrawingElement& annotation : annotations) {
      auto record = PrepareAnnotationCopy(*state, annotation.Id(), transformation);
      if (!record) return std::unexpected(std::move(record.error()));
      prepared.push_back(std::move(*record));
    }
  }
  std::vector<DrawingElement> result;
  if (!others.empty()) {
    auto copied = CopyWithTransform(operation, others, transformations);
    if (!copied) return copied;
    result = std::move(*copied);
  }
  MutationWriter writer(*state);
  for (PreparedRecord& record : prepared) {
    const EntityId id = writer.CreateEntity(record.kind, std::move(record.payload));
    writer.AddToContext(context_, id);
    result.emplace_back(state_, id, record.kind);
  }
  writer.Commit();
  state->MarkChanged(operation.Serial(), context_, kGeometryChange);
  return result;
}

}  // namespace model
