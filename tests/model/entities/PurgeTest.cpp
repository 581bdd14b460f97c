// Purging unused definitions, materials and layers; erasing one or all unused materials;
// scenes never keep naming what was erased; finding entities by id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using testing::AddPolygonFace;
using testing::MakeBuilder;
using testing::Rectangle;

// Hands the finished model out by move. The check is EXPECT, not ASSERT, because gtest's fatal
// macros expand to a plain return and so cannot be used in a function that returns a value.
Model Finished(ModelBuilder& builder) {
  auto model = builder.Finish();
  EXPECT_TRUE(model.has_value()) << model.error().message;
  return std::move(*model);
}

// Reads the material from the stored record instead of through a typed accessor, so one helper
// serves faces and groups alike. An empty result has two causes: the entity is unpainted, or its
// payload type has no material field at all.
std::optional<EntityId> MaterialIdOf(const Model& model, const Entity& entity) {
  // The lambda spells out its return type because it is instantiated once per payload type, and
  // the two branches would otherwise deduce different types, which a visitor cannot combine.
  return detail::VisitPayload(
      [](const auto& payload) -> std::optional<EntityId> {
        // The payload arrives as a const reference, so decay_t strips it to the plain type before
        // the trait looks at it. The branch must be `if constexpr`, since ElementMaterial need not
        // compile for payloads without the field.
        if constexpr (detail::HasMaterialField<std::decay_t<decltype(payload)>>) {
          return detail::ElementMaterial(payload);
        } else {
          return std::nullopt;
        }
      },
      model.State()->RecordAt(entity.Id()).Payload());
}

TEST(PurgeUnused, AModelThatUsesEverythingIsLeftAlone) {
  ModelBuilder builder = MakeBuilder();
  const Material paint = builder.AddMaterial("paint", Color{}, std::nullopt);
  const Layer layer = builder.AddLayer("hidden guides", Color{}, model::Visibility::Hidden);
  // Use is a chain here: the root places outer, outer places inner, and a face in inner carries
  // the paint. If purging looked only at what the root places directly, it would erase inner and
  // then paint.
  const ComponentDefinition outer = builder.AddDefinition("outer", {});
  const ComponentDefinition inner = builder.AddDefinition("inner", {});
  builder.AddGroup(builder.RootContext(), "o", outer, {}, std::nullopt, model::Visibility::Visible);
  builder.AddComponentInstance(outer.Entities(), "i", inner, {}, std::nullopt, model::Visibility::Visible);
  AddPolygonFace(builder, inner.Entities(), Rectangle(0, 0, 1, 1, 0), {}, paint);
  // A layer carried only by a hidden guide of the root is used.
  const Guide guide = builder.AddGuide(builder.RootContext(), {0, 0, 0}, {1, 0, 0}, model::Visibility::Hidden);
  ASSERT_TRUE(builder.SetLayer(guide, layer).has_value());
  Model model = Finished(builder);

  auto op = model.BeginOperation("purge");
  ASSERT_TRUE(op.has_value());
  const auto counts = model.PurgeUnused(*op);
  ASSERT_TRUE(counts.has_value()) << counts.error().message;
  // Zero counts alone would not show that the operation stayed empty, so the next line checks that
  // too: a purge that finds nothing must leave no change to undo.
  EXPECT_EQ(*counts, PurgeCounts{});
  EXPECT_FALSE(op->HasChanges());
  EXPECT_EQ(model.Definitions().size(), 2u);
}

TEST(PurgeUnused, ARetiredContextListsNoGuidesOrTexts) {
  // A context retired while its records are still listed and live, as a writer may leave it
  // before they go, lists no guides or texts, as it lists no elements.
  ModelBuilder builder = MakeBuilder();
  const ComponentDefinition unused = builder.AddDefinition("unused", {});
  // This handle is taken once from the builder and used again after Finish and after the
  // retirement, so the same handle is seen to go from listing its contents to listing nothing.
  const Entities inside = unused.Entities();
  AddPolygonFace(builder, inside, Rectangle(0, 0, 1, 1, 0));
  builder.AddGuide(inside, {0, 0, 0}, {1, 0, 0}, model::Visibility::Visible);
  builder.AddText(inside, "note", {0, 0, 0}, {0, 0, 1}, std::nullopt, model::Visibility::Visible,
                  TextStyle{"", 14.0, {0, 0, 0, 1}});
  Model model = Finished(builder);
  // Checked before the retirement, so that the empty lists at the end cannot come from a setup
  // that never added anything.
  ASSERT_EQ(inside.Guides().size(), 1u);
  ASSERT_EQ(inside.Texts().size(), 1u);

  auto op = model.BeginOperation("retire");
  ASSERT_TRUE(op.has_value());
  {
    // Only the context is retired; no guide, text or face is deleted. The empty lists below must
    // therefore come from the context's own state and not from missing records.
    detail::MutationWriter writer(*model.State());
    writer.RetireContext(inside.Context());
    writer.Commit();
  }
  ASSERT_TRUE(op->Commit().has_value());
  ASSERT_FALSE(inside.IsValid());
  EXPECT_TRUE(inside.Elements().empty());
  EXPECT_TRUE(inside.Guides().empty());
  EXPECT_TRUE(inside.Texts().empty());
}

// Definition a is placed only in b, b nowhere; an erased group left c behind; a material
// and a layer are used only inside a; another layer only by the scenes.
struct Abandoned {
  // The handles below read this model's state, so the model travels in the same struct and lives
  // as long as they do.
  Model model;
  // BuildAbandoned fills the struct by position. These four share one type, so changing their
  // order here without changing it there would still compile and would swap the handles unnoticed.
  ComponentDefinition a, b, c, placed;
  Material onlyInA, used;
  Layer layerInA, sceneOnly, usedLayer;
  SectionPlane planeInB;
  Face faceInA;
};

// Builds the model in two stages: the builder makes everything, with c still placed by a group,
// and then a separate committed operation deletes that group. EXPECT is used throughout because
// the function returns a value.
Abandoned BuildAbandoned() {
  ModelBuilder builder = MakeBuilder();
  const Material onlyInA = builder.AddMaterial("only in a", Color{}, std::nullopt);
  const Material used = builder.AddMaterial("used", Color{}, std::nullopt);
  const Layer layerInA = builder.AddLayer("in a", Color{}, model::Visibility::Visible);
  const Layer sceneOnly = builder.AddLayer("scene only", Color{}, model::Visibility::Visible);
  const Layer usedLayer = builder.AddLayer("used", Color{}, model::Visibility::Visible);
  const ComponentDefinition a = builder.AddDefinition("a", {});
  const ComponentDefinition b = builder.AddDefinition("b", {});
  const ComponentDefinition c = builder.AddDefinition("c", {});
  const ComponentDefinition placed = builder.AddDefinition("placed", {});
  const Entities root = builder.RootContext();
  const Face faceInA = AddPolygonFace(builder, a.Entities(), Rectangle(0, 0, 1, 1, 0), {}, onlyInA);
  EXPECT_TRUE(builder.SetLayer(faceInA, layerInA).has_value());
  // a does have an instance, but inside b, which nothing places. Counting instances alone would
  // keep a on a first pass and free it only after b had gone.
  builder.AddComponentInstance(b.Entities(), "a in b", a, {}, std::nullopt, model::Visibility::Visible);
  // Gives the scene a section plane to name that disappears together with b, so that the purge has
  // a plane id to drop from the scene as well as layer ids.
  const SectionPlane planeInB = builder.AddSectionPlane(
      b.Entities(), cgmath::Plane3<double>{{0, 0, 0}, {0, 0, 1}}, "cut", "A", model::SectionActivity::Active, model::Visibility::Visible);
  AddPolygonFace(builder, c.Entities(), Rectangle(0, 0, 2, 2, 0));
  // The group in the root is the only user of both "used" entries: it carries the material itself
  // and, through the next line, the layer. They survive without any face being painted.
  const Group placedGroup = builder.AddGroup(root, "p", placed, {}, used, model::Visibility::Visible);
  EXPECT_TRUE(builder.SetLayer(placedGroup, usedLayer).has_value());
  const Group doomedGroup = builder.AddGroup(root, "doomed", c, {}, std::nullopt, model::Visibility::Visible);

  Scene scene;
  scene.name = "views";
  // Three layers with three fates: sceneOnly has no user but this list, layerInA is used only in
  // an unplaced definition, and usedLayer is on a group in the root. Only the last should remain
  // after a purge.
  scene.hidden_layers = std::vector<EntityId>{sceneOnly.Id(), layerInA.Id(), usedLayer.Id()};
  scene.sections = SceneSections{{planeInB.Id()}, true, false, true};
  EXPECT_TRUE(builder.SetScenes({scene}).has_value());
  Model model = Finished(builder);

  // Erase the group that placed c, as an earlier edit would have.
  auto op = model.BeginOperation("erase group");
  EXPECT_TRUE(op.has_value());
  {
    detail::MutationWriter writer(*model.State());
    // Deletes the group alone. The definition c stays in the list with its face, now without a
    // placement.
    writer.DeleteEntity(doomedGroup.Id());
    writer.Commit();
  }
  // Committed as an operation of its own, so one Undo after a later purge takes back the purge and
  // leaves this deletion in place.
  EXPECT_TRUE(op->Commit().has_value());
  return Abandoned{std::move(model), a,         b,         c,        placed, onlyInA, used,
                   layerInA,         sceneOnly, usedLayer, planeInB, faceInA};
}

TEST(PurgeUnused, ErasesWhatNothingPlacedReachesInOnePass) {
  Abandoned m = BuildAbandoned();
  // The context indices are read while a and c still exist, since the checks below look into the
  // state by index after both definitions have been erased.
  const std::uint64_t contextA = m.a.Entities().Context();
  const std::uint64_t contextC = m.c.Entities().Context();
  auto op = m.model.BeginOperation("purge");
  ASSERT_TRUE(op.has_value());
  const auto counts = m.model.PurgeUnused(*op);
  ASSERT_TRUE(counts.has_value()) << counts.error().message;
  // The counts are definitions, materials and layers: a, b and c make 3, onlyInA makes 1, layerInA
  // and sceneOnly make 2. The extra parentheses stop the macro from taking the commas inside the
  // braces as argument separators.
  EXPECT_EQ(*counts, (PurgeCounts{3, 1, 2}));
  EXPECT_EQ(m.model.Definitions(), std::vector<ComponentDefinition>{m.placed});
  EXPECT_EQ(m.model.Materials(), std::vector<Material>{m.used});
  // sceneOnly is gone although the scene named it: being listed in a scene does not count as use.
  EXPECT_EQ(m.model.Layers(), std::vector<Layer>{m.usedLayer});
  EXPECT_FALSE(m.faceInA.IsValid());
  EXPECT_FALSE(m.planeInB.IsValid());
  const detail::ModelState& state = *m.model.State();
  // An erased context keeps its slot in the array and is only marked as not alive, so the indices
  // of other contexts do not shift and the saved index can still be read here.
  EXPECT_FALSE(state.contexts[contextA].alive);
  EXPECT_FALSE(state.contexts[contextC].alive);
  // Besides being marked, the context has had its element lists emptied, so no id of an erased
  // face, edge or vertex is left in it.
  EXPECT_TRUE(state.contexts[contextA].faces.empty());
  EXPECT_TRUE(state.contexts[contextA].edges.empty());
  EXPECT_TRUE(state.contexts[contextA].vertices.empty());
  // The scene keeps only what still exists.
  ASSERT_EQ(m.model.Scenes().size(), 1u);
  // Of the three ids stored by BuildAbandoned, only the one whose layer survived is left.
  EXPECT_EQ(m.model.Scenes()[0].hidden_layers, std::vector<EntityId>{m.usedLayer.Id()});
  ASSERT_TRUE(m.model.Scenes()[0].sections.has_value());
  EXPECT_TRUE(m.model.Scenes()[0].sections->active_planes.empty());
  EXPECT_FALSE(m.model.Scenes()[0].sections->section_flag_2);
  // All checks so far ran with the operation still open, so the effects of a purge can be read
  // before it is committed.
  ASSERT_TRUE(op->Commit().has_value());

  // Undo brings every erased entity, context and scene reference back.
  ASSERT_TRUE(m.model.Undo().has_value());
  // Four again: a, b, c and placed. c returns as an unplaced definition, because the deletion of
  // its group was committed earlier and is not part of this undo.
  EXPECT_EQ(m.model.Definitions().size(), 4u);
  EXPECT_TRUE(m.faceInA.IsValid());
  EXPECT_TRUE(m.model.State()->contexts[contextA].alive);
  EXPECT_EQ(m.model.Scenes()[0].hidden_layers->size(), 3u);
  EXPECT_EQ(m.model.Scenes()[0].sections->active_planes, std::vector<EntityId>{m.planeInB.Id()});
  ASSERT_TRUE(m.model.Redo().has_value());
  EXPECT_FALSE(m.faceInA.IsValid());

  // Nothing left to purge: nothing is written.
  auto again = m.model.BeginOperation("again");
  ASSERT_TRUE(again.has_value());
  // A second purge must find nothing. Anything counted here would mean that the first pass had
  // left something that became unused only through its own erasures.
  EXPECT_EQ(m.model.PurgeUnused(*again), PurgeCounts{});
  EXPECT_FALSE(again->HasChanges());
}

/// The definitions as handles, ids and context indices: those of `expected`, in order.
void ExpectDefinitionContexts(const Model& model, const std::vector<ComponentDefinition>& expected) {
  EXPECT_EQ(model.Definitions(), expected);
  const std::vector<DefinitionContext> read = model.DefinitionContexts();
  const std::vector<EntityId> ids = model.DefinitionIds();
  // The two size checks are fatal because the loop indexes both lists by the length of `expected`.
  // A failure leaves only this helper; the calling test goes on.
  ASSERT_EQ(read.size(), expected.size());
  ASSERT_EQ(ids.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read[i].definition, expected[i].Id()) << i;
    EXPECT_EQ(ids[i], expected[i].Id()) << i;
    EXPECT_EQ(read[i].context, expected[i].Entities().Context()) << i;
  }
}

TEST(PurgeUnused, DefinitionContextsFollowTheListThroughPurgeUndoAndRedo) {
  Abandoned m = BuildAbandoned();
  // Listed in the order in which BuildAbandoned added them, which is the order the model must
  // report, both before the purge and again after the undo.
  const std::vector<ComponentDefinition> all{m.a, m.b, m.c, m.placed};
  ExpectDefinitionContexts(m.model, all);
  auto op = m.model.BeginOperation("purge");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(m.model.PurgeUnused(*op).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  // The read follows the list as erasure, undo and redo change it.
  ExpectDefinitionContexts(m.model, {m.placed});
  ASSERT_TRUE(m.model.Undo().has_value());
  ExpectDefinitionContexts(m.model, all);
  ASSERT_TRUE(m.model.Redo().has_value());
  ExpectDefinitionContexts(m.model, {m.placed});
}

// Shows that the two ways of clearing materials differ in what counts as a use.
// EraseUnusedMaterials accepts a user in any definition, while PurgeUnused also erases the
// unplaced definitions and, with them, the material's only user.
TEST(PurgeUnused, UnusedMaterialsCountUsesInsideUnplacedDefinitions) {
  Abandoned m = BuildAbandoned();
  auto op = m.model.BeginOperation("erase unused materials");
  ASSERT_TRUE(op.has_value());
  // The material painted inside the unplaced definition a still counts as used.
  EXPECT_EQ(m.model.EraseUnusedMaterials(*op), 0u);
  EXPECT_FALSE(op->HasChanges());
  // The same operation is used again, which works because the call above changed nothing in it.
  const auto purged = m.model.PurgeUnused(*op);
  ASSERT_TRUE(purged.has_value());
  EXPECT_EQ(purged->materials, 1u);
  EXPECT_FALSE(m.onlyInA.IsValid());
}

TEST(EraseMaterial, TakesThePaintOffEveryUserAndIsUndoable) {
  ModelBuilder builder = MakeBuilder();
  const Material paint = builder.AddMaterial("paint", Color{1, 0, 0, 1}, std::nullopt);
  const Material other = builder.AddMaterial("other", Color{0, 1, 0, 1}, std::nullopt);
  const ComponentDefinition d = builder.AddDefinition("d", {});
  const Entities root = builder.RootContext();
  // The paint has users in two contexts, faces inside d and a group in the root, so the change
  // report below has to name both.
  const Face f1 = AddPolygonFace(builder, d.Entities(), Rectangle(0, 0, 1, 1, 0), {}, paint);
  const Face f2 = AddPolygonFace(builder, d.Entities(), Rectangle(2, 0, 3, 1, 0), {}, paint);
  // Painted with the other material, as the control: erasing one paint must not touch elements
  // that carry another.
  const Face kept = AddPolygonFace(builder, d.Entities(), Rectangle(4, 0, 5, 1, 0), {}, other);
  const Group g = builder.AddGroup(root, "g", d, {}, paint, model::Visibility::Visible);
  Model model = Finished(builder);

  auto op = model.BeginOperation("erase material");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(model.EraseMaterial(*op, paint).has_value());
  for (const Entity& user : std::vector<Entity>{f1, f2, g}) {
    EXPECT_EQ(MaterialIdOf(model, user), std::nullopt);
  }
  EXPECT_EQ(MaterialIdOf(model, kept), other.Id());
  EXPECT_FALSE(paint.IsValid());
  EXPECT_EQ(model.Materials(), std::vector<Material>{other});
  const auto changes = op->Commit();
  ASSERT_TRUE(changes.has_value());
  // Each context that held a user reports a material change: d for its two faces, the root for the
  // group.
  EXPECT_NE(changes->CategoriesOf(d.Entities()) & kMaterialChange, 0);
  EXPECT_NE(changes->CategoriesOf(model.RootContext()) & kMaterialChange, 0);
  // The name change is looked for in the operation's overall categories rather than under a
  // context, since the material list belongs to the whole model.
  EXPECT_NE(changes->Categories() & kNameChange, 0);

  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_TRUE(paint.IsValid());
  for (const Entity& user : std::vector<Entity>{f1, f2, g}) {
    EXPECT_EQ(MaterialIdOf(model, user), paint.Id());
  }

  auto again = model.BeginOperation("refusals");
  ASSERT_TRUE(again.has_value());
  // Erases the restored paint once more, so that the next call meets a handle whose material is
  // already gone.
  ASSERT_TRUE(model.EraseMaterial(*again, paint).has_value());
  const ModelError refused(model::ModelErrorCode::kInvalidEntity, "material must belong to this model");
  // Three different bad handles get the same refusal: an erased material, a material of another
  // model, and a handle with this model's state whose id names a face.
  EXPECT_EQ(model.EraseMaterial(*again, paint).error(), refused);
  ModelBuilder otherBuilder = MakeBuilder();
  const Material foreign = otherBuilder.AddMaterial("f", Color{}, std::nullopt);
  EXPECT_EQ(model.EraseMaterial(*again, foreign).error(), refused);
  EXPECT_EQ(model.EraseMaterial(*again, Material(model.State(), f1.Id())).error(), refused);
}

TEST(EraseUnusedMaterials, ErasesInListOrder) {
  ModelBuilder builder = MakeBuilder();
  // The one used material sits between two unused ones, so the erasure has to step over a survivor
  // and still reach c.
  const Material a = builder.AddMaterial("a", Color{}, std::nullopt);
  const Material b = builder.AddMaterial("b", Color{}, std::nullopt);
  const Material c = builder.AddMaterial("c", Color{}, std::nullopt);
  AddPolygonFace(builder, builder.RootContext(), Rectangle(0, 0, 1, 1, 0), {}, b);
  Model model = Finished(builder);
  auto op = model.BeginOperation("erase unused");
  ASSERT_TRUE(op.has_value());
  EXPECT_EQ(model.EraseUnusedMaterials(*op), 2u);
  EXPECT_FALSE(a.IsValid());
  EXPECT_TRUE(b.IsValid());
  EXPECT_FALSE(c.IsValid());
  // Abort must bring back both erased materials, which leaves the list at its full three entries.
  op->Abort();
  EXPECT_TRUE(a.IsValid());
  EXPECT_EQ(model.Materials().size(), 3u);
}

TEST(FindEntity, ResolvesByIdAndKind) {
  ModelBuilder builder = MakeBuilder();
  const Material material = builder.AddMaterial("m", Color{}, std::nullopt);
  const ComponentDefinition definition = builder.AddDefinition("d", {});
  Model model = Finished(builder);
  // The id exists but names a material, so a lookup by the wrong kind finds nothing instead of
  // returning a handle of the wrong type.
  EXPECT_FALSE(model.FindDefinition(material.Id()).has_value());
  EXPECT_EQ(model.FindMaterial(material.Id()), material);
  const auto found = model.FindEntity(material.Id());
  ASSERT_TRUE(found.has_value());
  // The untyped lookup takes any kind and reports the real one, which is how a caller can tell
  // what an id names.
  EXPECT_EQ(found->Kind(), EntityKind::Material);
  EXPECT_EQ(model.FindDefinition(definition.Id()), definition);
  EXPECT_FALSE(model.FindMaterial(definition.Id()).has_value());
  // An id that was never given out and the invalid id are both answered with an empty result, not
  // with a stop.
  EXPECT_FALSE(model.FindEntity(EntityId(99)).has_value());
  EXPECT_FALSE(model.FindEntity(EntityId::Invalid()).has_value());
}

}  // namespace
}  // namespace model
