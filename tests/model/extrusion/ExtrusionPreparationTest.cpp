// Preparing a face for push/pull: neighbours, junctions, closed shells, stops and stamps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/src/extrusion/ClosedShellJunctions.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/state/FaceCache.h"
#include "model/support/PushPullSupport.h"

namespace model::topology_testing {
namespace {

using Preparation = std::shared_ptr<const detail::ExtrudePreparationData>;

// Builds a Face handle from the id over the model's own state. With the default identity
// transform, world coordinates equal the numbers used to build the faces, so the tests can state
// distances directly.
std::expected<Preparation, ModelError> Prepare(TopologyModel& m, EntityId face,
                                               const cgmath::Affine3<double>& toWorld =
                                                   cgmath::Affine3<double>::Identity()) {
  return PrepareExtrusion(Face(m.GetModel().State(), face), toWorld);
}

// The returned reference points into the data that the argument shares ownership of, so callers
// must bind the result of Prepare to a local that outlives it. A failed preparation is recorded as
// a non-fatal failure, and the caller goes on with an empty state instead of dereferencing a
// missing value.
const detail::ExtrudePlannerState& Analysis(const std::expected<Preparation, ModelError>& prepared) {
  EXPECT_TRUE(prepared.has_value()) << (prepared ? "" : prepared.error().message);
  // Static because a reference to it is returned; a plain local would dangle.
  static const detail::ExtrudePlannerState kEmpty;
  return prepared ? (*prepared)->analysis : kEmpty;
}

// The ASSERT leaves only this helper, not the calling test, but it does keep error() from being
// read on a successful result. The entity list must be empty too, so these refusals are told apart
// by message and code alone.
void ExpectRefused(const std::expected<Preparation, ModelError>& prepared, const std::string& message,
                   ModelErrorCode code = ModelErrorCode::kGeometry) {
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().message, message);
  EXPECT_EQ(prepared.error().code, code);
  EXPECT_TRUE(prepared.error().entities.empty());
}

// An isolated face still gets its list of stops, yet neither limit is set from them, even though
// the upper square covers the source. Compare the box top below, where covering stops do become
// limits.
TEST(ExtrusionPreparation, LoneRectangleListsStopsButTakesNoLimits) {
  TopologyModel m;
  EntityId face, above, below;
  m.Setup([&] {
    // The last argument is the height. The source lies at z = 0 and the other two squares at 1 and
    // -2, which gives the signed distances checked below. Both span [-1,2]², so they reach past
    // the unit source on every side.
    face = AddSquare(m, 0, 0, 1, 1, 0);
    above = AddSquare(m, -1, -1, 2, 2, 1);
    below = AddSquare(m, -1, -1, 2, 2, -2);
  });
  const auto prepared = Prepare(m, face);
  const detail::ExtrudePlannerState& a = Analysis(prepared);
  EXPECT_TRUE(a.isolated);
  EXPECT_TRUE(a.adjacentFaces.empty());
  EXPECT_TRUE(a.sideFaces.empty());
  ASSERT_EQ(a.stops.size(), 2u);
  // The stops are not sorted by distance. Here 1 comes before -2, while in the box test -1 comes
  // before 0.5, which fits neither signed nor absolute order. In both tests the checked stops
  // follow the order in which the faces were added.
  EXPECT_EQ(a.stops[0].face, above);
  EXPECT_DOUBLE_EQ(a.stops[0].distance, 1.0);
  EXPECT_TRUE(a.stops[0].covering);
  EXPECT_EQ(a.stops[1].face, below);
  EXPECT_DOUBLE_EQ(a.stops[1].distance, -2.0);
  EXPECT_FALSE(a.plan.minDistance.has_value());
  EXPECT_FALSE(a.plan.maxDistance.has_value());
  EXPECT_FALSE(a.coplanarSurround);
  EXPECT_EQ(a.worldPolygons.count(face), 1u) << "the source's own polygon is built";
  // The finished analysis carries no pointers into the live state or its face cache. Code that
  // passes it to a helper reading through them, as WorldPolygon does, has to set them again first.
  EXPECT_EQ(a.state, nullptr);
  EXPECT_EQ(a.faceCache, nullptr);
  EXPECT_EQ(a.cacheHandle.state, nullptr);
}

// The box top is at z = 1 and the lid spans z = 1.5 to 2.5 without touching the box. The lid
// therefore adds stops but no neighbours: only the four walls sharing an edge with the top count
// as adjacent.
TEST(ExtrusionPreparation, BoxTopHasFourSideFacesAndTheNearestCoveringLimit) {
  TopologyModel m;
  BoxFaces box, lid;
  m.Setup([&] {
    box = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1));
    lid = AddBoxFaces(m, P(-1, -1, 1.5), P(2, 2, 2.5));
  });
  const auto prepared = Prepare(m, box.top);
  const detail::ExtrudePlannerState& a = Analysis(prepared);
  EXPECT_FALSE(a.isolated);
  EXPECT_EQ(a.sideFaces, (std::set<EntityId>{box.front, box.back, box.left, box.right}));
  EXPECT_EQ(a.adjacentFaces, a.sideFaces);
  EXPECT_TRUE(a.obliqueFaces.empty());
  EXPECT_FALSE(a.teeJunction || a.crossingJunction || a.coplanarSurround);
  // The lid's bottom at 0.5 and its top at 1.5 both cover; the box bottom at -1 too.
  ASSERT_EQ(a.stops.size(), 3u);
  EXPECT_EQ(a.stops[0].face, box.bottom);
  EXPECT_DOUBLE_EQ(a.stops[0].distance, -1.0);
  EXPECT_EQ(a.stops[1].face, lid.bottom);
  EXPECT_DOUBLE_EQ(a.stops[1].distance, 0.5);
  EXPECT_TRUE(a.stops[1].covering);
  // Of the two covering stops above, 0.5 and 1.5, the nearer one becomes the upper limit. Below
  // there is only the box bottom, so the lower limit is the full depth of the box, -1.
  ASSERT_TRUE(a.plan.maxDistance.has_value());
  EXPECT_DOUBLE_EQ(*a.plan.maxDistance, 0.5);
  ASSERT_TRUE(a.plan.minDistance.has_value());
  EXPECT_DOUBLE_EQ(*a.plan.minDistance, -1.0);
}

// The island fills the hole exactly, sharing all four hole edges, while the outer boundary touches
// nothing. That makes the island the sole neighbour and sets coplanarSurround.
TEST(ExtrusionPreparation, CoplanarIslandInTheOnlyHole) {
  TopologyModel m;
  EntityId face, island;
  m.Setup([&] {
    // The hole is given in the outer loop's own orientation; the analysis turns it.
    face = m.Face({{P(0, 0), P(3, 0), P(3, 3), P(0, 3)}, {P(1, 1), P(2, 1), P(2, 2), P(1, 2)}});
    island = AddSquare(m, 1, 1, 2, 2, 0);
  });
  // Turning the hole loop must happen in the analysis's own outline. The dump is compared again at
  // the end to show that the stored face keeps the winding it was given.
  const std::string before = LiveDump(m.State());
  const auto prepared = Prepare(m, face);
  const detail::ExtrudePlannerState& a = Analysis(prepared);
  EXPECT_TRUE(a.coplanarSurround);
  EXPECT_FALSE(a.isolated);
  EXPECT_EQ(a.adjacentFaces, std::set<EntityId>{island});
  ASSERT_EQ(a.outline.size(), 2u);
  // The normal of a loop follows its winding, so two loops in one plane that run in opposite
  // directions have normals with a negative dot product. Had the hole kept its given direction,
  // the product would be positive.
  const auto outer = detail::NewellNormal(a.outline[0]);
  const auto hole = detail::NewellNormal(a.outline[1]);
  ASSERT_TRUE(outer && hole);
  EXPECT_LT(cgmath::Dot(*outer, *hole), 0.0) << "hole winds against the outer loop";
  EXPECT_EQ(LiveDump(m.State()), before);
}

// The edge at x = 1, z = 1 is shared by three faces: the top, the right wall and the flap. The
// same edge is judged differently depending on which face is pushed, so both sources are prepared
// on one unchanged model.
TEST(ExtrusionPreparation, FlapOnABoxTop) {
  TopologyModel m;
  BoxFaces box;
  EntityId flap;
  m.Setup([&] {
    box = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1));
    flap = AddSquare(m, 1, 0, 2, 1, 1);
  });
  const auto preparedTop = Prepare(m, box.top);
  const detail::ExtrudePlannerState& top = Analysis(preparedTop);
  EXPECT_FALSE(top.teeJunction) << "the box closes once the flap is set aside";
  EXPECT_TRUE(top.partitionFaces.empty());
  EXPECT_TRUE(top.adjacentFaces.contains(flap));
  const auto preparedFlap = Prepare(m, flap);
  const detail::ExtrudePlannerState& onFlap = Analysis(preparedFlap);
  EXPECT_TRUE(onFlap.teeJunction) << "the box's faces close a shell without the flap";
  EXPECT_TRUE(onFlap.partitionFaces.empty());
}

// The pushed half shares its split edge with the other half and the wall beneath. As the box is
// closed, this is accepted, and the wall is reported as a partition face instead of setting
// teeJunction.
TEST(ExtrusionPreparation, HalfOfASplitTopMovesItsPartitionWall) {
  TopologyModel m;
  PartitionedBox b;
  m.Setup([&] { b = AddPartitionedBox(m, BoxBottom::Closed); });
  const auto prepared = Prepare(m, b.f1);
  const detail::ExtrudePlannerState& a = Analysis(prepared);
  EXPECT_FALSE(a.teeJunction);
  EXPECT_EQ(a.partitionFaces, std::set<EntityId>{b.wall});
}

// Only the bottom argument differs from the test above, so the refusal comes from the shell not
// closing and not from the split top itself.
TEST(ExtrusionPreparation, SplitTopOfAnOpenBoxIsRefused) {
  TopologyModel m;
  PartitionedBox b;
  m.Setup([&] { b = AddPartitionedBox(m, BoxBottom::Open); });
  ExpectRefused(Prepare(m, b.f1), "extrusion does not support nonmanifold face boundaries outside a closed shell");
}

TEST(ExtrusionPreparation, JunctionEdges) {
  // Source S = [0,1]² at z = 0 throughout; `build` adds the faces around its edges.
  struct Row {
    const char* name;
    std::function<void(TopologyModel&)> build;
    const char* refusal;  // null: crossingJunction expected
  };
  // Puts three more faces on the source's left edge, from (0,0,0) to (0,1,0): a coplanar square, a
  // wall going up and a wall going down. The source and the upper wall both run along it from y =
  // 1 to y = 0. When balanced, the lower wall runs the other way; otherwise all three run alike,
  // and no winding of the fourth face can even out the two directions.
  const auto crossingAtLeft = [](TopologyModel& m, bool balanced) {
    AddSquare(m, -1, 0, 0, 1, 0);
    m.Face({{P(0, 1, 0), P(0, 0, 0), P(0, 0, 1), P(0, 1, 1)}});
    if (balanced) {
      m.Face({{P(0, 0, 0), P(0, 1, 0), P(0, 1, -1), P(0, 0, -1)}});
    } else {
      m.Face({{P(0, 1, 0), P(0, 0, 0), P(0, 0, -1), P(0, 1, -1)}});
    }
  };
  const std::vector<Row> rows = {
      {"crossing planes, balanced uses", [&](TopologyModel& m) { crossingAtLeft(m, true); }, nullptr},
      {"crossing planes, unbalanced uses", [&](TopologyModel& m) { crossingAtLeft(m, false); },
       "extrusion does not support nonmanifold face boundaries"},
      {"three faces 120 degrees apart",
       [](TopologyModel& m) {
         // The walls leave the edge along (-0.5, ±0.866) in x and z, at 120 and 240 degrees from
         // the source, which leaves along +x. No two of the three faces continue each other's
         // plane.
         const double c = 0.5, s = std::sqrt(3.0) / 2.0;
         m.Face({{P(0, 0, 0), P(0, 1, 0), P(-c, 1, s), P(-c, 0, s)}});
         m.Face({{P(0, 1, 0), P(0, 0, 0), P(-c, 0, -s), P(-c, 1, -s)}});
       },
       "extrusion does not support nonmanifold face boundaries"},
      {"one tee and one crossing edge",
       [&](TopologyModel& m) {
         // The right edge at x = 1 gets a coplanar square and one wall, making three faces there,
         // while the left edge gets the balanced crossing. The first row shows that this crossing
         // is accepted by itself, so it is the combination that is refused.
         AddSquare(m, 1, 0, 2, 1, 0);
         m.Face({{P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1)}});
         crossingAtLeft(m, true);
       },
       "extrusion does not support mixed shell junctions"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TopologyModel m;
    EntityId source;
    m.Setup([&] {
      // The loop starts at (0,1) so that its first edge runs down the left side. The balanced and
      // unbalanced rows depend on this direction; reversing the source would change which row is
      // balanced.
      source = m.Face({{P(0, 1), P(0, 0), P(1, 0), P(1, 1)}});
      row.build(m);
    });
    const auto prepared = Prepare(m, source);
    if (row.refusal == nullptr) {
      EXPECT_TRUE(Analysis(prepared).crossingJunction);
      EXPECT_FALSE(Analysis(prepared).teeJunction);
    } else {
      ExpectRefused(prepared, row.refusal);
    }
  }
}

// The touching square shares the whole edge y = 1. The later one covers [1,3] by [-1,0.5] and so
// overlaps the source in [1,2] by [0,0.5], without sharing an edge with it. Sharing a plane is
// therefore allowed, but sharing area is not.
TEST(ExtrusionPreparation, CoplanarFaces) {
  TopologyModel m;
  EntityId source, touching, overlapping;
  m.Setup([&] {
    source = AddSquare(m, 0, 0, 2, 1, 0);
    touching = AddSquare(m, 0, 1, 2, 2, 0);
  });
  EXPECT_TRUE(Prepare(m, source).has_value()) << "a coplanar face along an edge is accepted";
  m.Setup([&] { overlapping = AddSquare(m, 1, -1, 3, 0.5, 0); });
  ExpectRefused(Prepare(m, source), "extrusion source overlaps another coplanar face");
}

TEST(ExtrusionPreparation, TransformsAreChecked) {
  TopologyModel m;
  EntityId face;
  m.Setup([&] { face = AddSquare(m, 0, 0, 1, 1, 0); });
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    cgmath::Affine3<double> transform;
    const char* message;
  };
  cgmath::Affine3<double> flat, nanLinear, nanTranslation;
  // A zero z axis flattens space onto a plane, so the matrix has no inverse although every entry
  // is finite. A NaN in the translation gets the same message, whereas a NaN in the linear part
  // has one of its own.
  flat.z_axis = {0, 0, 0};
  nanLinear.y_axis.x = nan;
  nanTranslation.translation.z = nan;
  for (const Row& row : {Row{"zero scale", flat, "extrusion transform must be finite and invertible"},
                         Row{"NaN linear part", nanLinear, "extrusion transform must be finite"},
                         Row{"NaN translation", nanTranslation, "extrusion transform must be finite and invertible"}}) {
    SCOPED_TRACE(row.name);
    ExpectRefused(Prepare(m, face, row.transform), row.message, ModelErrorCode::kTransform);
  }
  // A pure translation leaves the linear part alone, so the transform is accepted, and the square
  // built at z = 0 is analysed at z = 5.
  cgmath::Affine3<double> lifted;
  lifted.translation = {0, 0, 5};
  const auto prepared = Prepare(m, face, lifted);
  EXPECT_DOUBLE_EQ(Analysis(prepared).plane.origin.z, 5.0) << "computed in world coordinates";
}

TEST(ExtrusionPreparation, DeletedFaceAndFaceCacheMismatch) {
  TopologyModel m;
  EntityId face;
  m.Setup([&] { face = AddSquare(m, 0, 0, 1, 1, 0); });
  EXPECT_EQ(PrepareExtrusion(Face(), cgmath::Affine3<double>::Identity()).error().message,
            "extrusion face is deleted or expired");
  // A face polygon asked of a cache that lacks the face throws; the preparation's edge turns
  // that into an error value.
  detail::ExtrudePlannerState state;
  // The planner state is filled by hand with a cache that has no entries, so the lookup of the
  // face fails inside WorldPolygon itself, with no preparation around it to catch the exception.
  state.state = &m.State();
  detail::FaceCache empty;
  state.faceCache = &empty;
  EXPECT_THROW((void)detail::WorldPolygon(state, face), std::out_of_range);
}

TEST(ExtrusionPreparation, FaceMissingFromTheCacheIsAnError) {
  TopologyModel m;
  BoxFaces box;
  m.Setup([&] { box = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1)); });
  // The cache stays current for the context's generation, so the lost entry is not rebuilt.
  ASSERT_TRUE(detail::GetFaceCache(m.State(), 0).loops.Erase(box.front));
  // The erased entry belongs to the front wall, not to the source. Preparing the top needs its
  // neighbours' loops as well, and the gap must come back as an error value and not as an
  // exception.
  const auto prepared = Prepare(m, box.top);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().code, ModelErrorCode::kGeometry);
  EXPECT_EQ(prepared.error().message, "extrusion face cache lacks a face of the context");
}

TEST(ExtrusionPreparation, StampsFollowTheModel) {
  using Change = std::function<std::optional<ModelOperation>(TopologyModel&, std::uint64_t other)>;
  struct Row {
    const char* name;
    Change change;
    bool stale;
  };
  // Commits the writer but leaves the operation open and hands it to the caller. The vertex is
  // then live in the given context, and the caller either aborts the operation or holds it while
  // the stamp is checked.
  const auto writeVertex = [](TopologyModel& m, std::uint64_t context) {
    auto operation = m.GetModel().BeginOperation("write");
    detail::MutationWriter writer(m.State());
    const EntityId vertex = writer.CreateEntity(EntityKind::Vertex, detail::VertexData{P(5, 5, 5)});
    writer.AddToContext(context, vertex);
    writer.Commit();
    return std::move(*operation);
  };
  const std::vector<Row> rows = {
      {"a commit", [](TopologyModel& m, std::uint64_t) { m.Setup([&] { AddSquare(m, 4, 4, 5, 5, 0); }); return std::optional<ModelOperation>(); }, true},
      {"an undo", [](TopologyModel& m, std::uint64_t) { EXPECT_TRUE(m.GetModel().Undo().has_value()); return std::optional<ModelOperation>(); }, true},
      {"an undo and redo",
       [](TopologyModel& m, std::uint64_t) {
         // Undo followed by redo brings back the same content, yet the stamp must be stale: it
         // compares generations and not the faces themselves.
         EXPECT_TRUE(m.GetModel().Undo().has_value());
         EXPECT_TRUE(m.GetModel().Redo().has_value());
         return std::optional<ModelOperation>();
       },
       true},
      {"an abort", [&](TopologyModel& m, std::uint64_t) { writeVertex(m, 0).Abort(); return std::optional<ModelOperation>(); }, true},
      {"a writer rollback",
       [](TopologyModel& m, std::uint64_t) {
         auto operation = m.GetModel().BeginOperation("rolled back");
         {
           // The inner scope ends without a Commit, so the writer rolls its vertex back before the
           // operation is handed out. The model looks as it did before, but the rollback still
           // makes the stamp stale.
           detail::MutationWriter writer(m.State());
           writer.AddToContext(0, writer.CreateEntity(EntityKind::Vertex, detail::VertexData{P(5, 5, 5)}));
         }
         return std::optional<ModelOperation>(std::move(*operation));
       },
       true},
      {"an edit of the face's context", [&](TopologyModel& m, std::uint64_t) { return std::optional<ModelOperation>(writeVertex(m, 0)); }, true},
      {"a container edit",
       [](TopologyModel& m, std::uint64_t) {
         // The group is put into no context, so the face's own context does not change. The
         // preparation stamp has to notice it all the same.
         auto operation = m.GetModel().BeginOperation("container");
         detail::MutationWriter writer(m.State());
         writer.CreateEntity(EntityKind::Group, detail::ContainerData{});
         writer.Commit();
         return std::optional<ModelOperation>(std::move(*operation));
       },
       true},
      {"an edit of another context", [&](TopologyModel& m, std::uint64_t other) { return std::optional<ModelOperation>(writeVertex(m, other)); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TopologyModel m;
    EntityId face;
    std::uint64_t other = 0;
    m.Setup([&] { face = AddSquare(m, 0, 0, 1, 1, 0); });
    {
      // The second context is committed before any stamp is taken, so creating it cannot make one
      // stale. It is also the latest operation, so the rows with an undo take back this context
      // and not the face.
      auto operation = m.GetModel().BeginOperation("other context");
      detail::MutationWriter writer(m.State());
      other = writer.CreateContext();
      writer.Commit();
      ASSERT_TRUE(operation->Commit().has_value());
    }
    const std::string before = LiveDump(m.State());
    const auto first = Prepare(m, face);
    const auto second = Prepare(m, face);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(LiveDump(m.State()), before) << "preparing writes nothing";
    // Nothing changes between the two preparations, so their stamps must agree field by field. A
    // difference would mean that preparing a face itself advances a generation.
    const detail::PreparationStamp& a = (*first)->stamp;
    const detail::PreparationStamp& b = (*second)->stamp;
    EXPECT_EQ(a.plan.revision, b.plan.revision);
    EXPECT_EQ(a.plan.replayGeneration, b.plan.replayGeneration);
    EXPECT_EQ(a.plan.topologyGeneration, b.plan.topologyGeneration);
    EXPECT_EQ(a.instanceGeneration, b.instanceGeneration);
    EXPECT_EQ(a.plan.context, 0u);
    EXPECT_TRUE(detail::IsCurrent(a, m.State()));
    std::optional<ModelOperation> open = row.change(m, other);
    EXPECT_EQ(detail::IsCurrent(a, m.State()), !row.stale);
    // Aborting has to wait until the stamp has been checked. An abort makes a stamp stale by
    // itself, so doing it earlier would spoil the last row, where an edit of another context must
    // leave the stamp current.
    if (open && open->IsActive()) open->Abort();
  }
}

}  // namespace
}  // namespace model::topology_testing
