// Every entity's identity, hidden flag and layer from scripts, and the faces a list of
// elements stands for.
#include <gtest/gtest.h>

#include <unordered_map>

#include "cgmath/Affine3.h"
#include "model/ModelOperation.h"
#include "scripting/src/natives/Readers.h"
#include "support/ScriptingFixture.h"

namespace {

using Affine = cgmath::Affine3<double>;
using scripting_testing::AddTriangle;
using scripting_testing::ScriptingTest;

model::ModelBuilder NewBuilder() {
  return model::ModelBuilder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
}

model::Model Finished(model::ModelBuilder& builder) {
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return std::move(*finished);
}

// Lists the faces before the groups and instances, and the first test relies on that order when it
// expects the root's own face at index 0. Loose edges are left out.
std::vector<model::DrawingElement> RootElements(const model::Model& model) {
  std::vector<model::DrawingElement> elements;
  for (const model::Face& face : model.RootContext().Faces()) elements.push_back(face);
  // This iterator knows its own end, so the loop asks AtEnd() instead of comparing with a second
  // iterator.
  for (auto it = model.RootContext().Containers(); !it.AtEnd(); ++it) elements.push_back(it.Current());
  return elements;
}

// The root has one face and a group scaled by 2. The group holds two faces and an instance moved
// by 5 along y, with one more face inside, so four faces come out, each with the full
// transformation from its own definition to the root.
TEST(FaceOccurrences, FacesOfNestedContainersCarryTheirSourceAndPlacement) {
  model::ModelBuilder builder = NewBuilder();
  const model::Entities root = builder.RootContext();
  AddTriangle(builder, root, 0);
  const model::ComponentDefinition inner = builder.AddDefinition("Inner", {});
  AddTriangle(builder, inner.Entities(), 10);
  const model::ComponentDefinition outer = builder.AddDefinition("", {});
  AddTriangle(builder, outer.Entities(), 20);
  AddTriangle(builder, outer.Entities(), 30);
  const Affine nested = Affine::Translation({0, 5, 0});
  builder.AddComponentInstance(outer.Entities(), "", inner, nested, std::nullopt, model::Visibility::Visible);
  const Affine placement = Affine::Scaling(2, 2, 2);
  builder.AddGroup(root, "", outer, placement, std::nullopt, model::Visibility::Visible);
  const model::Model model = Finished(builder);

  std::vector<model::FaceOccurrence> occurrences{{}};
  // The map starts with one entry, as if another container had been numbered before, so the group
  // has to get 2 rather than 1.
  std::unordered_map<std::uint64_t, std::uint64_t> sources{{999999, 1}};
  const std::vector<model::DrawingElement> elements = RootElements(model);
  scripting::AddFaceOccurrences(elements, occurrences, sources);
  // Ends the test on a wrong count, because the checks below index up to 3.
  ASSERT_EQ(occurrences.size(), 4u);
  // A face alone is source 0; the group's faces take the next number of the shared map.
  const std::uint64_t expectedSources[] = {0, 2, 2, 2};
  // Outer faces at 20 and 30 double to 40 and 60, and the nested one at 10 doubles to 20. It comes
  // last, so a definition's own faces precede those of the containers inside it.
  const double expectedX[] = {0, 40, 60, 20};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(occurrences[i].source, expectedSources[i]) << i;
    // Takes the first corner of the outer loop in the definition's coordinates and carries it to
    // the root's.
    const auto corner =
        occurrences[i].transformation.ApplyPoint(occurrences[i].face.OuterLoop().EdgeUses().front().Start().Position());
    EXPECT_DOUBLE_EQ(corner.x, expectedX[i]) << i;
  }
  // The outer placement stands on the left, so the nested one is applied first: the origin goes to
  // y = 5 and then to 10. In the other order it would end at 5.
  EXPECT_EQ(occurrences[3].transformation, placement * nested);
  EXPECT_EQ(occurrences[3].transformation.ApplyPoint({0, 0, 0}).y, 10);
  // The group added a single entry for all its faces, with none for the nested instance and none
  // for the face that stands alone.
  EXPECT_EQ(sources.size(), 2u);
}

// Two extremes of nesting. The first is very deep but has one face, so a walk that called itself
// once per level could run out of stack. The second is shallow and small to store but stands for
// far too many faces to list.
TEST(FaceOccurrences, ADeepChainIsWalkedAndAWideTreeIsRefused) {
  {
    // 100,000 groups, each inside the one before, the face in the last.
    constexpr int kDepth = 100000;
    model::ModelBuilder builder = NewBuilder();
    std::vector<model::ComponentDefinition> definitions;
    // The definitions are all made first, so that each can be placed in the one before it.
    for (int i = 0; i < kDepth; ++i) definitions.push_back(builder.AddDefinition("", {}));
    AddTriangle(builder, definitions.back().Entities(), 0);
    // Runs from the innermost pair outwards and makes 99,999 placements; the one in the root below
    // brings the groups to 100,000.
    for (int i = kDepth - 1; i > 0; --i) {
      builder.AddGroup(definitions[i - 1].Entities(), "", definitions[i], Affine::Translation({0.001, 0, 0}),
                       std::nullopt, model::Visibility::Visible);
    }
    builder.AddGroup(builder.RootContext(), "", definitions[0], Affine::Identity(), std::nullopt,
                     model::Visibility::Visible);
    const model::Model model = Finished(builder);
    std::vector<model::FaceOccurrence> occurrences;
    std::unordered_map<std::uint64_t, std::uint64_t> sources;
    scripting::AddFaceOccurrences(RootElements(model), occurrences, sources);
    ASSERT_EQ(occurrences.size(), 1u);
    // The map was empty this time, so the only root container gets number 1.
    EXPECT_EQ(occurrences[0].source, 1u);
    // The 99,999 moves of 0.001 add up to 99.999. The tolerance allows for the rounding that so
    // many additions gather.
    EXPECT_NEAR(occurrences[0].transformation.translation.x, 0.001 * (kDepth - 1), 1e-6);
  }
  {
    // 40 levels of two instances each stand for 2^40 faces.
    model::ModelBuilder builder = NewBuilder();
    std::vector<model::ComponentDefinition> definitions;
    // Level0 to Level40 are 41 definitions, which leaves 40 steps between them.
    for (int i = 0; i <= 40; ++i) definitions.push_back(builder.AddDefinition("Level" + std::to_string(i), {}));
    AddTriangle(builder, definitions.back().Entities(), 0);
    for (int i = 0; i < 40; ++i) {
      // Both instances place the same next definition, so each level doubles the faces. Only 80
      // instances are stored here, yet they stand for about 1.1 trillion faces.
      for (double y : {0.0, 2.0}) {
        builder.AddComponentInstance(definitions[i].Entities(), "", definitions[i + 1], Affine::Translation({0, y, 0}),
                                     std::nullopt, model::Visibility::Visible);
      }
    }
    builder.AddComponentInstance(builder.RootContext(), "", definitions[0], Affine::Identity(), std::nullopt,
                                 model::Visibility::Visible);
    const model::Model model = Finished(builder);
    std::vector<model::FaceOccurrence> occurrences;
    std::unordered_map<std::uint64_t, std::uint64_t> sources;
    // The refusal has to come while the walk is under way, since the full list could never be held
    // in memory. Reaching the line after the call is itself the failure.
    try {
      scripting::AddFaceOccurrences(RootElements(model), occurrences, sources);
      ADD_FAILURE() << "the walk returned " << occurrences.size() << " occurrences";
    } catch (const scripting::ScriptException& exception) {
      // Kind and text are both checked, so changing the limit of 1048576, which is 2 to the power
      // of 20, means changing this message too.
      EXPECT_EQ(exception.kind, 1u);
      EXPECT_EQ(exception.message,
                "A face intersection reaches at most 1048576 faces and nested placements; intersect fewer or "
                "shallower containers");
    }
  }
}

class EntityNativesTest : public ScriptingTest {
 protected:
  /// The console result of `text`, or the first line of its error.
  std::string Outcome(const std::string& text) {
    // Runs in the fixture's own host, so names put on globalThis and edits to the model carry over
    // from one call to the next.
    const auto ran = Console(text);
    if (ran) return runtime_.ConsoleText();
    // An error's text may go on with its stack after the first line break. Without a break find
    // gives npos, and substr then returns the whole message.
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }
};

TEST_F(EntityNativesTest, HiddenFlagsAndLayersOfElements) {
  // The objects are stored on globalThis so that the rows can use the same edge and face in later
  // console calls.
  ASSERT_EQ(Outcome("globalThis.m = plenora.activeModel; globalThis.e = m.entities;"
                    "m.operation('Draw', () => { globalThis.edge = e.addEdges([[0, 0, 0], [1, 0, 0]])[0];"
                    " globalThis.face = e.addFace([[0, 2, 0], [1, 2, 0], [0, 3, 0]]); }); 0"),
            "0\n");
  struct Row {
    const char* text;
    const char* outcome;
  };
  // The rows run in order on one model. In each 'Bad' row the face is hidden first and the second
  // assignment throws, so reading false afterwards shows that the whole operation was rolled back.
  // Setting the layer to null when it is null already adds no undo step, which is why the undo
  // name below is still Show.
  const Row rows[] = {
      {"`${face}` === `Face(${face.entityId})` && JSON.stringify(edge) === "
       "`{\"type\":\"Edge\",\"entityId\":${edge.entityId}}`",
       "true\n"},
      {"[edge.hidden, edge.visible, edge.layer]", "[false, true, null]\n"},
      {"m.operation('Hide', () => { edge.hidden = true; }); [edge.hidden, edge.visible]", "[true, false]\n"},
      {"m.operation('Show', () => { edge.visible = true; }); edge.hidden", "false\n"},
      // A refused value undoes the operation's earlier change.
      {"m.operation('Bad', () => { face.hidden = true; edge.visible = 'yes'; })", "TypeError: Expected a boolean"},
      {"face.hidden", "false\n"},
      {"m.operation('Bad', () => { face.hidden = true; edge.layer = undefined; })",
       "TypeError: Expected a Layer or null"},
      {"face.hidden", "false\n"},
      {"m.operation('Bad', () => { face.hidden = true; edge.layer = face; })", "TypeError: Expected a Layer or null"},
      {"m.operation('Layer', () => { edge.layer = null; }); edge.layer", "null\n"},
      {"edge.hidden = true", "ModelError: Mutation requires an active model.operation()"},
  };
  for (const Row& row : rows) EXPECT_EQ(Outcome(row.text), row.outcome) << row.text;
  // The refused operations left nothing behind.
  EXPECT_EQ(host_.Model().GetUndoName(), "Show");
  // Asks the model directly, apart from what the script objects report.
  for (const model::Face& face : host_.Model().RootContext().Faces()) EXPECT_FALSE(face.IsHidden());
}

// A script object outlives the element it stands for. While the element is erased its id and
// validity can still be read, but its other properties throw; after an undo the same object works
// again.
TEST_F(EntityNativesTest, AnErasedElementKeepsItsIdentityUntilUndoRestoresIt) {
  ASSERT_EQ(Outcome("globalThis.edge = plenora.activeModel.operation('Draw', () =>"
                    " plenora.activeModel.entities.addEdges([[0, 0, 0], [1, 0, 0]])[0]);"
                    " globalThis.id = edge.entityId; 0"),
            "0\n");
  model::Model& model = host_.Model();
  {
    // The erase is made from C++ between two console calls, so the script object is not told of it
    // by any script code. The block ends the operation before the next call.
    auto operation = model.BeginOperation("Erase");
    ASSERT_TRUE(operation);
    // The edges are copied into a list before any is erased, so the erase doesn't work on a list
    // that changes under it.
    const std::vector<model::Edge> edges = model.RootContext().Edges();
    ASSERT_EQ(edges.size(), 1u);
    ASSERT_TRUE(model.RootContext().EraseEdges(*operation, edges));
    ASSERT_TRUE(operation->Commit());
  }
  // The id still equals the stored one, so a script can use it to recognise an erased element.
  EXPECT_EQ(Outcome("[edge.isDeleted, edge.isValid, edge.entityId === id]"), "[true, false, true]\n");
  EXPECT_EQ(Outcome("edge.hidden"), "ReferenceError: Entity has been deleted");
  EXPECT_EQ(Outcome("edge.visible"), "ReferenceError: Entity has been deleted");
  // Takes back only the erase. The drawing is an earlier step and stays, so the edge exists again.
  ASSERT_TRUE(model.Undo());
  // The object kept since the drawing finds its edge again under the old id, and hidden can be
  // read once more.
  EXPECT_EQ(Outcome("[edge.isDeleted, edge.isValid, edge.entityId === id, edge.hidden]"),
            "[false, true, true, false]\n");
}

}  // namespace
