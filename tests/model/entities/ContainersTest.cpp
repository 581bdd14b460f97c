// Group and component-instance reads and edits: names, plugin data, placement, composed
// transforms and private definition copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "model/support/AccessorsFixture.h"

namespace model::testing {
namespace {

using Categories = std::map<std::uint64_t, detail::ChangeCategories>;

class ContainerTest : public AccessorModel {
 protected:
  // Tests compare this count before and after an edit to tell whether a definition was copied.
  std::size_t DefinitionCount() { return state().definitions.size(); }
  // The name is read from the definition's record, found through the container, so it follows the
  // container when it is given another definition.
  std::string DefinitionName(const Container& container) {
    return state().RecordAt(container.Definition().Id()).As<detail::DefinitionData>().name;
  }
};

TEST_F(ContainerTest, ReadsOfGroupsAndInstances) {
  // AddGroup fills this slot with the group's own definition and inner context. Other tests pass
  // that context on to place containers inside the group.
  DefinitionSlot inside;
  const Group group = AddGroup(Transform::Translation({1, 2, 3}), 0, &inside);
  const DefinitionSlot chair = AddDefinition("Chair");
  const ComponentInstance instance = AddInstance(chair.definition, Transform::Scaling(2, 2, 2), 0, "Seat");
  FinishBuild();
  EXPECT_EQ(group.Name(), "");
  EXPECT_EQ(instance.Name(), "Seat");
  EXPECT_EQ(group.Definition(), inside.definition);
  EXPECT_EQ(DefinitionName(group), "") << "a group's own definition has no name";
  EXPECT_EQ(instance.Definition(), chair.definition);
  EXPECT_EQ(group.Transformation(), Transform::Translation({1, 2, 3}));
  EXPECT_EQ(instance.Transformation(), Transform::Scaling(2, 2, 2));
  EXPECT_FALSE(group.Material().has_value());
  EXPECT_FALSE(instance.Material().has_value());
  // A group read through its container base gives the same values.
  const Container& base = group;
  EXPECT_EQ(base.Transformation(), group.Transformation());
  EXPECT_EQ(base.Definition(), group.Definition());

  auto op = Begin();
  ASSERT_TRUE(group.SetPluginData(op, "p.one", std::string("")).has_value());
  ASSERT_TRUE(instance.SetPluginData(op, "p.two", std::string("text")).has_value());
  EXPECT_EQ(group.PluginData("p.one"), "") << "an empty text is a value";
  EXPECT_FALSE(group.PluginData("p.two").has_value());
  EXPECT_EQ(instance.PluginData("p.two"), "text");
  // Each container lists only its own entries; the group's "p.one" must not appear here.
  EXPECT_EQ(instance.AllPluginData(), (std::map<std::string, std::string>{{"p.two", "text"}}));
  EXPECT_EQ(base.AllPluginData(), group.AllPluginData());
}

TEST_F(ContainerTest, RenameRecordsOnlyRealChanges) {
  DefinitionSlot inside;
  AddGroup(Transform::Identity(), 0, &inside);
  const DefinitionSlot chair = AddDefinition("Chair");
  // Placing the instance inside the group gives it an owner other than the root, so the recorded
  // context shows whether the right one was marked.
  const ComponentInstance nested = AddInstance(chair.definition, Transform::Identity(), inside.context, "Old");
  const ComponentInstance erased = AddInstance(chair.definition);
  Erase(erased);
  FinishBuild();
  const StateSnapshot before = Snapshot(state());
  auto op = Begin();
  // Setting the current name succeeds and records nothing. This comes before the real change,
  // while the operation is still empty.
  EXPECT_TRUE(nested.SetName(op, "Old").has_value());
  EXPECT_TRUE(NothingRecorded());
  ASSERT_TRUE(nested.SetName(op, "old").has_value()) << "letter case is a change";
  EXPECT_EQ(nested.Name(), "old");
  // The whole map is compared, so marking any second context, such as the root, would fail.
  EXPECT_EQ(Recorded(), (Categories{{inside.context, kNameChange}}));
  EXPECT_EQ(erased.SetName(op, "x").error(), ModelError(ModelError::kInvalidEntity, "container has no parent context"));
  // The handle claims to be an instance, but the record behind its id is a definition, and the
  // record decides.
  EXPECT_EQ(ComponentInstance(weak(), chair.definition.Id(), EntityKind::ComponentInstance)
                .SetName(op, "x")
                .error(),
            ModelError(ModelError::kInvalidEntity, "container has no parent context"))
      << "a handle naming a definition is no container";
  ExpectUndoRedoRoundTrip(op, before);
  // After the round trip the operation is finished. The container is still valid, so the operation
  // is what gets refused.
  EXPECT_EQ(nested.SetName(op, "late").error(), ModelError(ModelError::kInvalidOperation, "invalid rename operation"));
}

TEST_F(ContainerTest, EntityPluginData) {
  const Group group = AddGroup();
  const DefinitionSlot chair = AddDefinition("Chair");
  DefinitionSlot inside;
  AddGroup(Transform::Identity(), 0, &inside);
  const ComponentInstance nested = AddInstance(chair.definition, Transform::Identity(), inside.context);
  const Material material = AddMaterial("M", {0, 0, 0, 1});
  const Face face = AddFace(Square(0, 0, 1));
  FinishBuild();
  const StateSnapshot before = Snapshot(state());
  auto op = Begin();
  // The group has no entry to remove, so the request succeeds without touching the journal.
  EXPECT_TRUE(group.SetPluginData(op, "p", std::nullopt).has_value());
  EXPECT_TRUE(NothingRecorded()) << "removing an absent entry writes nothing";

  ASSERT_TRUE(nested.SetPluginData(op, "p", std::string("a")).has_value());
  EXPECT_EQ(Recorded(), (Categories{{inside.context, kNameChange}}));
  ASSERT_TRUE(chair.definition.SetPluginData(op, "p", std::string("b")).has_value());
  ASSERT_TRUE(material.SetPluginData(op, "p", std::string("c")).has_value());
  const Categories recorded = Recorded();
  // This must hold before the root's entry is read below, since at() throws for a missing key.
  ASSERT_TRUE(recorded.contains(0)) << "definitions and materials mark the root context";
  EXPECT_EQ(recorded.at(0), kNameChange);
  // The mark left by the nested instance is kept while later edits add marks for other contexts.
  EXPECT_EQ(recorded.at(inside.context), kNameChange);
  EXPECT_EQ(material.PluginData("p"), "c");

  EXPECT_EQ(group.SetPluginData(op, "", std::string("x")).error(),
            ModelError(ModelError::kInvalidOperation, "plugin data needs a plugin id"));
  EXPECT_EQ(face.SetPluginData(op, "p", std::string("x")).error(),
            ModelError(ModelError::kInvalidOperation, "only groups, components, definitions and materials hold plugin data"));
  // The handle outlives its model, so no operation can match it, and the operation is reported
  // rather than the entity.
  EXPECT_EQ(OrphanOf<Group>(group.Id()).SetPluginData(op, "p", std::string("x")).error(),
            ModelError(ModelError::kInvalidOperation, "invalid plugin data operation"));
  ExpectUndoRedoRoundTrip(op, before);
  auto erase = Begin();
  Erase(group);
  // An erased group is also reported as an operation error here, even though the operation is
  // open. SetName differs: for an erased container it reports a missing parent context.
  EXPECT_EQ(group.SetPluginData(erase, "p", std::string("x")).error(),
            ModelError(ModelError::kInvalidOperation, "invalid plugin data operation"));
}

TEST_F(ContainerTest, SetTransformationNeedsAFiniteInvertibleTransform) {
  DefinitionSlot inside;
  const Group group = AddGroup(Transform::Translation({1, 0, 0}), 0, &inside);
  const Group erased = AddGroup();
  Erase(erased);
  FinishBuild();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Transform nanTranslation = Transform::Identity();
  // Only the translation is broken. The axes remain those of the identity, so a test of the
  // determinant alone would let this transform through.
  nanTranslation.translation.y = nan;
  struct Case {
    const char* name;
    Transform transform;
    bool accepted;
  };
  const Case cases[] = {
      {"rotation and move", Transform::RotationAbout({1, 1, 0}, {0, 0, 1}, 0.3), true},
      {"mirror", Transform::Scaling(-1, 1, 1), true},
      {"flat in z", Transform::Scaling(1, 1, 0), false},
      {"determinant 1e-15", Transform::Scaling(1e-15, 1, 1), false},
      {"determinant just above 1e-15", Transform::Scaling(2e-15, 1, 1), true},
      {"NaN translation", nanTranslation, false},
  };
  // Each row runs in its own operation and is aborted at the end. That puts the group back at
  // (1,0,0), which the refused rows compare against.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = Begin();
    const auto result = group.SetTransformation(op, c.transform);
    if (c.accepted) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(group.Transformation(), c.transform);
      // Only the root context is marked, since it owns the group, and with exactly these two
      // categories.
      EXPECT_EQ(Recorded(), (Categories{{0, kContainerChange | kTransformChange}}));
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), ModelError(ModelError::kTransform, "container requires a finite invertible transform"));
      EXPECT_EQ(group.Transformation(), Transform::Translation({1, 0, 0}));
      EXPECT_TRUE(NothingRecorded());
    }
    op.Abort();
  }
  auto op = Begin();
  // This is the placement the group already has after the aborted rows, so nothing is recorded.
  EXPECT_TRUE(group.SetTransformation(op, Transform::Translation({1, 0, 0})).has_value());
  EXPECT_TRUE(NothingRecorded());
  EXPECT_EQ(erased.SetTransformation(op, Transform::Identity()).error(),
            ModelError(ModelError::kInvalidOperation, "invalid container operation"));
  // The operation has recorded nothing so far, so a snapshot taken inside it still equals the
  // state before it and can serve as the undo target.
  const StateSnapshot before = Snapshot(state());
  ASSERT_TRUE(group.SetTransformation(op, Transform::Scaling(3, 3, 3)).has_value());
  ExpectUndoRedoRoundTrip(op, before);
  EXPECT_EQ(group.SetTransformation(op, Transform::Identity()).error(),
            ModelError(ModelError::kInvalidOperation, "invalid container operation"));
}

TEST_F(ContainerTest, TransformComposesAfterThePlacement) {
  DefinitionSlot inside;
  AddGroup(Transform::Identity(), 0, &inside);
  const DefinitionSlot chair = AddDefinition("Chair");
  const ComponentInstance instance =
      AddInstance(chair.definition, Transform::Translation({1, 0, 0}), inside.context);
  // The value is finite but close to the largest double, about 1.8e308. Moving by the same amount
  // again would give 2e308, which overflows to infinity.
  const ComponentInstance far = AddInstance(chair.definition, Transform::Translation({1e308, 0, 0}));
  const ComponentInstance erased = AddInstance(chair.definition);
  Erase(erased);
  FinishBuild();
  const StateSnapshot before = Snapshot(state());
  auto op = Begin();
  const Transform quarterTurn = Transform::Rotation({0, 0, 1}, std::numbers::pi / 2);
  ASSERT_TRUE(instance.Transform(op, quarterTurn).has_value());
  // The old placement applies first: (0,0,0) goes to (1,0,0), then turns to (0,1,0).
  const Point moved = instance.Transformation().ApplyPoint({0, 0, 0});
  // The results are compared with a tolerance because pi / 2 is rounded, so its cosine is a tiny
  // number and not exactly zero.
  EXPECT_NEAR(moved.x, 0, 1e-15);
  EXPECT_NEAR(moved.y, 1, 1e-15);
  EXPECT_EQ(Recorded(), (Categories{{inside.context, kContainerChange | kTransformChange}}));
  const StateSnapshot turned = Snapshot(state());
  // The identity is accepted and leaves the state equal to the snapshot taken after the turn.
  EXPECT_TRUE(instance.Transform(op, Transform::Identity()).has_value());
  EXPECT_TRUE(Snapshot(state()) == turned);

  // For an erased container this edit reports the entity, while SetTransformation reports the
  // operation. A handle whose model is gone gets the same error below.
  EXPECT_EQ(erased.Transform(op, quarterTurn).error(), ModelError(ModelError::kInvalidEntity, "invalid container"));
  EXPECT_EQ(OrphanOf<Group>(instance.Id()).Transform(op, quarterTurn).error(),
            ModelError(ModelError::kInvalidEntity, "invalid container"));
  // A scale of zero along x makes the determinant 0, so the given transform is refused before it
  // is combined with the placement.
  EXPECT_EQ(instance.Transform(op, Transform::Scaling(0, 1, 1)).error(),
            ModelError(ModelError::kTransform, "transformation requires entities and a finite, invertible transform"));
  // The given translation is valid by itself. Only the combined placement overflows, so the result
  // has to be checked in addition to the argument.
  EXPECT_EQ(far.Transform(op, Transform::Translation({1e308, 0, 0})).error(),
            ModelError(ModelError::kTransform, "resulting transformation is outside the supported range"));
  EXPECT_EQ(far.Transformation(), Transform::Translation({1e308, 0, 0}));
  ExpectUndoRedoRoundTrip(op, before);
  // Both the instance and the transform are fine, but the round trip has finished the operation.
  EXPECT_EQ(instance.Transform(op, quarterTurn).error(),
            ModelError(ModelError::kInvalidOperation, "transformation requires the active operation for this model"));
}

TEST_F(ContainerTest, MakeUniqueCopiesSharedDefinitionsOnce) {
  const DefinitionSlot chair = AddDefinition("Chair");
  // The definition names are chosen for the copies made below: one already ends in a number, and
  // "Chair#2" is taken in advance.
  const DefinitionSlot table = AddDefinition("Table#3");
  const DefinitionSlot pair = AddDefinition("Pair");
  AddDefinition("Chair#2");
  const ComponentInstance c1 = AddInstance(chair.definition);
  const ComponentInstance c2 = AddInstance(chair.definition);
  const ComponentInstance c3 = AddInstance(chair.definition);
  const ComponentInstance t1 = AddInstance(table.definition);
  const ComponentInstance t2 = AddInstance(table.definition);
  const ComponentInstance p1 = AddInstance(pair.definition);
  const ComponentInstance p2 = AddInstance(pair.definition);
  FinishBuild();
  const std::size_t definitions = DefinitionCount();
  const StateSnapshot before = Snapshot(state());
  auto op = Begin();

  // Every container of the definition requested: nothing to copy.
  const std::vector<ComponentInstance> both{p1, p2};
  // Both containers of the definition would move together and leave the original without users, so
  // they keep it and no copy is made.
  ASSERT_TRUE(MakeUnique(op, both).has_value());
  EXPECT_EQ(DefinitionCount(), definitions);
  EXPECT_TRUE(NothingRecorded());
  // An empty request is a success, not an error.
  ASSERT_TRUE(MakeUnique(op, std::span<const ComponentInstance>()).has_value());

  // Two of three chairs and one table (listed twice); the chair comes first by id.
  const std::vector<ComponentInstance> request{t1, c2, c1, t1};
  ASSERT_TRUE(MakeUnique(op, request).has_value());
  // One copy is made per definition, not per instance: c1 and c2 share theirs, and listing t1
  // twice does not make a second one.
  EXPECT_EQ(DefinitionCount(), definitions + 2);
  EXPECT_EQ(c1.Definition(), c2.Definition());
  EXPECT_NE(c1.Definition(), chair.definition);
  EXPECT_EQ(c3.Definition(), chair.definition);
  EXPECT_NE(t1.Definition(), table.definition);
  EXPECT_EQ(t2.Definition(), table.definition);
  // The chair definition was added before the table and has the lower id, so its copy is made
  // first although t1 heads the request.
  EXPECT_LT(c1.Definition().Id(), t1.Definition().Id()) << "copies are made in definition order";
  EXPECT_EQ(DefinitionName(c1), "Chair#3") << "Chair#2 is taken";
  // The "#3" of the original is dropped before a free number is sought. Numbers start at 2, so
  // "Table#3" gives "Table#2", while the chair has to move on to 3.
  EXPECT_EQ(DefinitionName(t1), "Table#2");
  ExpectUndoRedoRoundTrip(op, before);
}

TEST_F(ContainerTest, MakeUniqueRefusesBeforeWriting) {
  const DefinitionSlot chair = AddDefinition("Chair");
  const ComponentInstance c1 = AddInstance(chair.definition);
  const ComponentInstance c2 = AddInstance(chair.definition);
  const ComponentInstance gone = AddInstance(chair.definition);
  Erase(gone);
  FinishBuild();
  Model other = Model::CreateEmpty();
  const ModelError refused(model::ModelErrorCode::kInvalidOperation, "invalid component operation");
  auto op = Begin();
  // The first instance is valid and the second belongs to another model. If instances were copied
  // as they were checked, c1 would already have changed by the time of the refusal.
  const std::vector<ComponentInstance> withForeign{
      c1, ComponentInstance(other.State(), c2.Id(), EntityKind::ComponentInstance)};
  EXPECT_EQ(MakeUnique(op, withForeign).error(), refused);
  const std::vector<ComponentInstance> withErased{c1, gone};
  EXPECT_EQ(MakeUnique(op, withErased).error(), refused);
  // One bad entry refuses the whole request, so c1 keeps the shared definition as well.
  EXPECT_TRUE(NothingRecorded());
  EXPECT_EQ(c1.Definition(), chair.definition);

  // The same operation is still usable after the two refusals.
  ASSERT_TRUE(c1.MakeUnique(op).has_value());
  EXPECT_NE(c1.Definition(), chair.definition);
  ASSERT_TRUE(op.Commit().has_value());
  // The operation was committed on the line above, so it is refused even though c2 is a live
  // instance.
  EXPECT_EQ(c2.MakeUnique(op).error(), refused);
}

TEST_F(ContainerTest, GroupMakeUniqueKeepsTheEmptyName) {
  DefinitionSlot inside;
  const Group lone = AddGroup(Transform::Identity(), 0, &inside);
  const DefinitionSlot shared = AddDefinition("");
  // Both groups are built directly on one definition, which gives a definition shared by groups
  // without going through a copy edit.
  const Group first(weak(), AddContainer(EntityKind::Group, shared.definition, Transform::Identity(), 0, ""));
  const Group second(weak(), AddContainer(EntityKind::Group, shared.definition, Transform::Identity(), 0, ""));
  FinishBuild();
  const std::size_t definitions = DefinitionCount();
  const StateSnapshot before = Snapshot(state());
  auto op = Begin();
  // The group is the only user of its definition, so it is already unique and the call succeeds
  // without writing.
  ASSERT_TRUE(lone.MakeUnique(op).has_value());
  EXPECT_EQ(DefinitionCount(), definitions);
  EXPECT_TRUE(NothingRecorded());

  ASSERT_TRUE(first.MakeUnique(op).has_value());
  EXPECT_EQ(DefinitionCount(), definitions + 1);
  EXPECT_NE(first.Definition(), shared.definition);
  EXPECT_EQ(second.Definition(), shared.definition);
  // An unnamed definition gives an unnamed copy; no number is added to the empty name.
  EXPECT_EQ(DefinitionName(first), "");
  ExpectUndoRedoRoundTrip(op, before);
  EXPECT_EQ(second.MakeUnique(op).error(), ModelError(ModelError::kInvalidOperation, "invalid group operation"));
  auto erase = Begin();
  Erase(second);
  // A group erased in an open operation gets the same error as a finished operation does.
  EXPECT_EQ(second.MakeUnique(erase).error(), ModelError(ModelError::kInvalidOperation, "invalid group operation"));
}

TEST_F(ContainerTest, CanMakeUnique) {
  const DefinitionSlot chair = AddDefinition("Chair");
  const DefinitionSlot lamp = AddDefinition("Lamp");
  const ComponentInstance c1 = AddInstance(chair.definition);
  const ComponentInstance c2 = AddInstance(chair.definition);
  const ComponentInstance onlyLamp = AddInstance(lamp.definition);
  FinishBuild();
  Model other = Model::CreateEmpty();
  // The handle carries the id of c2 but the state of another model, so only the model sets it
  // apart from a usable instance.
  const ComponentInstance foreign(other.State(), c2.Id(), EntityKind::ComponentInstance);
  struct Case {
    const char* name;
    std::vector<ComponentInstance> instances;
    bool expected;
  };
  // The answer is true when at least one requested definition has a container left outside the
  // request. In the last row the lamp has none, but c1 still uses the chair, so that is enough.
  // Asking for both chairs leaves nobody behind and gives false, in line with MakeUnique making no
  // copy then.
  const Case cases[] = {
      {"empty", {}, false},
      {"one of two", {c1}, true},
      {"both", {c1, c2}, false},
      {"the only instance", {onlyLamp}, false},
      {"two models", {c1, foreign}, false},
      {"only lamp and one chair", {onlyLamp, c2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanMakeUnique(c.instances), c.expected);
  }
}

}  // namespace
}  // namespace model::testing
