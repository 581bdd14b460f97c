// Making containers: drawing elements moved into a new group or component (with copies of
// the edges and vertices that staying geometry still needs, and curves split where the
// selection cuts them), empty groups, and placed component instances.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <numbers>
#include <optional>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/TransformationCheck.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/DenseIdSet.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/state/SortedIdMap.h"
#include "model/src/validation/FaceHoleValidation.h"
#include "model/src/validation/ModelValidator.h"
#include "model/src/state/RecordPrefetch.h"

namespace model {
namespace {

using detail::ContextList;
using detail::DrawingContextData;
using detail::EdgeData;
using detail::ModelState;
using detail::MutationWriter;
using IdMap = detail::SortedIdMap;

constexpr detail::ChangeCategories kCreationCategories =
    kGeometryChange | kContainerChange | kTransformChange;

/// Edges, faces, instances, groups, guides, texts, dimensions and section planes.
constexpr std::uint32_t kContainerElementMask = 0xBB42;

bool IsContainerElement(EntityKind kind) {
  const auto bit = static_cast<std::uint32_t>(kind);
  return bit < 16 && ((kContainerElementMask >> bit) & 1u) != 0;
}

bool IsLive(const ModelState& state, EntityId id) { return !state.RecordAt(id).IsDeleted(); }

/// Membership tests against one sorted list for ids that mostly come ascending: each search
/// starts where the last one ended and widens in doubling steps, so a long ascending run
/// costs about one merge of the two and a short one a few bisections.
class SortedListCursor {
 public:
  explicit SortedListCursor(const detail::IdList& list) : ids_(list), list_(list.Slots()) {}

  [[nodiscard]] bool Holds(EntityId id) {
    if (at_ > 0 && !(list_[at_ - 1] < id)) at_ = 0;  // out of order: search from the start
    std::size_t low = at_;
    std::size_t high = at_;
    for (std::size_t step = 1; high < list_.size() && list_[high] < id; step *= 2) {
      low = high + 1;
      high = at_ + step;
    }
    high = std::min(high, list_.size());
    at_ = list_.LowerBound(low, high, id);
    return at_ < list_.size() && list_[at_] == id && !ids_.IsRemovedSlot(at_);
  }

 private:
  const detail::IdList& ids_;
  // Every slot, removed ones too; still ascending.
  detail::IdSlots list_;
  std::size_t at_ = 0;
};

SortedListCursor SourceList(const ModelState& state, std::uint64_t source, ContextList list) {
  return SortedListCursor(state.GetList(source, list));
}

/// The working sets of one MakeContainer call over the source context as it was.
struct ContainerSplit {
  std::uint64_t source = 0;
  std::uint64_t target = 0;
  /// Ascending.
  std::vector<EntityId> selected;
  /// `selected` once it is closed, for tests one per edge use, edge and vertex.
  detail::DenseIdSet selectedSet;
  /// The selected edges and vertices that staying geometry still uses, ascending.
  std::vector<EntityId> sharedSelected;
  detail::DenseIdSet sharedSet;
  /// The source's curves when the call began.
  std::vector<EntityId> curves;
  IdMap ids;
  /// The selected edges the source lists, ascending, with their ends and whether a curve
  /// holds them, as read while closing the selection.
  struct EdgeEnds {
    EntityId edge;
    EntityId start;
    EntityId end;
    bool curved = false;
  };
  std::vector<EdgeEnds> edge_ends;
  /// Each selected edge use with the edge it uses, in the order the faces' loops list them.
  std::vector<std::pair<EntityId, EntityId>> use_edges;

  bool IsSelected(EntityId id) const { return selectedSet.Has(id); }
  /// What a selected id maps to: its copy when staying geometry uses it, else itself.
  EntityId MappedSelected(EntityId id) const { return sharedSet.Has(id) ? ids.At(id) : id; }
};

/// An edge stays when it is live and not selected, or when a staying edge use uses it.
/// `sharedEdges` holds the selected edges staying edge uses use, ascending.
bool IsStayingEdge(const ModelState& state, const ContainerSplit& split,
                   const std::vector<EntityId>& sharedEdges, EntityId edge) {
  if (split.IsSelected(edge)) return detail::SortedHas(sharedEdges, edge);
  return IsLive(state, edge) && state.ListContains(split.source, ContextList::Edges, edge);
}

/// A selection holding this share of a context's uses or edges or more is closed by one
/// pass over the context's list instead of one index lookup per selected item; both find
/// the same live listed uses and edges.
constexpr std::size_t kScanShare = 4;

/// Step 5: the given faces bring their loops, edge uses and edges.
void WalkFaces(const ModelState& state, ContainerSplit& split) {
  std::vector<EntityId>& selected = split.selected;
  detail::SortUniqueIds(selected);
  const std::vector<EntityId> given = selected;
  SortedListCursor sourceFaces = SourceList(state, split.source, ContextList::Faces);
  for (std::size_t i = 0; i < given.size(); ++i) {
    detail::FetchAhead(state.entity_table, given, i, given.size(), detail::FetchDepth::FaceBoundary);
    const EntityId face = given[i];
    if (!sourceFaces.Holds(face)) continue;
    for (EntityId loop : state.RecordAt(face).As<detail::FaceData>().loops) {
      selected.push_back(loop);
      for (EntityId use : state.RecordAt(loop).As<detail::LoopData>().edge_uses) {
        const EntityId edge = state.RecordAt(use).As<detail::EdgeUseData>().edge;
        selected.push_back(use);
        selected.push_back(edge);
        split.use_edges.emplace_back(use, edge);
      }
    }
  }
  detail::SortUniqueIds(selected);
  split.selectedSet = detail::DenseIdSet(selected);
}

/// Step 6: the selected edges (ascending) that a live edge use outside the selection uses.
std::vector<EntityId> SharedEdges(ModelState& state, const ContainerSplit& split,
                                  const std::vector<EntityId>& selectedEdges) {
  std::vector<EntityId> shared;
  const detail::IdList& uses = state.GetList(split.source, ContextList::EdgeUses);
  if (split.use_edges.size() * kScanShare < uses.size()) {
    for (EntityId edge : selectedEdges) {
      const std::span<const EntityId> users = state.EdgeUsesOfEdge(split.source, edge);
      if (std::any_of(users.begin(), users.end(), [&](EntityId use) { return !split.IsSelected(use); })) {
        shared.push_back(edge);
      }
    }
    return shared;
  }
  std::vector<EntityId> used;
  for (std::size_t slot = uses.LiveSlotFrom(0); slot < uses.SlotCount(); slot = uses.LiveSlotFrom(slot + 1)) {
    const EntityId use = uses.AtSlot(slot);
    if (split.IsSelected(use)) continue;
    detail::ConstRecordRef record = state.RecordAt(use);
    if (record.IsDeleted()) continue;
    const EntityId edge = record.As<detail::EdgeUseData>().edge;
    if (split.IsSelected(edge)) used.push_back(edge);
  }
  detail::SortUniqueIds(used);
  std::set_intersection(used.begin(), used.end(), selectedEdges.begin(), selectedEdges.end(),
                        std::back_inserter(shared));
  return shared;
}

/// Step 7: the ends of the selected edges, ascending; the selection holds no vertex of its
/// own (a vertex is not a container element), so these are its vertices.
std::vector<EntityId> ReadEdgeEnds(const ModelState& state, ContainerSplit& split,
                                   const std::vector<EntityId>& selectedEdges) {
  std::vector<EntityId> ends;
  ends.reserve(2 * selectedEdges.size());
  split.edge_ends.reserve(selectedEdges.size());
  for (std::size_t i = 0; i < selectedEdges.size(); ++i) {
    detail::FetchAhead(state.entity_table, selectedEdges, i, selectedEdges.size(), detail::FetchDepth::Record);
    const EdgeData& data = state.RecordAt(selectedEdges[i]).As<EdgeData>();
    ends.push_back(data.start);
    ends.push_back(data.end);
    split.edge_ends.push_back({selectedEdges[i], data.start, data.end, data.Curve().has_value()});
  }
  detail::SortUniqueIds(ends);
  return ends;
}

/// Step 8: the vertices among the ascending `ends` that a staying edge ends at.
std::vector<EntityId> SharedVertices(ModelState& state, const ContainerSplit& split,
                                     const std::vector<EntityId>& ends,
                                     const std::vector<EntityId>& sharedEdges) {
  const auto isVertex = [&](EntityId id) { return state.RecordAt(id).Kind() == EntityKind::Vertex; };
  std::vector<EntityId> shared;
  const detail::IdList& edges = state.GetList(split.source, ContextList::Edges);
  if (split.edge_ends.size() * kScanShare < edges.size()) {
    for (std::size_t i = 0; i < ends.size(); ++i) {
      detail::FetchAhead(state.entity_table, ends, i, ends.size(), detail::FetchDepth::Record);
      const EntityId vertex = ends[i];
      if (!isVertex(vertex)) continue;
      // IsStayingEdge makes no index lookup, so the span stays valid.
      const std::span<const EntityId> at = state.EdgesAtVertex(split.source, vertex);
      if (std::any_of(at.begin(), at.end(),
                      [&](EntityId edge) { return IsStayingEdge(state, split, sharedEdges, edge); })) {
        shared.push_back(vertex);
      }
    }
    return shared;
  }
  std::vector<EntityId> kept;
  for (std::size_t slot = edges.LiveSlotFrom(0); slot < edges.SlotCount(); slot = edges.LiveSlotFrom(slot + 1)) {
    const EntityId edge = edges.AtSlot(slot);
    if (split.IsSelected(edge) && !detail::SortedHas(sharedEdges, edge)) continue;  // it moves
    detail::ConstRecordRef record = state.RecordAt(edge);
    if (record.IsDeleted()) continue;
    const EdgeData& data = record.As<EdgeData>();
    for (EntityId end : {data.start, data.end}) {
      if (split.IsSelected(end)) kept.push_back(end);
    }
  }
  detail::SortUniqueIds(kept);
  std::set_intersection(kept.begin(), kept.end(), ends.begin(), ends.end(), std::back_inserter(shared));
  std::erase_if(shared, [&](EntityId id) { return !isVertex(id); });
  return shared;
}

/// Steps 5 to 8: faces bring their boundaries; what staying geometry uses stays too. Reads
/// the selection and what touches it, or the source's lists once for a large selection.
void CloseSelection(ModelState& state, ContainerSplit& split) {
  WalkFaces(state, split);
  std::vector<EntityId> selectedEdges;
  SortedListCursor sourceEdges = SourceList(state, split.source, ContextList::Edges);
  for (EntityId id : split.selected) {
    if (sourceEdges.Holds(id)) selectedEdges.push_back(id);
  }
  const std::vector<EntityId> sharedEdges = SharedEdges(state, split, selectedEdges);
  const std::vector<EntityId> ends = ReadEdgeEnds(state, split, selectedEdges);
  split.selected.insert(split.selected.end(), ends.begin(), ends.end());
  detail::SortUniqueIds(split.selected);
  split.selectedSet = detail::DenseIdSet(split.selected);
  const std::vector<EntityId> sharedVertices = SharedVertices(state, split, ends, sharedEdges);
  split.sharedSelected.resize(sharedEdges.size() + sharedVertices.size());
  std::merge(sharedEdges.begin(), sharedEdges.end(), sharedVertices.begin(), sharedVertices.end(),
             split.sharedSelected.begin());
  detail::SortUniqueIds(split.sharedSelected);
  split.sharedSet = detail::DenseIdSet(split.sharedSelected);
}

/// Steps 9 and 10: copies of shared vertices and edges, and the moved topology pointed at
/// what it now uses.
void MapAndRewire(MutationWriter& writer, ContainerSplit& split) {
  const ModelState& state = writer.State();
  split.ids.Reserve(split.selected.size());
  for (EntityId id : split.selected) {
    // Only vertices and edges are shared.
    const bool shared = split.sharedSet.Has(id);
    split.ids.Append(id, shared ? writer.CreateEntity(state.RecordAt(id).Kind(), state.RecordAt(id).Payload()) : id);
  }
  // Only records that change are written: a moved edge whose ends moved with it, outside
  // any curve, and a moved use whose edge moved are left as they are, unsaved. The ends of
  // selected edges and the edges of selected uses are selected; a copy has its original's
  // payload.
  for (const ContainerSplit::EdgeEnds& edge : split.edge_ends) {
    const EntityId mapped = split.MappedSelected(edge.edge);
    const EntityId start = split.MappedSelected(edge.start);
    const EntityId end = split.MappedSelected(edge.end);
    if (mapped == edge.edge && start == edge.start && end == edge.end && !edge.curved) continue;
    EdgeData& data = writer.Modify(mapped).As<EdgeData>();
    data.start = start;
    data.end = end;
    data.SetCurve(std::nullopt);
  }
  SortedListCursor sourceUses = SourceList(state, split.source, ContextList::EdgeUses);
  for (const auto& [use, edge] : split.use_edges) {
    const EntityId mapped = split.MappedSelected(edge);
    if (mapped == edge || !sourceUses.Holds(use)) continue;
    writer.Modify(use).As<detail::EdgeUseData>().edge = mapped;
  }
}

/// Step 11: every mapped id joins the new context's list; what moved leaves the source's.
/// The lists go in their order and the context of the lower index first, so the writer's
/// journal receives the changes ascending and need not sort them.
void MoveMemberships(MutationWriter& writer, const ContainerSplit& split) {
  static constexpr ContextList kOrder[] = {
      ContextList::Elements,  ContextList::Vertices, ContextList::Guides,
      ContextList::Annotations, ContextList::Edges,  ContextList::EdgeUses,
      ContextList::Loops,     ContextList::Faces,    ContextList::Instances,
      ContextList::Groups};
  static_assert(std::ranges::is_sorted(kOrder));
  // An id stands only in the list of its kind and in the element list.
  const ModelState& state = writer.State();
  constexpr std::size_t kLists = static_cast<std::size_t>(ContextList::Layers) + 1;
  const auto slot = [](ContextList list) { return static_cast<std::size_t>(list); };
  std::array<std::vector<detail::SortedIdMap::Entry>, kLists> listed;
  std::array<std::optional<SortedListCursor>, kLists> sourceLists;
  for (ContextList list : kOrder) sourceLists[slot(list)].emplace(SourceList(state, split.source, list));
  // The entries come ascending, so each list's cursor only moves on.
  const auto note = [&](ContextList list, const detail::SortedIdMap::Entry& entry) {
    std::optional<SortedListCursor>& cursor = sourceLists[slot(list)];
    if (cursor && cursor->Holds(entry.first)) listed[slot(list)].push_back(entry);
  };
  for (const detail::SortedIdMap::Entry& entry : split.ids) {
    const EntityKind kind = state.RecordAt(entry.first).Kind();
    const ContextList own = detail::ListOfKind(kind);
    if (detail::IsInElementList(kind) && own != ContextList::Elements) note(ContextList::Elements, entry);
    note(own, entry);
  }
  const auto join = [&] {
    for (ContextList list : kOrder) {
      std::vector<EntityId> joining;
      joining.reserve(listed[slot(list)].size());
      for (const auto& [id, mapped] : listed[slot(list)]) joining.push_back(mapped);
      // The copies' ids are above every moved one and made in the order of what they copy.
      detail::SortUniqueIds(joining);
      writer.InsertMembers(split.target, list, joining);
    }
  };
  const auto leave = [&] {
    for (ContextList list : kOrder) {
      std::vector<EntityId> moved;
      moved.reserve(listed[slot(list)].size());
      for (const auto& [id, mapped] : listed[slot(list)]) {
        if (mapped == id) moved.push_back(id);
      }
      writer.RemoveMembers(split.source, list, moved);
    }
  };
  if (split.source < split.target) {
    leave();
    join();
  } else {
    join();
    leave();
  }
}

/// The angle of `p` about the arc, taken on from a0 in the arc's direction.
double ArcAngleOf(const detail::ArcCurveData& arc, const cgmath::Point3<double>& p) {
  const double d = arc.start_angle <= arc.end_angle ? 1.0 : -1.0;
  const cgmath::Vector3<double> r = p - arc.center;
  const double theta =
      std::atan2(cgmath::Dot(cgmath::Cross(arc.normal, arc.x_axis), r), cgmath::Dot(arc.x_axis, r));
  double t = std::fmod((theta - arc.start_angle) * d, 2.0 * std::numbers::pi);
  if (t < 0.0) t += 2.0 * std::numbers::pi;
  return arc.start_angle + d * t;
}

/// One side of a cut curve: which of its edges (by position) lie there, in which context.
struct CurveSide {
  std::uint64_t context;
  std::vector<std::vector<std::size_t>> runs;
};

std::vector<std::vector<std::size_t>> RunsOf(const std::vector<EntityId>& edges,
                                             const auto& inSide, bool closed) {
  std::vector<std::vector<std::size_t>> runs;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (!inSide(edges[i])) continue;
    if (i == 0 || !inSide(edges[i - 1])) runs.emplace_back();
    runs.back().push_back(i);
  }
  const std::size_t n = edges.size();
  if (closed && runs.size() >= 2 && runs.front().front() == 0 && runs.back().back() == n - 1) {
    std::vector<std::size_t> joined = std::move(runs.back());
    joined.insert(joined.end(), runs.front().begin(), runs.front().end());
    runs.front() = std::move(joined);
    runs.pop_back();
  }
  std::erase_if(runs, [n](const auto& run) { return run.size() < 2 && run.size() != n; });
  return runs;
}

const cgmath::Point3<double>& PositionOf(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<detail::VertexData>().position;
}

/// The payload of the curve made from `run`: its edges and, for an arc cut short, the
/// angles where the run starts and ends.
detail::EntityPayload RunPayload(const ModelState& state, const detail::EntityPayload& cut,
                                 const std::vector<EntityId>& edges,
                                 const std::vector<std::size_t>& run,
                                 const std::vector<EntityId>& runEdges) {
  if (const auto* curve = std::get_if<detail::CurveData>(&cut)) {
    detail::CurveData data = *curve;
    data.edges = runEdges;
    return data;
  }
  detail::ArcCurveData arc = detail::PayloadAs<detail::ArcCurveData>(cut);
  arc.edges = runEdges;
  const std::size_t n = edges.size();
  if (run.size() == n) return arc;
  const detail::ArcCurveData& original = detail::PayloadAs<detail::ArcCurveData>(cut);
  const double d = original.start_angle <= original.end_angle ? 1.0 : -1.0;
  const auto startOf = [&](std::size_t position) {
    return PositionOf(state, state.RecordAt(edges[position]).As<EdgeData>().start);
  };
  arc.start_angle = run.front() == 0 ? original.start_angle : ArcAngleOf(original, startOf(run.front()));
  arc.end_angle =
      run.back() == n - 1 ? original.end_angle : ArcAngleOf(original, startOf(run.back() + 1));
  while ((arc.end_angle - arc.start_angle) * d <= 0.0) arc.end_angle += 2.0 * std::numbers::pi * d;
  arc.full_circle = false;
  return arc;
}

/// Step 12: a curve the selection cuts becomes one curve per stretch of two or more edges
/// on each side; the first keeps the curve's id.
void SplitCutCurves(MutationWriter& writer, const ContainerSplit& split) {
  ModelState& state = writer.State();
  for (EntityId curve : split.curves) {
    if (!IsLive(state, curve)) continue;
    detail::ConstRecordRef record = state.RecordAt(curve);
    const EntityKind kind = record.Kind();
    const detail::EntityPayload cut = record.Payload();
    const std::vector<EntityId> edges = kind == EntityKind::ArcCurve
                                            ? detail::PayloadAs<detail::ArcCurveData>(cut).edges
                                            : std::get<detail::CurveData>(cut).edges;
    if (std::none_of(edges.begin(), edges.end(), [&](EntityId e) { return split.ids.Contains(e); })) {
      continue;
    }
    // Edges still hold the vertices they had: the moved ones were only re-pointed at
    // copies in the same places.
    const EdgeData& first = state.RecordAt(edges.front()).As<EdgeData>();
    const EdgeData& last = state.RecordAt(edges.back()).As<EdgeData>();
    const bool closed = cgmath::DistanceSquared(PositionOf(state, first.start),
                                                PositionOf(state, last.end)) <=
                        cgmath::kSquaredDistanceTolerance;
    for (EntityId edge : edges) {
      if (IsLive(state, edge) && !split.ids.Contains(edge)) {
        writer.Modify(edge).As<EdgeData>().SetCurve(std::nullopt);
      }
    }
    const auto staying = [&](EntityId e) { return IsStayingEdge(state, split, split.sharedSelected, e); };
    const auto moving = [&](EntityId e) { return split.ids.Contains(e); };
    const CurveSide sides[] = {{split.source, RunsOf(edges, staying, closed)},
                               {split.target, RunsOf(edges, moving, closed)}};
    bool reused = false;
    for (const CurveSide& side : sides) {
      const bool onTarget = side.context == split.target;
      for (const auto& run : side.runs) {
        std::vector<EntityId> runEdges;
        for (std::size_t position : run) {
          runEdges.push_back(onTarget ? split.ids.At(edges[position]) : edges[position]);
        }
        detail::EntityPayload payload = RunPayload(state, cut, edges, run, runEdges);
        EntityId id = curve;
        if (reused) {
          id = writer.CreateEntity(kind, std::move(payload));
        } else {
          writer.Modify(curve).SetPayload(std::move(payload));
          if (onTarget) writer.SetMember(split.source, ContextList::Curves, curve, false);
          reused = true;
        }
        writer.SetMember(side.context, ContextList::Curves, id, true);
        for (EntityId edge : runEdges) writer.Modify(edge).As<EdgeData>().SetCurve(id);
      }
    }
    if (!reused) writer.DeleteEntity(curve);
  }
}

/// The new context takes over the bounds entries of what moved into it: the copies are in
/// the places of their originals and rewired edges and uses point at such copies. Only the
/// curves, cut anew, are recomputed.
void CarryBounds(ModelState& state, const ContainerSplit& split) {
  std::vector<std::pair<EntityId, EntityId>> copies;
  for (const auto& [id, mapped] : split.ids) {
    if (mapped != id) copies.emplace_back(id, mapped);
  }
  const std::vector<EntityId> curves = state.contexts[split.target].curves.ToVector();
  state.CarryDerivedEntries(split.target, copies, curves);
}

/// Steps 13 and 14: the definition of the new context and its container in the source.
EntityId CreateContainer(MutationWriter& writer, std::uint64_t parent, EntityKind kind,
                         const cgmath::Affine3<double>& placement, EntityId definition) {
  detail::ContainerData data;
  data.definition = definition;
  data.transformation = placement;
  const EntityId id = writer.CreateEntity(kind, std::move(data));
  writer.SetMember(parent, kind == EntityKind::Group ? ContextList::Groups : ContextList::Instances,
                   id, true);
  writer.SetMember(parent, ContextList::Elements, id, true);
  return id;
}

EntityId CreateDefinition(MutationWriter& writer, std::uint64_t contents, std::string name) {
  detail::DefinitionData data;
  data.name = std::move(name);
  data.context = contents;
  const EntityId id = writer.CreateEntity(EntityKind::ComponentDefinition, std::move(data));
  writer.SetMember(0, ContextList::Definitions, id, true);
  return id;
}

}  // namespace

std::expected<DrawingElement, ModelError> Entities::MakeContainer(
    ModelOperation& operation, std::span<const DrawingElement> elements, EntityKind kind,
    std::string name) {
  auto locked = detail::LockContextForEdit(*this, operation, "container creation");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  return detail::GuardLookups(
      "container creation", [&]() -> std::expected<DrawingElement, ModelError> {
        if (kind != EntityKind::Group && kind != EntityKind::ComponentInstance) {
          return std::unexpected(ModelError(ModelError::kInvalidOperation,
                                            "a container is a group or a component instance"));
        }
        ContainerSplit split;
        for (const DrawingElement& element : elements) {
          if (!Contains(element)) {
            return std::unexpected(
                ModelError(ModelError::kInvalidEntity, "element is outside the drawing context"));
          }
          if (!IsContainerElement(state->RecordAt(element.Id()).Kind())) {
            return std::unexpected(ModelError(ModelError::kGeometry, "unsupported container element"));
          }
          split.selected.push_back(element.Id());
        }
        if (split.selected.empty()) {
          return std::unexpected(ModelError(ModelError::kGeometry, "cannot contain an empty selection"));
        }

        // Moved geometry keeps its records and places, so the new context can take over the
        // bounds entries it had here when they are up to date.
        const bool carryBounds = state->DerivedEntriesCurrent(context_);
        MutationWriter writer(*state);
        split.source = context_;
        split.curves = state->contexts[context_].curves.ToVector();
        split.target = writer.CreateContext();
        CloseSelection(*state, split);
        MapAndRewire(writer, split);
        MoveMemberships(writer, split);
        SplitCutCurves(writer, split);
        const EntityId definition = CreateDefinition(writer, split.target, std::move(name));
        const EntityId container = CreateContainer(writer, context_, kind, cgmath::Affine3<double>::Identity(), definition);
        const std::uint64_t contexts[] = {context_, split.target};
        if (std::optional<ModelError> problem =
                detail::ValidateEntities(*state, contexts, detail::HoleCheck::Complete)) {
          return std::unexpected(std::move(*problem));
        }
        if (carryBounds) CarryBounds(*state, split);
        writer.Commit();
        state->MarkChanged(operation.Serial(), context_, kCreationCategories);
        state->MarkChanged(operation.Serial(), split.target, kCreationCategories);
        return DrawingElement(state_, container, kind);
      });
}

std::expected<Group, ModelError> Entities::MakeGroup(ModelOperation& operation,
                                                     std::span<const DrawingElement> elements) {
  auto made = MakeContainer(operation, elements, EntityKind::Group, {});
  if (!made) return std::unexpected(std::move(made.error()));
  return Group(state_, made->Id());
}

std::expected<ComponentInstance, ModelError> Entities::AddComponent(
    ModelOperation& operation, std::span<const DrawingElement> elements, std::string name) {
  auto made = MakeContainer(operation, elements, EntityKind::ComponentInstance, std::move(name));
  if (!made) return std::unexpected(std::move(made.error()));
  return ComponentInstance(state_, made->Id(), EntityKind::ComponentInstance);
}

std::expected<Group, ModelError> Entities::AddGroup(ModelOperation& operation) {
  auto locked = detail::LockContextForEdit(*this, operation, "group creation");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  if (!IsValid()) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "drawing context is invalid", {}, {context_}));
  }
  MutationWriter writer(*state);
  const std::uint64_t contents = writer.CreateContext();
  const EntityId definition = CreateDefinition(writer, contents, {});
  const EntityId group = CreateContainer(writer, context_, EntityKind::Group,
                                         cgmath::Affine3<double>::Identity(), definition);
  writer.Commit();
  state->MarkChanged(operation.Serial(), context_, kCreationCategories);
  state->MarkChanged(operation.Serial(), contents, kCreationCategories);
  return Group(state_, group);
}

std::expected<ComponentInstance, ModelError> Entities::AddInstance(
    ModelOperation& operation, const ComponentDefinition& definition,
    const cgmath::Affine3<double>& transformation) {
  auto locked = detail::LockContextForEdit(*this, operation, "placing a component");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  return detail::GuardLookups(
      "placing a component", [&]() -> std::expected<ComponentInstance, ModelError> {
        if (!IsValid()) {
          return std::unexpected(
              ModelError(ModelError::kInvalidEntity, "drawing context is invalid", {}, {context_}));
        }
        if (definition.State().lock() != state || !definition.IsValid() ||
            state->RecordAt(definition.Id()).Kind() != EntityKind::ComponentDefinition) {
          return std::unexpected(
              ModelError(ModelError::kInvalidEntity, "the component definition is not in this model"));
        }
        if (!IsValidTransformation(transformation)) {
          return std::unexpected(ModelError(
              ModelError::kTransform, "placing a component requires a finite invertible transform"));
        }
        MutationWriter writer(*state);
        for (EntityId user : state->InstancesOfDefinition(definition.Id())) {
          if (state->RecordAt(user).Kind() == EntityKind::Group) {
            return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                              "a group's definition can't be placed as a component",
                                              {definition.Id()}));
          }
        }
        const EntityId instance = CreateContainer(writer, context_, EntityKind::ComponentInstance,
                                                  transformation, definition.Id());
        const std::uint64_t seed[] = {context_};
        if (detail::ValidateDefinitionCycles(*state, seed)) {
          return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                            "a component can't be placed inside its own definition",
                                            {definition.Id()}, {context_}));
        }
        writer.Commit();
        state->MarkChanged(operation.Serial(), context_, kCreationCategories);
        return ComponentInstance(state_, instance, EntityKind::ComponentInstance);
      });
}

}  // namespace model
