// A model-state builder for validator and copy tests: writes records and lists directly, as
// a loader would, so that tests can also plant faults the mutation writer never makes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/EntityKind.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/state/ModelState.h"

namespace model::testing {

// Builds a model state bottom-up: each entity is appended to one table, then its id is entered in
// the lists of a context. Higher-level builders call the lower ones, so a polygon makes vertices
// and then edges, and a face over it adds loops and edge uses that point back at the face. The
// returned id structs let a test reach any created record and alter it afterwards. Referenced
// entities have to be created first, because their ids are stored in the records that use them.
struct LoopIds {
  std::vector<EntityId> vertices;
  std::vector<EntityId> edges;
};

// The outer vectors run in parallel: uses[i] holds the edge uses of loops[i], in the order the
// edges were given.
struct FaceIds {
  EntityId face;
  std::vector<EntityId> loops;
  std::vector<std::vector<EntityId>> uses;  // per loop
};

// The id is what a container refers to; the context index is where the definition's contents are
// added.
struct DefinitionIds {
  EntityId id;
  std::uint64_t context;
};

// No builder checks its arguments against each other, so consistency between records, lists and
// back references is up to the caller. Changes made through the state reference also show in the
// shared pointer, since both reach one object.
class StateBuilder {
 public:
  using Point = cgmath::Point3<double>;

  StateBuilder() : state_(std::make_shared<detail::ModelState>()) {}

  detail::ModelState& State() { return *state_; }
  std::shared_ptr<detail::ModelState> Shared() { return state_; }

  /// A record that belongs to no list.
  EntityId Create(EntityKind kind, detail::EntityPayload payload) {
    // The id is the table size before the append, so ids are dense record indices: with 5 records
    // present, the new one gets id 5.
    const EntityId id(state_->entity_table.entity_count);
    state_->entity_table.Append(detail::EntityRecord{kind, 0, std::move(payload)});
    // Keeps one owner slot per record, marked unowned until the entity is listed.
    state_->owner_contexts.resize(state_->entity_table.entity_count, detail::kNoContext);
    return id;
  }

  /// Inserts into a sorted list and, for lists 1 to 10, records the owner.
  void List(std::uint64_t context, detail::ContextList list, EntityId id) {
    detail::IdList& ids = state_->GetList(context, list);
    // Ids created in rising order take this cheap append. An equal id is appended too, so listing
    // an entity twice leaves a duplicate.
    if (ids.empty() || !(id < ids.back())) {
      ids.push_back(id);
    } else {
      // An out-of-order id is inserted after any equal ones: 4 into [2, 5, 9] gives [2, 4, 5, 9].
      std::vector<EntityId> sorted = ids.ToVector();
      sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), id), id);
      ids = std::move(sorted);
    }
    // Elements repeats entities that have a list of their own, so it doesn't set the owner. An id
    // beyond the table is still listed, but has no owner slot to write. Listing an entity under a
    // second context overwrites its owner.
    if (!detail::IsModelLevelList(list) && list != detail::ContextList::Elements &&
        id.GetValue() < state_->owner_contexts.size()) {
      state_->owner_contexts.Set(id.GetValue(), context);
    }
  }

  // Always makes a new vertex, even where one already lies at the same point.
  EntityId Vertex(std::uint64_t context, const Point& p) {
    const EntityId id = Create(EntityKind::Vertex, detail::VertexData{p});
    List(context, detail::ContextList::Vertices, id);
    return id;
  }

  EntityId Edge(std::uint64_t context, EntityId start, EntityId end) {
    detail::EdgeData data;
    data.start = start;
    data.end = end;
    const EntityId id = Create(EntityKind::Edge, data);
    List(context, detail::ContextList::Edges, id);
    List(context, detail::ContextList::Elements, id);
    return id;
  }

  /// Vertices at `points` and edges joining them in order, the last back to the first.
  LoopIds Polygon(std::uint64_t context, const std::vector<Point>& points) {
    LoopIds ids;
    for (const Point& p : points) ids.vertices.push_back(Vertex(context, p));
    for (std::size_t i = 0; i < points.size(); ++i) {
      // The modulo closes the ring: with 4 points, the last edge runs from vertex 3 to vertex 0.
      ids.edges.push_back(Edge(context, ids.vertices[i], ids.vertices[(i + 1) % points.size()]));
    }
    return ids;
  }

  /// A face over edge loops given as (edge, reversed) lists, outer loop first.
  FaceIds Face(std::uint64_t context,
               const std::vector<std::vector<std::pair<EntityId, bool>>>& loops) {
    FaceIds ids;
    // The face comes first, and each loop before its uses, because the children store their
    // parents' ids. The parents' child lists are filled in once those ids exist.
    ids.face = Create(EntityKind::Face, detail::FaceData{});
    for (const auto& loop : loops) {
      std::vector<EntityId> uses;
      const EntityId loopId = Create(EntityKind::Loop, detail::LoopData{{}, ids.face});
      for (const auto& [edge, reversed] : loop) {
        // The edge record itself isn't touched; the link to the face is held by the use.
        const EntityId use =
            Create(EntityKind::EdgeUse, detail::EdgeUseData{edge, loopId, ids.face, reversed});
        List(context, detail::ContextList::EdgeUses, use);
        uses.push_back(use);
      }
      // Copied here, since the same ids are moved into the result below.
      state_->RecordAt(loopId).As<detail::LoopData>().edge_uses = uses;
      List(context, detail::ContextList::Loops, loopId);
      ids.loops.push_back(loopId);
      ids.uses.push_back(std::move(uses));
    }
    state_->RecordAt(ids.face).As<detail::FaceData>().loops = ids.loops;
    List(context, detail::ContextList::Faces, ids.face);
    List(context, detail::ContextList::Elements, ids.face);
    return ids;
  }

  /// A face whose loops are polygons through `loops` (outer first), every use forward.
  FaceIds PolygonFace(std::uint64_t context, const std::vector<std::vector<Point>>& loops) {
    std::vector<std::vector<std::pair<EntityId, bool>>> edgeLoops;
    for (const auto& points : loops) {
      // Each loop gets its own vertices and edges, so two faces built this way share none, even
      // along a common side. For a shared edge, create the edges once and pass them to Face.
      // Starting at id n, a triangle takes n to n+2 for vertices, n+3 to n+5 for edges, n+6 for
      // the face, n+7 for the loop and n+8 to n+10 for the uses.
      const LoopIds polygon = Polygon(context, points);
      std::vector<std::pair<EntityId, bool>> edges;
      for (EntityId e : polygon.edges) edges.emplace_back(e, false);
      edgeLoops.push_back(std::move(edges));
    }
    return Face(context, edgeLoops);
  }

  std::uint64_t Context() {
    state_->contexts.emplace_back();
    return state_->contexts.size() - 1;
  }

  DefinitionIds Definition(const std::string& name) {
    // The context is made first so that its index can be stored in the record. The definition
    // itself is listed in context 0.
    const std::uint64_t context = Context();
    detail::DefinitionData data;
    data.name = name;
    data.context = context;
    const EntityId id = Create(EntityKind::ComponentDefinition, data);
    List(0, detail::ContextList::Definitions, id);
    return {id, context};
  }

  // `context` is where the container is placed, not the definition's own. Passing the definition's
  // own context makes it contain itself.
  EntityId Container(std::uint64_t context, EntityId definition, bool group = false,
                     const cgmath::Affine3<double>& transformation = {}) {
    detail::ContainerData data;
    data.definition = definition;
    data.transformation = transformation;
    const EntityId id =
        Create(group ? EntityKind::Group : EntityKind::ComponentInstance, std::move(data));
    List(context, group ? detail::ContextList::Groups : detail::ContextList::Instances, id);
    List(context, detail::ContextList::Elements, id);
    return id;
  }

  EntityId Material(const std::string& name) {
    detail::MaterialData data;
    data.name = name;
    const EntityId id = Create(EntityKind::Material, std::move(data));
    List(0, detail::ContextList::Materials, id);
    return id;
  }

  EntityId Layer(const std::string& name) {
    detail::LayerData data;
    data.name = name;
    const EntityId id = Create(EntityKind::Layer, std::move(data));
    List(0, detail::ContextList::Layers, id);
    return id;
  }

  // The direction is stored as given, without normalising. Unlike edges, faces and containers, a
  // guide isn't entered in Elements.
  EntityId Guide(std::uint64_t context, const Point& point, const cgmath::Vector3<double>& direction) {
    detail::GuideData data;
    data.point = point;
    data.direction = direction;
    const EntityId id = Create(EntityKind::Guide, data);
    List(context, detail::ContextList::Guides, id);
    return id;
  }

  // `kind` and `payload` are passed on separately and not compared, so the caller has to pair
  // them.
  EntityId Annotation(std::uint64_t context, EntityKind kind, detail::EntityPayload payload) {
    const EntityId id = Create(kind, std::move(payload));
    List(context, detail::ContextList::Annotations, id);
    return id;
  }

  EntityId Curve(std::uint64_t context, const std::vector<EntityId>& edges) {
    const EntityId id = Create(EntityKind::Curve, detail::CurveData{edges});
    // Links each edge back to the curve, so both directions agree. Every id must name an edge
    // record.
    for (EntityId e : edges) state_->RecordAt(e).As<detail::EdgeData>().SetCurve(id);
    List(context, detail::ContextList::Curves, id);
    return id;
  }

  // Gives write access to a stored payload; editing it leaves lists and owners as they were.
  template <typename Payload>
  Payload& Get(EntityId id) {
    return state_->RecordAt(id).As<Payload>();
  }

  // Only sets the flag: the id stays in its lists, and records that refer to it keep doing so.
  void Delete(EntityId id) { state_->RecordAt(id).SetDeleted(true); }

 private:
  std::shared_ptr<detail::ModelState> state_;
};

inline detail::TextData SomeText() {
  detail::TextData text;
  text.text = "note";
  return text;
}

inline detail::DimensionData SomeDimension() {
  detail::DimensionData dimension;
  dimension.end = {1.0, 0.0, 0.0};
  return dimension;
}

inline detail::SectionPlaneData SomeSectionPlane(bool active) {
  detail::SectionPlaneData plane;
  plane.active = active;
  return plane;
}

}  // namespace model::testing

namespace model {

/// Readable failures: code, message and both id lists.
inline void PrintTo(const ModelError& error, std::ostream* out) {
  *out << "{" << model::CodeNumber(error.code) << ", \"" << error.message << "\", [";
  // googletest finds this printer through the namespace of its argument, so it has to stay beside
  // ModelError. Every id is followed by a space: 3 and 7 print as [3 7 ].
  for (EntityId id : error.entities) *out << id.GetValue() << " ";
  *out << "], [";
  for (std::uint64_t c : error.contexts) *out << c << " ";
  *out << "]}";
}

}  // namespace model
