// A small model assembled through mutation writers for the accessor, visibility, container
// and path tests: vertices, edges, faces with holes, materials, layers, definitions, groups
// and instances, plus helpers to read what an open operation recorded and to compare whole
// states across undo and redo.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/History.h"
#include "model/src/state/Journal.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/Dump.h"

namespace model::testing {

using Point = cgmath::Point3<double>;
using Points = std::vector<Point>;
using Transform = cgmath::Affine3<double>;

/// Every record (kind, deleted flag, payload) plus the lists, for exact comparisons. An
/// undone creation leaves deleted tombstones past the old end of the table; they compare
/// equal to no record at all.
struct StateSnapshot {
  std::vector<detail::EntityRecord> records;
  std::string lists;

  friend bool operator==(const StateSnapshot& a, const StateSnapshot& b) {
    if (a.lists != b.lists) return false;
    const std::size_t common = std::min(a.records.size(), b.records.size());
    for (std::size_t i = 0; i < common; ++i) {
      detail::ConstRecordRef x = a.records[i];
      detail::ConstRecordRef y = b.records[i];
      if (x.Kind() != y.Kind() || x.Deleted() != y.Deleted() || !(x.Payload() == y.Payload())) return false;
    }
    const auto& longer = a.records.size() > b.records.size() ? a.records : b.records;
    for (std::size_t i = common; i < longer.size(); ++i) {
      if (!longer[i].IsDeleted()) return false;
    }
    return true;
  }
};

/// The lists and model-level values as Dump prints them, less trailing contexts that an
/// undone creation left dead and empty.
inline std::string ListsText(const detail::ModelState& state) {
  const std::string dump = Dump(state);
  std::string text = dump.substr(dump.find("context 0"));
  std::uint64_t keep = state.contexts.size();
  while (keep > 1) {
    const detail::DrawingContextData& c = state.contexts[keep - 1];
    const bool empty = std::ranges::all_of(detail::kContextLists,
                                           [&](const auto& list) { return (c.*list.member).empty(); });
    if (c.alive || !empty) break;
    --keep;
  }
  if (keep < state.contexts.size()) {
    const std::size_t from = text.find(fmt::format("context {} ", keep));
    const std::size_t to = text.find("definitions ");
    text.erase(from, to - from);
  }
  return text;
}

inline StateSnapshot Snapshot(const detail::ModelState& state) {
  StateSnapshot snapshot;
  for (std::uint64_t i = 0; i < state.EntityCount(); ++i) {
    snapshot.records.push_back(state.RecordAt(EntityId(i)));
  }
  snapshot.lists = ListsText(state);
  return snapshot;
}

struct DefinitionSlot {
  ComponentDefinition definition;
  std::uint64_t context = 0;
};

/// The model under test. Build() opens one "build" operation whose writes the helpers make;
/// FinishBuild() commits it, so that each test's own edits are separate undo steps.
class AccessorModel : public ::testing::Test {
 protected:
  // The build writes records directly, some faces invalid on purpose: committed as written.
  AccessorModel() : build_(*model.BeginOperation("build")) { detail::LeaveFacesAsWritten(*model.State()); }

  detail::ModelState& state() { return *model.State(); }
  std::weak_ptr<detail::ModelState> weak() { return model.State(); }

  void FinishBuild() {
    ASSERT_TRUE(build_.IsActive());
    ASSERT_TRUE(build_.Commit().has_value());
  }

  /// A fresh operation (after FinishBuild).
  ModelOperation Begin(const std::string& name = "edit") {
    auto op = model.BeginOperation(name);
    EXPECT_TRUE(op.has_value());
    return std::move(*op);
  }

  // --- Building (inside the build operation) ---------------------------------------------
  EntityId AddVertex(const Point& p, std::uint64_t context = 0) {
    detail::MutationWriter w(state());
    const EntityId id = w.CreateEntity(EntityKind::Vertex, detail::VertexData{p});
    w.AddToContext(context, id);
    w.Commit();
    return id;
  }

  EntityId AddEdge(EntityId a, EntityId b, std::uint64_t context = 0) {
    detail::MutationWriter w(state());
    detail::EdgeData data;
    data.start = a;
    data.end = b;
    const EntityId id = w.CreateEntity(EntityKind::Edge, data);
    w.AddToContext(context, id);
    w.Commit();
    return id;
  }

  Edge EdgeBetween(const Point& a, const Point& b, std::uint64_t context = 0) {
    return Edge(weak(), AddEdge(AddVertex(a, context), AddVertex(b, context), context));
  }

  /// A closed loop of fresh vertices and edges, used forward.
  detail::FaceLoopSpec LoopOf(const Points& points, std::uint64_t context) {
    std::vector<EntityId> vertices;
    for (const Point& p : points) vertices.push_back(AddVertex(p, context));
    detail::FaceLoopSpec spec;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      spec.edges.push_back(AddEdge(vertices[i], vertices[(i + 1) % vertices.size()], context));
      spec.reversed.push_back(false);
    }
    return spec;
  }

  Face AddFace(const Points& outer, const std::vector<Points>& holes = {},
               std::uint64_t context = 0) {
    std::vector<detail::FaceLoopSpec> loops{LoopOf(outer, context)};
    for (const Points& hole : holes) loops.push_back(LoopOf(hole, context));
    return AddFaceFromLoops(loops, context);
  }

  Face AddFaceFromLoops(const std::vector<detail::FaceLoopSpec>& loops, std::uint64_t context = 0) {
    detail::MutationWriter w(state());
    const EntityId id =
        w.CreateFace(context, loops, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
    w.Commit();
    return Face(weak(), id);
  }

  Material AddMaterial(const std::string& name, const Color& color,
                       std::shared_ptr<const ImageTexture> texture = nullptr) {
    detail::MutationWriter w(state());
    const EntityId id =
        w.CreateEntity(EntityKind::Material, detail::MaterialData{name, color, std::move(texture), {}});
    w.SetMember(0, detail::ContextList::Materials, id, true);
    w.Commit();
    return Material(weak(), id);
  }

  Layer AddLayer(const std::string& name, bool visible) {
    detail::MutationWriter w(state());
    const EntityId id =
        w.CreateEntity(EntityKind::Layer, detail::LayerData{name, Color{}, visible});
    w.SetMember(0, detail::ContextList::Layers, id, true);
    w.Commit();
    return Layer(weak(), id);
  }

  DefinitionSlot AddDefinition(const std::string& name) {
    detail::MutationWriter w(state());
    const std::uint64_t context = w.CreateContext();
    state().SizeDerivedRecords();
    const EntityId id = w.CreateEntity(EntityKind::ComponentDefinition,
                                       detail::DefinitionData{name, context, false, {}});
    w.SetMember(0, detail::ContextList::Definitions, id, true);
    w.Commit();
    return {ComponentDefinition(weak(), id), context};
  }

  EntityId AddContainer(EntityKind kind, const ComponentDefinition& definition,
                        const Transform& placement, std::uint64_t context, const std::string& name) {
    detail::MutationWriter w(state());
    detail::ContainerData data;
    data.name = name;
    data.definition = definition.Id();
    data.transformation = placement;
    const EntityId id = w.CreateEntity(kind, data);
    w.SetMember(context, kind == EntityKind::Group ? detail::ContextList::Groups
                                                   : detail::ContextList::Instances,
                id, true);
    w.SetMember(context, detail::ContextList::Elements, id, true);
    w.Commit();
    return id;
  }

  /// A group with a definition of its own (empty name).
  Group AddGroup(const Transform& placement = Transform::Identity(), std::uint64_t context = 0,
                 DefinitionSlot* inside = nullptr) {
    const DefinitionSlot definition = AddDefinition("");
    if (inside != nullptr) *inside = definition;
    return Group(weak(), AddContainer(EntityKind::Group, definition.definition, placement, context, ""));
  }

  ComponentInstance AddInstance(const ComponentDefinition& definition,
                                const Transform& placement = Transform::Identity(),
                                std::uint64_t context = 0, const std::string& name = "") {
    return ComponentInstance(
        weak(), AddContainer(EntityKind::ComponentInstance, definition, placement, context, name),
        EntityKind::ComponentInstance);
  }

  void Erase(const Entity& entity) {
    detail::MutationWriter w(state());
    w.DeleteEntity(entity.Id());
    w.Commit();
  }

  // --- What an open operation recorded ---------------------------------------------------
  /// Per-context categories recorded so far by the open operation.
  std::map<std::uint64_t, detail::ChangeCategories> Recorded() {
    const auto& active = state().history->active;
    return active ? active->context_categories : std::map<std::uint64_t, detail::ChangeCategories>{};
  }
  /// The open operation's journal holds no change and it recorded no category.
  bool NothingRecorded() {
    const auto& active = state().history->active;
    return active && active->categories == 0 && active->changes.IsEmpty() &&
           active->context_categories.empty();
  }

  /// Commits `op`, then checks that undo restores `before` and redo restores the state the
  /// commit left.
  void ExpectUndoRedoRoundTrip(ModelOperation& op, const StateSnapshot& before) {
    const StateSnapshot after = Snapshot(state());
    ASSERT_TRUE(op.Commit().has_value());
    ASSERT_TRUE(model.Undo().has_value());
    const StateSnapshot undone = Snapshot(state());
    EXPECT_TRUE(undone == before) << "undo did not restore the state\n"
                                  << before.lists << "----\n" << undone.lists;
    ASSERT_TRUE(model.Redo().has_value());
    EXPECT_TRUE(Snapshot(state()) == after) << "redo did not restore the edit";
  }

  Model model = Model::CreateEmpty();

 private:
  ModelOperation build_;
};

/// A handle whose model is gone.
template <typename Handle>
Handle OrphanOf(EntityId id) {
  Model other = Model::CreateEmpty();
  return Handle(std::weak_ptr<detail::ModelState>(other.State()), id);
}

inline Points Square(double x0, double y0, double side, double z = 0.0) {
  return {{x0, y0, z}, {x0 + side, y0, z}, {x0 + side, y0 + side, z}, {x0, y0 + side, z}};
}

inline Points Clockwise(Points points) {
  std::reverse(points.begin() + 1, points.end());
  return points;
}

}  // namespace model::testing
