// The commit's own check of the faces an operation shaped: a face bent out of its plane or
// lying over a coplanar face is mended inside the operation, and one that cannot be mended
// refuses the commit, the model and its history left as they were.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/Entities.h"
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

std::optional<ModelError> Invalid(Model& model) {
  return detail::ValidateModel(*model.State(), detail::HoleCheck::Complete);
}

/// Draws the closed polyline through AddEdge in one committed operation "Draw".
void DrawLoop(Model& model, const std::vector<P>& corners) {
  auto op = model.BeginOperation("Draw");
  ASSERT_TRUE(op.has_value());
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
    if (state.RecordAt(face).IsDeleted()) continue;
    const std::vector<std::vector<EntityId>> loops = detail::FaceLoopVertices(state, face);
    for (EntityId v : loops[0]) {
      if (std::get<detail::VertexData>(state.RecordAt(v).payload).position == corner) return face;
    }
  }
  return EntityId();
}

EntityId VertexAt(Model& model, const P& point) {
  detail::ModelState& state = *model.State();
  for (EntityId v : state.contexts[0].vertices.ToVector()) {
    if (!state.RecordAt(v).IsDeleted() && std::get<detail::VertexData>(state.RecordAt(v).payload).position == point) {
      return v;
    }
  }
  return EntityId();
}

/// Inside `op`: a line drawn through AddEdge beside the square, then the square's corner at
/// (1, 1, 0) lifted by `dz` as an engine fault would leave it.
void DrawAndLift(Model& model, ModelOperation& op, double dz) {
  const auto drawn = model.RootContext().AddEdge(op, P{3, 0, 0}, P{4, 0, 0}, std::nullopt, FaceFill{});
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  detail::MutationWriter writer(*model.State());
  std::get<detail::VertexData>(writer.Modify(VertexAt(model, P{1, 1, 0})).payload).position.z += dz;
  writer.Commit();
}

TEST(CommitMend, AnEditThatBendsAFaceByARoundingCommitsItMended) {
  Model model = Model::CreateEmpty();
  DrawLoop(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const std::uint64_t tableEnd = model.State()->EntityCount();
  const std::string before = ExactDump(*model.State(), tableEnd);
  const std::uint64_t steps = model.GetUndoCount();
  {
    auto op = model.BeginOperation("Line");
    ASSERT_TRUE(op.has_value());
    DrawAndLift(model, *op, 6e-9);
    const auto committed = op->Commit();
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
  }
  EXPECT_EQ(Invalid(model), std::nullopt);
  EXPECT_EQ(model.GetUndoCount(), steps + 1);
  EXPECT_EQ(model.GetUndoName(), "Line");
  EXPECT_EQ(model.RootContext().Faces().size(), 1u);
  // The mend is part of the step: one undo takes back the edit and its mend together.
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(ExactDump(*model.State(), tableEnd), before);
}

TEST(CommitMend, AnEditWhoseBentFaceHasNoMendIsRefusedAndChangesNothing) {
  Model model = Model::CreateEmpty();
  DrawLoop(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  DrawLoop(model, {{0, 3, 0}, {1, 3, 0}, {1, 4, 0}});
  // An undone step, so that a refused commit must also leave the redo list alone.
  ASSERT_TRUE(model.Undo().has_value());
  const std::uint64_t tableEnd = model.State()->EntityCount();
  const std::string before = ExactDump(*model.State(), tableEnd);
  const std::uint64_t steps = model.GetUndoCount();
  const std::optional<std::string> redoable = model.GetRedoName();
  const std::uint64_t revision = model.State()->revision;
  {
    auto op = model.BeginOperation("Line");
    ASSERT_TRUE(op.has_value());
    DrawAndLift(model, *op, 1e-5);
    const auto committed = op->Commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().code, ModelError::kGeometry);
    EXPECT_EQ(committed.error().message.rfind("the edit was refused: ", 0), 0u) << committed.error().message;
    EXPECT_NE(committed.error().message.find("out of plane and cannot be mended"), std::string::npos)
        << committed.error().message;
    EXPECT_FALSE(op->IsActive());
  }
  EXPECT_EQ(ExactDump(*model.State(), tableEnd), before);
  EXPECT_EQ(model.GetUndoCount(), steps);
  EXPECT_EQ(model.GetRedoName(), redoable);
  EXPECT_EQ(redoable, "Draw");
  EXPECT_EQ(model.GetUndoName(), "Draw");
  EXPECT_EQ(model.State()->revision, revision);
  EXPECT_EQ(Invalid(model), std::nullopt);
  // The history still works: the undone triangle comes back.
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_EQ(model.RootContext().Faces().size(), 2u);
}

TEST(CommitMend, AFaceWrittenOverACoplanarFaceIsRemovedOrRefused) {
  struct Case {
    const char* name;
    std::vector<P> second;  // a face over the square's edge (0,0)-(2,0), on the square's side
    bool mended;
  };
  const Case cases[] = {{"covered by the square", {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}}, true},
                        {"reaching past the square", {{0, 0, 0}, {2, 0, 0}, {1, 3, 0}}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model = Model::CreateEmpty();
    DrawLoop(model, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    const std::uint64_t tableEnd = model.State()->EntityCount();
    const std::string before = ExactDump(*model.State(), tableEnd);
    const std::uint64_t steps = model.GetUndoCount();
    auto op = model.BeginOperation("Face");
    ASSERT_TRUE(op.has_value());
    {
      detail::MutationWriter writer(*model.State());
      const EntityId a = VertexAt(model, c.second[0]);
      const EntityId b = VertexAt(model, c.second[1]);
      const EntityId apex = writer.CreateEntity(EntityKind::Vertex, detail::VertexData{c.second[2]});
      writer.AddToContext(0, apex);
      const EntityId shared = model.State()->EdgesBetween(0, a, b).front();
      const auto edge = [&](EntityId from, EntityId to) {
        const EntityId e = writer.CreateEntity(EntityKind::Edge, detail::EdgeData{.start = from, .end = to});
        writer.AddToContext(0, e);
        return e;
      };
      const EntityId up = edge(b, apex);
      const EntityId down = edge(apex, a);
      (void)writer.CreateFace(0, {detail::FaceLoopSpec{{shared, up, down}, {false, false, false}}}, std::nullopt, false,
                              std::nullopt, {}, std::nullopt);
      writer.Commit();
    }
    const auto committed = op->Commit();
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
      EXPECT_EQ(model.GetUndoCount(), steps);
    }
  }
}

TEST(CommitMend, OnlyTheFacesAnOperationShapedAreChecked) {
  Model model = Model::CreateEmpty();
  DrawLoop(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  DrawLoop(model, {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}});
  detail::ModelState& state = *model.State();
  const EntityId left = FaceAt(model, P{0, 0, 0});
  const EntityId right = FaceAt(model, P{3, 0, 0});
  // The left square bent on purpose, left as written.
  {
    auto op = model.BeginOperation("Bend");
    ASSERT_TRUE(op.has_value());
    detail::LeaveFacesAsWritten(state);
    detail::MutationWriter writer(state);
    std::get<detail::VertexData>(writer.Modify(VertexAt(model, P{1, 1, 0})).payload).position.z += 1e-5;
    writer.Commit();
    ASSERT_TRUE(op->Commit().has_value());
  }
  ASSERT_TRUE(Invalid(model).has_value());

  struct Case {
    const char* name;
    std::function<void(detail::MutationWriter&)> write;
    std::vector<EntityId> shaped;
  };
  const EntityId rightEdge = state.EdgesBetween(0, VertexAt(model, P{3, 0, 0}), VertexAt(model, P{4, 0, 0})).front();
  const Case cases[] = {
      {"a soft edge",
       [&](detail::MutationWriter& w) { std::get<detail::EdgeData>(w.Modify(rightEdge).payload).soft = true; },
       {}},
      {"a hidden face",
       [&](detail::MutationWriter& w) { std::get<detail::FaceData>(w.Modify(right).payload).hidden = true; },
       {}},
      {"a moved corner",
       [&](detail::MutationWriter& w) {
         std::get<detail::VertexData>(w.Modify(VertexAt(model, P{4, 1, 0})).payload).position.x += 0.5;
       },
       {right}},
      {"a moved corner of the bent square",
       [&](detail::MutationWriter& w) {
         std::get<detail::VertexData>(w.Modify(VertexAt(model, P{0, 1, 0})).payload).position.y += 0.5;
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
    const auto shaped = detail::FacesShapedBy(state, state.history->active->changes);
    std::vector<EntityId> faces;
    for (const auto& [context, ids] : shaped) faces.insert(faces.end(), ids.begin(), ids.end());
    EXPECT_EQ(faces, c.shaped);
    // An edit beside the bent square commits; one that shapes it is refused.
    EXPECT_EQ(op->Commit().has_value(), c.shaped != std::vector<EntityId>{left});
  }
}

}  // namespace
}  // namespace model::testing
