// Container transformations and names, and plugin data of containers, definitions,
// materials, faces and edges: the transform test, refusals, the contexts each edit marks,
// unchanged values, shared face maps, and undo and redo.
#include <gtest/gtest.h>

#include <limits>

#include "model/TransformationCheck.h"
#include "model/src/entities/ContainerEdits.h"
#include "model/support/SelectionModelFixture.h"

namespace model {
namespace {

using testing::RecordListsSnapshot;
using Affine = cgmath::Affine3<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ValidTransformation, FiniteAndInvertible) {
  Affine nanTranslation = Affine::Translation({0, kNaN, 0});
  Affine infiniteAxis;
  infiniteAxis.z_axis.z = std::numeric_limits<double>::infinity();
  // det = 1e-15 exactly for a scale of 1e-15 along x: refused; slightly more is accepted.
  struct Case {
    const char* name;
    Affine transform;
    bool valid;
  };
  // The magnitude of the determinant counts, not its sign: a mirror has -1 and passes, while
  // -1e-16 is too small. A translation does not affect the determinant, so NaN there needs a check
  // of its own. For the scale of 1e200 along two axes every entry is finite, but the product 1e400
  // overflows to infinity.
  const Case cases[] = {
      {"identity", Affine::Identity(), true},
      {"mirror", Affine::Scaling(-1, 1, 1), true},
      {"rotation", Affine::Rotation({0, 0, 1}, 0.3), true},
      {"determinant 1e-15", Affine::Scaling(1e-15, 1, 1), false},
      {"determinant 2e-15", Affine::Scaling(2e-15, 1, 1), true},
      {"negative tiny determinant", Affine::Scaling(-1e-16, 1, 1), false},
      {"flat", Affine::Scaling(1, 0, 1), false},
      {"NaN translation", nanTranslation, false},
      {"infinite axis", infiniteAxis, false},
      {"determinant overflows", Affine::Scaling(1e200, 1e200, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidTransformation(c.transform), c.valid);
  }
}

class ContainerEdits : public ::testing::Test, protected testing::ModelFixture {
 protected:
  // The group lies in the root context and nested lies inside the group, so edits of the two must
  // mark different contexts. This is what lets the tests tell the owner's context from the root.
  void SetUp() override {
    group = NewGroup();
    nested = NewGroup(group.context, EntityKind::ComponentInstance);
    material = NewMaterial("Brick");
    // The triangle supplies both element kinds: its first edge is kept for edge data and all three
    // edges bound the face.
    const std::vector<EntityId> edges = Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    edge = edges[0];
    face = FaceOver(edges);
    Finish();
  }

  std::uint64_t Serial(const ModelOperation& op) { return op.Serial(); }

  GroupIds group;
  GroupIds nested;
  EntityId material;
  EntityId edge;
  EntityId face;
};

TEST_F(ContainerEdits, TransformationIsTestedBeforeTheContainer) {
  ModelOperation op = Begin();
  // The transform and the container are both unusable here, and the transform error wins. The next
  // call repeats the edit with a good transform to bring out the container error.
  const auto invalidBoth = detail::SetContainerTransformation(
      state(), EntityId::Invalid(), op.Serial(), Affine::Scaling(1e-15, 1, 1));
  ASSERT_FALSE(invalidBoth.has_value());
  EXPECT_EQ(invalidBoth.error(),
            ModelError(ModelError::kTransform, "container requires a finite invertible transform"));

  const auto noContainer = detail::SetContainerTransformation(
      state(), EntityId::Invalid(), op.Serial(), Affine::Translation({1, 0, 0}));
  EXPECT_EQ(noContainer.error(), ModelError(ModelError::kInvalidEntity, "container has no parent context"));
  // This id lies past the last entity, and it is refused with the same error as the invalid id.
  const auto beyond = detail::SetContainerName(state(), EntityId(state().EntityCount() + 5),
                                               op.Serial(), "x");
  EXPECT_EQ(beyond.error(), ModelError(ModelError::kInvalidEntity, "container has no parent context"));
  EXPECT_TRUE(OperationJournalEmpty());
}

TEST_F(ContainerEdits, ContainerWithoutLiveParentIsRefused) {
  ModelOperation op = Begin();
  {
    // Retiring the group's inner context directly leaves nested with its record but without a live
    // owner. This separates the case from erasing the container itself, which follows below.
    detail::MutationWriter w(state());
    w.RetireContext(group.context);
    w.Commit();
  }
  EXPECT_EQ(detail::SetContainerName(state(), nested.group, op.Serial(), "x").error().message,
            "container has no parent context");
  EXPECT_EQ(detail::SetEntityPluginData(state(), nested.group, op.Serial(), "p", "v")
                .error()
                .message,
            "container has no parent context");
  // Now the owner, the root context, is still live and the container is gone. The caller gets the
  // same message in both cases.
  Erase(group.group);
  EXPECT_EQ(detail::SetContainerTransformation(state(), group.group, op.Serial(),
                                               Affine::Translation({1, 0, 0}))
                .error()
                .message,
            "container has no parent context");
}

TEST_F(ContainerEdits, TransformationAndNameMarkTheOwnerContext) {
  ModelOperation op = Begin("place");
  const Affine moved = Affine::Translation({1, 2, 3});
  // nested is owned by the group's context, so the mark belongs there and the root must stay
  // unmarked.
  ASSERT_TRUE(detail::SetContainerTransformation(state(), nested.group, op.Serial(), moved));
  EXPECT_EQ(ContextCategories(group.context), kContainerChange | kTransformChange);
  EXPECT_EQ(ContextCategories(0), 0);
  // Moving the nested container leaves the placement of the group around it alone.
  EXPECT_EQ(Group(weak(), group.group).Transformation(), Affine::Identity());

  // The group itself is owned by the root context, so its new name marks context 0, and with the
  // name category only.
  ASSERT_TRUE(detail::SetContainerName(state(), group.group, op.Serial(), "Kitchen"));
  EXPECT_EQ(ContextCategories(0), kNameChange);
  EXPECT_EQ(Group(weak(), group.group).Name(), "Kitchen");
  // Committing first makes the next operation start with an empty journal; otherwise the checks
  // for unchanged values would see the edits above.
  ASSERT_TRUE(op.Commit().has_value());

  // The same values again: nothing written, nothing marked.
  ModelOperation again = Begin();
  ASSERT_TRUE(detail::SetContainerTransformation(state(), nested.group, again.Serial(), moved));
  ASSERT_TRUE(detail::SetContainerName(state(), group.group, again.Serial(), "Kitchen"));
  EXPECT_TRUE(OperationJournalEmpty());
  EXPECT_EQ(OperationCategories(), 0);
  // Letter case is a change.
  ASSERT_TRUE(detail::SetContainerName(state(), group.group, again.Serial(), "kitchen"));
  EXPECT_FALSE(OperationJournalEmpty());
}

TEST_F(ContainerEdits, PluginDataOfEntities) {
  ModelOperation op = Begin();
  const std::uint64_t serial = op.Serial();
  // The group could hold plugin data, so the empty plugin id is the only cause of this refusal.
  EXPECT_EQ(detail::SetEntityPluginData(state(), group.group, serial, "", "v").error(),
            ModelError(ModelError::kInvalidOperation, "plugin data needs a plugin id"));
  // Faces and edges keep their data through SetElementPluginData; this function turns them away.
  EXPECT_EQ(detail::SetEntityPluginData(state(), face, serial, "p", "v").error(),
            ModelError(ModelError::kInvalidOperation, "only groups, components, definitions and materials hold plugin data"));
  // Erasing what is not there is no change.
  ASSERT_TRUE(detail::SetEntityPluginData(state(), group.group, serial, "p", std::nullopt));
  EXPECT_TRUE(OperationJournalEmpty());

  // An instance marks the context that owns it, here the group's context, and the root is still
  // unmarked afterwards. That makes the root mark after the next edit attributable to the
  // definition alone.
  ASSERT_TRUE(detail::SetEntityPluginData(state(), nested.group, serial, "p", "1"));
  EXPECT_EQ(ContextCategories(group.context), kNameChange);
  // A definition's and a material's data mark the root context too, wherever the
  // definition's contents live.
  EXPECT_EQ(ContextCategories(0), 0);
  ASSERT_TRUE(detail::SetEntityPluginData(state(), nested.definition, serial, "p", "2"));
  EXPECT_EQ(ContextCategories(0), kNameChange);
  ASSERT_TRUE(op.Commit().has_value());
  // A new operation clears the root mark left by the definition, so the material's mark is seen by
  // itself. The serial is read again because the one stored above belongs to the committed
  // operation.
  op = Begin();
  ASSERT_TRUE(detail::SetEntityPluginData(state(), material, op.Serial(), "p", "3"));
  EXPECT_EQ(ContextCategories(0), kNameChange);

  const auto& container = state().RecordAt(nested.group).As<detail::ContainerData>();
  EXPECT_EQ(container.plugin_data.at("p"), "1");
  EXPECT_EQ(state().RecordAt(nested.definition).As<detail::DefinitionData>()
                .plugin_data.at("p"),
            "2");
  EXPECT_EQ(state().RecordAt(material).As<detail::MaterialData>().plugin_data.at("p"),
            "3");
  // The instance, the definition and the material each hold one character under "p", and together
  // they give 3, so all three kinds of holder are counted.
  EXPECT_EQ(model.PluginDataSize("p"), 3u);

  // Same value: no change; erase removes the key.
  ASSERT_TRUE(op.Commit().has_value());
  ModelOperation again = Begin();
  ASSERT_TRUE(detail::SetEntityPluginData(state(), material, again.Serial(), "p", "3"));
  EXPECT_TRUE(OperationJournalEmpty());
  // An empty optional asks for removal, and removing the only key leaves the material's map empty.
  ASSERT_TRUE(detail::SetEntityPluginData(state(), material, again.Serial(), "p", std::nullopt));
  EXPECT_TRUE(
      state().RecordAt(material).As<detail::MaterialData>().plugin_data.empty());
}

TEST_F(ContainerEdits, SharedElementMapsAreNotChangedThroughAnother) {
  // A second face sharing the first face's map, as a copied record does.
  ModelOperation op = Begin();
  const std::uint64_t serial = op.Serial();
  ASSERT_TRUE(detail::SetElementPluginData(state(), face, serial, "p", "a"));
  // This keeps a hold on the face's map itself, so the test can later check for the same map and
  // not just for equal contents.
  const detail::SharedPluginData shared =
      state().RecordAt(face).As<detail::FaceData>().PluginData();
  const std::vector<EntityId> other = Polygon({{5, 0, 0}, {6, 0, 0}, {6, 1, 0}});
  const EntityId twin = FaceOver(other);
  // The shared map is put into the second face directly, without the plugin data edit, so from
  // here on both faces refer to one map.
  Change(twin, [&](detail::EntityPayload& p) { std::get<detail::FaceData>(p).SetPluginData(shared); });

  // The edit has to give the twin a map of its own before writing. Writing in place would turn the
  // first face's "a" into "b".
  ASSERT_TRUE(detail::SetElementPluginData(state(), twin, serial, "p", "b"));
  // The lambda looks the record up anew on each call, so every check sees the face's current map
  // rather than one read before an edit.
  const auto faceData = [&](EntityId id) {
    return state().RecordAt(id).As<detail::FaceData>().PluginData();
  };
  EXPECT_EQ(detail::FindSharedPluginData(faceData(face), "p"), "a");
  EXPECT_EQ(detail::FindSharedPluginData(faceData(twin), "p"), "b");
  EXPECT_EQ(faceData(face), shared);  // the first face keeps the very same map

  // Erasing the last key leaves no map at all.
  ASSERT_TRUE(detail::SetElementPluginData(state(), twin, serial, "p", std::nullopt));
  // A null map is the one form for having no data, so readers have to accept null, as the lookup
  // below does.
  EXPECT_EQ(faceData(twin), nullptr);
  EXPECT_EQ(detail::FindSharedPluginData(faceData(twin), "p"), std::nullopt);
}

TEST_F(ContainerEdits, ElementPluginDataRulesAndCategories) {
  ModelOperation op = Begin();
  const std::uint64_t serial = op.Serial();
  EXPECT_EQ(detail::SetElementPluginData(state(), edge, serial, "", "v").error(),
            ModelError(ModelError::kInvalidOperation, "plugin data needs a plugin id"));
  // The rule mirrors the one for entities: a group is refused here just as a face is refused by
  // SetEntityPluginData.
  EXPECT_EQ(detail::SetElementPluginData(state(), group.group, serial, "p", "v").error(),
            ModelError(ModelError::kInvalidOperation, "only faces and edges hold this plugin data"));
  ASSERT_TRUE(detail::SetElementPluginData(state(), edge, serial, "p", std::nullopt));
  EXPECT_TRUE(OperationJournalEmpty());

  ASSERT_TRUE(detail::SetElementPluginData(state(), edge, serial, "p", "x"));
  // The second key must join the first, not replace it, which the size of 2 confirms.
  ASSERT_TRUE(detail::SetElementPluginData(state(), edge, serial, "q", "y"));
  EXPECT_EQ(ContextCategories(0), kNameChange);
  const auto& data = state().RecordAt(edge).As<detail::EdgeData>().PluginData();
  // This has to stop the test on failure, because the next line dereferences the map.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->size(), 2u);
  EXPECT_EQ(detail::FindSharedPluginData(data, "q"), "y");
  EXPECT_EQ(detail::FindSharedPluginData(data, "r"), std::nullopt);
  EXPECT_EQ(detail::FindSharedPluginData(nullptr, "p"), std::nullopt);
}

TEST_F(ContainerEdits, EditsUndoAndRedo) {
  const RecordListsSnapshot before(state());
  ModelOperation op = Begin("edits");
  const std::uint64_t serial = op.Serial();
  // All four edits share one operation, so a single undo must revert the container, the material
  // and the face together.
  ASSERT_TRUE(detail::SetContainerTransformation(state(), group.group, serial,
                                                 Affine::Rotation({0, 0, 1}, 1.0)));
  ASSERT_TRUE(detail::SetContainerName(state(), group.group, serial, "Renamed"));
  ASSERT_TRUE(detail::SetEntityPluginData(state(), material, serial, "p", "v"));
  ASSERT_TRUE(detail::SetElementPluginData(state(), face, serial, "p", "w"));
  const auto changes = op.Commit();
  ASSERT_TRUE(changes.has_value());
  const RecordListsSnapshot after(state());

  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_TRUE(Same(before, RecordListsSnapshot(state())));
  // The size is checked next to the records because it has to follow undo and redo as well: 0
  // after the undo, then 2 again for the one-character values of the material and the face.
  EXPECT_EQ(model.PluginDataSize("p"), 0u);
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_TRUE(Same(after, RecordListsSnapshot(state())));
  EXPECT_EQ(model.PluginDataSize("p"), 2u);
}

}  // namespace
}  // namespace model
