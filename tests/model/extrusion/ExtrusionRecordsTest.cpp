// Stamps of push/pull preparations and plans, and the replay generation they read.
#include <gtest/gtest.h>

#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/support/TopologySupport.h"

namespace model::topology_testing {
namespace {

using detail::IsCurrent;
using detail::StampPlan;
using detail::StampPreparation;

// Each call is one undoable commit. Different x values keep the triangles apart: x = 0 covers 0 to
// 1 and x = 3 covers 3 to 4.
void AddTriangle(TopologyModel& m, double x) {
  m.Setup([&] { m.Face({{P(x, 0, 0), P(x + 1, 0, 0), P(x, 1, 0)}}); });
}

TEST(ExtrusionStamps, ReplayGenerationCountsOnlyNonEmptyReplays) {
  TopologyModel m;
  ModelState& state = m.State();
  // Later values are checked relative to this one, so the test does not depend on where a new
  // model starts counting.
  const std::uint64_t start = state.replay_generation;
  AddTriangle(m, 0);
  EXPECT_EQ(state.replay_generation, start) << "a commit is no replay";
  ASSERT_TRUE(m.GetModel().Undo().has_value());
  EXPECT_EQ(state.replay_generation, start + 1);
  ASSERT_TRUE(m.GetModel().Redo().has_value());
  EXPECT_EQ(state.replay_generation, start + 2);
  {
    auto operation = m.GetModel().BeginOperation("rolled back");
    ASSERT_TRUE(operation.has_value());
    {
      // This writer goes out of scope without a Commit, and its rollback counts as one replay. It
      // also leaves the operation empty, which is why the Abort below adds nothing.
      detail::MutationWriter writer(state);
      writer.CreateEntity(EntityKind::Vertex, detail::VertexData{P(5, 5, 5)});
    }
    EXPECT_EQ(state.replay_generation, start + 3);
    operation->Abort();
    EXPECT_EQ(state.replay_generation, start + 3) << "an abort with nothing to undo";
  }
  {
    auto operation = m.GetModel().BeginOperation("aborted");
    ASSERT_TRUE(operation.has_value());
    detail::MutationWriter writer(state);
    writer.CreateEntity(EntityKind::Vertex, detail::VertexData{P(5, 5, 5)});
    // Committing the writer gives the operation something to undo, so this time the Abort is a
    // real replay and the count goes from start + 3 to start + 4.
    writer.Commit();
    operation->Abort();
    EXPECT_EQ(state.replay_generation, start + 4);
  }
}

TEST(ExtrusionStamps, PlanStampGoesStaleWithEveryChangeItCovers) {
  // Each change may hand back the operation it leaves open, kept until the stamp is checked.
  using Change = std::function<std::optional<ModelOperation>(TopologyModel&)>;
  struct Row {
    const char* name;
    Change change;
  };
  // With inContext false the vertex belongs to no context, so the abort row tests the replay and
  // not an edit of context 0. With true, context 0 changes while the operation is still
  // uncommitted.
  const auto writeVertex = [](TopologyModel& m, bool inContext) {
    auto operation = m.GetModel().BeginOperation("write");
    detail::MutationWriter writer(m.State());
    const EntityId vertex = writer.CreateEntity(EntityKind::Vertex, detail::VertexData{P(5, 5, 5)});
    if (inContext) writer.AddToContext(0, vertex);
    writer.Commit();
    return std::move(*operation);
  };
  const std::vector<Row> rows = {
      {"a commit", [](TopologyModel& m) { AddTriangle(m, 3); return std::optional<ModelOperation>(); }},
      {"an undo",
       [](TopologyModel& m) {
         EXPECT_TRUE(m.GetModel().Undo().has_value());
         return std::optional<ModelOperation>();
       }},
      {"an abort",
       [&](TopologyModel& m) {
         writeVertex(m, false).Abort();
         return std::optional<ModelOperation>();
       }},
      {"an edit of the context inside the open operation",
       [&](TopologyModel& m) { return std::optional<ModelOperation>(writeVertex(m, true)); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TopologyModel m;
    AddTriangle(m, 0);
    const detail::PlanStamp stamp = StampPlan(m.GetModel().State(), 0);
    EXPECT_TRUE(IsCurrent(stamp, m.State()));
    std::optional<ModelOperation> open = row.change(m);
    EXPECT_FALSE(IsCurrent(stamp, m.State()));
    // The operation is aborted only after the check. Aborting first would make the stamp stale
    // through the replay and hide whether the open edit was noticed.
    if (open) open->Abort();
  }
}

// Both models are new and unchanged, so their counters offer nothing to tell them apart. The stamp
// has to know which model it was taken from.
TEST(ExtrusionStamps, ForeignAndExpiredStamps) {
  TopologyModel first;
  TopologyModel second;
  const detail::PlanStamp stamp = StampPlan(first.GetModel().State(), 0);
  EXPECT_TRUE(IsCurrent(stamp, first.State()));
  EXPECT_FALSE(IsCurrent(stamp, second.State()));
  detail::PlanStamp expired;
  {
    // The model is destroyed at the end of this scope while its stamp lives on. Checking such a
    // stamp must simply give false against either living model.
    TopologyModel gone;
    expired = StampPlan(gone.GetModel().State(), 0);
  }
  EXPECT_FALSE(IsCurrent(expired, first.State()));
  EXPECT_FALSE(IsCurrent(expired, second.State()));
}

TEST(ExtrusionStamps, PreparationStampAlsoWatchesContainers) {
  TopologyModel m;
  AddTriangle(m, 0);
  const detail::PreparationStamp stamp = StampPreparation(m.GetModel().State(), 0);
  EXPECT_TRUE(IsCurrent(stamp, m.State()));
  auto operation = m.GetModel().BeginOperation("container");
  ASSERT_TRUE(operation.has_value());
  {
    detail::MutationWriter writer(m.State());
    // The group joins no context, so the two stamps part ways: the plan part stays current while
    // the preparation stamp as a whole goes stale. The operation is aborted last, since the replay
    // would make the plan part stale too.
    writer.CreateEntity(EntityKind::Group, detail::ContainerData{});
    writer.Commit();
  }
  EXPECT_TRUE(IsCurrent(stamp.plan, m.State())) << "no change to the context itself";
  EXPECT_FALSE(IsCurrent(stamp, m.State()));
  operation->Abort();
}

}  // namespace
}  // namespace model::topology_testing
