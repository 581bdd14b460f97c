// The commit's own check of the faces an operation shaped: a face bent out of its plane or
// lying over a coplanar face is mended inside the operation, and one that cannot be mended
// refuses the commit, the model and its history left as they were.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/CommitValidation.h"
#include "model/Entities.h"
#include "model/MeshInput.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/EditSupport.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;
using edit_testing::ExactDump;

// Drives Model operations into states that ordinary drawing should not leave, by writing straight
// to the state with a MutationWriter while an operation is open, and then looks at what Commit
// makes of them. A commit either succeeds with its faces mended or refuses and puts the model
// back. Invalid runs the full validator as an independent judge of the outcome, and ExactDump
// strings taken before and after show whether anything changed. The remaining tests look at which
// faces are checked, at large commits, and at the switch that validates the whole model after each
// commit.
std::optional<ModelError> Invalid(Model& model) {
  return detail::ValidateModel(*model.State(), detail::HoleCheck::Complete);
}

/// Draws the closed polyline through AddEdge in one committed operation "Draw".
void DrawLoop(Model& model, const std::vector<P>& corners) {
  auto op = model.BeginOperation("Draw");
  ASSERT_TRUE(op.has_value());
  // The modulo joins the last corner back to the first. Filling is on, so the segment that closes
  // the loop also creates the face.
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto drawn = model.RootContext().AddEdge(*op, corners[i], corners[(i + 1) % corners.size()], std::nullopt,
                                                   FaceFill{.fill = true});
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  }
  const auto committed = op->Commit();
  ASSERT_TRUE(committed.has_value()) << committed.error().message;
}

/// The face of the root context whose outer loop has a corner at `corner`.
EntityId FaceAt(Model& model, const P& corner) {
  detail::ModelState& state = *model.State();
  for (EntityId face : state.contexts[0].faces.ToVector()) {
    // The context's list can still name deleted records, so these are skipped before their loops
    // are read.
    if (state.RecordAt(face).IsDeleted()) continue;
    const std::vector<std::vector<EntityId>> loops = detail::FaceLoopVertices(state, face);
    // Entry 0 is the outer loop; corners of holes are not considered. The first face with a match
    // is returned, so callers choose a corner that belongs to one face, and a null id means that
    // none was found.
    for (EntityId v : loops[0]) {
      if (state.RecordAt(v).As<detail::VertexData>().position == corner) return face;
    }
  }
  return EntityId();
}

EntityId VertexAt(Model& model, const P& point) {
  detail::ModelState& state = *model.State();
  for (EntityId v : state.contexts[0].vertices.ToVector()) {
    // The position is compared exactly. A vertex must therefore be looked up by its current
    // coordinates: once a corner has been lifted, searching for its old place returns a null id.
    if (!state.RecordAt(v).IsDeleted() && state.RecordAt(v).As<detail::VertexData>().position == point) {
      return v;
    }
  }
  return EntityId();
}

/// Inside `op`: a line drawn through AddEdge beside the square, then the square's corner at
/// (1, 1, 0) lifted by `dz` as an engine fault would leave it.
void DrawAndLift(Model& model, ModelOperation& op, double dz) {
  // This line lies away from the square, so the operation also holds an ordinary edit that must
  // survive the mend.
  const auto drawn = model.RootContext().AddEdge(op, P{3, 0, 0}, P{4, 0, 0}, std::nullopt, FaceFill{});
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  detail::MutationWriter writer(*model.State());
  // The writer changes the position alone, with none of the handling that AddEdge gives to faces,
  // so the bent face is still there when the commit looks at it.
  writer.Modify(VertexAt(model, P{1, 1, 0})).As<detail::VertexData>().position.z += dz;
  writer.Commit();
}

TEST(CommitMend, AnEditThatBendsAFaceByARoundingCommitsItMended) {
  Model model = Model::CreateEmpty();
  DrawLoop(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // The entity count from before the edit goes to both dumps, so they describe the same part of
  // the table even if the operation added entities behind it.
  const std::uint64_t tableEnd = model.State()->EntityCount();
  const std::string before = ExactDump(*model.State(), tableEnd);
  const std::uint64_t steps = model.GetUndoCount();
  {
    auto op = model.BeginOperation("Line");
    ASSERT_TRUE(op.has_value());
    // With one corner of a unit square lifted by d, the best plane still misses the corners by d /
    // 4. Here that is 1.5e-9, just above the 1e-9 that a face is allowed, so the commit has to
    // mend it.
    DrawAndLift(model, *op, 6e-9);
    const auto committed = op->Commit();
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
  }
  EXPECT_EQ(Invalid(model), std::nullopt);
  // The mend adds no history entry of its own: one step, under the name of the edit.
  EXPECT_EQ(model.GetUndoCount(), steps + 1);
  EXPECT_EQ(model.GetUndoName(), "Line");
  // The face is still one face afterwards, so it was not split to make it flat.
  EXPECT_EQ(model.RootContext().Faces().size(), 1u);
  // The mend is part of the step: one undo takes back the edit and its mend together.
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(ExactDump(*model.State(), tableEnd), before);
}

// Lines drawn one by one near a grid of points each within 2.5e-9 of z = 0; without the
// commit's check the last of each run leaves a face that no plane holds within 1e-9.
TEST(CommitMend, LinesDrawnNearTheToleranceNeverCommitAFaceTheValidatorRefuses) {
  // The lines of a run are drawn in order into one model, each in its own operation, and later
  // lines meet the geometry left by earlier ones. The outcome hangs on the last digits, so neither
  // the numbers nor their order can be tidied without losing the case.
  struct Case {
    const char* name;
    std::vector<std::pair<P, P>> lines;
  };
  const Case cases[] = {
      {"run 215",
       {
           {{0.99999999755164937, 5.8040232209842546e-10, -1.4007533719304558e-09},
            {2.0000000007703611, 1.0000000023267646, -7.9471483263463978e-10}},
           {{1.9999999992100848, 0.99999999931770323, 1.2635218370636789e-09},
            {2.0000000000044813, 1.6738864520878055e-09, 2.1379571628023209e-09}},
           {{1.9999999994461746, 0.99999999972716869, 1.9909647080439557e-10},
            {2.000000000513134, 0.99999999836287745, 2.4418759900140753e-09}},
           {{1.0000000023436217, 1.0000000008627057, 4.1964659556564029e-10},
            {1.1291036776634456e-09, 0.99999999776977722, -2.2805517322267748e-09}},
           {{1.000000002318602, 1.1078550625651928e-09, -1.2543756052483183e-09},
            {1.0000000023409137, 1.0000000000176013, -9.9929024736397148e-10}},
           {{6.7673593554908504e-10, 1.00000000223269, 8.600440213784973e-10},
            {1.0000000012742212, 2.0000000021845747, 1.1741578441175747e-10}},
           {{1.0000000004689826, -2.2623473309343398e-09, -6.0919326631237789e-10},
            {2.2011172642003431e-10, 0.99999999777218296, 2.1809847026092956e-09}},
           {{2.6050231908658423e-10, -1.1891870779602596e-09, 1.7507365647210768e-09},
            {2.000000001576292, -8.0983268117716345e-11, 2.2372723106681603e-09}},
           {{2.0000000007857412, 1.7160301551637949e-09, -2.432924087553063e-09},
            {1.9999999975901499, 0.99999999994915012, 2.2996308339814048e-09}},
           {{1.9999999988902357, -1.9880638838865894e-09, -1.3508224614437665e-09},
            {1.0000000004069105, 1.0000000018861772, 3.6767361964642437e-10}},
           {{1.9999999989821389, 1.9999999982711976, 3.7364004563170797e-10},
            {2.2310310986323762e-09, 2.0000000001903375, -1.4541543713604588e-09}},
           {{-1.5090500886181556e-09, 1.9999999998514559, 1.3999668783973448e-09},
            {2.0000000004536478, 0.99999999848933507, 3.6153852724698807e-10}},
           {{2.00000000139709, 2.269266225062187e-11, -1.7905588044603402e-09},
            {1.7618543807859735e-09, 6.9671150693982265e-10, -1.5412301343966077e-09}},
           {{-2.0551144334968676e-10, 1.404421578567786e-09, -8.1121771929404291e-10},
            {1.9999999977639056, 1.0000000021259963, -1.106151680636257e-09}},
           {{5.9029301552580845e-10, -1.7009905581079854e-09, -2.0640000697838635e-09},
            {1.0000000018542807, 2.0000000011632162, -1.0439874651632067e-09}},
           {{2.000000000489861, -8.6998840614404129e-11, -2.3288205100849285e-09},
            {0.99999999825452235, 6.9832328209453324e-10, 2.3341267671464485e-09}},
           {{1.0000000012458135, 1.9999999988308113, 1.4920681573952234e-09},
            {1.9999999997866704, 1.0000000003250149, -1.384859333554829e-09}},
           {{-2.2797663948265221e-09, 0.999999998753346, -1.7704504088876834e-09},
            {0.9999999991618711, 1.9999999997892011, -6.5079990306925494e-10}},
           {{8.3688949825357754e-10, 0.99999999850490329, -1.3797693748827036e-09},
            {1.9999999995873594, 1.9999999981310332, -2.6974509145932079e-10}},
           {{1.0000000011754875, -1.4746911597797301e-09, -1.5937856567084827e-09},
            {0.99999999940429785, 2.0000000024538629, 1.6829309446452351e-09}},
           {{2.1334151008729294e-09, 1.1343346200672676e-09, -2.0663630626596875e-09},
            {1.9999999984043042, 2.0000000003604965, -6.5984167954132432e-10}},
           {{1.9999999982264278, 1.9999999988970476, 1.2048643075216104e-09},
            {0.99999999891442437, 0.99999999970397468, -1.0915629466832241e-09}},
           {{0.99999999799314565, -1.7412081290592026e-09, 2.1776790645188933e-09},
            {1.9999999985948889, 0.99999999862475841, 7.6794406309602002e-10}},
       }},
      {"run 385",
       {
           {{1.0000000004744793, -9.8081155392090654e-11, -8.2710815400879878e-11},
            {1.999999997883803, 7.0378632276819823e-10, 4.1188969679092905e-11}},
           {{1.9999999976261942, 1.0000000023775306, -8.5628737993034897e-10},
            {2.0000000008090963, 1.4977059862656116e-09, 7.2946117737636256e-10}},
           {{-3.1265120334740774e-11, 0.99999999873669809, 2.3481332420805489e-09},
            {0.99999999951460417, 1.0000000022437752, 9.6467162668892439e-10}},
           {{2.0000000008545351, 1.000000002193401, 4.3423868931503169e-10},
            {0.99999999827442099, 1.314981083576742e-09, -9.554159267056689e-10}},
           {{-8.2596208820807276e-11, 1.0000000022323423, 1.1882235055855112e-09},
            {1.9999999984090338, 0.99999999832438524, 1.5354847269299741e-09}},
           {{1.0000000023507107, 0.99999999769055548, 1.2354794122706005e-09},
            {1.9999999998329341, 0.99999999988223076, -3.8875158449821182e-10}},
           {{2.3660205805177503e-09, -7.8023853108476574e-10, 5.8887113605508629e-10},
            {1.9999999985349273, 0.99999999828933483, 1.2188445010421951e-09}},
           {{0.99999999776111559, 2.0000000016103798, -2.2771354812862059e-09},
            {2.0000000000620943, 0.99999999940935047, -1.2989834147553173e-09}},
           {{-1.6397167438831245e-09, 1.0000000014259673, 9.2174510709254202e-10},
            {1.9999999989237767, 1.0000000019091451, -2.3154172316434868e-09}},
           {{2.2928227741339837e-09, 0.99999999793271321, -2.2406208486005187e-09},
            {1.9999999980796985, -2.4125442164229921e-09, -6.7538171925454443e-10}},
           {{1.0000000014990655, 7.0742882854906923e-10, -1.9198328296849736e-09},
            {1.9999999996967539, 1.9999999997452889, -5.7424082983935785e-10}},
           {{1.0000000013893462, -2.4937575221988735e-09, 6.1090150756824403e-10},
            {2.0000000016134414, 2.0000000023730284, 2.4392820668630025e-09}},
           {{1.9999999986490522, 1.000000001656836, 1.8104358195452415e-09},
            {6.4767177460664527e-10, -3.0181199027587692e-10, 9.0396634034860158e-10}},
           {{0.999999999843452, 0.99999999782539839, -1.1232204967846701e-09},
            {-6.6182675467394536e-10, 1.0000000017676631, -4.778258158161008e-10}},
           {{2.0000000021523654, 1.9999999984145731, 7.9920709118899297e-10},
            {-1.0333929621968317e-09, 2.2289804289940089e-09, -6.8018067997418612e-10}},
           {{0.99999999826070507, 0.99999999788944638, -8.1779512963005446e-10},
            {-3.1596759085682833e-10, 6.9955677519454731e-11, -1.7307245605332218e-09}},
           {{-2.2962971232873667e-10, 1.0000000000603595, -1.9982155564889002e-09},
            {1.9999999983259693, 2.0000000021210815, -8.7902576867607943e-10}},
           {{0.99999999786991367, 1.0000000012323194, 3.9024535398272755e-11},
            {1.0000000011702919, 1.0000000009279641, 2.3367705070489033e-09}},
           {{1.0000000019626158, 4.2525865999652632e-10, 2.4450712389977072e-09},
            {0.9999999994681078, 1.5677437281614274e-09, 1.8403566400611079e-09}},
           {{0.99999999956476116, 1.9999999985308663, 3.5317685783639691e-10},
            {8.4106182450430101e-10, 0.99999999888387636, 1.9071103984773315e-09}},
           {{-1.5777264244282641e-09, 1.9999999979244814, 1.2672745230088076e-09},
            {2.0000000001637006, 0.99999999827980568, 2.3449032268344358e-09}},
           {{-6.1839616798293492e-10, 2.0000000016983508, -2.4117176525257523e-09},
            {2.2750488794141335e-09, 0.99999999983455223, -8.7209725591043013e-10}},
           {{-2.1471975942357078e-09, 2.0993606770385642e-09, -2.2171072475474946e-09},
            {1.0000000017098123, 1.0000000007288381, -2.3758623592972049e-10}},
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model = Model::CreateEmpty();
    int kept = 0;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE(i);
      // Taken again for each line, because a refused commit must return to the state after the
      // previous accepted line and not to the empty model.
      const std::uint64_t tableEnd = model.State()->EntityCount();
      const std::string before = ExactDump(*model.State(), tableEnd);
      auto op = model.BeginOperation("Line");
      ASSERT_TRUE(op.has_value());
      const auto drawn =
          model.RootContext().AddEdge(*op, c.lines[i].first, c.lines[i].second, std::nullopt, FaceFill{.fill = true});
      // AddEdge may refuse a line by itself. Such a line never reaches Commit, so it is not
      // counted and the run goes on.
      if (!drawn) continue;
      const auto committed = op->Commit();
      // Both outcomes are allowed, each with its own duty: an accepted line must leave a model the
      // validator accepts, and a refused one must carry the commit's prefix and change nothing.
      // Calling rfind with position 0 and expecting 0 tests how the message starts.
      if (committed) {
        ++kept;
        const std::optional<ModelError> problem = Invalid(model);
        ASSERT_FALSE(problem.has_value()) << problem->message;
      } else {
        EXPECT_EQ(committed.error().message.rfind("the edit was refused: ", 0), 0u) << committed.error().message;
        EXPECT_EQ(ExactDump(*model.State(), tableEnd), before);
      }
    }
    // Each run has 23 lines, so at most three may be lost. Without this floor a commit that
    // refused everything would pass the loop.
    EXPECT_GE(kept, 20);
  }
}

TEST(CommitMend, AnEditWhoseBentFaceHasNoMendIsRefusedAndChangesNothing) {
  Model model = Model::CreateEmpty();
  DrawLoop(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // This triangle exists to be undone: it puts an entry on the redo list, which a commit that
  // succeeds would normally clear.
  DrawLoop(model, {{0, 3, 0}, {1, 3, 0}, {1, 4, 0}});
  // An undone step, so that a refused commit must also leave the redo list alone.
  ASSERT_TRUE(model.Undo().has_value());
  const std::uint64_t tableEnd = model.State()->EntityCount();
  const std::string before = ExactDump(*model.State(), tableEnd);
  const std::uint64_t steps = model.GetUndoCount();
  const std::optional<std::string> redoable = model.GetRedoName();
  // The revision is compared as well, so a refusal must not look like a change to anyone watching
  // that number.
  const std::uint64_t revision = model.State()->revision;
  {
    auto op = model.BeginOperation("Line");
    ASSERT_TRUE(op.has_value());
    // A lift of 1e-5 leaves the corners about 2.5e-6 from the best plane, more than a thousand
    // times the allowed 1e-9, so this is no rounding to be smoothed away.
    DrawAndLift(model, *op, 1e-5);
    const auto committed = op->Commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().code, ModelError::kGeometry);
    // The message has two parts: a fixed prefix that marks a refusal by the commit, and the reason
    // found by the check.
    EXPECT_EQ(committed.error().message.rfind("the edit was refused: ", 0), 0u) << committed.error().message;
    EXPECT_NE(committed.error().message.find("out of plane and cannot be mended"), std::string::npos)
        << committed.error().message;
    // A refused commit also ends the operation, so nothing is left open for a second try.
    EXPECT_FALSE(op->IsActive());
  }
  EXPECT_EQ(ExactDump(*model.State(), tableEnd), before);
  EXPECT_EQ(model.GetUndoCount(), steps);
  // The redo name still being there shows that the refused operation did not cut off the undone
  // step.
  EXPECT_EQ(model.GetRedoName(), redoable);
  EXPECT_EQ(redoable, "Draw");
  EXPECT_EQ(model.GetUndoName(), "Draw");
  EXPECT_EQ(model.State()->revision, revision);
  EXPECT_EQ(Invalid(model), std::nullopt);
  // The history still works: the undone triangle comes back.
  ASSERT_TRUE(model.Redo().has_value());
  // The square and the restored triangle.
  EXPECT_EQ(model.RootContext().Faces().size(), 2u);
}

// A face written over the edge of a coplanar square: one it covers is removed, one reaching past
// it is refused. The square is drawn before, or written by the same operation, so that every
// edge checked is one the operation created.
TEST(CommitMend, AFaceWrittenOverACoplanarFaceIsRemovedOrRefused) {
  struct Case {
    const char* name;
    P apex;  // of a triangle over the square's edge (0,0)-(2,0), on the square's side
    bool mended;
  };
  // The square spans 0 to 2 in x and y. The apex (1, 1, 0) keeps the triangle inside it, so the
  // triangle can go without losing any area. The apex (1, 3, 0) reaches beyond y = 2, so removing
  // the triangle would lose part of what was drawn.
  const Case cases[] = {{"covered by the square", {1, 1, 0}, true}, {"reaching past the square", {1, 3, 0}, false}};
  const P corners[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  for (const bool squareInTheOperation : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (squareInTheOperation ? ", square in the operation" : ""));
      Model model = Model::CreateEmpty();
      if (!squareInTheOperation) DrawLoop(model, {corners[0], corners[1], corners[2], corners[3]});
      const std::uint64_t tableEnd = model.State()->EntityCount();
      const std::string before = ExactDump(*model.State(), tableEnd);
      // Depending on the variant this is one face with four edges or an empty model; a refusal
      // must bring back whichever it was.
      const std::size_t facesBefore = model.RootContext().Faces().size();
      const std::size_t edgesBefore = model.RootContext().Edges().size();
      const std::uint64_t steps = model.GetUndoCount();
      auto op = model.BeginOperation("Face");
      ASSERT_TRUE(op.has_value());
      {
        detail::MutationWriter writer(*model.State());
        // Creating an entity does not list it in a context, so each helper follows the creation
        // with AddToContext for context 0.
        const auto vertex = [&](const P& at) {
          const EntityId v = writer.CreateEntity(EntityKind::Vertex, detail::VertexData{at});
          writer.AddToContext(0, v);
          return v;
        };
        const auto edge = [&](EntityId from, EntityId to) {
          const EntityId e = writer.CreateEntity(EntityKind::Edge, detail::EdgeData{.start = from, .end = to});
          writer.AddToContext(0, e);
          return e;
        };
        // Both branches fill these three, so the triangle below is built the same way and shares
        // its base edge with the square as one entity, not as a second edge in the same place.
        EntityId a, b, shared;
        if (squareInTheOperation) {
          a = vertex(corners[0]);
          b = vertex(corners[1]);
          const EntityId d = vertex(corners[2]);
          const EntityId e = vertex(corners[3]);
          // Each edge is created in the direction in which the loop runs, a to b to d to e and
          // back to a, which is why no use is marked as reversed.
          shared = edge(a, b);
          (void)writer.CreateFace(
              0, {detail::FaceLoopSpec{{shared, edge(b, d), edge(d, e), edge(e, a)}, {false, false, false, false}}},
              std::nullopt, false, std::nullopt, {}, std::nullopt);
        } else {
          a = VertexAt(model, corners[0]);
          b = VertexAt(model, corners[1]);
          // The edge drawn earlier is looked up again. The triangle's loop uses it unreversed,
          // which relies on DrawLoop having drawn it from corners[0] to corners[1].
          shared = model.State()->EdgesBetween(0, a, b).front();
        }
        // The loop runs a, b, apex, the same way round as the square, so both faces lie on the
        // same side of the shared edge and overlap.
        const EntityId apex = vertex(c.apex);
        (void)writer.CreateFace(0,
                                {detail::FaceLoopSpec{{shared, edge(b, apex), edge(apex, a)}, {false, false, false}}},
                                std::nullopt, false, std::nullopt, {}, std::nullopt);
        writer.Commit();
      }
      const auto committed = op->Commit();
      // A mended overlap leaves just the square, in one undo step. In the other branch the faces,
      // the edges and the history must match their values from before the operation, including the
      // square written by that same operation.
      if (c.mended) {
        ASSERT_TRUE(committed.has_value()) << committed.error().message;
        EXPECT_EQ(Invalid(model), std::nullopt);
        EXPECT_EQ(model.RootContext().Faces().size(), 1u);
        EXPECT_EQ(model.GetUndoCount(), steps + 1);
      } else {
        ASSERT_FALSE(committed.has_value());
        EXPECT_NE(committed.error().message.find("overlap in one plane and cannot be mended"), std::string::npos)
            << committed.error().message;
        EXPECT_EQ(ExactDump(*model.State(), tableEnd), before);
        EXPECT_EQ(model.RootContext().Faces().size(), facesBefore);
        EXPECT_EQ(model.RootContext().Edges().size(), edgesBefore);
        EXPECT_EQ(model.GetUndoCount(), steps);
      }
    }
  }
}

// An operation that creates every edge of its faces is checked from its own journal: the
// context's index of edge uses is not built for the check (the overlap test above covers
// overlaps among created faces).
TEST(CommitMend, FacesOnCreatedEdgesAreCheckedWithoutIndexingTheContextsEdgeUses) {
  // Enough boxes that the commit's bounds update recomputes the context instead of
  // following each changed edge to its uses.
  Model model = Model::CreateEmpty();
  std::vector<P> points;
  std::vector<MeshPolygon> polygons;
  for (int b = 0; b < 100; ++b) {
    // Read before the eight points are added, so it is the index of this box's first corner.
    const auto base = static_cast<std::uint32_t>(points.size());
    // The three low bits of i select x, y and z: i = 5 is binary 101 and gives (1, 0, 1). Boxes
    // start 2 apart and are 1 wide, so they share no vertex, edge or plane contact with a
    // neighbour along x.
    for (int i = 0; i < 8; ++i) points.push_back({2.0 * b + (i & 1), double(i >> 1 & 1), double(i >> 2 & 1)});
    for (std::vector<std::uint32_t> corners : std::vector<std::vector<std::uint32_t>>{
             {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}) {
      // The lists name corners within one box; adding the base turns corner 3 of the second box
      // into point 11.
      for (std::uint32_t& corner : corners) corner += base;
      polygons.push_back({corners, std::nullopt});
    }
  }
  auto op = model.BeginOperation("Mesh");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(model.RootContext().AddMesh(*op, points, polygons, MeshOptions{}).has_value());
  const auto committed = op->Commit();
  ASSERT_TRUE(committed.has_value()) << committed.error().message;
  // 100 boxes with six sides each, none removed by the check.
  EXPECT_EQ(model.RootContext().Faces().size(), 600u);
  // The flag must still be off after the commit. If it were on, some step of the commit would have
  // indexed the edge uses of the whole context.
  EXPECT_FALSE(model.State()->context_indexes.At(0).uses_valid);
}

// Faces written with a hole along the outline, a rounding off it along the normal: a hole
// that a face of its own fills goes back to the face, a face whose hole takes its whole outline
// is removed, and a hole with neither still refuses the edit.
TEST(CommitMend, AHoleAlongTheOutlineIsGivenBackOrTheEmptyFaceRemoved) {
  enum class Outcome { GivenBack, Removed, Refused };
  // The expected outcome depends on what can fill the hole: a face of its own, nothing at all, or
  // a hole so large that no face is left around it.
  struct Case {
    const char* name;
    std::vector<P> outline;
    std::vector<P> hole;  // clockwise; points of the outline are its own vertices
    bool filled;          // a face of its own over the hole's edges
    Outcome outcome;
  };
  // This corner lies along the outline's side from (0, 0, 0) to (4, 0, 0), but 1.5e-9 above it, so
  // the hole runs beside that side without sharing its edge.
  const P lifted{2, 0, 1.5e-9};
  const Case cases[] = {
      {"a filled hole along the outline",
       {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
       {{0, 0, 0}, {1, 1, 0}, lifted},
       true,
       Outcome::GivenBack},
      {"an empty hole along the outline",
       {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
       {{0, 0, 0}, {1, 1, 0}, lifted},
       false,
       Outcome::Refused},
      {"a hole over the whole outline",
       {{0, 0, 0}, {4, 0, 0}, {2, 3, 0}},
       {{0, 0, 1.5e-9}, {2, 3, 1.5e-9}, {4, 0, 1.5e-9}},
       false,
       Outcome::Removed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model = Model::CreateEmpty();
    const std::uint64_t tableEnd = model.State()->EntityCount();
    const std::string before = ExactDump(*model.State(), tableEnd);
    auto op = model.BeginOperation("Face");
    ASSERT_TRUE(op.has_value());
    {
      detail::MutationWriter writer(*model.State());
      std::vector<std::pair<P, EntityId>> vertices;
      const auto vertex = [&](const P& p) {
        for (const auto& [q, id] : vertices) {
          // Points are matched exactly. The hole's corner (0, 0, 0) reuses the outline's vertex,
          // while a corner raised by 1.5e-9 gets a vertex of its own.
          if (q == p) return id;
        }
        const EntityId v = writer.CreateEntity(EntityKind::Vertex, detail::VertexData{p});
        writer.AddToContext(0, v);
        vertices.emplace_back(p, v);
        return v;
      };
      // Builds one closed loop with new edges for each side. Vertices may be shared between loops
      // but edges never are, so the hole's side along the outline is a second edge beside the
      // outline's own.
      const auto loop = [&](const std::vector<P>& corners) {
        detail::FaceLoopSpec spec;
        for (std::size_t i = 0; i < corners.size(); ++i) {
          const EntityId e = writer.CreateEntity(
              EntityKind::Edge,
              detail::EdgeData{.start = vertex(corners[i]), .end = vertex(corners[(i + 1) % corners.size()])});
          writer.AddToContext(0, e);
          spec.edges.push_back(e);
          spec.reversed.push_back(false);
        }
        return spec;
      };
      // The outline is written first, so its vertices are there for the hole to reuse. It is also
      // passed first to CreateFace, where the first loop is the outer one.
      const detail::FaceLoopSpec outline = loop(c.outline);
      const detail::FaceLoopSpec hole = loop(c.hole);
      (void)writer.CreateFace(0, {outline, hole}, std::nullopt, false, std::nullopt, {}, std::nullopt);
      if (c.filled) {
        // The filling uses the hole's own edges backwards: edges e0, e1, e2 become e2, e1, e0,
        // each marked as reversed. The hole is clockwise, so the filling runs counterclockwise, as
        // an outer loop does.
        detail::FaceLoopSpec filling{{hole.edges.rbegin(), hole.edges.rend()},
                                     std::vector<bool>(hole.edges.size(), true)};
        (void)writer.CreateFace(0, {filling}, std::nullopt, false, std::nullopt, {}, std::nullopt);
      }
      writer.Commit();
    }
    const auto committed = op->Commit();
    if (c.outcome == Outcome::Refused) {
      ASSERT_FALSE(committed.has_value());
      EXPECT_NE(committed.error().message.find("has a hole crossing, coinciding with, or outside"), std::string::npos)
          << committed.error().message;
      EXPECT_EQ(ExactDump(*model.State(), tableEnd), before);
      // A refused commit left no step behind, so the undo check at the end does not apply.
      continue;
    }
    // Recorded as a failure without leaving the test, so that the remaining cases still run.
    if (!committed) {
      ADD_FAILURE() << committed.error().message;
      continue;
    }
    EXPECT_EQ(Invalid(model), std::nullopt);
    const std::vector<Face> faces = model.RootContext().Faces();
    if (c.outcome == Outcome::Removed) {
      EXPECT_TRUE(faces.empty());
    } else {
      // The face has taken the hole's area back: one face remains where two were written, with a
      // single loop that has as many uses as the outline has corners, four in this case.
      ASSERT_EQ(faces.size(), 1u);
      EXPECT_EQ(faces.front().Loops().size(), 1u);
      EXPECT_EQ(faces.front().OuterLoop().EdgeUses().size(), c.outline.size());
    }
    // The hole's edges stay, as loose edges over the face or where it was.
    EXPECT_EQ(model.RootContext().Edges().size(), c.outline.size() + c.hole.size());
    ASSERT_TRUE(model.Undo().has_value());
    // The mend removed faces inside the operation, so a single undo must lead back to the empty
    // model.
    EXPECT_EQ(ExactDump(*model.State(), tableEnd), before);
  }
}

TEST(CommitMend, OnlyTheFacesAnOperationShapedAreChecked) {
  Model model = Model::CreateEmpty();
  DrawLoop(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  DrawLoop(model, {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}});
  detail::ModelState& state = *model.State();
  // Looked up before anything is moved, since FaceAt searches by exact corner position. The cases
  // compare against these ids later.
  const EntityId left = FaceAt(model, P{0, 0, 0});
  const EntityId right = FaceAt(model, P{3, 0, 0});
  // The left square bent on purpose, left as written.
  {
    auto op = model.BeginOperation("Bend");
    ASSERT_TRUE(op.has_value());
    // Called inside the open operation, so that its commit lets the bent face through. It does not
    // carry over to later operations: the last case below reshapes the same face and is refused.
    detail::LeaveFacesAsWritten(state);
    detail::MutationWriter writer(state);
    writer.Modify(VertexAt(model, P{1, 1, 0})).As<detail::VertexData>().position.z += 1e-5;
    writer.Commit();
    ASSERT_TRUE(op->Commit().has_value());
  }
  // The model as a whole is now invalid. The cases that still commit show that the check does not
  // extend to faces the operation left alone.
  ASSERT_TRUE(Invalid(model).has_value());

  struct Case {
    const char* name;
    std::function<void(detail::MutationWriter&)> write;
    std::vector<EntityId> shaped;
  };
  const EntityId rightEdge = state.EdgesBetween(0, VertexAt(model, P{3, 0, 0}), VertexAt(model, P{4, 0, 0})).front();
  // The cases run in order on the same model, and committed edits stay. Each corner is therefore
  // named by a position that no earlier step has changed. Flags such as soft and hidden shape no
  // face, whereas moving a corner shapes the face that uses it.
  const Case cases[] = {
      {"a soft edge",
       [&](detail::MutationWriter& w) { w.Modify(rightEdge).As<detail::EdgeData>().soft = true; },
       {}},
      {"a hidden face",
       [&](detail::MutationWriter& w) { w.Modify(right).As<detail::FaceData>().hidden = true; },
       {}},
      {"a moved corner",
       [&](detail::MutationWriter& w) {
         w.Modify(VertexAt(model, P{4, 1, 0})).As<detail::VertexData>().position.x += 0.5;
       },
       {right}},
      {"a moved corner of the bent square",
       [&](detail::MutationWriter& w) {
         w.Modify(VertexAt(model, P{0, 1, 0})).As<detail::VertexData>().position.y += 0.5;
       },
       {left}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = model.BeginOperation("Edit");
    ASSERT_TRUE(op.has_value());
    {
      detail::MutationWriter writer(state);
      c.write(writer);
      writer.Commit();
    }
    // Read before Commit, while the operation's journal is still the active one. The result is
    // grouped by context and flattened here for the comparison.
    const auto shaped = detail::FacesShapedBy(state, state.history->active->changes);
    std::vector<EntityId> faces;
    for (const auto& [context, ids] : shaped) faces.insert(faces.end(), ids.begin(), ids.end());
    EXPECT_EQ(faces, c.shaped);
    // An edit beside the bent square commits; one that shapes it is refused.
    EXPECT_EQ(op->Commit().has_value(), c.shaped != std::vector<EntityId>{left});
  }
}

// One operation that writes enough faces for the check to run on worker threads: a fault
// planted in any range of them is found and mended, whichever range it falls in.
TEST(CommitMend, AFaultAnywhereInALargeCommitIsMended) {
  // With six sides per box, 11,000 boxes give 66,000 faces. A smaller number could drop below the
  // threshold, and the test would pass without ever using the workers.
  constexpr int kBoxes = 11'000;  // 66,000 faces, above the 65,536 from which workers start
  enum class Fault { Bent, Covered };
  struct Case {
    const char* name;
    Fault fault;
    int box;
  };
  // The boxes are picked to spread over the work: number 0, number 5,507 and the last, 10,999. A
  // range that was skipped or cut short would leave its fault in the model.
  const Case cases[] = {{"a bent top in the first box", Fault::Bent, 0},
                        {"a covered triangle in the first box", Fault::Covered, 0},
                        {"a covered triangle in a middle box", Fault::Covered, kBoxes / 2 + 7},
                        {"a covered triangle in the last box", Fault::Covered, kBoxes - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model = Model::CreateEmpty();
    std::vector<P> points;
    std::vector<MeshPolygon> polygons;
    for (int b = 0; b < kBoxes; ++b) {
      const auto base = static_cast<std::uint32_t>(points.size());
      for (int i = 0; i < 8; ++i) points.push_back({2.0 * b + (i & 1), double(i >> 1 & 1), double(i >> 2 & 1)});
      for (std::vector<std::uint32_t> corners : std::vector<std::vector<std::uint32_t>>{
               {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}) {
        for (std::uint32_t& corner : corners) corner += base;
        polygons.push_back({corners, std::nullopt});
      }
    }
    auto op = model.BeginOperation("Mesh");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().AddMesh(*op, points, polygons, MeshOptions{}).has_value());
    {
      detail::MutationWriter writer(*model.State());
      // Box number n starts at x = 2n, so the last one starts at 21,998.
      const double x = 2.0 * c.box;
      // The lifted corner also belongs to two upright sides, but a move along z stays within their
      // planes, so the top is the one face that bends.
      if (c.fault == Fault::Bent) {
        // Off the top's plane by less than the mend's reach.
        writer.Modify(VertexAt(model, P{x + 1, 1, 1})).As<detail::VertexData>().position.z += 1e-8;
      } else {
        // Inside the bottom square, beside its edge along y = 0.
        const EntityId a = VertexAt(model, P{x, 0, 0});
        const EntityId b = VertexAt(model, P{x + 1, 0, 0});
        // The apex lies in the middle of the bottom square, so the triangle is covered by it
        // completely and can be removed.
        const EntityId apex = writer.CreateEntity(EntityKind::Vertex, detail::VertexData{P{x + 0.5, 0.5, 0}});
        writer.AddToContext(0, apex);
        const auto edge = [&](EntityId from, EntityId to) {
          const EntityId e = writer.CreateEntity(EntityKind::Edge, detail::EdgeData{.start = from, .end = to});
          writer.AddToContext(0, e);
          return e;
        };
        // Two sides of the box, the bottom and the front, already use this edge; the triangle
        // becomes its third face.
        const EntityId shared = model.State()->EdgesBetween(0, a, b).front();
        (void)writer.CreateFace(0,
                                {detail::FaceLoopSpec{{shared, edge(b, apex), edge(apex, a)}, {false, false, false}}},
                                std::nullopt, false, std::nullopt, {}, std::nullopt);
      }
      writer.Commit();
    }
    const auto committed = op->Commit();
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    EXPECT_EQ(Invalid(model), std::nullopt);
    // The same number for each case: the covered triangle is gone, and the bent top is mended as
    // one face without being split or removed.
    EXPECT_EQ(model.RootContext().Faces().size(), 6u * kBoxes);
  }
}

// The switch debug runs turn on: after every commit the whole model is validated and a model
// the validator refuses is reported with the operation's name.
std::vector<std::string> g_reported;
// The switch takes a plain function, so what it reports is collected in a global list that the
// test has to clear itself.
void Report(std::string_view operation, const ModelError& problem) {
  g_reported.push_back(std::string(operation) + ": " + problem.message);
}

TEST(CommitMend, TheFullValidationAfterEveryCommitReportsAnInvalidModel) {
  Model model = Model::CreateEmpty();
  DrawLoop(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const auto bend = [&](const char* name) {
    auto op = model.BeginOperation(name);
    ASSERT_TRUE(op.has_value());
    // Lets the bent face past the commit's own check, so the commit succeeds and the full
    // validation is left to notice it.
    detail::LeaveFacesAsWritten(*model.State());
    {
      detail::MutationWriter writer(*model.State());
      writer.Modify(VertexAt(model, P{1, 1, 0})).As<detail::VertexData>().position.z += 1e-5;
      writer.Commit();
    }
    ASSERT_TRUE(op->Commit().has_value());
  };
  g_reported.clear();
  ValidateEveryCommit(&Report);
  // A valid commit with the switch on must report nothing, which shows that the later entry comes
  // from the bend.
  DrawLoop(model, {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}});
  EXPECT_TRUE(g_reported.empty());
  bend("Bend");
  // Switched off before the assertions that follow: a failing ASSERT leaves the test at once, and
  // the switch would otherwise stay on for the tests after it.
  ValidateEveryCommit(nullptr);
  ASSERT_EQ(g_reported.size(), 1u);
  // The entry must start with the operation's name, followed by the validator's message about a
  // point off its plane.
  EXPECT_EQ(g_reported[0].rfind("Bend: ", 0), 0u) << g_reported[0];
  EXPECT_NE(g_reported[0].find("from its plane"), std::string::npos) << g_reported[0];
  // Off again: nothing more is reported.
  ASSERT_TRUE(model.Undo().has_value());
  // The undo has put the corner back at (1, 1, 0), where the helper can find it by exact position
  // and bend it a second time. The list keeps its single entry from before.
  bend("Again");
  EXPECT_EQ(g_reported.size(), 1u);
}

}  // namespace
}  // namespace model::testing
