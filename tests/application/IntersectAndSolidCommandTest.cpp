// Intersect Faces with each scope and the solid operations through their wrappers: edges
// along the crossings, volumes, the problem sentence, the tool start and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "application/IntersectCommands.h"
#include "application/SolidCommands.h"
#include "application/support/GeometryCommandSupport.h"
#include "model/Solids.h"

namespace application::testing {
namespace {

using model::solid_testing::BoxMesh;

// A point counts when it lies within the box, widened by the tolerance, and on at least one face
// plane. The plane test alone would accept points far outside, since a plane has no end.
bool OnBoxSurface(const Point& p, const Point& lo, const Point& hi) {
  const double e = 1e-9;
  const bool inside = p.x > lo.x - e && p.x < hi.x + e && p.y > lo.y - e && p.y < hi.y + e && p.z > lo.z - e &&
                      p.z < hi.z + e;
  const bool onFace = std::abs(p.x - lo.x) < e || std::abs(p.x - hi.x) < e || std::abs(p.y - lo.y) < e ||
                      std::abs(p.y - hi.y) < e || std::abs(p.z - lo.z) < e || std::abs(p.z - hi.z) < e;
  return inside && onFace;
}

class IntersectCommand : public GeometryFixture {};

TEST_F(IntersectCommand, CrossingBoxesGetEdgesAlongTheCrossingInEveryScope) {
  // The boxes overlap in the cube from 1 to 2 on each axis, so their surfaces cross along a closed
  // loop of edges.
  const Point aLo{0, 0, 0}, aHi{2, 2, 2}, bLo{1, 1, 1}, bHi{3, 3, 3};
  const model::Group a = AddSolid(BoxMesh(aLo, aHi));
  const model::Group b = AddSolid(BoxMesh(bLo, bHi));
  const std::string before = Dump();
  struct Case {
    IntersectScope scope;
    std::vector<model::DrawingElement> selected;
  };
  // Only the Selection scope needs both boxes selected. In the other two, b has to be found as a
  // partner without being selected.
  const Case cases[] = {{IntersectScope::Selection, {a, b}}, {IntersectScope::Context, {a}}, {IntersectScope::Model, {a}}};
  // Empty in the first round, then the count that the other scopes must match, as the geometry is
  // the same.
  std::optional<std::size_t> edgeCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scope));
    Select(c.selected);
    // Cleared for each scope, otherwise a commit from the previous round would satisfy the check
    // below.
    outcome = {};
    CommandContext context = Context();
    auto result = state.IntersectFaces(IntersectFacesAction{static_cast<std::uint32_t>(c.scope)}, edit, context, host);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(Model().GetUndoName(), "Intersect Faces");
    EXPECT_TRUE(outcome.committed);
    // The command leaves the new edges selected, which is how the test finds them.
    const auto& edges = edit.selection.Elements();
    ASSERT_FALSE(edges.empty());
    if (edgeCount) EXPECT_EQ(edges.size(), *edgeCount);
    edgeCount = edges.size();
    for (const model::DrawingElement& element : edges) {
      ASSERT_EQ(element.Kind(), model::EntityKind::Edge);
      const model::Edge edge(element.State(), element.Id());
      for (const Point& p : {edge.Start().Position(), edge.End().Position()}) {
        // Lying on both surfaces at once puts the point on the crossing. For example (2, 1, 1) is
        // on A's face x = 2 and on B's face y = 1.
        EXPECT_TRUE(OnBoxSurface(p, aLo, aHi) && OnBoxSurface(p, bLo, bHi)) << p.x << " " << p.y << " " << p.z;
      }
    }
    ExpectValid();
    // Undoing in a single step also gives the next scope the same uncut boxes to start from.
    ASSERT_TRUE(Model().Undo().has_value());
    EXPECT_EQ(Dump(), before);
  }
}

TEST_F(IntersectCommand, OneGroupAloneCutsNothingAndRecordsNoStep) {
  const model::Group a = AddSolid(BoxMesh({0, 0, 0}, {2, 2, 2}));
  Select(std::vector{a});
  const std::uint64_t steps = Model().GetUndoCount();
  CommandContext context = Context();
  // Finding nothing to cut counts as success, not as an error.
  ASSERT_TRUE(state.IntersectFaces(IntersectFacesAction{1}, edit, context, host).has_value());
  // An empty undo step would make the user undo something that changed nothing.
  EXPECT_EQ(Model().GetUndoCount(), steps);
  ASSERT_EQ(edit.selection.Elements().size(), 1u);
}

TEST(IntersectPlacement, AnEditPathThatCannotBeInvertedIsRefusedBeforeAnyChange) {
  model::Model model = model::Model::CreateEmpty();
  auto operation = model.BeginOperation("setup");
  ASSERT_TRUE(operation.has_value());
  model::Entities context = model.RootContext();
  std::vector<model::Group> nest;
  // Each level scales by 2e-5, which is accepted when set on a group. Three levels multiply to
  // 8e-15, and it is this combined transformation that the command refuses.
  cgmath::Affine3<double> tiny{};
  tiny.x_axis = {2e-5, 0, 0};
  tiny.y_axis = {0, 2e-5, 0};
  tiny.z_axis = {0, 0, 2e-5};
  for (int level = 0; level < 3; ++level) {
    auto group = context.AddGroup(*operation);
    ASSERT_TRUE(group.has_value());
    ASSERT_TRUE(group->SetTransformation(*operation, tiny).has_value());
    nest.push_back(*group);
    // Moves into the new group's definition, so the next group is nested inside this one.
    context = group->Definition().Entities();
  }
  // A single four-sided face in the innermost group is enough, as the command should stop before
  // it cuts anything.
  auto faces = context.AddMesh(*operation, BoxMesh({0, 0, 0}, {1, 1, 1}).points,
                               std::vector<model::MeshPolygon>{{{0, 2, 3, 1}, std::nullopt}}, model::MeshOptions{});
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
  ASSERT_TRUE(operation->Commit().has_value());
  auto path = model::InstancePath::Root(model);
  // Appended from the outside in, because each group lives in the definition of the one before it.
  for (const model::Group& group : nest) path = path->Append(group);
  ASSERT_TRUE(path.has_value());
  document::EditContext edit(*path);
  ASSERT_TRUE(edit.selection.Apply({faces->begin(), faces->end()}, model::SelectionMode::Replace).has_value());
  // Taken after the setup is committed and the selection made, so any difference later comes from
  // the refused command.
  const std::string before = model::topology_testing::LiveDump(*model.State());
  const std::uint64_t steps = model.GetUndoCount();
  auto refused = IntersectSelectedFaces(model, edit, edit.selection.Elements(), IntersectScope::Model);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, document::DocumentErrorCode::kFailed);
  // Only the start of the message is fixed here; the reason after it may vary.
  EXPECT_TRUE(refused.error().message.starts_with("Could not intersect faces: ")) << refused.error().message;
  EXPECT_EQ(model::topology_testing::LiveDump(*model.State()), before);
  EXPECT_EQ(model.GetUndoCount(), steps);
}

class SolidCommand : public GeometryFixture {
 protected:
  // Measures the group with its own transformation applied. Something that is not a solid gives
  // -1, which can never match an expected volume.
  double Volume(const model::DrawingElement& element) {
    const model::Group group(element.State(), element.Id());
    return model::SolidVolume(group.Definition().Entities(), group.Transformation()).value_or(-1.0);
  }
};

TEST_F(SolidCommand, EachOperationGivesTheVolumesOfItsResult) {
  struct Case {
    SolidOperation operation;
    // Each box holds 8 and the overlap 1 x 2 x 2 = 4. Union is therefore 8 + 8 - 4 = 12, and Split
    // gives three parts of 4: one side, the other side and the overlap.
    std::vector<double> volumes;  // of the selected results, in order
    const char* step;
  };
  // A = [0,2]^3 and B = [1,3]x[0,2]x[0,2] overlap by half of each.
  const Case cases[] = {{SolidOperation::Union, {12}, "Union"},         {SolidOperation::Subtract, {4}, "Subtract"},
                        {SolidOperation::Intersect, {4}, "Intersect"}, {SolidOperation::Trim, {4}, "Trim"},
                        {SolidOperation::Split, {4, 4, 4}, "Split"},   {SolidOperation::OuterShell, {12}, "Outer Shell"}};
  const model::Group a = AddSolid(BoxMesh({0, 0, 0}, {2, 2, 2}));
  const model::Group b = AddSolid(BoxMesh({1, 0, 0}, {3, 2, 2}));
  const std::string before = Dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Selected afresh in each round, since the previous operation left its own results selected.
    // The order matters for Trim, where a is the cutter.
    Select(std::vector{a, b});
    CommandContext context = Context();
    auto result =
        state.CombineSolids(CombineSolidsAction{static_cast<std::uint32_t>(c.operation), false}, edit, context, host);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(Model().GetUndoName(), c.step);
    const auto& selected = edit.selection.Elements();
    // Must hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(selected.size(), c.volumes.size());
    for (std::size_t i = 0; i < selected.size(); ++i) EXPECT_NEAR(Volume(selected[i]), c.volumes[i], 1e-9);
    if (c.operation == SolidOperation::Trim) EXPECT_NEAR(Volume(a), 8.0, 1e-9);  // the cutter stays
    ExpectValid();
    ASSERT_TRUE(Model().Undo().has_value());
    EXPECT_EQ(Dump(), before);
  }
}

TEST_F(SolidCommand, NonSolidsAreExplainedAndTheMenuStartsTheTool) {
  const model::Group box = AddSolid(BoxMesh({0, 0, 0}, {1, 1, 1}));
  auto operation = Model().BeginOperation("setup");
  ASSERT_TRUE(operation.has_value());
  // A group without any geometry, used as the element that is no solid.
  auto empty = Root().AddGroup(*operation);
  ASSERT_TRUE(empty.has_value());
  ASSERT_TRUE(operation->Commit().has_value());

  Select(std::vector<model::DrawingElement>{box, *empty});
  const std::optional<std::string> problem = DescribeSolidProblem(Model(), edit);
  const std::optional<std::string> why = model::SolidDiagnostics(*empty);
  ASSERT_TRUE(problem.has_value() && why.has_value());
  std::string sentence = *why;
  // toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char first.
  sentence.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence.front())));
  // The problem shown is the model's reason with a capital and a full stop; the box, being a
  // solid, adds nothing to it.
  EXPECT_EQ(*problem, sentence + ".");

  // Without the menu flag the operation runs and fails with the model's reason.
  const std::string before = Dump();
  CommandContext context = Context();
  auto failed = state.CombineSolids(CombineSolidsAction{1, false}, edit, context, host);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message.starts_with("Could not Subtract: ")) << failed.error().message;
  EXPECT_EQ(Dump(), before);
  EXPECT_FALSE(host.activated.has_value());

  // From the menu a selection with a problem, or one that does not fit, starts the tool.
  struct Case {
    std::vector<model::DrawingElement> selected;
    std::uint32_t operation;
    tools::ToolId tool;
  };
  // The tool id follows the operation number, 29 plus the operation: 0 gives 29, 1 gives 30 and 4
  // gives 33. A lone box has no problem of its own but is too few for an operation.
  const Case cases[] = {{{box, *empty}, 1, 30}, {{box}, 0, 29}, {{box}, 4, 33}};
  for (const Case& c : cases) {
    Select(c.selected);
    // Reset so that an id left by the previous case cannot pass for this one.
    host.activated.reset();
    auto started = state.CombineSolids(CombineSolidsAction{c.operation, true}, edit, context, host);
    // Starting fails because the tool is not registered in this setup, yet the host still records
    // which id was asked for.
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().message, "Tool is not registered");
    EXPECT_EQ(host.activated, c.tool);
    EXPECT_EQ(Dump(), before);
  }

  // A group and an edge: no operation is offered.
  const std::vector<model::Edge> edges = AddEdges({{5, 5, 5}, {6, 5, 5}}, false);
  Select(std::vector<model::DrawingElement>{box, edges.front()});
  // The result is dereferenced, so the query itself has to succeed and answer no.
  for (std::uint32_t op = 0; op <= 6; ++op) EXPECT_FALSE(*CanCombineSolids(edit, op));
}

}  // namespace
}  // namespace application::testing
