// Shared checks of the editing-operation tests: a full text of the model that compares two
// states exactly (tombstones past a table end left out), closed shells with their signed
// volume from the loops, and a step runner that validates, undoes and redoes every edit.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "model/Model.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/Dump.h"
#include "model/src/topology/VertexMoves.h"
#include "model/support/TopologySupport.h"

namespace model::edit_testing {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;
using detail::ModelState;
using topology_testing::TopologyModel;

inline std::string AffineText(const Transform& t) {
  std::string text;
  for (double v : t.ToArray()) text += fmt::format("{},", v);
  return text;
}

inline std::string VectorText(const Vector& v) { return fmt::format("({},{},{})", v.x, v.y, v.z); }

/// Every field an edit may change, exactly (fmt prints doubles so they read back the same).
inline std::string FullPayloadText(const detail::EntityPayload& payload) {
  using namespace detail;
  std::string text = testing::PayloadText(payload);
  if (const auto* edge = std::get_if<EdgeData>(&payload)) {
    text += fmt::format(" curve {} material {} flags {}{}{} layer {}",
                        testing::OptionalIdText(edge->Curve()), testing::OptionalIdText(edge->Material()),
                        edge->soft, edge->smooth, edge->hidden, testing::OptionalIdText(edge->Layer()));
  } else if (const auto* curve = std::get_if<CurveData>(&payload)) {
    text += " " + testing::IdsText(curve->edges);
  } else if (const auto* arc = PayloadIf<ArcCurveData>(&payload)) {
    text += fmt::format(" {} c({},{},{}) r {} n {} x {} a {} {} full {}", testing::IdsText(arc->edges),
                        arc->center.x, arc->center.y, arc->center.z, arc->radius,
                        VectorText(arc->normal), VectorText(arc->x_axis), arc->start_angle,
                        arc->end_angle, arc->full_circle);
  } else if (const auto* face = std::get_if<FaceData>(&payload)) {
    text += fmt::format(" hidden {} layer {}", face->hidden, testing::OptionalIdText(face->Layer()));
    if (face->TexturePlacement()) {
      for (double v : face->TexturePlacement()->m) text += fmt::format(" {}", v);
    }
  } else if (const auto* container = PayloadIf<ContainerData>(&payload)) {
    text += fmt::format(" def {} at {}", testing::IdText(container->definition),
                        AffineText(container->transformation));
  } else if (const auto* guide = PayloadIf<GuideData>(&payload)) {
    text += fmt::format(" ({},{},{}) {}", guide->point.x, guide->point.y, guide->point.z,
                        VectorText(guide->direction));
  } else if (const auto* dimension = PayloadIf<DimensionData>(&payload)) {
    text += fmt::format(" ({},{},{})-({},{},{})", dimension->start.x, dimension->start.y,
                        dimension->start.z, dimension->end.x, dimension->end.y, dimension->end.z);
  }
  return text;
}

/// The whole state as text; records at or past `tableEnd` that are deleted count as absent,
/// as undo leaves the ids an edit made behind as tombstones.
inline std::string ExactDump(const ModelState& state, std::uint64_t tableEnd) {
  std::string text;
  for (std::uint64_t i = 0; i < state.EntityCount(); ++i) {
    detail::ConstRecordRef record = state.RecordAt(EntityId(i));
    if (i >= tableEnd && record.IsDeleted()) continue;
    const std::uint64_t owner =
        i < state.owner_contexts.size() ? state.owner_contexts.Get(i) : detail::kNoContext;
    text += fmt::format("{} {} owner {}: {}\n", i, KindName(record.Kind()),
                        owner == detail::kNoContext ? std::string("none") : std::to_string(owner),
                        record.IsDeleted() ? std::string("deleted") : FullPayloadText(record.Payload()));
  }
  for (std::uint64_t c = 0; c < state.contexts.size(); ++c) {
    const detail::DrawingContextData& data = state.contexts[c];
    if (c >= 1 && data.alive == false && std::all_of(detail::kContextLists.begin(), detail::kContextLists.end(),
                                                      [&](const auto& l) { return (data.*l.member).empty(); })) {
      continue;
    }
    text += fmt::format("context {} {}\n", c, data.alive ? "alive" : "dead");
    for (const auto& list : detail::kContextLists) {
      text += fmt::format("  list {}: {}\n", static_cast<std::uint32_t>(list.list),
                          testing::IdsText(data.*list.member));
    }
  }
  text += fmt::format("definitions {}\nmaterials {}\nlayers {}\n", testing::IdsText(state.definitions),
                      testing::IdsText(state.materials), testing::IdsText(state.layers));
  return text;
}

inline std::string ExactDump(const ModelState& state) { return ExactDump(state, state.EntityCount()); }

/// FNV-1a of a dump: a short fingerprint for pinning an exact result.
inline std::uint64_t DumpHash(std::string_view dump) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : dump) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

/// The faces of one context that make a closed surface: every edge used exactly twice.
struct Shell {
  std::vector<EntityId> faces;
  bool closed = false;
  bool opposite = false;  // the two uses of every edge run against each other
};

/// Faces of `context` grouped by shared edges.
inline std::vector<Shell> ShellsOf(const ModelState& state, std::uint64_t context) {
  std::map<EntityId, std::vector<std::pair<EntityId, bool>>> usesOfEdge;  // face, reversed
  std::map<EntityId, std::vector<EntityId>> edgesOfFace;
  for (EntityId face : topology_testing::LiveIds(state, detail::ContextList::Faces, context)) {
    for (EntityId loop : state.RecordAt(face).As<detail::FaceData>().loops) {
      for (EntityId use : state.RecordAt(loop).As<detail::LoopData>().edge_uses) {
        const auto& data = state.RecordAt(use).As<detail::EdgeUseData>();
        usesOfEdge[data.edge].emplace_back(face, data.reversed);
        edgesOfFace[face].push_back(data.edge);
      }
    }
  }
  std::vector<Shell> shells;
  std::set<EntityId> placed;
  for (const auto& [start, unused] : edgesOfFace) {
    if (placed.contains(start)) continue;
    Shell shell;
    shell.closed = shell.opposite = true;
    std::vector<EntityId> stack{start};
    placed.insert(start);
    while (!stack.empty()) {
      const EntityId face = stack.back();
      stack.pop_back();
      shell.faces.push_back(face);
      for (EntityId edge : edgesOfFace[face]) {
        const auto& uses = usesOfEdge[edge];
        if (uses.size() != 2) shell.closed = false;
        if (uses.size() == 2 && uses[0].second == uses[1].second) shell.opposite = false;
        for (const auto& [other, reversed] : uses) {
          if (placed.insert(other).second) stack.push_back(other);
        }
      }
    }
    std::sort(shell.faces.begin(), shell.faces.end());
    shells.push_back(std::move(shell));
  }
  return shells;
}

/// The volume a set of faces bounds, positive when their fronts face outward: a sixth of
/// the sum over faces of a point of the face dotted with its loops' Newell vectors.
inline double SignedVolume(const ModelState& state, const std::vector<EntityId>& faces) {
  double volume = 0.0;
  for (EntityId face : faces) {
    const auto loops = detail::FaceLoopPoints(state, face, Transform::Identity());
    const Vector origin = loops.front().front().AsVector();
    for (const auto& loop : loops) {
      Vector newell{0, 0, 0};
      for (std::size_t i = 0; i < loop.size(); ++i) {
        newell += cgmath::Cross(loop[i].AsVector(), loop[(i + 1) % loop.size()].AsVector());
      }
      volume += cgmath::Dot(origin, newell) / 6.0;
    }
  }
  return volume;
}

/// Every closed shell of every live context keeps opposite uses and encloses a positive
/// volume.
inline void ExpectShellsOutward(const ModelState& state) {
  for (std::uint64_t c = 0; c < state.contexts.size(); ++c) {
    if (!state.contexts[c].alive) continue;
    for (const Shell& shell : ShellsOf(state, c)) {
      if (!shell.closed) continue;
      SCOPED_TRACE(fmt::format("context {} shell at face {}", c, shell.faces.front().GetValue()));
      EXPECT_TRUE(shell.opposite);
      EXPECT_GT(SignedVolume(state, shell.faces), 0.0);
    }
  }
}

/// The closed shells of `context`, in order of their lowest face id.
inline std::vector<Shell> ClosedShells(const ModelState& state, std::uint64_t context = 0) {
  std::vector<Shell> shells = ShellsOf(state, context);
  std::erase_if(shells, [](const Shell& s) { return !s.closed; });
  return shells;
}

/// Runs `edit` in one operation and commits it; then the validator, outward shells, and
/// (when history grew) undo to the exact state before and redo to the exact state after. A
/// setup the validator refuses on purpose (debris for the clean-up passes) need not be valid
/// where the step leaves it unchanged or undo restores it; what a step writes always must.
template <typename Edit>
auto Step(TopologyModel& m, Edit&& edit) {
  ModelState& state = m.State();
  const std::uint64_t tableBefore = state.EntityCount();
  const std::string before = ExactDump(state);
  const bool validBefore = !detail::ValidateModel(state, detail::HoleCheck::Complete).has_value();
  const std::uint64_t undoCount = m.GetModel().GetUndoCount();
  auto operation = m.GetModel().BeginOperation("step");
  EXPECT_TRUE(operation.has_value());
  auto result = edit(*operation);
  if (operation->IsActive()) {
    EXPECT_TRUE(operation->Commit().has_value());
  }
  const std::uint64_t tableAfter = state.EntityCount();
  const std::string after = ExactDump(state);
  if (validBefore || after != before) {
    topology_testing::ExpectValid(state);
  }
  ExpectShellsOutward(state);
  if (m.GetModel().GetUndoCount() > undoCount) {
    EXPECT_TRUE(m.GetModel().Undo().has_value());
    EXPECT_EQ(ExactDump(state, tableBefore), before);
    if (validBefore) topology_testing::ExpectValid(state);
    EXPECT_TRUE(m.GetModel().Redo().has_value());
    EXPECT_EQ(ExactDump(state, tableAfter), after);
  } else {
    EXPECT_EQ(ExactDump(state, tableBefore), before);
  }
  return result;
}

/// Writes setup records through one writer inside one committed operation, its faces
/// committed as written.
template <typename Build>
void Write(TopologyModel& m, Build&& build) {
  auto operation = m.GetModel().BeginOperation("setup");
  ASSERT_TRUE(operation.has_value());
  detail::LeaveFacesAsWritten(m.State());
  {
    detail::MutationWriter writer(m.State());
    build(writer);
    writer.Commit();
  }
  ASSERT_TRUE(operation->Commit().has_value());
}

/// The six faces of the box [lo, hi], fronts outward.
inline std::vector<EntityId> AddBox(TopologyModel& m, const Point& lo, const Point& hi,
                                    const topology_testing::FaceStyle& style = {}) {
  std::vector<EntityId> faces;
  m.Setup([&] {
    const auto p = [&](int x, int y, int z) {
      return Point{x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z};
    };
    const std::vector<std::vector<Point>> loops = {
        {p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)}, {p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)},
        {p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)}, {p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)},
        {p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)}, {p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)}};
    for (const auto& loop : loops) faces.push_back(m.Face({loop}, style));
  });
  return faces;
}

/// A circle of `n` edges in the plane z = 0 as one full arc curve; returns the arc's id and
/// its edges in curve order.
struct CircleIds {
  EntityId arc;
  std::vector<EntityId> edges;
  std::vector<EntityId> vertices;
};

inline CircleIds AddCircle(TopologyModel& m, const Point& center, double radius, int n) {
  CircleIds ids;
  Write(m, [&](detail::MutationWriter& writer) {
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * std::numbers::pi * i / n;
      const EntityId v = writer.CreateEntity(
          EntityKind::Vertex,
          detail::VertexData{{center.x + radius * std::cos(a), center.y + radius * std::sin(a), center.z}});
      writer.AddToContext(0, v);
      ids.vertices.push_back(v);
    }
    for (int i = 0; i < n; ++i) {
      detail::EdgeData edge;
      edge.start = ids.vertices[i];
      edge.end = ids.vertices[(i + 1) % n];
      const EntityId e = writer.CreateEntity(EntityKind::Edge, edge);
      writer.AddToContext(0, e);
      ids.edges.push_back(e);
    }
    detail::ArcCurveData arc;
    arc.edges = ids.edges;
    arc.center = center;
    arc.radius = radius;
    arc.normal = {0, 0, 1};
    arc.x_axis = {1, 0, 0};
    arc.start_angle = 0.0;
    arc.end_angle = 2.0 * std::numbers::pi;
    arc.full_circle = true;
    ids.arc = writer.CreateEntity(EntityKind::ArcCurve, arc);
    writer.SetMember(0, detail::ContextList::Curves, ids.arc, true);
    for (EntityId e : ids.edges) writer.Modify(e).As<detail::EdgeData>().SetCurve(ids.arc);
  });
  return ids;
}

inline std::vector<DrawingElement> Elements(TopologyModel& m, const std::vector<EntityId>& ids) {
  std::vector<DrawingElement> elements;
  for (EntityId id : ids) elements.emplace_back(m.GetModel().State(), id, m.State().RecordAt(id).Kind());
  return elements;
}

inline detail::GuideData Guide(const Point& point, const Vector& direction) {
  detail::GuideData guide;
  guide.point = point;
  guide.direction = direction;
  return guide;
}

inline const cgmath::Point3<double>& PositionOf(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<detail::VertexData>().position;
}

}  // namespace model::edit_testing
