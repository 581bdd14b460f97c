// A furnished component definition for the copy tests, and a check that a copied drawing
// context holds the same things as its source with every internal reference rewritten.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "model/src/state/FaceLoops.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {

/// Chair (holed face, curve, arc curve, guide, text, a nested Leg instance and group, a
/// deleted vertex) placed twice and grouped once in the root context.
struct Furnished {
  EntityId material;
  EntityId layer;
  DefinitionIds chair;
  DefinitionIds leg;
  FaceIds seat;
  EntityId curve;
  EntityId arc;
  // Deleted before the fixture is returned, so a copy of the chair must have no counterpart for
  // it.
  EntityId tombstone;
  // These two stand in the chair's own context and refer to the leg, which makes the chair a
  // nested definition.
  EntityId nestedInstance;
  EntityId nestedGroup;
  EntityId first;
  EntityId second;
  EntityId group;
};

// The leg is defined before the chair is filled, since the nested containers need its id.
inline Furnished BuildFurnished(StateBuilder& b) {
  using P = cgmath::Point3<double>;
  Furnished f;
  f.material = b.Material("oak");
  f.layer = b.Layer("furniture");
  f.leg = b.Definition("Leg");
  b.PolygonFace(f.leg.context, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  f.chair = b.Definition("Chair");
  auto& chairData = b.Get<detail::DefinitionData>(f.chair.id);
  chairData.faces_camera = true;
  chairData.plugin_data = {{"maker", "ada"}};

  const std::uint64_t c = f.chair.context;
  f.tombstone = b.Vertex(c, {9, 9, 9});
  // The outer loop runs counter-clockwise seen from +z and the hole clockwise, leaving an area of
  // 16 - 1 = 15.
  f.seat = b.PolygonFace(c, {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
                             {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}}});
  auto& seat = b.Get<detail::FaceData>(f.seat.face);
  seat.SetMaterial(f.material);
  seat.SetLayer(f.layer);
  seat.SetPluginData(std::make_shared<const detail::PluginDataMap>(detail::PluginDataMap{{"k", "v"}}));

  const std::vector<EntityId> rail{b.Vertex(c, P{0, 0, 2}), b.Vertex(c, P{1, 0, 2}), b.Vertex(c, P{2, 0, 2})};
  f.curve = b.Curve(c, {b.Edge(c, rail[0], rail[1]), b.Edge(c, rail[1], rail[2])});
  // The bow's points lie at 0, 90 and 180 degrees on the circle of radius 1 about (0, 0, 3),
  // measured from the x axis set below.
  const std::vector<EntityId> bow{b.Vertex(c, P{1, 0, 3}), b.Vertex(c, P{0, 1, 3}), b.Vertex(c, P{-1, 0, 3})};
  const std::vector<EntityId> bowEdges{b.Edge(c, bow[0], bow[1]), b.Edge(c, bow[1], bow[2])};
  detail::ArcCurveData arc;
  arc.edges = bowEdges;
  arc.center = {0, 0, 3};
  arc.radius = 1;
  arc.normal = {0, 0, 1};
  arc.x_axis = {1, 0, 0};
  // Half a turn to five decimals, which matches the last bow point closely but not exactly.
  arc.end_angle = 3.14159;
  f.arc = b.Create(EntityKind::ArcCurve, arc);
  // The arc curve is assembled by hand, so the links from its edges back to it and its entry in
  // the curve list are added here too.
  for (EntityId e : bowEdges) b.Get<detail::EdgeData>(e).SetCurve(f.arc);
  b.List(c, detail::ContextList::Curves, f.arc);
  // Only one bow edge gets the material, so a copy is checked on edges with a material and on
  // edges without one.
  b.Get<detail::EdgeData>(bowEdges[0]).SetMaterial(f.material);

  b.Guide(c, {0, 0, 0}, {0, 0, 1});
  b.Annotation(c, EntityKind::Text, SomeText());
  f.nestedInstance = b.Container(c, f.leg.id);
  f.nestedGroup = b.Container(c, f.leg.id, true);
  b.Delete(f.tombstone);

  f.first = b.Container(0, f.chair.id);
  f.second = b.Container(0, f.chair.id);
  f.group = b.Container(0, f.chair.id, true);
  return f;
}

/// The live ids of every list of `context`, ascending.
inline std::vector<EntityId> LiveIdsOf(const detail::ModelState& state, std::uint64_t context) {
  // A face or container can stand in several lists, so the set keeps one entry per id. Ids without
  // a record are skipped like deleted ones.
  std::set<EntityId> ids;
  for (const detail::ContextListMember& list : detail::kContextLists) {
    for (EntityId id : state.contexts[context].*list.member) {
      detail::ConstRecordPtr record = state.entity_table.Find(id);
      if (record != nullptr && !record->IsDeleted()) ids.insert(id);
    }
  }
  return {ids.begin(), ids.end()};
}

/// `target` holds one copy of each live entity of `source`, in the same lists, with the same
/// geometry and attributes; every reference between them lands inside `target` (the
/// validator's context checks), and outside references (materials, layers, definitions) stay.
/// `copies` is the source-to-copy table the copy reported.
inline void ExpectSameContents(const detail::ModelState& state, std::uint64_t source,
                               std::uint64_t target, const std::map<EntityId, EntityId>& copies) {
  const std::vector<EntityId> sources = LiveIdsOf(state, source);
  const std::vector<EntityId> targets = LiveIdsOf(state, target);
  // The counts are asserted, not just expected, because the loop below indexes both vectors with
  // the same i. A failed assertion leaves only this function; the calling test goes on.
  ASSERT_EQ(sources.size(), targets.size());
  ASSERT_EQ(copies.size(), sources.size());
  // Copies keep the order of their sources.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // With equal counts, finding each source in the table proves that its keys are exactly the
    // live sources. For sources 3, 5, 9 and targets 12, 13, 14, the table must map 5 to 13.
    ASSERT_TRUE(copies.contains(sources[i]));
    EXPECT_EQ(copies.at(sources[i]), targets[i]);
  }
  // An id outside the table comes back unchanged, which is how references to things outside the
  // source context are expected to stay.
  const auto copyOf = [&](EntityId id) {
    const auto it = copies.find(id);
    return it == copies.end() ? id : it->second;
  };
  const auto mapAll = [&](std::span<const EntityId> from) {
    std::vector<EntityId> ids(from.begin(), from.end());
    for (EntityId& id : ids) id = copyOf(id);
    return ids;
  };
  for (const detail::ContextListMember& list : detail::kContextLists) {
    std::vector<EntityId> expected;
    // Deleted entries have no copy and drop out of the expected list. The target list is compared
    // as it stands, so it must be ascending and hold no leftovers.
    for (EntityId id : state.contexts[source].*list.member) {
      if (copies.contains(id)) expected.push_back(copies.at(id));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(state.contexts[target].*list.member, expected) << "list " << int(list.list);
  }
  for (EntityId s : sources) {
    detail::ConstRecordRef from = state.RecordAt(s);
    detail::ConstRecordRef to = state.RecordAt(copyOf(s));
    // Names the source id in any failure reported during this pass of the loop.
    SCOPED_TRACE(s.GetValue());
    // The casts below read both records as the source's kind, so a mismatch has to stop the check
    // here.
    ASSERT_EQ(from.Kind(), to.Kind());
    switch (from.Kind()) {
      case EntityKind::Edge: {
        const auto& a = from.As<detail::EdgeData>();
        const auto& c = to.As<detail::EdgeData>();
        EXPECT_EQ(c.start, copyOf(a.start));
        EXPECT_EQ(c.end, copyOf(a.end));
        EXPECT_EQ(c.Curve().has_value(), a.Curve().has_value());
        if (a.Curve()) {
          EXPECT_EQ(*c.Curve(), copyOf(*a.Curve()));
        }
        // Materials and layers are compared without copyOf because they are outside references
        // that a copy shares with its source.
        EXPECT_EQ(c.Material(), a.Material());
        EXPECT_EQ(c.Layer(), a.Layer());
        break;
      }
      case EntityKind::Face: {
        const auto& a = from.As<detail::FaceData>();
        const auto& c = to.As<detail::FaceData>();
        // The order of the loops counts too, since mapAll keeps the source's order.
        EXPECT_EQ(c.loops, mapAll(a.loops));
        // Compares the positions reached through loops, uses, edges and vertices, so the copy has
        // to trace the same outline in the same order.
        EXPECT_EQ(detail::FaceLoopPoints(state, s, {}), detail::FaceLoopPoints(state, copyOf(s), {}));
        EXPECT_EQ(c.Material(), a.Material());
        EXPECT_EQ(c.Layer(), a.Layer());
        EXPECT_EQ(c.PluginData(), a.PluginData());  // shared, not copied
        break;
      }
      case EntityKind::Curve:
        EXPECT_EQ(to.As<detail::CurveData>().edges,
                  mapAll(from.As<detail::CurveData>().edges));
        break;
      case EntityKind::ArcCurve: {
        // Only the edge ids may differ, so they are rewritten in a duplicate of the source data
        // and one comparison covers the centre, radius, axes and angles.
        auto expected = from.As<detail::ArcCurveData>();
        expected.edges = mapAll(expected.edges);
        EXPECT_EQ(to.As<detail::ArcCurveData>(), expected);
        break;
      }
      case EntityKind::Loop: {
        const auto& a = from.As<detail::LoopData>();
        const auto& c = to.As<detail::LoopData>();
        EXPECT_EQ(c.edge_uses, mapAll(a.edge_uses.ToVector()));
        EXPECT_EQ(c.face, copyOf(a.face));
        break;
      }
      case EntityKind::EdgeUse: {
        const auto& a = from.As<detail::EdgeUseData>();
        const auto& c = to.As<detail::EdgeUseData>();
        EXPECT_EQ(c.edge, copyOf(a.edge));
        EXPECT_EQ(c.loop, copyOf(a.loop));
        EXPECT_EQ(c.face, copyOf(a.face));
        // The flag carries over unmapped because the copied edge keeps its start and end in the
        // same roles.
        EXPECT_EQ(c.reversed, a.reversed);
        break;
      }
      default:
        // These payloads must match whole, with no id rewritten. A nested container's copy
        // therefore still refers to the same definition: the copy of a chair places the same leg.
        EXPECT_EQ(from.Payload(), to.Payload());  // vertices, guides, texts, containers
        break;
    }
  }
  // Only the target context is validated, and nullopt means that no error was found.
  const std::vector<std::uint64_t> copied{target};
  EXPECT_EQ(detail::ValidateEntities(state, copied, detail::HoleCheck::Complete), std::nullopt);
}

}  // namespace model::testing
