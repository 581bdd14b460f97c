// Make Faces and Divide through their wrappers: the faces or the three reasons, the divided
// edges selected, undo back to the model as it was.
#include <gtest/gtest.h>

#include <cmath>

#include "application/GeometryCommands.h"
#include "application/support/GeometryCommandSupport.h"

namespace application::testing {
namespace {

// Runs the Make Faces and Divide command bodies directly on a fixture's edit state, model and
// host, then checks the selection, the undo name and a text dump of the model. The dump is taken
// after the edges are built and selected but before the command runs. A refusal must leave it
// unchanged, and one Undo after a success must bring it back.
class MakeFacesCommand : public GeometryFixture {};

TEST_F(MakeFacesCommand, MakesTheFaceOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    bool closed;
    std::optional<std::string> refusal;  // none: one face made
  };
  // The first two rows use the same four corners and differ in the closed flag alone. The third
  // lifts the last corner to z = 1 while the other three stay at z = 0, so no single plane holds
  // the loop.
  const Case cases[] = {
      {"closed square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, std::nullopt},
      {"open chain", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false,
       "Could not make faces: the selected edges don't form a closed loop."},
      {"two planes", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}, true,
       "Could not make faces: the selected edges don't lie in one plane, or other edges cross the area they enclose."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const model::DrawingElement& element : Root().Elements()) {
      auto operation = Model().BeginOperation("clear");
      ASSERT_TRUE(operation.has_value());
      // The list was read before the erasing began, so an element that went away with an earlier
      // one is skipped.
      if (element.IsValid()) ASSERT_TRUE(Root().EraseElements(*operation, std::vector{element}).has_value());
      ASSERT_TRUE(operation->Commit().has_value());
    }
    // The closed square sets committed to true; without this reset the refused rows after it would
    // fail their committed check.
    outcome = {};
    const std::vector<model::Edge> edges = AddEdges(c.points, c.closed);
    Select(edges);
    const std::string before = Dump();
    // Counted after the setup steps, so a refused command must add nothing to it.
    const std::uint64_t steps = Model().GetUndoCount();
    CommandContext context = Context();
    auto made = state.MakeFaces(edit, context, host);
    if (c.refusal) {
      ASSERT_FALSE(made.has_value());
      EXPECT_EQ(made.error().code, document::DocumentErrorCode::kFailed);
      EXPECT_EQ(made.error().message, *c.refusal);
      EXPECT_EQ(Dump(), before);
      EXPECT_EQ(Model().GetUndoCount(), steps);
      // A refusal keeps the user's edges selected, whereas a success replaces them with the new
      // face.
      EXPECT_EQ(edit.selection.Elements().size(), edges.size());
      EXPECT_FALSE(outcome.committed);
      continue;
    }
    ASSERT_TRUE(made.has_value()) << made.error().message;
    ASSERT_EQ(edit.selection.Elements().size(), 1u);
    EXPECT_EQ(edit.selection.Elements().front().Kind(), model::EntityKind::Face);
    EXPECT_EQ(Model().GetUndoName(), "Make Faces");
    EXPECT_TRUE(outcome.handled && outcome.committed);
    ExpectValid();
    // The same edges again: they already bound the face.
    Select(edges);
    auto again = state.MakeFaces(edit, context, host);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "Could not make faces: the selected edges already have faces.");
    // The refused repeat added no step, so a single Undo removes the face and leaves the bare
    // edges.
    ASSERT_TRUE(Model().Undo().has_value());
    EXPECT_EQ(Dump(), before);
  }
}

TEST_F(MakeFacesCommand, SelectionWithoutEdgesDoesNothingAtAll) {
  const std::vector<model::Edge> edges = AddEdges({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
  edit.selection.Clear();
  CommandContext context = Context();
  // Having no edges to work on counts as success, not as an error: the host is neither cancelled
  // nor synced, and the outcome stays unhandled.
  EXPECT_TRUE(state.MakeFaces(edit, context, host).has_value());
  EXPECT_EQ(host.cancels, 0);
  EXPECT_EQ(host.syncs, 0);
  EXPECT_FALSE(outcome.handled);
  // An edge listed twice, once through the selection and once through a repeat, counts once.
  std::vector<model::DrawingElement> twice{edges[0], edges[1], edges[0]};
  EXPECT_EQ(CollectSelectedEdges(twice).size(), 2u);
}

class DivideCommand : public GeometryFixture {};

TEST_F(DivideCommand, DividesOneEdgeOfACurveIntoEqualSelectedEdges) {
  auto operation = Model().BeginOperation("setup");
  ASSERT_TRUE(operation.has_value());
  // The two segments have lengths 1 and sqrt(2), so the divided one and its neighbour can be told
  // apart by length.
  const std::vector<Point> polyline{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
  auto curve = Root().AddCurve(*operation, polyline, false, model::FaceFill{});
  ASSERT_TRUE(curve.has_value()) << curve.error().message;
  ASSERT_TRUE(operation->Commit().has_value());
  ASSERT_EQ(curve->edges.size(), 2u);
  const model::Edge first = curve->edges[0];
  const model::Edge second = curve->edges[1];
  Select(std::vector{first});
  const std::string before = Dump();

  CommandContext context = Context();
  // One part would leave the edge as it is, so it is refused rather than accepted as an empty
  // step.
  auto refused = state.DivideEdges(DivideEdgesAction{1}, edit, context, host);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("Could not divide: ")) << refused.error().message;
  EXPECT_EQ(Dump(), before);

  ASSERT_TRUE(state.DivideEdges(DivideEdgesAction{5}, edit, context, host).has_value());
  const auto& selected = edit.selection.Elements();
  ASSERT_EQ(selected.size(), 5u);
  for (const model::DrawingElement& element : selected) {
    // The selection holds general drawing elements, so an edge is rebuilt from state and id to
    // measure it: 1 / 5 = 0.2.
    EXPECT_NEAR(model::Edge(element.State(), element.Id()).Length(cgmath::Affine3<double>{}), 0.2, 1e-12);
  }
  // This handle was taken before the division and must still refer to the untouched neighbour.
  EXPECT_TRUE(second.IsValid());
  EXPECT_NEAR(second.Length(cgmath::Affine3<double>{}), std::sqrt(2.0), 1e-12);
  EXPECT_EQ(Model().GetUndoName(), "Divide");
  EXPECT_TRUE(outcome.committed);
  ExpectValid();
  ASSERT_TRUE(Model().Undo().has_value());
  EXPECT_EQ(Dump(), before);
}

}  // namespace
}  // namespace application::testing
