// What the shell reports to an agent: the selection's hash, the labels of selected groups and
// components, the selection's size in its context, and the frame's interaction state.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/AgentBridge.h"
#include "model/ModelBuilder.h"

namespace {

/// A definition holding one triangle spanning 1 × 2 in x and y at z = 0.
model::ComponentDefinition Triangle(model::ModelBuilder& builder, std::string name) {
  // The definition is created empty, because the Entities() it hands out is the container that the
  // vertices, edges, loop and face below are added to.
  const model::ComponentDefinition definition = builder.AddDefinition(std::move(name), {});
  const model::Entities inside = definition.Entities();
  const model::Vertex corners[] = {builder.AddVertex(inside, {0, 0, 0}), builder.AddVertex(inside, {1, 0, 0}),
                                   builder.AddVertex(inside, {0, 2, 0})};
  std::vector<model::EdgeUse> uses;
  for (int i = 0; i < 3; ++i) {
    // The index wraps with % 3, giving edges 0-1, 1-2 and 2-0. Each one starts where the last
    // ended, so three Forward uses in this order close the loop that the face needs.
    const model::Edge edge = builder.AddEdge(inside, corners[i], corners[(i + 1) % 3], std::nullopt, {});
    uses.push_back(builder.AddEdgeUse(inside, edge, model::UseDirection::Forward));
  }
  const std::vector<model::Loop> loops{builder.AddLoop(inside, uses)};
  builder.AddFace(inside, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
  return definition;
}

// The handles are taken from the builder while it is still filling, and the finished model is kept
// beside them so that both last as long as a test uses the scene. The model is optional because it
// can only be set once Finish has returned it.
struct Scene {
  std::optional<model::Model> model;
  std::vector<model::DrawingElement> groups;  ///< twelve; the first named "Walls"
  model::DrawingElement door;                 ///< an unnamed instance of "Door", scaled by 3
  model::DrawingElement named;                ///< instance "Front" of "Door"
  model::DrawingElement guide;
};

// Builds everything in the root context in metres. The numbers are chosen for the tests that read
// them, so moving, scaling or renaming an item here changes the expected sizes and labels below.
Scene MakeScene() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Entities root = builder.RootContext();
  Scene scene;
  // Twelve is more than the ten labels that are reported, so the cut can be seen. The 5 m steps
  // put group 0 at x 0 to 1 and group 1 at x 5 to 6.
  for (int i = 0; i < 12; ++i) {
    const model::ComponentDefinition definition = Triangle(builder, "");
    scene.groups.push_back(builder.AddGroup(root, i == 0 ? "Walls" : "", definition,
                                            cgmath::Affine3<double>::Translation({5.0 * i, 0, 0}), std::nullopt,
                                            model::Visibility::Visible));
  }
  const model::ComponentDefinition door = Triangle(builder, "Door");
  // Scaling by 3 turns the 1 × 2 triangle into 3 × 6 × 0, which tells the placed size from the
  // size of the bare definition.
  scene.door = builder.AddComponentInstance(root, "", door, cgmath::Affine3<double>::Scaling(3, 3, 3), std::nullopt,
                                            model::Visibility::Visible);
  scene.named = builder.AddComponentInstance(root, "Front", door, cgmath::Affine3<double>::Identity(), std::nullopt,
                                             model::Visibility::Visible);
  // The guide lies far from the rest at (100, 100, 100), so a size that counted it would be
  // plainly wrong.
  scene.guide = builder.AddGuide(root, {100, 100, 100}, {1, 0, 0}, model::Visibility::Visible);
  auto built = builder.Finish();
  EXPECT_TRUE(built) << built.error().message;
  scene.model.emplace(std::move(*built));
  return scene;
}

TEST(AgentBridge, SelectionHashFoldsEveryIdInOrder) {
  const Scene scene = MakeScene();
  const std::vector<model::DrawingElement> one{scene.groups[0]};
  const std::vector<model::DrawingElement> two{scene.groups[0], scene.groups[1]};
  const std::vector<model::DrawingElement> swapped{scene.groups[1], scene.groups[0]};
  // An empty selection hashes to 0, not to the FNV starting value.
  EXPECT_EQ(SelectionHash({}), 0u);
  EXPECT_NE(SelectionHash(one), SelectionHash(two));
  EXPECT_NE(SelectionHash(two), SelectionHash(swapped)) << "the order of the selection counts";
  // One element: FNV-1a of its eight id bytes XOR (1 × prime).
  std::uint64_t id = scene.groups[0].Id().GetValue();
  // The expected value is worked out by hand: the id is taken lowest byte first, and each byte is
  // XORed in before the multiplication, which wraps modulo 2^64. Swapping the two steps would give
  // another hash.
  std::uint64_t fnv = 0xcbf29ce484222325;
  for (int byte = 0; byte < 8; ++byte, id >>= 8) fnv = (fnv ^ (id & 0xFF)) * 0x100000001b3;
  EXPECT_EQ(SelectionHash(one), fnv ^ 0x100000001b3);
}

TEST(AgentBridge, LabelsNameTenGroupsAndComponents) {
  const Scene scene = MakeScene();
  const std::vector<std::string> twelve = SelectedItemLabels(scene.groups);
  ASSERT_EQ(twelve.size(), 10u);
  EXPECT_EQ(twelve[0], "Group \"Walls\"");
  EXPECT_EQ(twelve[1], "Group (unnamed)");
  // The guide comes first yet yields no label and leaves no gap. The unnamed instance falls back
  // to its definition's name, while the named one shows its own name with the definition's in
  // brackets.
  EXPECT_EQ(SelectedItemLabels({scene.guide, scene.door, scene.named}),
            (std::vector<std::string>{"Component \"Door\"", "Component \"Front\" (Door)"}));
}

TEST(AgentBridge, SizeOfALoneContainerIsItsPlacedContents) {
  const Scene scene = MakeScene();
  const auto identity = cgmath::Affine3<double>::Identity();
  const auto door = SelectionSize({scene.door}, identity);
  ASSERT_TRUE(door);
  EXPECT_DOUBLE_EQ((*door)[0], 3.0) << "the instance's own scaling applies";
  EXPECT_DOUBLE_EQ((*door)[1], 6.0);
  EXPECT_DOUBLE_EQ((*door)[2], 0.0);
  // The context's placement multiplies the instance's own: 1 × 3 × 2 = 6 in x.
  const auto lifted = SelectionSize({scene.door}, cgmath::Affine3<double>::Scaling(2, 2, 2));
  ASSERT_TRUE(lifted);
  EXPECT_DOUBLE_EQ((*lifted)[0], 6.0) << "the context's placement applies";
  // The extent runs from x = 0 to x = 5 + 1, so it is 6 wide, while y stays at 2 because the
  // groups are only shifted along x.
  const auto both = SelectionSize({scene.groups[0], scene.groups[1], scene.guide}, identity);
  ASSERT_TRUE(both);
  EXPECT_DOUBLE_EQ((*both)[0], 6.0) << "two groups 5 m apart, the guide left out";
  EXPECT_DOUBLE_EQ((*both)[1], 2.0);
  // With nothing selected there is no size at all, rather than a size of zero.
  EXPECT_FALSE(SelectionSize({}, identity));
}

TEST(AgentBridge, InteractionStateTakesThePresentationsTexts) {
  application::PresentationState presentation;
  presentation.toolLabel = "Line";
  presentation.valueLabel = "Length";
  presentation.valueText = "1.000 m";
  presentation.copyMode = true;
  presentation.inferenceLock = "x";
  presentation.guidance.prompt = "Pick the start";
  presentation.selectionSummary = "1 edge";
  presentation.contextPathText = "Model / Wall";
  presentation.undoName = "Draw";
  presentation.canUndo = true;
  presentation.redoName = "Gone";
  presentation.canRedo = false;
  // The model's units differ from the "m" that the basic state reports, so the test can tell
  // whether they were read.
  presentation.modelUnits.length_unit = static_cast<std::uint32_t>(model::LengthUnit::Millimetres);
  presentation.guidance.toggles = {{"Guides", true}};
  // The count comes from the argument 4 and not from the summary text, which says "1 edge". The
  // last argument chooses between the basic and the detailed state.
  const mcp::InteractionState basic = FrameInteractionState(presentation, 4, false);
  EXPECT_EQ(basic.activeTool, "Line");
  EXPECT_EQ(basic.selectionCount, 4u);
  EXPECT_EQ(basic.measurementText, "1.000 m");
  EXPECT_TRUE(basic.copyMode);
  EXPECT_EQ(basic.editPath, "Model") << "detailed members stay at their defaults";
  EXPECT_EQ(basic.units, "m");
  const mcp::InteractionState detailed = FrameInteractionState(presentation, 4, true);
  EXPECT_EQ(detailed.editPath, "Model / Wall");
  EXPECT_EQ(detailed.undo, "Draw");
  EXPECT_EQ(detailed.redo, "") << "a redo that is not available is not named";
  EXPECT_EQ(detailed.units, "mm");
  ASSERT_EQ(detailed.modes.size(), 1u);
  EXPECT_EQ(detailed.modes[0].name, "Guides");
}

}  // namespace
