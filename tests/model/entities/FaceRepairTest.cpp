// The check before a save: the contexts edits changed since the last check are validated,
// and faces bent out of their plane are mended in one undoable step.
#include <gtest/gtest.h>

#include <vector>

#include "model/FaceRepair.h"
#include "model/ModelOperation.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/BuilderSupport.h"

namespace model::testing {
namespace {

Model SquareModel() {
  ModelBuilder builder = MakeBuilder();
  (void)AddPolygonFace(builder, builder.RootContext(), Rectangle(0, 0, 1, 1, 0));
  std::expected<Model, ModelError> model = builder.Finish();
  EXPECT_TRUE(model.has_value());
  return std::move(*model);
}

/// Lifts the square's third corner by `dz` in an operation of its own, as no edit does.
void LiftCorner(Model& model, double dz) {
  detail::ModelState& state = *model.State();
  const EntityId face = state.contexts[0].faces.ToVector().front();
  const EntityId corner = detail::FaceLoopVertices(state, face)[0][2];
  auto op = model.BeginOperation("Lift");
  ASSERT_TRUE(op.has_value());
  detail::LeaveFacesAsWritten(state);
  {
    detail::MutationWriter writer(state);
    writer.Modify(corner).As<detail::VertexData>().position.z += dz;
    writer.Commit();
  }
  ASSERT_TRUE(op->Commit().has_value());
}

TEST(FaceRepair, ABentFaceIsMendedInOneUndoableStep) {
  Model model = SquareModel();
  EXPECT_EQ(MendChangedContexts(model), FaceMends{});
  LiftCorner(model, 6e-9);
  ASSERT_TRUE(detail::ValidateModel(*model.State(), detail::HoleCheck::Complete).has_value());

  EXPECT_EQ(MendChangedContexts(model), FaceMends{.out_of_plane = 1});
  EXPECT_EQ(detail::ValidateModel(*model.State(), detail::HoleCheck::Complete), std::nullopt);
  EXPECT_EQ(model.GetUndoName(), "Repair Faces");
  // Checked now: a second call finds nothing and adds no step.
  const std::uint64_t steps = model.GetUndoCount();
  EXPECT_EQ(MendChangedContexts(model), FaceMends{});
  EXPECT_EQ(model.GetUndoCount(), steps);
  // Undoing the mend changes the context again, so the next check mends it again.
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(MendChangedContexts(model), FaceMends{.out_of_plane = 1});
}

TEST(FaceRepair, AFaceTooFarOutIsRefusedAndNothingChanges) {
  Model model = SquareModel();
  LiftCorner(model, 1e-5);
  const std::uint64_t steps = model.GetUndoCount();
  const auto mended = MendChangedContexts(model);
  ASSERT_FALSE(mended.has_value());
  EXPECT_NE(mended.error().message.find("cannot be mended"), std::string::npos) << mended.error().message;
  EXPECT_EQ(model.GetUndoCount(), steps);
  EXPECT_EQ(model.GetUndoName(), "Lift");
}

}  // namespace
}  // namespace model::testing
