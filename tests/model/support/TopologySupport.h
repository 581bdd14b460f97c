// Shared fixture of the face-topology tests: a model edited through real operations, helpers
// that lay out vertices, edges, curves and faces with attributes, the validator after every
// step, and undo/redo round trips compared on the live records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/Entities.h"
#include "model/Model.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/topology/FaceHealing.h"
#include "model/src/validation/FaceHoleValidation.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/topology/FaceSplit.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/Dump.h"

namespace model::topology_testing {

using Point = cgmath::Point3<double>;
using detail::EdgeData;
using detail::FaceData;
using detail::ModelState;

inline Point P(double x, double y, double z = 0.0) { return Point{x, y, z}; }

/// Face attributes that replaced faces must carry on.
struct FaceStyle {
  std::optional<EntityId> material;
  bool hidden = false;
  std::optional<UvTransform> texture;
  detail::SharedPluginData plugin;
  std::optional<EntityId> layer;
};

inline detail::SharedPluginData Plugin(std::map<std::string, std::string> entries) {
  detail::PluginDataMap map(entries.begin(), entries.end());
  return std::make_shared<const detail::PluginDataMap>(std::move(map));
}

/// The live records by id and the lists of every context: equal text means equal live
/// models (ids are never reused, so tombstones left by undo do not matter).
inline std::string LiveDump(const ModelState& state) {
  std::string text;
  for (std::uint64_t i = 0; i < state.EntityCount(); ++i) {
    detail::ConstRecordRef record = state.RecordAt(EntityId(i));
    if (record.IsDeleted()) continue;
    text +=
        fmt::format("{} {}: {}", i, static_cast<std::uint32_t>(record.Kind()), testing::PayloadText(record.Payload()));
    if (const auto* edge = record.If<EdgeData>()) {
      text += fmt::format(" curve {}", testing::OptionalIdText(edge->Curve()));
    }
    if (const auto* curve = record.If<detail::CurveData>()) {
      text += " " + testing::IdsText(curve->edges);
    }
    text += "\n";
  }
  for (const detail::DrawingContextData& data : state.contexts) {
    for (const auto& list : detail::kContextLists) {
      text += fmt::format("list {}: {}\n", static_cast<std::uint32_t>(list.list),
                          testing::IdsText(data.*list.member));
    }
  }
  return text;
}

inline std::vector<EntityId> LiveIds(const ModelState& state, detail::ContextList list,
                                     std::uint64_t context = 0) {
  std::vector<EntityId> ids;
  for (EntityId id : state.GetList(context, list)) {
    if (!state.RecordAt(id).IsDeleted()) ids.push_back(id);
  }
  return ids;
}

/// Area of a closed planar 3D loop from its Newell vector.
inline double LoopArea(const std::vector<Point>& loop) {
  cgmath::Vector3<double> sum{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point& a = loop[i];
    const Point& b = loop[(i + 1) % loop.size()];
    sum += cgmath::Cross(a.AsVector(), b.AsVector());
  }
  return 0.5 * cgmath::Length(sum);
}

inline double FaceArea(const ModelState& state, EntityId face) {
  const auto loops = detail::FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
  double area = 0.0;
  for (std::size_t i = 0; i < loops.size(); ++i) area += (i == 0 ? 1 : -1) * LoopArea(loops[i]);
  return area;
}

/// Newell normal of the face's outer loop (not normalised).
inline cgmath::Vector3<double> FaceNewell(const ModelState& state, EntityId face) {
  const auto loops = detail::FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
  cgmath::Vector3<double> sum{0.0, 0.0, 0.0};
  const auto& loop = loops.front();
  for (std::size_t i = 0; i < loop.size(); ++i) {
    sum += cgmath::Cross(loop[i].AsVector(), loop[(i + 1) % loop.size()].AsVector());
  }
  return sum;
}

inline std::vector<double> SortedFaceAreas(const ModelState& state) {
  std::vector<double> areas;
  for (EntityId face : LiveIds(state, detail::ContextList::Faces)) {
    areas.push_back(FaceArea(state, face));
  }
  std::sort(areas.begin(), areas.end());
  return areas;
}

inline void ExpectAreas(const ModelState& state, std::vector<double> expected) {
  std::sort(expected.begin(), expected.end());
  const std::vector<double> areas = SortedFaceAreas(state);
  ASSERT_EQ(areas.size(), expected.size());
  for (std::size_t i = 0; i < areas.size(); ++i) EXPECT_NEAR(areas[i], expected[i], 1e-12) << i;
}

inline void ExpectValid(const ModelState& state) {
  const std::optional<ModelError> error = detail::ValidateModel(state, detail::HoleCheck::Complete);
  EXPECT_FALSE(error.has_value()) << (error ? error->message : std::string());
}

/// A model edited through operations; every step is validated and, when it changed
/// anything, undone and redone with the live records compared.
class TopologyModel {
 public:
  TopologyModel() : model_(Model::CreateEmpty()) {}

  Model& GetModel() { return model_; }
  ModelState& State() { return *model_.State(); }
  Entities Root() { return model_.RootContext(); }

  /// Runs `edit` inside one operation and commits it; checks the validator, then (when the
  /// step recorded history) undo back to the state before and redo forward again. A setup
  /// the validator refuses on purpose (debris for the clean-up passes) need not be valid
  /// where the step leaves it unchanged or undo restores it; what a step writes always must.
  template <typename Edit>
  auto Step(Edit&& edit) {
    const std::string before = LiveDump(State());
    const bool validBefore = !detail::ValidateModel(State(), detail::HoleCheck::Complete).has_value();
    const std::uint64_t undoCount = model_.GetUndoCount();
    auto operation = model_.BeginOperation("step");
    EXPECT_TRUE(operation.has_value());
    auto result = edit(*operation);
    if (operation->IsActive()) {
      EXPECT_TRUE(operation->Commit().has_value());
    }
    const std::string after = LiveDump(State());
    if (validBefore || after != before) ExpectValid(State());
    if (model_.GetUndoCount() > undoCount) {
      EXPECT_TRUE(model_.Undo().has_value());
      EXPECT_EQ(LiveDump(State()), before);
      if (validBefore) ExpectValid(State());
      EXPECT_TRUE(model_.Redo().has_value());
      EXPECT_EQ(LiveDump(State()), after);
    }
    return result;
  }

  /// Writes setup geometry directly inside one committed operation, its faces committed as
  /// written.
  template <typename Build>
  void Setup(Build&& build) {
    auto operation = model_.BeginOperation("setup");
    ASSERT_TRUE(operation.has_value());
    detail::LeaveFacesAsWritten(State());
    {
      detail::MutationWriter writer(State());
      writer_ = &writer;
      build();
      writer_ = nullptr;
      writer.Commit();
    }
    ASSERT_TRUE(operation->Commit().has_value());
  }

  // Setup helpers; only inside Setup.
  EntityId Vertex(const Point& p) {
    for (EntityId id : LiveIds(State(), detail::ContextList::Vertices)) {
      if (cgmath::DistanceSquared(State().RecordAt(id).As<detail::VertexData>().position,
                                  p) <= 1e-18) {
        return id;
      }
    }
    const EntityId id = writer_->CreateEntity(EntityKind::Vertex, detail::VertexData{p});
    writer_->AddToContext(0, id);
    return id;
  }
  EntityId EdgeBetween(const Point& a, const Point& b) {
    const EntityId va = Vertex(a);
    const EntityId vb = Vertex(b);
    const std::span<const EntityId> found = State().EdgesBetween(0, va, vb);
    if (!found.empty()) return found.front();
    EdgeData data;
    data.start = va;
    data.end = vb;
    const EntityId id = writer_->CreateEntity(EntityKind::Edge, data);
    writer_->AddToContext(0, id);
    return id;
  }
  /// A face over the loops' points (outer loop first), each loop's edges made as needed.
  EntityId Face(const std::vector<std::vector<Point>>& loops, const FaceStyle& style = {}) {
    std::vector<detail::FaceLoopSpec> specs;
    for (const auto& loop : loops) {
      detail::FaceLoopSpec spec;
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point& a = loop[i];
        const Point& b = loop[(i + 1) % loop.size()];
        const EntityId edge = EdgeBetween(a, b);
        spec.edges.push_back(edge);
        spec.reversed.push_back(State().RecordAt(edge).As<EdgeData>().start !=
                                Vertex(a));
      }
      specs.push_back(std::move(spec));
    }
    return writer_->CreateFace(0, specs, style.material, style.hidden, style.texture,
                               style.plugin, style.layer);
  }
  EntityId Material(const std::string& name) {
    detail::MaterialData data;
    data.name = name;
    const EntityId id = writer_->CreateEntity(EntityKind::Material, std::move(data));
    writer_->SetMember(0, detail::ContextList::Materials, id, true);
    return id;
  }
  EntityId Layer(const std::string& name) {
    detail::LayerData data;
    data.name = name;
    const EntityId id = writer_->CreateEntity(EntityKind::Layer, std::move(data));
    writer_->SetMember(0, detail::ContextList::Layers, id, true);
    return id;
  }
  EntityId Curve(const std::vector<EntityId>& edges, bool arc = false) {
    EntityId id;
    if (arc) {
      detail::ArcCurveData data;
      data.edges = edges;
      data.radius = 1.0;
      data.normal = {0, 0, 1};
      data.x_axis = {1, 0, 0};
      data.end_angle = 1.0;
      id = writer_->CreateEntity(EntityKind::ArcCurve, std::move(data));
    } else {
      id = writer_->CreateEntity(EntityKind::Curve, detail::CurveData{edges});
    }
    writer_->SetMember(0, detail::ContextList::Curves, id, true);
    for (EntityId e : edges) writer_->Modify(e).As<EdgeData>().SetCurve(id);
    return id;
  }

  /// Inserts a segment through the public edge insertion, as a drawing tool does.
  std::expected<EdgeInsertionResult, ModelError> Draw(const Point& a, const Point& b,
                                                      bool fill = true) {
    return Step([&](ModelOperation& operation) {
      FaceFill options;
      options.fill = fill;
      return Root().AddEdge(operation, a, b, std::nullopt, options);
    });
  }

  /// Erases edges with the face healing.
  std::expected<std::vector<EntityId>, ModelError> Erase(std::vector<EntityId> edges) {
    return Step([&](ModelOperation& operation) {
      return detail::HealFacesAfterErase(model_.State(), 0, operation.Serial(), edges);
    });
  }

  EntityId EdgeAt(const Point& a, const Point& b) {
    for (EntityId id : LiveIds(State(), detail::ContextList::Edges)) {
      const EdgeData& edge = State().RecordAt(id).As<EdgeData>();
      const Point s = State().RecordAt(edge.start).As<detail::VertexData>().position;
      const Point e = State().RecordAt(edge.end).As<detail::VertexData>().position;
      if ((cgmath::DistanceSquared(s, a) <= 1e-18 && cgmath::DistanceSquared(e, b) <= 1e-18) ||
          (cgmath::DistanceSquared(s, b) <= 1e-18 && cgmath::DistanceSquared(e, a) <= 1e-18)) {
        return id;
      }
    }
    ADD_FAILURE() << "no edge between the points";
    return EntityId::Invalid();
  }

  const FaceData& FaceRecord(EntityId face) {
    return State().RecordAt(face).As<FaceData>();
  }

 private:
  Model model_;
  detail::MutationWriter* writer_ = nullptr;
};

/// Every live face carries exactly these attributes (the same plugin-data map object when
/// `samePluginMap` is set).
inline void ExpectFacesCarry(TopologyModel& m, const FaceStyle& style, bool samePluginMap) {
  for (EntityId face : LiveIds(m.State(), detail::ContextList::Faces)) {
    SCOPED_TRACE(fmt::format("face {}", face.GetValue()));
    const FaceData& data = m.FaceRecord(face);
    EXPECT_EQ(data.Material(), style.material);
    EXPECT_EQ(data.hidden, style.hidden);
    EXPECT_EQ(data.TexturePlacement(), style.texture);
    EXPECT_EQ(data.Layer(), style.layer);
    if (samePluginMap) {
      EXPECT_EQ(data.PluginData(), style.plugin);
    } else {
      EXPECT_TRUE(detail::PluginDataEqual(data.PluginData(), style.plugin));
    }
  }
}

}  // namespace model::topology_testing
