// A small model written through the mutation writer for the selection, annotation, layer
// and container tests: vertices, edges, faces, curves, groups with their definitions,
// layers, materials and annotations, plus a whole-state snapshot for undo and redo checks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::testing {

using Point = cgmath::Point3<double>;
using Vec = cgmath::Vector3<double>;

/// Every record (kind, deleted flag, payload), every context's lists and the model lists.
struct RecordListsSnapshot {
  std::vector<detail::EntityRecord> records;
  std::vector<detail::DrawingContextData> contexts;
  detail::IdList definitions;
  detail::IdList materials;
  detail::IdList layers;

  explicit RecordListsSnapshot(const detail::ModelState& state)
      : contexts(state.contexts),
        definitions(state.definitions),
        materials(state.materials),
        layers(state.layers) {
    for (std::uint64_t id = 0; id < state.EntityCount(); ++id) {
      records.push_back(state.RecordAt(EntityId(id)));
    }
  }

  /// Equal records and lists; describes the first difference.
  friend ::testing::AssertionResult Same(const RecordListsSnapshot& a, const RecordListsSnapshot& b) {
    if (a.records.size() != b.records.size()) {
      return ::testing::AssertionFailure()
             << "entity counts " << a.records.size() << " and " << b.records.size();
    }
    for (std::size_t i = 0; i < a.records.size(); ++i) {
      detail::ConstRecordRef x = a.records[i];
      detail::ConstRecordRef y = b.records[i];
      if (x.Kind() != y.Kind() || x.Deleted() != y.Deleted() || !(x.Payload() == y.Payload())) {
        return ::testing::AssertionFailure() << "record " << i << " differs";
      }
    }
    if (a.contexts.size() != b.contexts.size()) {
      return ::testing::AssertionFailure() << "context counts differ";
    }
    for (std::size_t c = 0; c < a.contexts.size(); ++c) {
      for (const detail::ContextListMember& list : detail::kContextLists) {
        if (a.contexts[c].*list.member != b.contexts[c].*list.member) {
          return ::testing::AssertionFailure()
                 << "context " << c << " list " << static_cast<int>(list.list) << " differs";
        }
      }
      if (a.contexts[c].alive != b.contexts[c].alive) {
        return ::testing::AssertionFailure() << "context " << c << " alive flag differs";
      }
    }
    if (a.definitions != b.definitions || a.materials != b.materials || a.layers != b.layers) {
      return ::testing::AssertionFailure() << "model lists differ";
    }
    return ::testing::AssertionSuccess();
  }
};

/// Writes a model inside one "build" operation; Finish commits it so that tests start
/// from a clean history with the built model as their first undo step.
class ModelFixture {
 public:
  ModelFixture() : op_(model.BeginOperation("build").value()) {}

  detail::ModelState& state() { return *model.State(); }
  std::weak_ptr<detail::ModelState> weak() { return model.State(); }

  /// Commits the build operation.
  void Finish() { ASSERT_TRUE(op_.Commit().has_value()); }

  /// A fresh operation; the test keeps it open for its edits.
  ModelOperation Begin(std::string name = "edit") {
    return model.BeginOperation(std::move(name)).value();
  }

  EntityId Create(EntityKind kind, detail::EntityPayload payload) {
    detail::MutationWriter w(state());
    const EntityId id = w.CreateEntity(kind, std::move(payload));
    w.Commit();
    return id;
  }

  /// Creates an entity and enters it into `context` by its kind.
  EntityId CreateIn(std::uint64_t context, EntityKind kind, detail::EntityPayload payload) {
    detail::MutationWriter w(state());
    const EntityId id = w.CreateEntity(kind, std::move(payload));
    w.AddToContext(context, id);
    if (kind == EntityKind::Group || kind == EntityKind::ComponentInstance) {
      w.SetMember(context,
                  kind == EntityKind::Group ? detail::ContextList::Groups
                                            : detail::ContextList::Instances,
                  id, true);
      w.SetMember(context, detail::ContextList::Elements, id, true);
    }
    w.Commit();
    return id;
  }

  EntityId NewVertex(const Point& p, std::uint64_t context = 0) {
    return CreateIn(context, EntityKind::Vertex, detail::VertexData{p});
  }

  EntityId NewEdge(EntityId start, EntityId end, std::uint64_t context = 0) {
    detail::EdgeData data;
    data.start = start;
    data.end = end;
    return CreateIn(context, EntityKind::Edge, data);
  }

  /// Vertices at `points` joined in order, the last back to the first; returns the edges.
  std::vector<EntityId> Polygon(const std::vector<Point>& points, std::uint64_t context = 0) {
    std::vector<EntityId> vertices;
    for (const Point& p : points) vertices.push_back(NewVertex(p, context));
    std::vector<EntityId> edges;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      edges.push_back(NewEdge(vertices[i], vertices[(i + 1) % vertices.size()], context));
    }
    return edges;
  }

  /// A face over loops of (edge, reversed) pairs, outer loop first.
  EntityId NewFace(const std::vector<std::vector<std::pair<EntityId, bool>>>& loops,
                   std::uint64_t context = 0) {
    std::vector<detail::FaceLoopSpec> specs;
    for (const auto& loop : loops) {
      detail::FaceLoopSpec spec;
      for (const auto& [edge, reversed] : loop) {
        spec.edges.push_back(edge);
        spec.reversed.push_back(reversed);
      }
      specs.push_back(std::move(spec));
    }
    detail::MutationWriter w(state());
    const EntityId face = w.CreateFace(context, specs, std::nullopt, false, std::nullopt, nullptr,
                                       std::nullopt);
    w.Commit();
    return face;
  }

  /// A face over edges all used forward.
  EntityId FaceOver(const std::vector<EntityId>& edges, std::uint64_t context = 0) {
    std::vector<std::pair<EntityId, bool>> loop;
    for (EntityId e : edges) loop.emplace_back(e, false);
    return NewFace({loop}, context);
  }

  /// A curve (or, with `arc`, an arc curve) over `edges`; each edge names it.
  EntityId NewCurve(const std::vector<EntityId>& edges, bool arc = false) {
    detail::MutationWriter w(state());
    EntityId curve;
    if (arc) {
      detail::ArcCurveData data;
      data.edges = edges;
      data.radius = 1.0;
      data.normal = {0, 0, 1};
      data.x_axis = {1, 0, 0};
      data.end_angle = 1.0;
      curve = w.CreateEntity(EntityKind::ArcCurve, data);
    } else {
      curve = w.CreateEntity(EntityKind::Curve, detail::CurveData{edges});
    }
    const std::uint64_t context = *state().FindOwnerContext(edges.front());
    w.SetMember(context, detail::ContextList::Curves, curve, true);
    for (EntityId e : edges) w.Modify(e).As<detail::EdgeData>().SetCurve(curve);
    w.Commit();
    return curve;
  }

  struct GroupIds {
    EntityId group;
    EntityId definition;
    std::uint64_t context;
  };

  /// A group in `parent` with a new definition and its own drawing context.
  GroupIds NewGroup(std::uint64_t parent = 0, EntityKind kind = EntityKind::Group) {
    detail::MutationWriter w(state());
    const std::uint64_t context = w.CreateContext();
    detail::DefinitionData definition;
    definition.name = "Group";
    definition.context = context;
    const EntityId def = w.CreateEntity(EntityKind::ComponentDefinition, definition);
    w.SetMember(0, detail::ContextList::Definitions, def, true);
    detail::ContainerData container;
    container.definition = def;
    const EntityId group = w.CreateEntity(kind, container);
    w.SetMember(parent,
                kind == EntityKind::Group ? detail::ContextList::Groups
                                          : detail::ContextList::Instances,
                group, true);
    w.SetMember(parent, detail::ContextList::Elements, group, true);
    w.Commit();
    return {group, def, context};
  }

  EntityId NewLayer(std::string name, bool visible = true) {
    detail::MutationWriter w(state());
    const EntityId id = w.CreateEntity(
        EntityKind::Layer, detail::LayerData{std::move(name), {0.5f, 0.5f, 0.5f, 1.0f}, visible});
    w.SetMember(0, detail::ContextList::Layers, id, true);
    w.Commit();
    return id;
  }

  EntityId NewMaterial(std::string name) {
    detail::MutationWriter w(state());
    detail::MaterialData data;
    data.name = std::move(name);
    const EntityId id = w.CreateEntity(EntityKind::Material, data);
    w.SetMember(0, detail::ContextList::Materials, id, true);
    w.Commit();
    return id;
  }

  EntityId NewText(const Point& point, std::optional<cgmath::Point2<double>> screen = std::nullopt,
                   std::uint64_t context = 0) {
    detail::TextData data;
    data.text = "label";
    data.point = point;
    data.screen_position = screen;
    return CreateIn(context, EntityKind::Text, data);
  }

  EntityId NewDimension(const Point& start, const Point& end, const Vec& offset,
                        std::uint64_t context = 0) {
    return CreateIn(context, EntityKind::LinearDimension,
                    detail::DimensionData{start, end, offset, "", false, std::nullopt});
  }

  EntityId NewSectionPlane(bool active, std::uint64_t context = 0) {
    detail::SectionPlaneData data;
    data.plane = {{0, 0, 0}, {0, 0, 1}};
    data.name = "Section";
    data.symbol = "S1";
    data.active = active;
    return CreateIn(context, EntityKind::SectionPlane, data);
  }

  /// Runs `write` on the record of `id` through one committed writer.
  template <typename Write>
  void Change(EntityId id, Write&& write) {
    detail::MutationWriter w(state());
    write(w.Modify(id).MutablePayload());
    w.Commit();
  }

  void Erase(EntityId id) {
    detail::MutationWriter w(state());
    w.DeleteEntity(id);
    w.Commit();
  }

  /// The categories the open operation has recorded so far for `context`; 0 for none.
  detail::ChangeCategories ContextCategories(std::uint64_t context) {
    const auto& active = state().history->active;
    if (!active) return 0;
    const auto it = active->context_categories.find(context);
    return it == active->context_categories.end() ? 0 : it->second;
  }

  /// The open operation's overall categories.
  detail::ChangeCategories OperationCategories() {
    const auto& active = state().history->active;
    return active ? active->categories : 0;
  }

  /// The open operation journaled nothing at all.
  bool OperationJournalEmpty() {
    const auto& active = state().history->active;
    return !active || active->changes.IsEmpty();
  }

  Model model = Model::CreateEmpty();

 private:
  ModelOperation op_;
};

}  // namespace model::testing
