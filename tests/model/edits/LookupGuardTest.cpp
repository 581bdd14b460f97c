// Edits that meet a record of the wrong kind where a consistent model holds another: each
// reports it as an error value and leaves the model exactly as it was.
#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

// The cases share one routine: build, break the references, dump the state, run the edit in an
// open operation, then compare the error and the dump.
TEST(LookupGuardTest, AnEditMeetingARecordOfTheWrongKindIsRefusedAndChangesNothing) {
  // Each case builds a small model, then breaks one reference in it: the faulty field names
  // a vertex where a face's edge use, an edge use's face or an edge's curve belongs.
  enum class Break { LoopUse, UseFace, EdgeCurve };
  struct Case {
    const char* name;
    Break broken;
    const char* message;
    // The common return type carries only success or an error, so edits that return a value are
    // wrapped in lambdas that drop it. The edge passed in is the first of those whose references
    // were broken.
    std::function<std::expected<void, ModelError>(TopologyModel&, ModelOperation&, EntityId edge)> edit;
  };
  // Reads nothing but the edge's own start and end. None of the breaks alters these, so the
  // handles can still be made from the broken model.
  const auto ends = [](TopologyModel& m, EntityId edge) {
    const auto& data = m.State().RecordAt(edge).As<detail::EdgeData>();
    return std::pair{Vertex(m.GetModel().State(), data.start), Vertex(m.GetModel().State(), data.end)};
  };
  const Case cases[] = {
      {"moving a vertex of a face whose loop lists a vertex", Break::LoopUse,
       "moving vertices met an inconsistent model",
       [&](TopologyModel& m, ModelOperation& op, EntityId edge) {
         const Vertex moved[] = {ends(m, edge).first};
         const Vector offsets[] = {{0.1, 0, 0}};
         return m.Root().MoveVertices(op, moved, offsets);
       }},
      {"merging the ends of an edge whose use names a vertex as its face", Break::UseFace,
       "merging vertices met an inconsistent model",
       [&](TopologyModel& m, ModelOperation& op, EntityId edge) {
         const auto [start, end] = ends(m, edge);
         return m.Root().MergeVertices(op, start, end);
       }},
      {"welding an edge whose curve is a vertex", Break::EdgeCurve, "welding met an inconsistent model",
       [](TopologyModel& m, ModelOperation& op, EntityId edge) -> std::expected<void, ModelError> {
         const Edge edges[] = {Edge(m.GetModel().State(), edge)};
         auto welded = m.Root().WeldEdges(op, edges);
         // The error is moved over unchanged, so the check below sees exactly what the edit
         // reported.
         if (!welded) return std::unexpected(std::move(welded.error()));
         return {};
       }},
      {"merging collinear edges whose curve is a vertex", Break::EdgeCurve,
       "merging edges met an inconsistent model",
       [](TopologyModel& m, ModelOperation& op, EntityId) -> std::expected<void, ModelError> {
         auto merged = m.Root().MergeCollinearEdges(op, {});
         if (!merged) return std::unexpected(std::move(merged.error()));
         return {};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    std::vector<EntityId> broken;  // the edges whose references break
    if (c.broken == Break::EdgeCurve) {
      // Two loose collinear edges, alike in every property.
      m.Setup([&] {
        // The edges lie end to end on the x axis and bound no face. Both get the faulty curve,
        // which keeps them alike after the break as well.
        broken.push_back(m.EdgeBetween({0, 0, 0}, {1, 0, 0}));
        broken.push_back(m.EdgeBetween({1, 0, 0}, {2, 0, 0}));
      });
    } else {
      const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
      const auto& top = m.State().RecordAt(box[1]).As<detail::FaceData>();
      // Goes down from the face to its first loop, that loop's first use and the edge behind it.
      // An edge found this way has at least one use, which the two use-breaking cases need.
      const EntityId use =
          m.State().RecordAt(top.loops.front()).As<detail::LoopData>().edge_uses.front();
      broken.push_back(m.State().RecordAt(use).As<detail::EdgeUseData>().edge);
    }
    const EntityId vertex = m.State().contexts[0].vertices.front();
    // The uses are copied out of the index's span before any record changes, so the writer below
    // doesn't depend on a view into the state it is modifying. The loose edges get empty lists
    // here, and their case never reads them.
    std::vector<std::vector<EntityId>> usesOf;
    for (EntityId edge : broken) {
      const std::span<const EntityId> uses = m.State().EdgeUsesOfEdge(0, edge);
      usesOf.emplace_back(uses.begin(), uses.end());
    }
    Write(m, [&](detail::MutationWriter& writer) {
      for (std::size_t i = 0; i < broken.size(); ++i) {
        switch (c.broken) {
          case Break::LoopUse: {
            // One entry in one loop is enough here. The search is dereferenced unchecked and
            // relies on the loop listing the use that names it, which holds in the box just built.
            const EntityId use = usesOf[i].front();
            const EntityId loop = writer.Record(use).As<detail::EdgeUseData>().loop;
            auto& uses = writer.Modify(loop).As<detail::LoopData>().edge_uses;
            *std::find(uses.begin(), uses.end(), use) = vertex;
            break;
          }
          case Break::UseFace:
            // Every use of the edge gets the wrong face, so the edit meets the fault whichever use
            // it reads first.
            for (EntityId use : usesOf[i]) {
              writer.Modify(use).As<detail::EdgeUseData>().face = vertex;
            }
            break;
          case Break::EdgeCurve:
            writer.Modify(broken[i]).As<detail::EdgeData>().SetCurve(vertex);
            break;
        }
      }
    });
    // Taken after the break: the edit has to keep the broken model exactly as it is, not restore a
    // consistent one.
    const std::string before = ExactDump(m.State());
    // The operation is opened here rather than through Step, so that it is still at hand for
    // HasChanges after the edit has failed.
    auto op = m.GetModel().BeginOperation("corrupt");
    ASSERT_TRUE(op.has_value());
    const auto result = c.edit(m, *op, broken.front());
    ASSERT_FALSE(result.has_value());
    // Compares the whole error, so a refusal for some other reason, such as a bad argument, fails
    // the test.
    EXPECT_EQ(result.error(), ModelError(ModelError::kGeometry, c.message));
    EXPECT_FALSE(op->HasChanges());
    EXPECT_EQ(ExactDump(m.State()), before);
  }
}

}  // namespace
}  // namespace model::edit_testing
