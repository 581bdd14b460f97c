// Drawing-element visibility, layers and paint: reads, refusals, no-op edits, the colour
// matching of PaintColor, and undo/redo.
#include <gtest/gtest.h>

#include <limits>

#include "model/support/AccessorsFixture.h"

namespace model::testing {
namespace {

using Categories = std::map<std::uint64_t, detail::ChangeCategories>;

// Adds helpers for kinds that need nothing beyond a bare record. They write through a
// MutationWriter of their own, and the tests call them before FinishBuild, while the model is
// still being set up.
class VisibilityTest : public AccessorModel {
 protected:
  // The guide must be added to a context as well as created, or no context would own it and its
  // edits could not be recorded under one. Context 0 is the root.
  EntityId AddGuide(std::uint64_t context = 0) {
    detail::MutationWriter w(state());
    detail::GuideData guide;
    guide.direction = {1, 0, 0};
    const EntityId id = w.CreateEntity(EntityKind::Guide, guide);
    w.AddToContext(context, id);
    w.Commit();
    return id;
  }
  EntityId AddSectionPlane() {
    detail::MutationWriter w(state());
    const EntityId id = w.CreateEntity(EntityKind::SectionPlane, detail::SectionPlaneData{});
    w.AddToContext(0, id);
    w.Commit();
    return id;
  }
  // Counts the state's own material list, which shows whether painting made a new material or used
  // an existing one.
  std::size_t MaterialCount() { return state().materials.size(); }
};

// Painting a face or an edge changes that context's surfaces; painting a group changes what
// its contents inherit. Both stay material changes, and the change says which it was, also
// when the material itself is recoloured.
TEST_F(VisibilityTest, PaintChangesSayWhetherGeometryOrAContainerWasPainted) {
  const Face face = AddFace(Square(0, 0, 1));
  const Edge edge = EdgeBetween({0, 0, 1}, {1, 0, 1});
  const Group group = AddGroup();
  const Material wood = AddMaterial("Wood", {0.5f, 0.3f, 0.1f, 1});
  const Material stone = AddMaterial("Stone", {0.5f, 0.5f, 0.5f, 1});
  FinishBuild();
  // Both masks share the material bit and differ only in the second, which tells whether the
  // surfaces of the context changed or only what a container passes on.
  const detail::ChangeCategories geometryPaint = kMaterialChange | kGeometryPaintChange;
  const detail::ChangeCategories containerPaint = kMaterialChange | kContainerPaintChange;
  const struct {
    const char* name;
    DrawingElement element;
    detail::ChangeCategories expected;
  } rows[] = {{"face", face, geometryPaint}, {"edge", edge, geometryPaint}, {"group", group, containerPaint}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto op = Begin();
    ASSERT_TRUE(row.element.SetMaterial(op, wood).has_value());
    // Compared as a whole map, so an extra category or a second context would fail as well as a
    // missing one.
    EXPECT_EQ(Recorded(), (Categories{{0, row.expected}}));
    // Each row commits its own operation, so what the next row records starts empty and holds only
    // its own paint.
    ASSERT_TRUE(op.Commit().has_value());
  }
  auto recolour = Begin();
  // By now the face, the edge and the group all carry wood, so a single recolouring has to report
  // both sorts of paint.
  ASSERT_TRUE(wood.SetColor(recolour, {0.1f, 0.2f, 0.3f, 1}).has_value());
  // Masked to the bits of interest, because recolouring may record other categories too and this
  // test does not fix them.
  EXPECT_EQ(Recorded().at(0) & (geometryPaint | containerPaint), geometryPaint | containerPaint);
  ASSERT_TRUE(recolour.Commit().has_value());
  auto onlyGroup = Begin();
  // Moves the group to stone, which no face or edge uses. Recolouring stone can then show the
  // container bit alone.
  ASSERT_TRUE(group.SetMaterial(onlyGroup, stone).has_value());
  ASSERT_TRUE(onlyGroup.Commit().has_value());
  auto recolourStone = Begin();
  ASSERT_TRUE(stone.SetColor(recolourStone, {0.9f, 0.9f, 0.9f, 1}).has_value());
  // The mask still includes the geometry bit, so this also proves that the bit is absent.
  EXPECT_EQ(Recorded().at(0) & (geometryPaint | containerPaint), containerPaint);
}

TEST_F(VisibilityTest, HiddenFlagAndLayerDecideVisibility) {
  const Face face = AddFace(Square(0, 0, 1));
  const Edge edge = EdgeBetween({0, 0, 1}, {1, 0, 1});
  const Group group = AddGroup();
  const Layer shown = AddLayer("Shown", true);
  const Layer hiddenLayer = AddLayer("Hidden", false);
  FinishBuild();
  EXPECT_FALSE(face.Layer().has_value());
  EXPECT_TRUE(face.IsLayerVisible()) << "the default layer is always shown";
  EXPECT_TRUE(face.IsVisible());

  // The reads below are made while the operation is open: flags and layers show their new values
  // before any commit.
  auto op = Begin();
  ASSERT_TRUE(face.SetLayer(op, hiddenLayer).has_value());
  ASSERT_TRUE(edge.SetLayer(op, shown).has_value());
  ASSERT_TRUE(edge.SetHidden(op, true).has_value());
  ASSERT_TRUE(group.SetLayer(op, shown).has_value());
  EXPECT_EQ(face.Layer(), hiddenLayer);
  // The face is not visible, yet its own flag is still clear: the layer hides it without changing
  // the element.
  EXPECT_FALSE(face.IsHidden());
  EXPECT_FALSE(face.IsLayerVisible());
  EXPECT_FALSE(face.IsVisible());
  EXPECT_TRUE(edge.IsHidden());
  EXPECT_TRUE(edge.IsLayerVisible());
  // The opposite case to the face: a shown layer does not bring back an element whose own flag is
  // set. Only the group, with a clear flag and a shown layer, is visible.
  EXPECT_FALSE(edge.IsVisible());
  EXPECT_TRUE(group.IsVisible());
  // An empty layer puts the element back on the default layer, which Layer reports as no value.
  ASSERT_TRUE(group.SetLayer(op, std::nullopt).has_value());
  EXPECT_FALSE(group.Layer().has_value());
}

TEST_F(VisibilityTest, SetHiddenOnEveryKindThatHasTheFlag) {
  DefinitionSlot inside;
  // Fills `inside` through the pointer, so this line must come before the rows that place elements
  // in that group's context.
  const Group group = AddGroup(Transform::Identity(), 0, &inside);
  const DefinitionSlot component = AddDefinition("Chair");
  struct Case {
    const char* name;
    DrawingElement element;
    std::uint64_t context;
  };
  // Building the rows also creates their elements, so the array has to stand before FinishBuild.
  const Case cases[] = {
      {"edge in a group", EdgeBetween({0, 0, 0}, {1, 0, 0}, inside.context), inside.context},
      {"face", AddFace(Square(0, 0, 1)), 0},
      {"group", group, 0},
      {"instance", AddInstance(component.definition), 0},
      {"guide in a group", Guide(weak(), AddGuide(inside.context)), inside.context},
      {"section plane", SectionPlane(weak(), AddSectionPlane()), 0},
  };
  FinishBuild();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StateSnapshot before = Snapshot(state());
    auto op = Begin();
    // Setting the value that the flag already has succeeds and records nothing; it is not treated
    // as an error.
    EXPECT_TRUE(c.element.SetHidden(op, false).has_value());
    EXPECT_TRUE(NothingRecorded());
    ASSERT_TRUE(c.element.SetHidden(op, true).has_value());
    EXPECT_TRUE(c.element.IsHidden());
    const Categories recorded = Recorded();
    // Exactly one context is recorded, and it must be the one that owns the element. For the edge
    // and the guide in the group that is the group's context, not the root.
    ASSERT_EQ(recorded.size(), 1u);
    ASSERT_TRUE(recorded.contains(c.context));
    EXPECT_NE(recorded.at(c.context) & kVisibilityChange, 0);
    // The round trip ends with the edit applied, as the next line confirms. The Undo after it
    // clears the flag again, so each row starts from an unhidden element.
    ExpectUndoRedoRoundTrip(op, before);
    EXPECT_TRUE(c.element.IsHidden());
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_FALSE(c.element.IsHidden());
  }
}

TEST_F(VisibilityTest, VisibilityAndLayerRefusals) {
  const Face face = AddFace(Square(0, 0, 1));
  const DefinitionSlot chair = AddDefinition("Chair");
  const Layer erasedLayer = AddLayer("Gone", true);
  Erase(erasedLayer);
  const Material material = AddMaterial("M", {0, 0, 0, 1});
  FinishBuild();
  Model other = Model::CreateEmpty();
  // Joins the other model's state with an id taken from this one. No layer existed in the other
  // model when the handle was made.
  const Layer foreignLayer(other.State(), erasedLayer.Id());
  {
    auto build = *other.BeginOperation("layer");
    detail::MutationWriter w(*other.State());
    w.CreateEntity(EntityKind::Layer, detail::LayerData{"Other", {}, true});
    w.Commit();
    ASSERT_TRUE(build.Commit().has_value());
  }
  // The layer just written is the first entity of an empty model, so its id is 0; the next line
  // confirms that this handle resolves. It is thus refused below only for belonging to another
  // model.
  const Layer otherModelLayer(other.State(), EntityId(0));
  ASSERT_TRUE(otherModelLayer.IsValid());

  auto op = Begin();
  const DrawingElement definition(weak(), chair.definition.Id(), EntityKind::ComponentDefinition);
  // Reading from a kind without the flag gives plain defaults, not hidden and no layer, while the
  // attempt to write below is refused.
  EXPECT_FALSE(definition.IsHidden());
  EXPECT_FALSE(definition.Layer().has_value());
  EXPECT_EQ(definition.SetHidden(op, true).error(), ModelError(ModelError::kInvalidEntity, "invalid drawing element"));
  EXPECT_EQ(DrawingElement(weak(), material.Id(), EntityKind::Material).SetHidden(op, true).error(),
            ModelError(ModelError::kInvalidEntity, "invalid drawing element"));

  const ModelError notOnLayer(model::ModelErrorCode::kInvalidEntity, "only drawing elements can be on a layer");
  const ModelError foreign(model::ModelErrorCode::kInvalidEntity, "layer must belong to this model");
  // The vertex and the loop are live and their handles name the right kind. They are refused
  // because such elements cannot be on a layer, even when the call would only clear it.
  const Vertex vertex = face.OuterLoop().EdgeUses().front().Start();
  EXPECT_EQ(DrawingElement(weak(), vertex.Id(), EntityKind::Vertex).SetLayer(op, std::nullopt).error(),
            notOnLayer);
  EXPECT_EQ(DrawingElement(weak(), face.OuterLoop().Id(), EntityKind::Loop).SetLayer(op, std::nullopt).error(),
            notOnLayer);
  EXPECT_EQ(DrawingElement(weak(), material.Id(), EntityKind::Material).SetLayer(op, std::nullopt).error(),
            notOnLayer);
  // A face handle kind on a material id does not resolve with its kind.
  EXPECT_EQ(Face(weak(), material.Id()).SetLayer(op, std::nullopt).error(), notOnLayer);
  // Four layers get the same refusal: one erased here, one that is valid in another model, one
  // with a borrowed id, and a handle whose id names a material.
  EXPECT_EQ(face.SetLayer(op, erasedLayer).error(), foreign);
  EXPECT_EQ(face.SetLayer(op, otherModelLayer).error(), foreign);
  EXPECT_EQ(face.SetLayer(op, foreignLayer).error(), foreign);
  EXPECT_EQ(face.SetLayer(op, Layer(weak(), material.Id())).error(), foreign)
      << "an id naming a material is no layer";
  // Clearing the layer of a face that has none succeeds without a change. The check below covers
  // this call and all the refusals before it, since they share one operation.
  EXPECT_TRUE(face.SetLayer(op, std::nullopt).has_value());
  EXPECT_TRUE(NothingRecorded());

  ASSERT_TRUE(op.Commit().has_value());
  // The arguments from here on are acceptable in themselves; only the committed operation is at
  // fault. Each setter names its own action in the message, and the two paint calls share one.
  EXPECT_EQ(face.SetHidden(op, true).error(), ModelError(ModelError::kInvalidOperation, "invalid visibility operation"));
  EXPECT_EQ(face.SetLayer(op, std::nullopt).error(), ModelError(ModelError::kInvalidOperation, "invalid layer operation"));
  EXPECT_EQ(face.SetMaterial(op, std::nullopt).error(), ModelError(ModelError::kInvalidOperation, "invalid paint operation"));
  EXPECT_EQ(face.PaintColor(op, Color{}).error(), ModelError(ModelError::kInvalidOperation, "invalid paint operation"));
  auto fresh = Begin();
  // This operation is open, so the refusal comes from the handle, and it is reported as an invalid
  // operation rather than an invalid entity.
  EXPECT_EQ(OrphanOf<Face>(face.Id()).SetHidden(fresh, true).error(),
            ModelError(ModelError::kInvalidOperation, "invalid visibility operation"));
}

TEST_F(VisibilityTest, SetMaterialPaintsFacesEdgesAndContainers) {
  const Face face = AddFace(Square(0, 0, 1));
  const Edge edge = EdgeBetween({0, 0, 1}, {1, 0, 1});
  const Group group = AddGroup();
  const Guide guide(weak(), AddGuide());
  const Material wood = AddMaterial("Wood", {0.5f, 0.3f, 0.1f, 1});
  const Material erased = AddMaterial("Gone", {0, 0, 0, 1});
  Erase(erased);
  const Layer layer = AddLayer("L", true);
  FinishBuild();
  Model other = Model::CreateEmpty();
  // Taken after FinishBuild and before the first paint, as the state that the round trip at the
  // end has to return to.
  const StateSnapshot before = Snapshot(state());
  auto op = Begin();
  for (const DrawingElement& element : {DrawingElement(face), DrawingElement(edge), DrawingElement(group)}) {
    ASSERT_TRUE(element.SetMaterial(op, wood).has_value());
  }
  EXPECT_EQ(face.Material(), wood);
  EXPECT_EQ(edge.Material(), wood);
  EXPECT_EQ(group.Material(), wood);
  // The three edits fall in the same context, so they are merged into one entry that carries both
  // paint bits.
  EXPECT_EQ(Recorded(), (Categories{{0, kMaterialChange | kGeometryPaintChange | kContainerPaintChange}}));
  const StateSnapshot painted = Snapshot(state());
  EXPECT_TRUE(face.SetMaterial(op, wood).has_value());
  // Snapshots are compared here because the operation already holds the earlier paint, so a check
  // that nothing was recorded could not pass.
  EXPECT_TRUE(Snapshot(state()) == painted);

  const ModelError foreign(model::ModelErrorCode::kInvalidEntity, "material must belong to this model");
  EXPECT_EQ(face.SetMaterial(op, erased).error(), foreign);
  EXPECT_EQ(face.SetMaterial(op, Material(other.State(), wood.Id())).error(), foreign);
  EXPECT_EQ(face.SetMaterial(op, Material(weak(), layer.Id())).error(), foreign)
      << "an id naming a layer is no material";
  // The material is valid this time; the guide is refused because it is not a kind that takes
  // paint.
  EXPECT_EQ(guide.SetMaterial(op, wood).error(),
            ModelError(ModelError::kInvalidEntity, "painting requires a face, edge or container"));
  ExpectUndoRedoRoundTrip(op, before);
}

TEST_F(VisibilityTest, PaintColorRefusesColoursOutsideTheUnitRange) {
  const Face face = AddFace(Square(0, 0, 1));
  const Edge edge = EdgeBetween({0, 0, 1}, {1, 0, 1});
  FinishBuild();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Color color;
    bool accepted;
  };
  // The limits are exact: 1.0000001f rounds to the next float after 1 and is already refused,
  // while -0.0f compares equal to 0 and passes. NaN is false in every ordered comparison, so a
  // test that only looked for values below 0 or above 1 would let it through.
  const Case cases[] = {
      {"ones", {1, 1, 1, 1}, true},
      {"zeros", {0, 0, 0, 0}, true},
      {"negative zero", {-0.0f, 0.5f, 0.5f, 1}, true},
      {"above one", {1.0000001f, 0, 0, 1}, false},
      {"negative", {0, -0.1f, 0, 1}, false},
      {"NaN", {0, 0, std::numeric_limits<float>::quiet_NaN(), 1}, false},
      {"infinite", {0, 0, 0, inf}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = Begin();
    const auto result = face.PaintColor(op, c.color);
    if (c.accepted) {
      ASSERT_TRUE(result.has_value());
      ASSERT_TRUE(face.Material().has_value());
      // The model starts without materials, so an accepted colour has to make one, and it is given
      // this name.
      EXPECT_EQ(face.Material()->Name(), "Paint");
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidOperation, "paint color must be finite and normalized"));
      EXPECT_TRUE(NothingRecorded());
    }
    // Takes back any material made for this row, so that the next colour again meets a model
    // without materials.
    op.Abort();
  }
  auto op = Begin();
  // An edge can carry a material, as the call below shows, but it cannot be painted by colour.
  EXPECT_EQ(edge.PaintColor(op, Color{0, 0, 0, 1}).error(),
            ModelError(ModelError::kInvalidEntity, "painting requires a face or container"));
  EXPECT_TRUE(edge.SetMaterial(op, std::nullopt).has_value());
}

TEST_F(VisibilityTest, PaintColorReusesOrMakesMaterialsByExactColour) {
  const Face first = AddFace(Square(0, 0, 1));
  const Face second = AddFace(Square(2, 0, 1));
  const Face third = AddFace(Square(4, 0, 1));
  const Group group = AddGroup();
  const Material blue = AddMaterial("Sky", {0, 0, 1, 1});
  // Has the same colour as the material before it, so the group's paint below shows which of two
  // equal matches is taken.
  const Material blueAgain = AddMaterial("Sea", {0, 0, 1, 1});
  FinishBuild();
  const StateSnapshot before = Snapshot(state());
  // The starting count. Green adds one for both faces, opaque blue adds none because Sky already
  // has it, and half-transparent blue adds one more.
  const std::size_t materials = MaterialCount();
  auto op = Begin();

  const Color green{0, 1, 0, 1};
  ASSERT_TRUE(first.PaintColor(op, green).has_value());
  ASSERT_TRUE(second.PaintColor(op, green).has_value());
  EXPECT_EQ(MaterialCount(), materials + 1) << "one Paint material serves both faces";
  ASSERT_TRUE(first.Material().has_value());
  EXPECT_EQ(first.Material(), second.Material());
  EXPECT_EQ(first.Material()->Color(), green);

  ASSERT_TRUE(group.PaintColor(op, Color{0, 0, 1, 1}).has_value());
  EXPECT_EQ(group.Material(), blue) << "the first material of that colour, whatever its name";
  EXPECT_NE(group.Material(), blueAgain);

  // Differs from Sky in alpha alone, so all four components have to be equal before a material is
  // reused.
  ASSERT_TRUE(third.PaintColor(op, Color{0, 0, 1, 0.5f}).has_value());
  EXPECT_EQ(MaterialCount(), materials + 2) << "three equal components are not a match";

  // Painting with the colour the element already shows changes nothing.
  const StateSnapshot painted = Snapshot(state());
  EXPECT_TRUE(first.PaintColor(op, green).has_value());
  EXPECT_TRUE(Snapshot(state()) == painted);

  // An empty colour takes the paint off, leaving the face with no material instead of one with a
  // default colour.
  ASSERT_TRUE(first.PaintColor(op, std::nullopt).has_value());
  EXPECT_FALSE(first.Material().has_value());
  // The bits stay recorded even though the first face ends up unpainted, as it began. The name
  // change is not among them; it is read from the operation's overall categories below.
  EXPECT_EQ(Recorded(), (Categories{{0, kMaterialChange | kGeometryPaintChange | kContainerPaintChange}}));
  EXPECT_NE(state().history->active->categories & kNameChange, 0) << "the material list grew";
  ExpectUndoRedoRoundTrip(op, before);
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(MaterialCount(), materials) << "undo takes the made materials away";

  auto unpaint = Begin();
  // The undo has already left the second face unpainted, so taking its paint off succeeds and
  // records nothing.
  EXPECT_TRUE(second.PaintColor(unpaint, std::nullopt).has_value());
  EXPECT_TRUE(NothingRecorded());
}

}  // namespace
}  // namespace model::testing
