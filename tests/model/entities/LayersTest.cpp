// Layers: reads, the three edits with their guard and colour rule, the contexts a hidden
// layer marks, the elements on a layer, and undo and redo of the edits.
#include <gtest/gtest.h>

#include <limits>

#include "model/Entity.h"
#include "model/src/entities/LayerUsage.h"
#include "model/support/SelectionModelFixture.h"

namespace model {
namespace {

using testing::RecordListsSnapshot;

// Builds a small model whose walls layer carries elements in three contexts (the root, a group and
// a group nested in it), while a second layer carries nothing. Each test works through Layer
// handles, which pair weak() with an id and so read the current state after an edit, an undo or a
// redo. Edits run inside an operation from Begin, and the tests then check the returned result,
// the values read back, the recorded change categories or whole snapshots. PutOnLayer writes the
// layer straight into element payloads, so the setup does not depend on the Layer edits under
// test.
class Layers : public ::testing::Test, protected testing::ModelFixture {
 protected:
  void SetUp() override {
    walls = Layer(weak(), NewLayer("Walls"));
    empty = Layer(weak(), NewLayer("Empty"));
    group = NewGroup();
    nested = NewGroup(group.context);
    // On "Walls": an edge in the root, a face and a text inside the group, a guide in the
    // nested group. Its vertices, loop, uses and the definition never count.
    const std::vector<EntityId> square = Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                                 group.context);
    rootEdge = NewEdge(NewVertex({0, 0, 0}), NewVertex({2, 0, 0}));
    face = FaceOver(square, group.context);
    text = NewText({0, 0, 0}, std::nullopt, group.context);
    guide = CreateIn(nested.context, EntityKind::Guide, detail::GuideData{});
    // This edge is never put on walls; a listing that ignored the layer would show it next to
    // rootEdge.
    offLayer = NewEdge(NewVertex({0, 5, 0}), NewVertex({2, 5, 0}));
    for (EntityId id : {rootEdge, face, text, guide}) PutOnLayer(id, walls.Id());
    Finish();
  }

  void PutOnLayer(EntityId id, EntityId layer) {
    Change(id, [&](detail::EntityPayload& payload) {
      detail::VisitPayload(
          [&](auto& data) {
            // The lambda is instantiated for each payload type, and the compile-time test keeps
            // SetElementLayer out of those without a layer field. An id of such a kind is left as
            // it was, with no error.
            if constexpr (detail::HasLayerField<std::decay_t<decltype(data)>>) detail::SetElementLayer(data, layer);
          },
          payload);
    });
  }

  Layer walls;
  Layer empty;
  GroupIds group;
  GroupIds nested;
  EntityId rootEdge;
  EntityId face;
  EntityId text;
  EntityId guide;
  EntityId offLayer;
};

TEST_F(Layers, ReadsTheRecord) {
  EXPECT_EQ(walls.Name(), "Walls");
  // NewLayer stores this grey when given only a name. UnchangedValuesWriteNothing passes the same
  // four numbers back as a no-op, so both places must change together.
  EXPECT_EQ(walls.Color(), (Color{0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_TRUE(walls.IsVisible());
}

TEST_F(Layers, ElementsOnLayerListsDrawingElementsByContext) {
  const detail::LayerUsage usage = detail::ElementsOnLayer(state(), walls.Id());
  EXPECT_EQ(usage.elements, (std::vector<EntityId>{rootEdge, face, text, guide}));
  // The face and the text share group.context, yet it is listed once: four elements give three
  // contexts. Vector equality also fixes the order, root first and the nested group last.
  EXPECT_EQ(usage.contexts, (std::vector<std::uint64_t>{0, group.context, nested.context}));

  const detail::LayerUsage none = detail::ElementsOnLayer(state(), empty.Id());
  EXPECT_TRUE(none.elements.empty());
  EXPECT_TRUE(none.contexts.empty());

  // Erased elements and retired contexts are not listed.
  ModelOperation op = Begin();
  Erase(text);
  {
    detail::MutationWriter w(state());
    // The guide's own record is not erased. It leaves the list because its context is retired, so
    // four elements become two: the text goes by erasure, the guide by retirement.
    w.RetireContext(nested.context);
    w.Commit();
  }
  const detail::LayerUsage after = detail::ElementsOnLayer(state(), walls.Id());
  EXPECT_EQ(after.elements, (std::vector<EntityId>{rootEdge, face}));
  EXPECT_EQ(after.contexts, (std::vector<std::uint64_t>{0, group.context}));
}

TEST_F(Layers, HidingMarksExactlyTheContextsHoldingItsElements) {
  ModelOperation op = Begin("hide");
  ASSERT_TRUE(walls.SetVisible(op, false).has_value());
  EXPECT_FALSE(walls.IsVisible());
  for (std::uint64_t c : {std::uint64_t{0}, group.context, nested.context}) {
    // Masking with the flag lets a context carry other categories too; only the visibility bit is
    // required.
    EXPECT_EQ(ContextCategories(c) & kVisibilityChange, kVisibilityChange) << "context " << c;
  }
  EXPECT_NE(OperationCategories() & kNameChange, 0);  // the changed layer record itself
  ASSERT_TRUE(op.Commit().has_value());

  ModelOperation second = Begin("hide empty");
  ASSERT_TRUE(empty.SetVisible(second, false).has_value());
  // The first operation is committed before this one begins, so its marks do not count here. The
  // edit succeeds, but with no element on the layer no context is marked.
  EXPECT_EQ(ContextCategories(0), 0);
  EXPECT_EQ(ContextCategories(group.context), 0);
}

TEST_F(Layers, UnchangedValuesWriteNothing) {
  ModelOperation op = Begin();
  ASSERT_TRUE(walls.SetVisible(op, true).has_value());
  ASSERT_TRUE(walls.SetName(op, "Walls").has_value());
  ASSERT_TRUE(walls.SetColor(op, {0.5f, 0.5f, 0.5f, 1.0f}).has_value());
  // Each setter reported success, yet the journal is empty. This has to be checked before the
  // renames below, which do write.
  EXPECT_TRUE(OperationJournalEmpty());
  EXPECT_FALSE(op.HasChanges());
  // A name another layer has is allowed, and a case change is a change.
  ASSERT_TRUE(walls.SetName(op, "Empty").has_value());
  ASSERT_TRUE(empty.SetName(op, "empty").has_value());
  EXPECT_EQ(walls.Name(), "Empty");
  EXPECT_EQ(empty.Name(), "empty");
}

TEST_F(Layers, ColourRule) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Color color;
    bool accepted;
  };
  // Both ends of the range 0 to 1 are allowed, and -0.0f passes because it compares equal to zero.
  // The literal 1.0000001f rounds to the next float above 1, about 1.00000012, so the upper bound
  // has no tolerance. NaN has its own row because a test such as "below 0 or above 1" is false for
  // it.
  const Case cases[] = {
      {"blue", {0, 0.5f, 1, 1}, true},
      {"negative zero", {-0.0f, 0, 0, 1}, true},
      {"just above one", {1.0000001f, 0, 0, 1}, false},
      {"negative", {0, -0.1f, 0, 1}, false},
      {"NaN blue", {0, 0, kNaN, 1}, false},
      {"infinite alpha", {0, 0, 0, std::numeric_limits<float>::infinity()}, false},
      {"transparent", {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelOperation op = Begin();
    const auto result = walls.SetColor(op, c.color);
    EXPECT_EQ(result.has_value(), c.accepted);
    if (c.accepted) {
      const Color stored = walls.Color();
      EXPECT_EQ(stored, c.color);
    } else {
      EXPECT_EQ(result.error().code, model::ModelErrorCode::kInvalidOperation);
      EXPECT_EQ(result.error().message, "layer color must be finite and normalized");
      EXPECT_TRUE(OperationJournalEmpty());
    }
    // Drops an accepted colour and ends this row's operation before the next row begins its own.
    op.Abort();
  }
}

TEST_F(Layers, GuardRefusesForeignClosedAndMissing) {
  Model other = Model::CreateEmpty();
  ModelOperation foreign = *other.BeginOperation("foreign");
  // Every component is above 1, so a colour check that ran first would answer with the colour
  // message instead.
  const Color bad{2, 2, 2, 2};
  // The guard runs before the colour rule.
  EXPECT_EQ(walls.SetColor(foreign, bad).error().message, "invalid layer operation");
  EXPECT_EQ(walls.SetColor(foreign, bad).error().code, model::ModelErrorCode::kInvalidOperation);

  ModelOperation closed = Begin();
  ASSERT_TRUE(closed.Commit().has_value());
  EXPECT_EQ(walls.SetVisible(closed, false).error().message, "invalid layer operation");
  EXPECT_EQ(walls.SetName(closed, "x").error().message, "invalid layer operation");

  ModelOperation op = Begin();
  // A handle can be made over the id of an edge; the kind is checked when the edit runs, and the
  // error is then kInvalidEntity, not the kInvalidOperation of a bad operation.
  const auto notALayer = Layer(weak(), rootEdge).SetName(op, "x");
  ASSERT_FALSE(notALayer.has_value());
  EXPECT_EQ(notALayer.error().code, model::ModelErrorCode::kInvalidEntity);
  EXPECT_EQ(notALayer.error().message, "invalid layer");
  const EntityId gone = NewLayer("Gone");
  Erase(gone);
  EXPECT_EQ(Layer(weak(), gone).SetVisible(op, false).error().message, "invalid layer");
}

TEST_F(Layers, EditsUndoAndRedo) {
  const RecordListsSnapshot before(state());
  ModelOperation op = Begin("layer edits");
  ASSERT_TRUE(walls.SetName(op, "Outer walls").has_value());
  ASSERT_TRUE(walls.SetColor(op, {1, 0, 0, 1}).has_value());
  ASSERT_TRUE(walls.SetVisible(op, false).has_value());
  const auto changes = op.Commit();
  ASSERT_TRUE(changes.has_value());
  const RecordListsSnapshot after(state());

  ASSERT_TRUE(model.Undo().has_value());
  // Compares the whole record lists, not just the layer's fields. The three edits share one
  // operation, so a single Undo takes them all back.
  EXPECT_TRUE(Same(before, RecordListsSnapshot(state())));
  EXPECT_EQ(walls.Name(), "Walls");
  EXPECT_TRUE(walls.IsVisible());
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_TRUE(Same(after, RecordListsSnapshot(state())));
  EXPECT_EQ(walls.Color(), (Color{1, 0, 0, 1}));
  EXPECT_FALSE(walls.IsVisible());
}

}  // namespace
}  // namespace model
