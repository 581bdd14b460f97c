// Derived per-entity and per-context bounds with hulls, checked against a brute-force walk of
// every nested occurrence, and the parallel loop of the per-entity passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/ModelBuilder.h"
#include "model/src/state/DerivedBounds.h"
#include "model/support/BuilderSupport.h"
#include "model/support/IndexesSupport.h"

namespace model::testing {
namespace {

using detail::DerivedContextRecord;
using OptionalBox = std::optional<Box>;

// Every vertex a context shows, through every nesting of live containers, in its own
// coordinates. A container's points are carried by its transformation one level at a time,
// as the cache does. No cycles in these tests.
std::vector<Point> AllPoints(const ModelState& s, std::uint64_t c) {
  // The result lists the context's own vertices first, then the points carried up from its
  // instances and then its groups. A definition shown twice contributes its points twice, which
  // leaves the box unchanged.
  std::vector<Point> points;
  for (EntityId v : s.contexts[c].vertices) {
    if (Live(s, v)) points.push_back(PositionOf(s, v));
  }
  for (const auto* list : {&s.contexts[c].instances, &s.contexts[c].groups}) {
    for (EntityId id : *list) {
      if (!Live(s, id)) continue;
      const auto& container = s.RecordAt(id).As<detail::ContainerData>();
      const auto& definition = s.RecordAt(container.definition).As<detail::DefinitionData>();
      // Recursion goes one call deeper per nesting level and gathers the definition's points
      // afresh for every container, so this walk suits the shallow models here and not the
      // 50,000-level chain further down.
      for (const Point& p : AllPoints(s, definition.context)) points.push_back(container.transformation.ApplyPoint(p));
    }
  }
  return points;
}

// No points gives no box at all rather than a box at the origin, so the comparisons can tell an
// empty context from one with a single vertex at zero.
OptionalBox BoxOf(const std::vector<Point>& points) {
  if (points.empty()) return std::nullopt;
  Box box;
  for (const Point& p : points) box.Extend(p);
  return box;
}

// The largest absolute coordinate of the box, but at least 1, so the tolerance grows with far-off
// boxes and does not shrink to nothing near the origin. For {0, 100, 0} to {15, 101, 3} it gives
// 101, and so a tolerance of about 1e-7.
double Scale(const Box& box) {
  return std::max({1.0, std::abs(box.min.x), std::abs(box.min.y), std::abs(box.min.z), std::abs(box.max.x),
                   std::abs(box.max.y), std::abs(box.max.z)});
}

void ExpectNearBox(const OptionalBox& actual, const OptionalBox& expected, const char* what) {
  SCOPED_TRACE(what);
  // Presence has to agree before either box is read. A failed ASSERT leaves this helper alone, and
  // the caller goes on with its next check.
  ASSERT_EQ(actual.has_value(), expected.has_value());
  if (!actual) return;
  const double tol = 1e-9 * Scale(*expected);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(actual->min[axis], expected->min[axis], tol) << "axis " << axis;
    EXPECT_NEAR(actual->max[axis], expected->max[axis], tol) << "axis " << axis;
  }
}

// The bounds a query sees for `id`: the stored entry, or an edge's from its ends.
OptionalBox EntryOf(const ModelState& s, EntityId id) { return s.EntityBoundsOf(id); }

// A curve over `edges`, listed in `context`.
EntityId AddCurve(MutationWriter& w, std::uint64_t context, std::vector<EntityId> edges) {
  const EntityId curve = w.CreateEntity(EntityKind::Curve, detail::CurveData{std::move(edges)});
  // The curve is listed once its id exists. Its edges' records get no SetCurve call here: the
  // bounds tests need the curve's own edge list.
  w.SetMember(context, ContextList::Curves, curve, true);
  return curve;
}

// The box of the ends of a live edge, from the vertex positions.
Box EdgeBox(const ModelState& s, EntityId e) {
  const auto& edge = s.RecordAt(e).As<detail::EdgeData>();
  // Seeding the box with the start point means there is always a box to extend. The sides are
  // picked from the stored coordinates without arithmetic, which is why edges can be compared
  // exactly.
  Box box = Box::FromPoint(PositionOf(s, edge.start));
  box.Extend(PositionOf(s, edge.end));
  return box;
}

// The union of the edge boxes of the live edge uses of the face's live loops.
OptionalBox FaceBox(const ModelState& s, EntityId f) {
  // Stays empty until the first live edge use is met, so a face whose loops have none yields no
  // box. An edge met through several uses is united again without changing the result.
  OptionalBox box;
  for (EntityId l : s.RecordAt(f).As<detail::FaceData>().loops) {
    if (!Live(s, l)) continue;
    for (EntityId u : s.RecordAt(l).As<detail::LoopData>().edge_uses) {
      if (Live(s, u)) detail::ExtendBounds(box, EdgeBox(s, s.RecordAt(u).As<detail::EdgeUseData>().edge));
    }
  }
  return box;
}

// The caches after an update, against brute force: exact for the topology kinds, within
// rounding for what passes through transformations and hulls.
void CheckBounds(const ModelState& s) {
  // Records are found by context number, retired contexts included, so the sizes must match before
  // the loop indexes into them.
  ASSERT_EQ(s.derived_records.size(), s.contexts.size());
  for (std::uint64_t c = 0; c < s.contexts.size(); ++c) {
    SCOPED_TRACE(::testing::Message() << "context " << c);
    const DerivedContextRecord& record = s.derived_records[c];
    // The flags are checked ahead of the alive test, so a retired context must also have been
    // brought up to date, not merely skipped.
    EXPECT_FALSE(record.stale);
    EXPECT_FALSE(record.geometry_stale);
    const detail::DrawingContextData& data = s.contexts[c];
    // A retired context must hold none of the three values, and its lists are not looked at any
    // further.
    if (!data.alive) {
      EXPECT_FALSE(record.bounds || record.own_bounds || record.hull_points);
      continue;
    }
    std::vector<Point> own;
    for (EntityId v : data.vertices) {
      if (!Live(s, v)) continue;
      own.push_back(PositionOf(s, v));
      EXPECT_FALSE(EntryOf(s, v)) << "vertices keep no entry";
    }
    // Own bounds cover the context's vertices alone and pass through no transformation, so they
    // must be equal rather than near.
    EXPECT_EQ(record.own_bounds, BoxOf(own));
    const std::vector<Point> all = AllPoints(s, c);
    ExpectNearBox(record.bounds, BoxOf(all), "context bounds");
    // A hull is optional, since it is worked out on request. Where there is one, it must reach as
    // far as the full point set on every axis without holding more points than that set.
    if (record.hull_points) {
      ExpectNearBox(BoxOf(*record.hull_points), BoxOf(all), "hull box");
      EXPECT_LE(record.hull_points->size(), all.size());
    }
    for (EntityId e : data.edges) {
      // Just a live edge must answer with a box, worked out from its ends, while the check for a
      // stored entry covers deleted edges in the list too.
      if (Live(s, e)) EXPECT_EQ(EntryOf(s, e), EdgeBox(s, e));
      EXPECT_EQ(s.entity_bounds.Find(e), nullptr) << "edges keep no stored entry";
    }
    for (const auto* list : {&data.edge_uses, &data.loops}) {
      for (EntityId id : *list) EXPECT_FALSE(EntryOf(s, id)) << "edge uses and loops keep no entry";
    }
    for (EntityId f : data.faces) {
      if (Live(s, f)) EXPECT_EQ(EntryOf(s, f), FaceBox(s, f));
    }
    for (const auto* list : {&data.instances, &data.groups}) {
      for (EntityId id : *list) {
        if (!Live(s, id)) continue;
        const auto& container = s.RecordAt(id).As<detail::ContainerData>();
        const auto& definition = s.RecordAt(container.definition).As<detail::DefinitionData>();
        // A container's entry is the box of its definition's transformed box, not of the
        // transformed points. Under a rotation it can therefore be larger than what the container
        // adds to its parent's bounds.
        const OptionalBox inner = BoxOf(AllPoints(s, definition.context));
        ExpectNearBox(EntryOf(s, id),
                      inner ? OptionalBox(cgmath::TransformBox(container.transformation, *inner)) : std::nullopt,
                      "container");
      }
    }
  }
}

TEST(BoundsRandom, CachesEqualBruteForceAfterEveryStep) {
  for (std::uint64_t seed : {4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    RandomEdits edits(seed);
    for (int step = 0; step < 250; ++step) {
      SCOPED_TRACE(step);
      edits.Step();
      CheckBounds(edits.State());
      // Stops at the first failing step, since later steps build on the same caches and would bury
      // the edit named by the traces.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

class BoundsTest : public ::testing::Test {
 protected:
  // The order of these two members matters: members are initialised as declared, and the reference
  // is taken from the model's state.
  Model model = Model::CreateEmpty();
  ModelState& state = *model.State();
};

TEST_F(BoundsTest, OctahedronTurnedByAnInstance) {
  Definition d;
  EntityId instance;
  Edit(model, [&](MutationWriter& w) {
    d = AddDefinition(w, "octahedron");
    for (const Point& p : std::vector<Point>{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}) {
      AddVertex(w, d.context, p);
    }
    // The eighth of a turn separates the two ways of bounding. The vertex (1, 0, 0) goes to
    // (0.707, 0.707, 0), while the corner (1, 1) of the definition's box goes to (0, 1.414).
    instance = AddContainer(w, 0, d.id, Affine::Rotation({0, 0, 1}, std::numbers::pi / 4));
  });
  const double h = std::sqrt(0.5);
  // The parent follows the turned hull points and so ends at 0.707 in x and y. The instance's own
  // entry follows the turned box and ends at 1.414.
  ExpectNearBox(state.derived_records[0].bounds, Box{{-h, -h, -1}, {h, h, 1}}, "parent");
  ExpectNearBox(EntryOf(state, instance), Box{{-2 * h, -2 * h, -1}, {2 * h, 2 * h, 1}}, "instance");
  ASSERT_TRUE(state.derived_records[d.context].hull_points.has_value());
  // Each of the six vertices is a corner of the octahedron, so the hull can drop none of them.
  EXPECT_EQ(state.derived_records[d.context].hull_points->size(), 6u);
  // Nothing asks for the root's hull.
  EXPECT_FALSE(state.derived_records[0].hull_points.has_value());
}

// Growing the per-entity bounds with the table moves no entry: the edits that follow a
// model's first update fill their new entries in place instead of copying the whole table.
TEST_F(BoundsTest, SmallEditsAfterTheFirstUpdateGrowTheEntriesInPlace) {
  std::vector<EntityId> curves;
  Edit(model, [&](MutationWriter& w) {
    // Curves are what the test watches, because vertices and edges keep no stored entry. The x
    // values run from 0 to 999 and then repeat, which sets the far side of the context box checked
    // at the end.
    for (int i = 0; i < 2500; ++i) {
      const EntityId a = AddVertex(w, 0, {double(i % 1000), 0, 0});
      curves.push_back(AddCurve(w, 0, {AddEdge(w, 0, a, AddVertex(w, 0, {double(i % 1000), 1, 0}))}));
    }
  });
  state.UpdateDerivedBounds();
  ASSERT_EQ(state.entity_bounds.size(), state.EntityCount());
  const std::vector<EntityId> watched = {curves.front(), curves[1250], curves.back()};
  std::vector<const Box*> entries;
  // The addresses are kept to be compared after each growth of the table, so an entry that moved
  // shows up even if its box is the same.
  for (EntityId e : watched) entries.push_back(state.entity_bounds.Find(e));
  // Without this check, a missing entry would be null both now and later, and the address
  // comparisons below would pass without showing anything.
  ASSERT_EQ(std::count(entries.begin(), entries.end(), nullptr), 0);
  for (int edit = 0; edit < 20; ++edit) {
    EntityId a, b, e, curve;
    Edit(model, [&](MutationWriter& w) {
      a = AddVertex(w, 0, {double(edit), 5, 0});
      b = AddVertex(w, 0, {double(edit), 6, 1});
      e = AddEdge(w, 0, a, b);
      curve = AddCurve(w, 0, {e});
    });
    state.UpdateDerivedBounds();
    ASSERT_EQ(state.entity_bounds.size(), state.EntityCount());
    for (std::size_t i = 0; i < watched.size(); ++i) {
      EXPECT_EQ(state.entity_bounds.Find(watched[i]), entries[i]) << "edit " << edit << ", entry " << i;
    }
    EXPECT_EQ(EntryOf(state, e), (Box{{double(edit), 5, 0}, {double(edit), 6, 1}})) << "new edge";
    EXPECT_EQ(EntryOf(state, curve), (Box{{double(edit), 5, 0}, {double(edit), 6, 1}})) << "new curve";
  }
  // The first batch gives x up to 999, and the small edits, whose x stays below 20, give y up to 6
  // and z up to 1. The box is right only if both are in it.
  ExpectNearBox(state.derived_records[0].bounds, Box{{0, 0, 0}, {999, 6, 1}}, "context");
}

TEST_F(BoundsTest, NothingStaleTouchesNothing) {
  Edit(model, [&](MutationWriter& w) { AddVertex(w, 0, {1, 2, 3}); });
  const std::uint64_t rebuilds = state.derived_rebuild_count;
  // Emptying the table by hand leaves the stale flags alone. An update that did any work would
  // size it to the entities again, so finding it still empty shows that the update returned early.
  state.entity_bounds.Truncate(0);
  state.UpdateDerivedBounds();
  EXPECT_TRUE(state.entity_bounds.empty());
  EXPECT_EQ(state.derived_rebuild_count, rebuilds);
}

TEST_F(BoundsTest, ChangedDefinitionRebuildsItsShowersWithoutTheirGeometry) {
  Definition inner, middle;
  EntityId moved, movedEdge, rootCurve, middleCurve, middleInstance, rootInstance;
  // The root shows middle through a group, and middle shows inner through an instance. Root and
  // middle each also own a curve, whose stored entry can reveal whether their geometry was
  // recomputed.
  Edit(model, [&](MutationWriter& w) {
    inner = AddDefinition(w, "inner");
    middle = AddDefinition(w, "middle");
    moved = AddVertex(w, inner.context, {1, 0, 0});
    movedEdge = AddEdge(w, inner.context, moved, AddVertex(w, inner.context, {0, 1, 0}));
    middleCurve = AddCurve(w, middle.context, {AddEdge(w, middle.context, AddVertex(w, middle.context, {0, 0, 0}),
                                                       AddVertex(w, middle.context, {0, 0, 0.5}))});
    middleInstance = AddContainer(w, middle.context, inner.id, Affine::Translation({10, 0, 0}));
    rootCurve = AddCurve(w, 0, {AddEdge(w, 0, AddVertex(w, 0, {-1, -1, -1}), AddVertex(w, 0, {-1, -1, 0}))});
    rootInstance = AddContainer(w, 0, middle.id, Affine::Translation({0, 100, 0}), true);
  });
  CheckBounds(state);
  // Poison entries of the showers' own geometry: a rebuild without geometry leaves them.
  const Box poison{{7, 7, 7}, {8, 8, 8}};
  // The poison reaches to 8 in y and z, beyond the boxes expected for middle below, so it would
  // also be noticed if context bounds were gathered from these entries.
  state.entity_bounds.Set(rootCurve, poison);
  state.entity_bounds.Set(middleCurve, poison);
  const std::uint64_t rebuilds = state.derived_rebuild_count;

  Edit(model, [&](MutationWriter& w) { MoveVertex(w, moved, {5, 0, 3}); });
  // Three rebuilds are one each for inner, middle and the root: the change travels up to every
  // context that shows the moved vertex, and none is done twice.
  EXPECT_EQ(state.derived_rebuild_count, rebuilds + 3);
  EXPECT_EQ(EntryOf(state, rootCurve), poison);
  EXPECT_EQ(EntryOf(state, middleCurve), poison);
  EXPECT_EQ(EntryOf(state, movedEdge), (Box{{0, 0, 0}, {5, 1, 3}}));
  EXPECT_EQ(state.derived_records[inner.context].bounds, (Box{{0, 0, 0}, {5, 1, 3}}));
  // The moved edge spans {0, 0, 0} to {5, 1, 3} in inner. The shift of 10 in x makes that {10, 0,
  // 0} to {15, 1, 3} in middle, whose own vertex at the origin keeps its lower side at 0. The
  // shift of 100 in y then gives the root group.
  ExpectNearBox(EntryOf(state, middleInstance), Box{{10, 0, 0}, {15, 1, 3}}, "middle instance");
  ExpectNearBox(state.derived_records[middle.context].bounds, Box{{0, 0, 0}, {15, 1, 3}}, "middle");
  ExpectNearBox(EntryOf(state, rootInstance), Box{{0, 100, 0}, {15, 101, 3}}, "root group");
  ExpectNearBox(state.derived_records[0].bounds, Box{{-1, -1, -1}, {15, 101, 3}}, "root");
}

TEST_F(BoundsTest, RetiredContextIsEmptiedOnceWithoutVisitingItsContainers) {
  Definition outer, nested;
  Edit(model, [&](MutationWriter& w) {
    outer = AddDefinition(w, "outer");
    nested = AddDefinition(w, "nested");
    AddVertex(w, nested.context, {1, 1, 1});
    AddVertex(w, outer.context, {2, 2, 2});
    AddContainer(w, outer.context, nested.id, {});
  });
  // The outer context must have bounds beforehand, or finding none after it is retired would prove
  // nothing.
  ASSERT_TRUE(state.derived_records[outer.context].bounds.has_value());
  // Give the outer record a hull too, as a parent would have asked for it.
  (void)detail::ContextHullPoints(state, outer.context);
  // This is a copy, so it can still be compared after the edit has had its chance to touch the
  // record.
  const auto nestedHull = state.derived_records[nested.context].hull_points;
  ASSERT_TRUE(nestedHull.has_value());
  const std::uint64_t rebuilds = state.derived_rebuild_count;

  // The context is retired while its container still stands in its list. The single rebuild
  // counted below is its own, and the definition nested in it keeps the hull it had.
  Edit(model, [&](MutationWriter& w) { w.RetireContext(outer.context); });
  const DerivedContextRecord& record = state.derived_records[outer.context];
  EXPECT_FALSE(record.bounds || record.own_bounds || record.hull_points);
  EXPECT_FALSE(record.stale || record.geometry_stale);
  EXPECT_EQ(state.derived_rebuild_count, rebuilds + 1);
  EXPECT_EQ(state.derived_records[nested.context].hull_points, nestedHull);

  // A second update finds nothing stale, so the retired context is not emptied again and the count
  // stays where it was.
  state.UpdateDerivedBounds();
  EXPECT_EQ(state.derived_rebuild_count, rebuilds + 1);
}

TEST_F(BoundsTest, EmptyLoopsAndFacesHaveNoBounds) {
  EntityId face;
  Edit(model, [&](MutationWriter& w) {
    // This vertex gives the context itself a box, so the missing boxes below come from the loop
    // and the face having no edges.
    AddVertex(w, 0, {0, 0, 0});
    detail::FaceLoopSpec empty;
    face = w.CreateFace(0, {empty}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
  });
  const EntityId loop = state.RecordAt(face).As<detail::FaceData>().loops.at(0);
  EXPECT_FALSE(EntryOf(state, loop).has_value());
  EXPECT_FALSE(EntryOf(state, face).has_value());
}

TEST_F(BoundsTest, CurvesUniteTheirEdges) {
  EntityId curve, arc, a, b, c;
  Edit(model, [&](MutationWriter& w) {
    a = AddVertex(w, 0, {0, 0, 0});
    b = AddVertex(w, 0, {1, 2, 0});
    c = AddVertex(w, 0, {-3, 1, 4});
    const EntityId ab = AddEdge(w, 0, a, b);
    const EntityId bc = AddEdge(w, 0, b, c);
    curve = w.CreateEntity(EntityKind::Curve, detail::CurveData{{ab, bc}});
    w.SetMember(0, ContextList::Curves, curve, true);
    detail::ArcCurveData arcData;
    // The edge bc belongs to both curves, so the arc's box is {-3, 1, 0} to {1, 2, 4}, while the
    // curve also takes in ab and with it y = 0.
    arcData.edges = {bc};
    arc = w.CreateEntity(EntityKind::ArcCurve, arcData);
    w.SetMember(0, ContextList::Curves, arc, true);
  });
  EXPECT_EQ(EntryOf(state, curve), (Box{{-3, 0, 0}, {1, 2, 4}}));
  EXPECT_EQ(EntryOf(state, arc), (Box{{-3, 1, 0}, {1, 2, 4}}));
  // Deleting the arc leaves its edge alive, so its entry must go because of the arc's own deletion
  // and not because its geometry vanished.
  Edit(model, [&](MutationWriter& w) { w.DeleteEntity(arc); });
  EXPECT_FALSE(EntryOf(state, arc).has_value());
}

TEST_F(BoundsTest, UndoAndRedoRestoreTheBounds) {
  EntityId v;
  Edit(model, [&](MutationWriter& w) { v = AddVertex(w, 0, {1, 1, 1}); });
  // The move is an edit of its own, so a single undo takes back the move and keeps the vertex.
  Edit(model, [&](MutationWriter& w) { MoveVertex(w, v, {4, 4, 4}); });
  EXPECT_EQ(state.derived_records[0].bounds, Box::FromPoint({4, 4, 4}));
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(state.derived_records[0].bounds, Box::FromPoint({1, 1, 1}));
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_EQ(state.derived_records[0].bounds, Box::FromPoint({4, 4, 4}));
  CheckBounds(state);
}

// Nesting depth comes from files: a chain deeper than any call stack could recurse through.
TEST_F(BoundsTest, VeryDeepNestingIsWalkedWithoutRecursion) {
  constexpr int kDepth = 50'000;
  EntityId rootInstance;
  const std::uint64_t rebuilds = state.derived_rebuild_count;
  Edit(model, [&](MutationWriter& w) {
    std::vector<Definition> chain;
    // All definitions are made before any is filled, because each level's container names the
    // definition of the level after it.
    for (int i = 0; i < kDepth; ++i) chain.push_back(AddDefinition(w, "level"));
    for (int i = 0; i < kDepth; ++i) {
      AddVertex(w, chain[i].context, {0, 0, 0});
      if (i + 1 < kDepth) AddContainer(w, chain[i].context, chain[i + 1].id, Affine::Translation({1, 0, 0}));
    }
    rootInstance = AddContainer(w, 0, chain[0].id, Affine::Translation({0, 0, 5}));
  });
  // Each level shifts the next by 1 in x, so the last of 50,000 vertices lands at 49,999, and the
  // root adds 5 in z. Sums of whole numbers this small are exact in a double, so plain equality
  // holds.
  const Box expected{{0, 0, 5}, {kDepth - 1.0, 0, 5}};
  EXPECT_EQ(state.derived_records[0].bounds, expected);
  EXPECT_EQ(EntryOf(state, rootInstance), expected);
  // One rebuild for each level and one for the root. A count above that would mean contexts are
  // rebuilt again for a parent or before their children are ready.
  EXPECT_EQ(state.derived_rebuild_count, rebuilds + kDepth + 1);
}

// A context large enough for the per-entity passes to run on worker threads.
TEST_F(BoundsTest, LargeContextsUseWorkerPassesWithTheSameResult) {
  constexpr int kVertices = 70'000;
  Definition big;
  Edit(model, [&](MutationWriter& w) {
    big = AddDefinition(w, "big");
    EntityId previous = AddVertex(w, big.context, {0, 0, 0});
    for (int i = 1; i < kVertices; ++i) {
      const double t = i * 0.001;
      // The points run along a widening spiral, so the extremes in x and y lie in its last turn,
      // roughly the last 6,300 vertices. A pass that lost the end of the list would give a smaller
      // box.
      const EntityId v = AddVertex(w, big.context, {std::cos(t) * t, std::sin(t) * t, std::fmod(t, 3.0)});
      AddEdge(w, big.context, previous, v);
      previous = v;
    }
    AddContainer(w, 0, big.id, Affine::Rotation({0, 0, 1}, 0.3));
  });
  CheckBounds(state);
}

// The bits of each side of `box`, so that +0 and -0 differ.
std::vector<std::uint64_t> BitsOf(const Box& box) {
  std::vector<std::uint64_t> bits;
  for (int axis = 0; axis < 3; ++axis) {
    // Comparing doubles with == takes +0 and -0 as equal, so the raw bits are kept instead, lower
    // side before upper side for each axis.
    bits.push_back(std::bit_cast<std::uint64_t>(box.min[axis]));
    bits.push_back(std::bit_cast<std::uint64_t>(box.max[axis]));
  }
  return bits;
}

// A built model's first update gathers its vertex list in parallel ranges: the context's box
// and its vertex pages are those of one walk in list order, down to which of two equal zeros
// each keeps (the first vertex holds +0 in x and -0 in z, every later one the other zero).
TEST(BoundsOfBuiltModels, ALargeVertexListGivesTheBoxAndPagesOfOneWalkInListOrder) {
  constexpr int kVertices = 200'000;
  std::vector<Point> positions;
  // The y values differ, so the zeros in x and z are what depends on order. Which zero a box keeps
  // shows whether the parallel ranges were joined in list order.
  for (int i = 0; i < kVertices; ++i) positions.push_back({i == 0 ? 0.0 : -0.0, double(i), i == 0 ? -0.0 : 0.0});
  ModelBuilder builder(LengthUnit::Metres, 0, 0, 0, {});
  builder.AddVertices(builder.RootContext(), positions);
  auto built = builder.Finish();
  ASSERT_TRUE(built) << built.error().message;
  const ModelState& s = *built->State();

  OptionalBox own;
  std::unordered_map<std::uint64_t, Box> pages;
  for (EntityId v : s.contexts[0].vertices) {
    const Box entry = Box::FromPoint(PositionOf(s, v));
    detail::ExtendBounds(own, entry);
    // Ids are grouped by 1,024: ids 0 to 1023 share page 0, and 1024 opens page 1. The first
    // vertex of a page becomes its box as it is, and the later ones extend it.
    const auto [page, inserted] = pages.try_emplace(v.GetValue() >> 10, entry);
    if (!inserted) page->second.Extend(entry);
  }
  ASSERT_TRUE(own && s.derived_records[0].own_bounds);
  EXPECT_EQ(BitsOf(*s.derived_records[0].own_bounds), BitsOf(*own));
  // The first vertex alone has +0 in x, and the -0 of the later ones is equal rather than smaller,
  // so the first zero must survive.
  EXPECT_FALSE(std::signbit(s.derived_records[0].own_bounds->min.x));
  const auto& gathered = s.derived_changes[0].vertex_pages;
  // Equal sizes together with finding every expected page below show that neither side has a page
  // the other lacks.
  ASSERT_EQ(gathered.size(), pages.size());
  for (const auto& [page, box] : pages) {
    const auto found = gathered.find(page);
    ASSERT_NE(found, gathered.end()) << "page " << page;
    EXPECT_EQ(BitsOf(found->second), BitsOf(box)) << "page " << page;
  }
}

// Faces over shared vertices and edges in `context`: each face one loop of indexes into
// `points`, an edge shared by the loops that run along the same pair.
void AddSharedFaces(ModelBuilder& builder, const Entities& context, const std::vector<Point>& points,
                    const std::vector<std::vector<int>>& faces) {
  std::vector<Vertex> vertices;
  for (const Point& p : points) vertices.push_back(builder.AddVertex(context, p));
  // Edges are keyed by their vertex pair with the smaller index first, so both directions of
  // travel find the same edge. The map lives for one call, so separate calls share no edges.
  std::map<std::pair<int, int>, Edge> edges;
  for (const std::vector<int>& face : faces) {
    std::vector<EdgeUse> uses;
    for (std::size_t i = 0; i < face.size(); ++i) {
      const int a = face[i];
      // The remainder closes the loop: the last corner of {0, 2, 3, 1} runs back from 1 to 0.
      const int b = face[(i + 1) % face.size()];
      const std::pair<int, int> key = a < b ? std::pair{a, b} : std::pair{b, a};
      auto found = edges.find(key);
      if (found == edges.end()) {
        found = edges.emplace(key, builder.AddEdge(context, vertices[key.first], vertices[key.second], std::nullopt,
                                                   EdgeFlags{})).first;
      }
      // An edge is made from its smaller index to its larger, so a loop going from 3 to 1 uses the
      // edge (1, 3) reversed.
      uses.push_back(builder.AddEdgeUse(context, found->second, ReversedIf(a != key.first)));
    }
    const Loop loop = builder.AddLoop(context, uses);
    builder.AddFace(context, std::span<const Loop>(&loop, 1), std::nullopt, Visibility::Visible, std::nullopt);
  }
}

// `count` unit boxes in a row of rows, two apart, from `origin`; each face wound outward.
void AddBoxes(ModelBuilder& builder, const Entities& context, int count, const Point& origin) {
  // The smallest square grid that holds the count: 11,000 boxes need a side of 105, and 3 need a
  // side of 2. A pitch of 2 leaves a gap of 1 between unit boxes, so neighbours never touch.
  const int side = static_cast<int>(std::ceil(std::sqrt(double(count))));
  for (int i = 0; i < count; ++i) {
    const Point at{origin.x + 2.0 * (i % side), origin.y + 2.0 * (i / side), origin.z};
    std::vector<Point> corners;
    // The bits of c choose the corner: bit 0 moves along x, bit 1 along y and bit 2 along z, so
    // corner 5 is (1, 0, 1). The face {0, 2, 3, 1} is then the bottom, wound to face down.
    for (int c = 0; c < 8; ++c) corners.push_back({at.x + (c & 1), at.y + (c >> 1 & 1), at.z + (c >> 2 & 1)});
    AddSharedFaces(builder, context, corners,
                   {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
  }
}

// A chain of three edges of its own, made a curve.
void AddChainCurve(ModelBuilder& builder, const Entities& context, const Point& from) {
  std::vector<Vertex> vertices;
  // The squared term bends the chain: from the origin the vertices are (0, 0, 0), (1, 1, -1), (2,
  // 4, -2) and (3, 9, -3), so no two of its edges lie on one line.
  for (int i = 0; i < 4; ++i) vertices.push_back(builder.AddVertex(context, {from.x + i, from.y + i * i, from.z - i}));
  std::vector<Edge> edges;
  for (int i = 0; i < 3; ++i) {
    edges.push_back(builder.AddEdge(context, vertices[i], vertices[i + 1], std::nullopt, EdgeFlags{}));
  }
  builder.AddCurve(context, edges);
}

// What a context's derived record and its listed entries hold, as bits.
struct DerivedBits {
  // Boxes are told apart by position alone, contexts in order and then their lists, so two of
  // these compare meaningfully for the same model with unchanged lists.
  std::vector<std::vector<std::uint64_t>> boxes;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> pages;
};

std::vector<std::uint64_t> BitsOf(const OptionalBox& box) {
  // A missing box becomes an empty list, which can never equal the six words of a real one, so a
  // lost entry counts as a difference.
  return box ? BitsOf(*box) : std::vector<std::uint64_t>{};
}

DerivedBits DerivedBitsOf(const ModelState& s) {
  DerivedBits bits;
  for (std::uint64_t c = 0; c < s.contexts.size(); ++c) {
    bits.boxes.push_back(BitsOf(s.derived_records[c].bounds));
    bits.boxes.push_back(BitsOf(s.derived_records[c].own_bounds));
    const detail::DrawingContextData& data = s.contexts[c];
    for (const auto* list : {&data.faces, &data.curves, &data.instances, &data.groups}) {
      for (EntityId id : *list) bits.boxes.push_back(BitsOf(s.EntityBoundsOf(id)));
    }
    for (const auto& [page, box] : s.derived_changes[c].vertex_pages) bits.pages.emplace_back(page, BitsOf(box));
  }
  // Sorting by page and then by bits makes the comparison independent of the order in which the
  // pages were stored or visited.
  std::sort(bits.pages.begin(), bits.pages.end());
  return bits;
}

// A built model's derived bounds are worked out beside the validator's last checks. They are
// what a walk over every occurrence finds, and to the bit what the first update works out
// from scratch; a model refused at its overlap search, mended and finished again, too.
TEST(BoundsOfBuiltModels, WorkedOutBesideTheLastChecksAsTheFirstUpdateWouldWorkThemOut) {
  struct Case {
    const char* name;
    std::function<void(ModelBuilder&)> fill;
    bool refusedFirst;
  };
  // Four corners of a 2 by 2 square and its centre. The triangle of points 0, 1 and 4 lies wholly
  // within the square, which is the overlap the last case needs. The case holds this list by
  // reference, so it must outlive the loop below.
  const std::vector<Point> overlap{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}};
  const std::vector<Case> cases{
      {"boxes enough for worker passes", [](ModelBuilder& b) { AddBoxes(b, b.RootContext(), 11'000, {-3, 5, 0.5}); },
       false},
      {"definitions shown by instances and a group, curves",
       [](ModelBuilder& b) {
         const ComponentDefinition part = b.AddDefinition("part", {});
         AddBoxes(b, part.Entities(), 3, {1, 2, 3});
         AddChainCurve(b, part.Entities(), {-4, 0, 1});
         const ComponentDefinition held = b.AddDefinition("held", {});
         AddBoxes(b, held.Entities(), 2, {0, 0, 0});
         // Held itself shows part, so the group in the root reaches part through two rotations,
         // while the root's instance shows it directly.
         b.AddComponentInstance(held.Entities(), "inner", part, Affine::Rotation({0, 0, 1}, 0.7), std::nullopt,
                                Visibility::Visible);
         AddBoxes(b, b.RootContext(), 2, {10, 0, 0});
         AddChainCurve(b, b.RootContext(), {0, 0, -2});
         b.AddComponentInstance(b.RootContext(), "a", part, Affine::Translation({5, -1, 2}), std::nullopt,
                                Visibility::Visible);
         b.AddGroup(b.RootContext(), "g", held, Affine::Rotation({1, 0, 0}, 1.1), std::nullopt, Visibility::Visible);
       },
       false},
      {"a face another covers, refused, mended and finished",
       [&overlap](ModelBuilder& b) {
         AddSharedFaces(b, b.RootContext(), overlap, {{0, 1, 2, 3}, {0, 1, 4}});
         AddBoxes(b, b.RootContext(), 2, {-5, -5, -5});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder = MakeBuilder();
    c.fill(builder);
    if (c.refusedFirst) {
      // The refusal leaves the builder in use: the same one is mended and then finished again
      // below. Exactly one face, the smaller of the overlapping pair, counts as covered.
      ASSERT_FALSE(builder.Finish().has_value());
      const auto mended = builder.MendFaces();
      ASSERT_TRUE(mended.has_value()) << mended.error().message;
      EXPECT_EQ(mended->covered, 1u);
    }
    auto built = builder.Finish();
    ASSERT_TRUE(built) << built.error().message;
    ModelState& s = *built->State();
    CheckBounds(s);
    // Taken before the records are reset, since the update below writes over the very values it is
    // to be compared with.
    const DerivedBits prepared = DerivedBitsOf(s);
    // The first update from scratch.
    for (std::uint64_t k = 0; k < s.contexts.size(); ++k) {
      // Both the record and the tracked changes go back to their defaults, so the update has no
      // kept pages or boxes to start from.
      s.derived_records[k] = DerivedContextRecord{};
      s.derived_changes[k] = detail::DerivedContextChanges{};
    }
    s.UpdateDerivedBounds();
    const DerivedBits fresh = DerivedBitsOf(s);
    EXPECT_EQ(prepared.boxes, fresh.boxes);
    EXPECT_EQ(prepared.pages, fresh.pages);
    // Two empty page lists would also be equal, so the pages prepared with the model must really
    // be there.
    EXPECT_FALSE(prepared.pages.empty());
  }
}

}  // namespace
}  // namespace model::testing
