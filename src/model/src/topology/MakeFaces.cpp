// Make faces: re-inserting chosen edges so that the faces they alone bound are made.
#include "cgmath/Tolerance.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "model/Entities.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/EdgeInsertionStep.h"
#include "model/src/state/Resolve.h"
#include "model/src/topology/FaceSplit.h"

namespace model {
namespace {

// Directions of the chosen edges leaving each vertex.
using DirectionTable = std::map<EntityId, std::vector<cgmath::Vector3<double>>>;

bool AllInPlane(const DirectionTable& table, EntityId vertex, const cgmath::Vector3<double>& n) {
  const auto it = table.find(vertex);
  if (it == table.end()) return true;
  return std::all_of(it->second.begin(), it->second.end(),
                     [&](const cgmath::Vector3<double>& d) { return std::abs(cgmath::Dot(d, n)) <= cgmath::kDistanceTolerance; });
}

std::size_t DirectionCount(const DirectionTable& table, EntityId vertex) {
  const auto it = table.find(vertex);
  return it == table.end() ? 0 : it->second.size();
}

// An edge between two parallel faces whose chosen neighbours at both ends lie in their plane
// cannot bound a new face.
bool BetweenCoplanarFaces(const std::vector<Face>& faces, const DirectionTable& table,
                          EntityId start, EntityId end) {
  if (faces.size() < 2) return false;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const std::optional<cgmath::Vector3<double>> a = faces[i].Normal();
    if (!a) continue;
    for (std::size_t j = i + 1; j < faces.size(); ++j) {
      const std::optional<cgmath::Vector3<double>> b = faces[j].Normal();
      if (!b || cgmath::Length(cgmath::Cross(*a, *b)) > cgmath::kDistanceTolerance) continue;
      return AllInPlane(table, start, *a) && AllInPlane(table, end, *a);
    }
  }
  return false;
}

}  // namespace

}  // namespace model

namespace model::detail {

std::expected<std::vector<Face>, ModelError> MakeFacesWith(const Entities& context,
                                                           ModelOperation& operation,
                                                           std::span<const Edge> edges,
                                                           const InsertEdgeStep& insert) {
  const std::weak_ptr<ModelState>& weak = context.State();
  const std::uint64_t index = context.Context();
  const std::shared_ptr<detail::ModelState> state = weak.lock();
  std::set<EntityId> selected;
  for (const Edge& edge : edges) {
    const std::shared_ptr<detail::ModelState> edgeState = edge.State().lock();
    if (!state || edgeState != state || !edge.IsValid() || !context.Contains(edge)) {
      return std::unexpected(
          ModelError(ModelError::kInvalidEntity, "the edges must belong to this context"));
    }
    selected.insert(edge.Id());
  }

  DirectionTable directions;
  for (EntityId id : selected) {
    const Edge edge(weak, id);
    const Vertex start = edge.Start();
    const Vertex end = edge.End();
    const cgmath::Vector3<double> d = end.Position() - start.Position();
    const cgmath::Vector3<double> unit = d / cgmath::Length(d);
    directions[start.Id()].push_back(unit);
    directions[end.Id()].push_back(-unit);
  }

  if (!state) return std::vector<Face>{};
  // The first insertion makes the operation check; the writer opens only under an open
  // operation, so that the insertions commit or roll back together.
  auto locked = LockContextForEdit(context, operation, "edge insertion");
  if (!locked) {
    if (edges.empty()) return std::vector<Face>{};
    return std::unexpected(std::move(locked.error()));
  }
  MutationWriter writer(*state);

  FaceFill fill;
  fill.fill = true;
  fill.includeExisting = true;
  fill.accept = [&selected](std::span<const Edge> boundary) {
    return std::all_of(boundary.begin(), boundary.end(),
                       [&](const Edge& e) { return selected.contains(e.Id()); });
  };

  std::set<EntityId> existing;
  for (EntityId id : state->contexts[index].faces) {
    if (!state->RecordAt(id).IsDeleted()) existing.insert(id);
  }
  std::set<EntityId> made;
  std::vector<Face> result;
  for (const Edge& edge : edges) {
    // An earlier re-insertion can divide a chosen edge: the erased edge bounds nothing.
    if (!edge.IsValid()) continue;
    const std::vector<Face> before = edge.Faces();
    const EntityId start = edge.Start().Id();
    const EntityId end = edge.End().Id();
    if (BetweenCoplanarFaces(before, directions, start, end)) continue;
    if (before.size() == 1 && made.contains(before.front().Id()) &&
        DirectionCount(directions, start) == 2 && DirectionCount(directions, end) == 2) {
      continue;
    }
    auto inserted = insert(edge.Start().Position(), edge.End().Position(), fill);
    if (!inserted) return std::unexpected(inserted.error());
    if (!edge.IsValid()) continue;
    for (const Face& face : edge.Faces()) {
      if (std::find(before.begin(), before.end(), face) != before.end()) continue;
      if (made.insert(face.Id()).second) result.push_back(face);
    }
  }
  // A later re-insertion can replace a face an earlier one made (when it divides one of its
  // edges): only faces that still exist come back, and those that replaced them join after.
  std::erase_if(result, [](const Face& face) { return !face.IsValid(); });
  for (EntityId id : state->contexts[index].faces) {
    if (existing.contains(id) || made.contains(id) || state->RecordAt(id).IsDeleted()) continue;
    const std::vector<detail::LoopRecord> loops =
        detail::FaceLoopRecords(*state, detail::PayloadOf<detail::FaceData>(*state, id));
    const bool bounded = std::ranges::any_of(loops, [&](const detail::LoopRecord& loop) {
      return std::ranges::any_of(loop.edges, [&](EntityId edge) { return selected.contains(edge); });
    });
    if (bounded) result.emplace_back(weak, id);
  }
  writer.Commit();
  return result;
}

}  // namespace model::detail

namespace model {

std::expected<std::vector<Face>, ModelError> Entities::MakeFaces(ModelOperation& operation,
                                                                std::span<const Edge> edges) {
  return detail::MakeFacesWith(*this, operation, edges, detail::AddEdgeStep(*this, operation));
}

}  // namespace model
