// Fixtures of the clipboard tests: definitions, containers, boxes, materials and layers
// written through a mutation writer into any context of a model.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/EntitySnapshot.h"
#include "model/src/edits/EntitySnapshotData.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {

// Writes test content straight into a model: a writing helper creates an entity record, then
// enters its id into the lists of a context, because creating a record and listing it are separate
// steps. Definitions, materials and layers are listed in context 0, while containers and geometry
// go into the context the caller names. NewDefinition also opens a context for the definition's
// own contents and returns its index, so a Mesher can fill it and NewContainer can place it
// elsewhere by the definition's id. The closing functions read a ModelState back, to compare what
// a context holds or to step from a container to its definition's context.
struct DefinitionRef {
  EntityId id;
  std::uint64_t context = 0;
};

inline DefinitionRef NewDefinition(detail::MutationWriter& w, std::string name,
                                   bool facesCamera = false) {
  // The context comes first because the definition's record stores its index.
  const std::uint64_t context = w.CreateContext();
  detail::DefinitionData data;
  data.name = std::move(name);
  data.context = context;
  data.faces_camera = facesCamera;
  const EntityId id = w.CreateEntity(EntityKind::ComponentDefinition, std::move(data));
  w.SetMember(0, detail::ContextList::Definitions, id, true);
  return {id, context};
}

// Any kind other than Group is filed under Instances, so pass only a group or instance kind.
inline EntityId NewContainer(detail::MutationWriter& w, std::uint64_t context, EntityId definition,
                             EntityKind kind, const Transform& placement = Transform::Identity()) {
  detail::ContainerData data;
  data.definition = definition;
  data.transformation = placement;
  const EntityId id = w.CreateEntity(kind, std::move(data));
  w.SetMember(context, kind == EntityKind::Group ? detail::ContextList::Groups
                                                 : detail::ContextList::Instances,
              id, true);
  w.SetMember(context, detail::ContextList::Elements, id, true);
  return id;
}

inline EntityId NewMaterial(detail::MutationWriter& w, std::string name,
                            std::shared_ptr<const ImageTexture> texture = nullptr) {
  detail::MaterialData data;
  data.name = std::move(name);
  // The colour is the same for each material made here; these fractions are exact in binary, so
  // they compare equal without a tolerance.
  data.color = {0.5f, 0.25f, 0.125f, 1.0f};
  data.texture = std::move(texture);
  const EntityId id = w.CreateEntity(EntityKind::Material, std::move(data));
  w.SetMember(0, detail::ContextList::Materials, id, true);
  return id;
}

inline EntityId NewLayer(detail::MutationWriter& w, std::string name) {
  detail::LayerData data;
  data.name = std::move(name);
  const EntityId id = w.CreateEntity(EntityKind::Layer, std::move(data));
  w.SetMember(0, detail::ContextList::Layers, id, true);
  return id;
}

/// Vertices and edges of a context, shared by the faces laid over them.
class Mesher {
 public:
  // The writer is held by reference and must outlive the mesher. The lookup tables belong to one
  // mesher, so a second one on the same context shares no vertices or edges with the first.
  Mesher(detail::MutationWriter& w, std::uint64_t context) : w_(w), context_(context) {}

  // Vertices are shared on exactly equal coordinates, with no tolerance: 0.1 + 0.2 and 0.3 give
  // two vertices.
  EntityId Vertex(const Point& p) {
    const auto key = std::tuple{p.x, p.y, p.z};
    if (const auto it = vertices_.find(key); it != vertices_.end()) return it->second;
    const EntityId id = w_.CreateEntity(EntityKind::Vertex, detail::VertexData{p});
    w_.AddToContext(context_, id);
    vertices_.emplace(key, id);
    return id;
  }

  /// The edge between two vertices and whether it runs from b to a.
  std::pair<EntityId, bool> Edge(EntityId a, EntityId b, std::optional<EntityId> material = {}) {
    // A pair is stored once, in the direction of its first use. If one face creates a to b, a
    // neighbour asking for b to a gets the same id with true. A found edge keeps its material; the
    // argument counts only on creation.
    if (const auto it = edges_.find({b, a}); it != edges_.end()) return {it->second, true};
    if (const auto it = edges_.find({a, b}); it != edges_.end()) return {it->second, false};
    detail::EdgeData data;
    data.start = a;
    data.end = b;
    data.SetMaterial(material);
    const EntityId id = w_.CreateEntity(EntityKind::Edge, data);
    w_.AddToContext(context_, id);
    edges_.emplace(std::pair{a, b}, id);
    return {id, false};
  }

  /// A face over `loop`, written as face, loop, then its edge uses (the order a paste visits
  /// them in, so that a one-by-one paste numbers them as the source does).
  EntityId Face(const std::vector<Point>& loop, const topology_testing::FaceStyle& style = {}) {
    // Resolving the edges first puts new vertices and edges ahead of the face, loop and uses in
    // creation order.
    std::vector<std::pair<EntityId, bool>> edges;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      edges.push_back(Edge(Vertex(loop[i]), Vertex(loop[(i + 1) % loop.size()])));
    }
    // Face and loop refer to each other, so the face starts with no loops and the loop with no
    // uses; both are filled in once the ids exist.
    const EntityId face = w_.CreateEntity(
        EntityKind::Face, detail::FaceData::With({}, style.material, style.hidden, style.texture,
                                                 style.plugin, style.layer));
    const EntityId loopId = w_.CreateEntity(EntityKind::Loop, detail::LoopData{{}, face});
    std::vector<EntityId> uses;
    for (const auto& [edge, reversed] : edges) {
      uses.push_back(w_.CreateEntity(EntityKind::EdgeUse, detail::EdgeUseData{edge, loopId, face, reversed}));
      w_.SetMember(context_, detail::ContextList::EdgeUses, uses.back(), true);
    }
    w_.Record(loopId).As<detail::LoopData>().edge_uses = uses;
    w_.Record(face).As<detail::FaceData>().loops = {loopId};
    w_.SetMember(context_, detail::ContextList::Loops, loopId, true);
    w_.SetMember(context_, detail::ContextList::Faces, face, true);
    w_.SetMember(context_, detail::ContextList::Elements, face, true);
    return face;
  }

  /// The six faces of the box [lo, hi], fronts outward.
  std::vector<EntityId> Box(const Point& lo, const Point& hi,
                            const topology_testing::FaceStyle& style = {}) {
    // Each argument picks the low (0) or high (1) side of its axis: for the box (0, 0, 0) to (2,
    // 3, 4), p(1, 0, 1) is (2, 0, 4).
    const auto p = [&](int x, int y, int z) {
      return Point{x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z};
    };
    // Bottom, top, low y, high y, low x, high x, each counter-clockwise seen from outside while lo
    // is below hi on every axis. Neighbours run along their common edge in opposite directions, so
    // a fresh mesher makes 8 vertices and 12 edges, each edge used once forward and once reversed.
    const std::vector<std::vector<Point>> loops = {
        {p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)}, {p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)},
        {p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)}, {p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)},
        {p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)}, {p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)}};
    std::vector<EntityId> faces;
    for (const auto& loop : loops) faces.push_back(Face(loop, style));
    return faces;
  }

 private:
  detail::MutationWriter& w_;
  std::uint64_t context_;
  std::map<std::tuple<double, double, double>, EntityId> vertices_;
  std::map<std::pair<EntityId, EntityId>, EntityId> edges_;
};

/// The live entities of every kind in a context's lists, ascending.
inline std::vector<EntityId> LiveContents(const ModelState& state, std::uint64_t context) {
  // The set sorts the ids and merges repeats: a face, for one, is listed under both Faces and
  // Elements.
  std::set<EntityId> ids;
  for (const auto& list : detail::kContextLists) {
    for (EntityId id : state.contexts[context].*list.member) {
      if (!state.RecordAt(id).IsDeleted()) ids.insert(id);
    }
  }
  return {ids.begin(), ids.end()};
}

inline std::uint64_t DefinitionContext(const ModelState& state, EntityId container) {
  const auto& data = state.RecordAt(container).As<detail::ContainerData>();
  return state.RecordAt(data.definition).As<detail::DefinitionData>().context;
}

inline const detail::ContainerData& ContainerOf(const ModelState& state, EntityId id) {
  return state.RecordAt(id).As<detail::ContainerData>();
}

}  // namespace model::edit_testing
