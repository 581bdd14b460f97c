// An added mesh's history entry keeps the lists its new entities joined as runs of ids, and
// its change sets name the new entities as a run. Undo, redo, amends, later edits, a revert
// and the change sets must give what the same entry kept one membership at a time gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/MeshInput.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/ModelOperation.h"
#include "model/src/state/History.h"
#include "model/src/state/Journal.h"
#include "model/src/state/ModelState.h"
#include "model/support/Dump.h"
#include "model/support/SolidMeshes.h"

namespace model {
namespace {

using detail::CreatedMembership;
using detail::Journal;
using Ids = std::vector<std::uint64_t>;

// Polygon corners are indices into points, so the two vectors have to be passed to AddMesh
// together.
struct Mesh {
  std::vector<cgmath::Point3<double>> points;
  std::vector<MeshPolygon> polygons;
};

/// `count` unit boxes in a row from x = `x0`, each with its own points.
Mesh Boxes(int count, double x0) {
  Mesh mesh;
  for (int i = 0; i < count; ++i) {
    // A step of 2 for boxes 1 wide leaves a gap of 1 between neighbours, so no two boxes touch:
    // Boxes(3, 0) covers x from 0 to 1, 2 to 3 and 4 to 5.
    const cgmath::Point3<double> lo{x0 + 2.0 * i, 0, 0};
    const auto box = solid_testing::BoxMesh(lo, lo + cgmath::Vector3<double>{1, 1, 1});
    // Read before the insert, while the size still equals the index this box's first point will
    // get; read afterwards, each corner would point past its own box.
    const auto base = static_cast<std::uint32_t>(mesh.points.size());
    mesh.points.insert(mesh.points.end(), box.points.begin(), box.points.end());
    for (auto corners : box.polygons) {
      for (std::uint32_t& corner : corners) corner += base;
      mesh.polygons.push_back({std::move(corners), std::nullopt});
    }
  }
  return mesh;
}

detail::ModelState& StateOf(Model& model) { return *model.State(); }

/// The newest entry's runs spelled out in front of its created memberships: the journal a
/// per-entity record of the same operation gives.
void SpellOutRuns(Model& model) {
  // Works on the last history entry, so it needs a non-empty history and belongs right after a
  // commit or amend.
  detail::ModelState& state = StateOf(model);
  Journal& journal = state.history->entries.back().changes;
  std::vector<CreatedMembership> spelled;
  Journal::ForEachRunMembership(state, journal, [&](std::uint64_t context, detail::ContextList list, EntityId id) {
    // The callback receives the list before the id, while the record stores the id before the
    // list.
    spelled.push_back({context, id, list, 1});
  });
  spelled.insert(spelled.end(), journal.created_memberships.begin(), journal.created_memberships.end());
  // The runs have been read in full by now, so they can go; left in place, they would record the
  // same memberships a second time beside the spelled-out ones.
  journal.created_memberships = std::move(spelled);
  journal.created_runs.clear();
}

/// The touched entities of a change set, or of the changes not yet taken.
std::optional<Ids> Touched(const std::expected<ModelChangeSet, ModelError>& changes) {
  // A failure is reported without stopping the step, because the ASSERT macros can't be used in a
  // function that returns a value. The caller then compares nullopt.
  EXPECT_TRUE(changes.has_value());
  return changes ? changes->TouchedEntities() : std::nullopt;
}

/// One step run on both models: what it returns are the touched entities of its change set.
struct Action {
  std::string name;
  std::function<std::optional<Ids>(Model&)> run;
  bool commits = false;  // leaves a new or amended entry, to be spelled out on the reference
};

// Without `amend` the boxes become a new history entry; with it the operation is folded into the
// entry of that revision.
std::optional<Ids> AddBoxes(Model& model, int count, double x0, std::optional<std::uint64_t> amend = {}) {
  const Mesh mesh = Boxes(count, x0);
  auto op = model.BeginOperation("boxes");
  EXPECT_TRUE(op.has_value());
  EXPECT_TRUE(model.RootContext().AddMesh(*op, mesh.points, mesh.polygons, MeshOptions{}).has_value());
  return Touched(amend ? op->Amend(*amend) : op->Commit());
}

/// Faces of the root context, ascending.
std::vector<Face> RootFaces(Model& model) {
  std::vector<Face> faces;
  for (EntityId id : StateOf(model).contexts[0].faces) faces.emplace_back(model.State(), id);
  return faces;
}

// Runs the same steps on two models. One keeps its journals as runs, the other has each committed
// entry rewritten by SpellOutRuns, so later undo and redo steps replay both forms. After each step
// the dumps and the touched entities must agree.
TEST(AddMeshHistory, RunsReplayAsPerEntityMemberships) {
  // Captured by reference by the steps that add boxes. The amend step needs the revision of the
  // entry directly before it, which "add a box" stores here over the first value.
  std::uint64_t firstRevision = 0;
  const std::vector<Action> actions = {
      {"add three boxes",
       [&](Model& m) {
         auto touched = AddBoxes(m, 3, 0);
         firstRevision = m.GetRevision();
         return touched;
       },
       true},
      {"undo", [](Model& m) { return Touched(m.Undo()); }},
      {"redo", [](Model& m) { return Touched(m.Redo()); }},
      {"add a box", [&](Model& m) {
         auto touched = AddBoxes(m, 1, 40);
         firstRevision = m.GetRevision();
         return touched;
       },
       true},
      {"amend with two more boxes", [&](Model& m) { return AddBoxes(m, 2, 10, firstRevision); }, true},
      {"undo the amended entry", [](Model& m) { return Touched(m.Undo()); }},
      {"redo the amended entry", [](Model& m) { return Touched(m.Redo()); }},
      {"erase a face inside the added run",
       [](Model& m) {
         auto op = m.BeginOperation("erase");
         EXPECT_TRUE(op.has_value());
         // A face with others before and after it, so the erased id falls between ids that stay.
         EXPECT_TRUE(m.RootContext().Erase(*op, RootFaces(m)[4]).has_value());
         return Touched(op->Commit());
       },
       true},
      {"add boxes and erase one new face in one operation",
       [](Model& m) {
         const Mesh mesh = Boxes(2, 20);
         auto op = m.BeginOperation("boxes and erase");
         EXPECT_TRUE(op.has_value());
         auto faces = m.RootContext().AddMesh(*op, mesh.points, mesh.polygons, MeshOptions{});
         EXPECT_TRUE(faces.has_value());
         // The face is created and erased before the commit, so this one entry has to hold runs as
         // well as single memberships.
         if (faces) EXPECT_TRUE(m.RootContext().Erase(*op, (*faces)[7]).has_value());
         return Touched(op->Commit());
       },
       true},
      {"undo the mixed entry", [](Model& m) { return Touched(m.Undo()); }},
      {"redo the mixed entry", [](Model& m) { return Touched(m.Redo()); }},
      {"add a box to revert", [](Model& m) { return AddBoxes(m, 1, 30); }, true},
      {"revert it",
       [](Model& m) {
         const std::uint64_t revision = m.GetRevision();
         auto op = m.BeginOperation("revert");
         EXPECT_TRUE(op.has_value());
         EXPECT_TRUE(op->RevertLastCommitted(revision).has_value());
         return Touched(op->Commit());
       },
       true},
      {"undo everything",
       [](Model& m) {
         // Stays nullopt if there is nothing to undo; otherwise it ends as the change set of the
         // oldest entry, the last one undone.
         std::optional<Ids> last;
         while (m.GetUndoCount() > 0) last = Touched(m.Undo());
         return last;
       }},
      {"redo everything",
       [](Model& m) {
         // Redo ends the loop by returning an error once nothing is left, so its result is tested
         // here directly: Touched would report that expected error as a failure.
         std::optional<Ids> last;
         while (auto redone = m.Redo()) last = redone->TouchedEntities();
         return last;
       }},
      {"the changes not yet taken",
       [](Model& m) {
         // No earlier step takes the pending changes, so this covers what has gathered over the
         // whole sequence and has to stay the last step.
         const std::optional<ModelChangeSet> pending = m.TakeChanges();
         EXPECT_TRUE(pending.has_value());
         return pending ? pending->TouchedEntities() : std::nullopt;
       }},
  };

  Model runs = Model::CreateEmpty();
  Model reference = Model::CreateEmpty();
  for (const Action& action : actions) {
    SCOPED_TRACE(action.name);
    // Both runs of a step must start from the same firstRevision. The value is saved, put back
    // after the first run, and the two results are compared, which also checks that both models
    // number their revisions alike.
    const std::uint64_t referenceRevision = firstRevision;
    const std::optional<Ids> touched = action.run(runs);
    const std::uint64_t runsRevision = firstRevision;
    firstRevision = referenceRevision;
    const std::optional<Ids> referenceTouched = action.run(reference);
    EXPECT_EQ(firstRevision, runsRevision);
    // Comes before the dumps are compared and before a later step can undo the entry, so the
    // reference replays single memberships from here on.
    if (action.commits) SpellOutRuns(reference);
    EXPECT_EQ(testing::Dump(StateOf(runs)), testing::Dump(StateOf(reference)));
    EXPECT_EQ(touched, referenceTouched);
    const detail::ModelState& state = StateOf(runs);
    const detail::History& history = *state.history;
    // `position` counts the applied entries, so the newest applied one is at position - 1, and at
    // 0 there is none to look at.
    if (action.commits && history.position > 0) {
      // The change set names ids the entry's journal touched (all of them but an amend's
      // earlier ones), each once and ascending.
      const Ids journaled = Journal::EntityIds(history.entries[history.position - 1].changes);
      ASSERT_TRUE(touched.has_value());
      EXPECT_FALSE(touched->empty());
      // In a sorted list equal ids are neighbours, so finding no equal pair means no id occurs
      // twice. The subset check below also relies on sorted input.
      EXPECT_TRUE(std::ranges::is_sorted(*touched) && std::ranges::adjacent_find(*touched) == touched->end());
      EXPECT_TRUE(std::ranges::includes(journaled, *touched));
    }
  }
}

TEST(AddMeshHistory, AnAddedMeshKeepsItsListsAsOneRun) {
  Model model = Model::CreateEmpty();
  AddBoxes(model, 4, 0);
  const Journal& journal = StateOf(model).history->entries.back().changes;
  EXPECT_TRUE(journal.created_memberships.empty());
  ASSERT_EQ(journal.created_runs.size(), 1u);
  // The single run must span exactly the ids the operation created, from created_begin up to but
  // not including created_end.
  EXPECT_EQ(journal.created_runs.front().first, journal.created_begin);
  EXPECT_EQ(journal.created_runs.front().end, journal.created_end);
  const detail::ChangeRecord& pending = *StateOf(model).pending_changes;
  EXPECT_EQ(pending.entity_runs, (std::vector<detail::IdRun>{{journal.created_begin, journal.created_end}}));
  // The set of single ids must be present yet empty: the new entities are named by the run alone,
  // not by both.
  EXPECT_TRUE(pending.entities && pending.entities->empty());
}

// Erasing a new face before the commit breaks the simple case: entities that are deleted again
// have their memberships listed singly, and the runs must leave the erased face out.
TEST(AddMeshHistory, AnEntityThatLeftAListKeepsItsMembershipsOneByOne) {
  Model model = Model::CreateEmpty();
  const Mesh mesh = Boxes(2, 0);
  auto op = model.BeginOperation("boxes and erase");
  ASSERT_TRUE(op.has_value());
  auto faces = model.RootContext().AddMesh(*op, mesh.points, mesh.polygons, MeshOptions{});
  ASSERT_TRUE(faces.has_value());
  // The id is copied before the erase, so the checks below don't depend on the face handle
  // afterwards.
  const EntityId erased = (*faces)[3].Id();
  ASSERT_TRUE(model.RootContext().Erase(*op, (*faces)[3]).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  const Journal& journal = StateOf(model).history->entries.back().changes;
  EXPECT_FALSE(journal.created_memberships.empty());
  // Holds for each single membership, not just the erased face's: an entity that is still alive
  // belongs in a run.
  for (const CreatedMembership& m : journal.created_memberships) {
    EXPECT_TRUE(StateOf(model).RecordAt(m.id).IsDeleted()) << m.id.GetValue();
  }
  bool listed = false;
  for (const CreatedMembership& m : journal.created_memberships) listed = listed || m.id == erased;
  EXPECT_TRUE(listed);
  for (const detail::CreatedListRun& run : journal.created_runs) {
    // `end` is exclusive: a run from 10 to 20 holds 19 but not 20.
    EXPECT_FALSE(run.first <= erased.GetValue() && erased.GetValue() < run.end);
  }
}

// A mesh as large as the context it joins is recomputed whole at the commit: its ids are not
// noted one by one, and the bounds come out as the boxes give them.
TEST(AddMeshHistory, ALargeMeshIsRecomputedWholeWithoutNotingIds) {
  struct Case {
    const char* name;
    int before;  // boxes already in the context
    int added;
    bool whole;
  };
  // Adding 200 boxes beside 0 or 200 counts as large, beside 800 it doesn't. The cases fix these
  // outcomes, not the exact size at which the choice changes.
  const Case cases[] = {{"into an empty context", 0, 200, true},
                        {"beside as many boxes", 200, 200, true},
                        {"beside many more boxes", 800, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model = Model::CreateEmpty();
    // Committed as an operation of its own, so the changes examined later come from the second
    // mesh.
    if (c.before > 0) AddBoxes(model, c.before, 0);
    const Mesh mesh = Boxes(c.added, 2.0 * c.before);
    auto op = model.BeginOperation("boxes");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().AddMesh(*op, mesh.points, mesh.polygons, MeshOptions{}).has_value());
    // Has to be read while the operation is still open, since the commit is what works these
    // changes off.
    const detail::DerivedContextChanges& changes = StateOf(model).DerivedChangesOf(0);
    EXPECT_EQ(changes.whole, c.whole);
    // Checks capacity rather than size, because a vector that was filled and then cleared would
    // still have capacity.
    if (c.whole) EXPECT_EQ(changes.ids.capacity(), 0u);
    ASSERT_TRUE(op->Commit().has_value());
    const detail::ModelState& state = StateOf(model);
    const int boxes = c.before + c.added;
    // The last box starts at 2 * (boxes - 1) and is 1 wide: 200 beside 200 gives 2 * 399 + 1 = 799
    // as the upper x.
    EXPECT_EQ(state.derived_records[0].bounds,
              (cgmath::BBox3<double>{{0, 0, 0}, {2.0 * (boxes - 1) + 1, 1, 1}}));
    // Rebuilds each face's bounds from the edges of its loops and compares them with the stored
    // ones. A box face is flat with straight sides, so its edges reach as far as the face does.
    for (EntityId face : state.contexts[0].faces) {
      // Starts empty so that the first edge sets the box; starting from a box at the origin would
      // stretch the bounds of every face further out.
      std::optional<cgmath::BBox3<double>> corners;
      for (EntityId loop : state.RecordAt(face).As<detail::FaceData>().loops) {
        for (EntityId use : state.RecordAt(loop).As<detail::LoopData>().edge_uses) {
          const EntityId edge = state.RecordAt(use).As<detail::EdgeUseData>().edge;
          const std::optional<cgmath::BBox3<double>> box = state.EntityBoundsOf(edge);
          ASSERT_TRUE(box.has_value());
          if (corners) {
            corners->Extend(*box);
          } else {
            corners = *box;
          }
        }
      }
      EXPECT_EQ(state.EntityBoundsOf(face), corners) << face.GetValue();
    }
  }
}

}  // namespace
}  // namespace model
