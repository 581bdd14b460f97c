// Text, dimension and section-plane edits: their checks in order, their refusal messages,
// that an unchanged value journals nothing, that a refused edit leaves no trace, and that
// undo and redo restore and reapply them. Also the dimension label and offset rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "model/DimensionText.h"
#include "model/Entity.h"
#include "model/src/entities/AnnotationEdits.h"
#include "model/src/validation/AnnotationValidity.h"
#include "model/support/SelectionModelFixture.h"

namespace model {
namespace {

using testing::Point;
using testing::RecordListsSnapshot;
using testing::Vec;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- Validity rules and dimension functions -------------------------------------------------

TEST(AnnotationRules, TextStyleValidity) {
  struct Case {
    const char* name;
    TextStyle style;
    bool valid;
  };
  // The rows pin closed ranges: sizes 4 and 400 pass while 3.999 and 400.5 fail, and each colour
  // channel sits within 0 to 1. Negative zero passes because it compares equal to zero, whereas
  // -0.001 is truly below the range. Alpha has no range at all here, since even 0.999 is refused.
  const Case cases[] = {
      {"default", {}, true},
      {"size 4", {"", 4.0, {0, 0, 0, 1}}, true},
      {"size 400", {"", 400.0, {1, 1, 1, 1}}, true},
      {"size 3.999", {"", 3.999, {0, 0, 0, 1}}, false},
      {"size 400.5", {"", 400.5, {0, 0, 0, 1}}, false},
      {"size NaN", {"", kNaN, {0, 0, 0, 1}}, false},
      {"negative zero red", {"", 14.0, {-0.0f, 0, 0, 1}}, true},
      {"red -0.001", {"", 14.0, {-0.001f, 0, 0, 1}}, false},
      {"blue 1.001", {"", 14.0, {0, 0, 1.001f, 1}}, false},
      {"alpha 0.999", {"", 14.0, {0, 0, 0, 0.999f}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::IsValidTextStyle(c.style), c.valid);
  }
}

TEST(AnnotationRules, PlaneAndDimensionValidity) {
  // The square root turns the number inside it into the squared length of the normal. An excess of
  // 5e-10 passes and one of 2e-9 fails, so the tolerance on the squared length lies between the
  // two.
  EXPECT_TRUE(IsValidPlane({{0, 0, 0}, {0, 0, std::sqrt(1.0 + 5e-10)}}));
  EXPECT_FALSE(IsValidPlane({{0, 0, 0}, {0, 0, std::sqrt(1.0 + 2e-9)}}));
  EXPECT_FALSE(IsValidPlane({{kInf, 0, 0}, {0, 0, 1}}));

  // One record is reused and changed a field at a time, so each expectation differs from the one
  // before by a single cause.
  detail::DimensionData d{{0, 0, 0}, {1e-10, 0, 0}, {0, 1, 0}, "", false, std::nullopt};
  EXPECT_FALSE(detail::IsValidDimensionData(d));  // squared distance 1e-20
  // A length of 1e-8 squares to 1e-16 and is accepted, which places the smallest allowed squared
  // distance between 1e-20 and 1e-16.
  d.end = {1e-8, 0, 0};
  EXPECT_TRUE(detail::IsValidDimensionData(d));
  // The end points are valid by now, so only the NaN in the offset can cause this refusal.
  d.offset = {0, kNaN, 0};
  EXPECT_FALSE(detail::IsValidDimensionData(d));
}

TEST(AnnotationRules, PerpendicularOffset) {
  // The measured direction is the x axis, so the x part of (1,1,0) is removed and (0,1,0) remains.
  EXPECT_EQ(detail::PerpendicularDimensionOffset({0, 0, 0}, {2, 0, 0}, {1, 1, 0}), (Vec{0, 1, 0}));
  // Coincident end points give no direction to project on, so the offset comes back unchanged. The
  // infinite end point below is handled the same way instead of spreading NaN into the result.
  EXPECT_EQ(detail::PerpendicularDimensionOffset({1, 1, 1}, {1, 1, 1}, {3, 4, 5}), (Vec{3, 4, 5}));
  EXPECT_EQ(detail::PerpendicularDimensionOffset({0, 0, 0}, {kInf, 0, 0}, {3, 4, 5}),
            (Vec{3, 4, 5}));
  // A diagonal measured direction: (1,0,0) loses its half along (1,1,0).
  const Vec v = detail::PerpendicularDimensionOffset({0, 0, 0}, {1, 1, 0}, {1, 0, 0});
  // The dot product is 1 and the squared length of the direction is 2, so half of (1,1,0) is
  // subtracted: (1,0,0) - (0.5,0.5,0) = (0.5,-0.5,0).
  EXPECT_DOUBLE_EQ(v.x, 0.5);
  EXPECT_DOUBLE_EQ(v.y, -0.5);
  EXPECT_EQ(v.z, 0.0);
}

TEST(AnnotationRules, DimensionLabel) {
  struct Case {
    const char* overrideText;
    const char* expected;
  };
  // An empty override shows the measured value, and every "<>" in a non-empty one is replaced by
  // it. In "<<>>" the pair in the middle matches and the outer brackets stay as plain text, just
  // as a lone "<" does.
  const Case cases[] = {
      {"", "1.25 m"},
      {"Width <>", "Width 1.25 m"},
      {"<> by <>", "1.25 m by 1.25 m"},
      {"<<>>", "<1.25 m>"},
      {"fixed", "fixed"},
      {"<", "<"},
      {"<><>", "1.25 m1.25 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overrideText);
    EXPECT_EQ(FormatDimensionText(c.overrideText, "1.25 m"), c.expected);
  }
}

// --- Edits ------------------------------------------------------------------------------------

class AnnotationEdits : public ::testing::Test, protected testing::ModelFixture {
 protected:
  // The starting values matter to the tests below: planeA is active and planeB inactive in the
  // root context, while inner is active in the group's own context. The group has to exist before
  // inner, which is created in its context.
  void SetUp() override {
    leader = Text(weak(), NewText({0, 0, 0}));
    screen = Text(weak(), NewText({0, 0, 0}, cgmath::Point2<double>{0.5, 0.5}));
    dimension = LinearDimension(weak(), NewDimension({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    planeA = SectionPlane(weak(), NewSectionPlane(true));
    planeB = SectionPlane(weak(), NewSectionPlane(false));
    group = NewGroup();
    inner = SectionPlane(weak(), NewSectionPlane(true, group.context));
    Finish();
  }

  Text leader;
  Text screen;
  LinearDimension dimension;
  SectionPlane planeA;
  SectionPlane planeB;
  SectionPlane inner;
  GroupIds group;
};

TEST_F(AnnotationEdits, RefusalsCarryTheirMessagesAndLeaveNoTrace) {
  using Edit = std::function<std::expected<void, ModelError>(ModelOperation&)>;
  // namesText tells whether the error must list the target entity. It is false where the handle
  // does not resolve to the right kind of entity; the error then lists no entities and target
  // stays unused.
  struct Case {
    const char* name;
    Edit edit;
    std::uint32_t code;
    const char* message;
    bool namesText;
    EntityId target;
  };
  const TextStyle tooSmall{"", 3.0, {0, 0, 0, 1}};
  // The lambdas take the operation as an argument because the loop opens a new one for each row.
  // The last three rows build a handle of one type on the id of another kind, so the kind of the
  // stored record decides, not the type of the handle.
  const Case cases[] = {
      {"empty content", [&](ModelOperation& op) { return leader.SetContent(op, ""); }, 4,
       "text must not be empty", true, leader.Id()},
      {"invalid style", [&](ModelOperation& op) { return leader.SetStyle(op, tooSmall); }, 4,
       "text needs a size from 4 to 400 pixels and an opaque color", true, leader.Id()},
      {"leader text has no screen position",
       [&](ModelOperation& op) { return leader.SetScreenPosition(op, {0.1, 0.1}); }, 4,
       "only screen text has a screen position", true, leader.Id()},
      {"non-finite screen position",
       [&](ModelOperation& op) { return screen.SetScreenPosition(op, {kNaN, 0.1}); }, 4,
       "screen position must be finite", true, screen.Id()},
      {"text handle of a dimension",
       [&](ModelOperation& op) { return Text(weak(), dimension.Id()).SetContent(op, "x"); }, 0,
       "invalid text", false, {}},
      {"dimension handle of a text",
       [&](ModelOperation& op) { return LinearDimension(weak(), leader.Id()).SetText(op, "x"); },
       0, "invalid dimension", false, {}},
      {"section plane handle of a text",
       [&](ModelOperation& op) { return SectionPlane(weak(), leader.Id()).Reverse(op); }, 0,
       "invalid section plane", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelOperation op = Begin();
    // The snapshot is taken after the operation begins, so it is compared only with what the
    // refused edit itself may have written.
    const RecordListsSnapshot before(state());
    const auto result = c.edit(op);
    // This must stop the test on failure, because the error may be read only from a result that
    // holds one.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(model::CodeNumber(result.error().code), c.code);
    EXPECT_EQ(result.error().message, c.message);
    if (c.namesText) {
      EXPECT_EQ(result.error().entities, (std::vector<EntityId>{c.target}));
    } else {
      EXPECT_TRUE(result.error().entities.empty());
    }
    EXPECT_TRUE(result.error().contexts.empty());
    // Equal records alone would not reveal an edit that wrote the same values back, so the journal
    // is checked as well.
    EXPECT_TRUE(Same(before, RecordListsSnapshot(state())));
    EXPECT_TRUE(OperationJournalEmpty());
    op.Abort();
  }
}

TEST_F(AnnotationEdits, OperationChecksComeFirst) {
  // An operation that was already committed.
  {
    // Committing ends the operation but the object lives on, so the edits below receive an
    // operation that is no longer open.
    ModelOperation op = Begin();
    ASSERT_TRUE(op.Commit().has_value());
    EXPECT_EQ(leader.SetContent(op, "x").error().message, "invalid text operation");
    EXPECT_EQ(dimension.SetText(op, "x").error().message, "invalid dimension operation");
    EXPECT_EQ(planeA.SetName(op, "x").error().message, "invalid section plane operation");
    EXPECT_EQ(leader.SetContent(op, "x").error().code, model::ModelErrorCode::kInvalidOperation);
  }
  // An open operation of another model: text edits report the operation even for an
  // erased text; a section-plane edit reports the plane first when it does not resolve.
  Model other = Model::CreateEmpty();
  // This operation is open and valid for its own model, so only the mismatch of models can make
  // the edits below refuse it.
  ModelOperation foreign = *other.BeginOperation("foreign");
  {
    ModelOperation op = Begin();
    // Both entities are erased again within the operation, which leaves ids whose handles no
    // longer resolve.
    const EntityId erasedText = NewText({1, 1, 1});
    const EntityId erasedPlane = NewSectionPlane(false);
    Erase(erasedText);
    Erase(erasedPlane);
    // The local operation stays open while the foreign one is tried.
    EXPECT_EQ(Text(weak(), erasedText).SetContent(foreign, "x").error().message,
              "invalid text operation");
    // With the right operation the same handle gets past the operation check, and the missing text
    // is what gets reported.
    EXPECT_EQ(Text(weak(), erasedText).SetContent(op, "x").error().message, "invalid text");
    // Both the plane and the operation are wrong here and the plane is reported. With the live
    // planeA the same operation becomes the reported error.
    EXPECT_EQ(SectionPlane(weak(), erasedPlane).SetName(foreign, "x").error().message,
              "invalid section plane");
    EXPECT_EQ(planeA.SetName(foreign, "x").error().message, "invalid section plane operation");
    // The empty-content check runs only after the operation check.
    EXPECT_EQ(leader.SetContent(foreign, "").error().message, "invalid text operation");
  }
  // A handle whose model is gone.
  Text orphan;
  {
    // The inner fixture and its model are destroyed at the closing brace, while orphan outlives
    // them holding only a weak reference.
    testing::ModelFixture gone;
    orphan = Text(gone.weak(), gone.NewText({0, 0, 0}));
  }
  ModelOperation op = Begin();
  // The operation is valid for this test's model, but a handle without a model cannot belong to
  // it, so the operation is reported rather than the text.
  EXPECT_EQ(orphan.SetContent(op, "x").error().message, "invalid text operation");
}

TEST_F(AnnotationEdits, UnchangedValuesJournalNothing) {
  ModelOperation op = Begin();
  // Each call passes the value the fixture already gave the entity. Success is still expected: an
  // edit without effect is not an error.
  ASSERT_TRUE(leader.SetContent(op, "label").has_value());
  ASSERT_TRUE(leader.SetStyle(op, TextStyle{}).has_value());
  ASSERT_TRUE(screen.SetScreenPosition(op, {0.5, 0.5}).has_value());
  ASSERT_TRUE(dimension.SetText(op, "").has_value());
  ASSERT_TRUE(planeA.SetName(op, "Section").has_value());
  ASSERT_TRUE(planeA.SetSymbol(op, "S1").has_value());
  ASSERT_TRUE(planeB.SetActive(op, false).has_value());
  ASSERT_TRUE(planeA.SetActive(op, true).has_value());
  EXPECT_TRUE(OperationJournalEmpty());
  EXPECT_FALSE(op.HasChanges());
}

TEST_F(AnnotationEdits, EditsWriteAndUndoRedoRoundTrip) {
  // Taken before the operation begins, this is the state that a single undo has to bring back
  // after all six edits.
  const RecordListsSnapshot built(state());
  ModelOperation op = Begin("annotate");
  const TextStyle style{"mono", 30.0, {1, 0, 0, 1}};
  ASSERT_TRUE(leader.SetContent(op, "Window").has_value());
  ASSERT_TRUE(leader.SetStyle(op, style).has_value());
  ASSERT_TRUE(screen.SetScreenPosition(op, {0.1, 0.9}).has_value());
  ASSERT_TRUE(dimension.SetText(op, "<> wide").has_value());
  ASSERT_TRUE(planeB.SetName(op, "Cut").has_value());
  ASSERT_TRUE(planeB.SetSymbol(op, "C").has_value());
  ASSERT_TRUE(op.Commit().has_value());
  const RecordListsSnapshot edited(state());

  EXPECT_EQ(leader.Content(), "Window");
  EXPECT_EQ(leader.Style(), style);
  EXPECT_EQ(*screen.ScreenPosition(), (cgmath::Point2<double>{0.1, 0.9}));
  EXPECT_EQ(dimension.Text(), "<> wide");
  EXPECT_EQ(planeB.Name(), "Cut");
  EXPECT_EQ(planeB.Symbol(), "C");

  // The six edits were committed as one operation, so one undo reverts them together and one redo
  // reapplies them together.
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_TRUE(Same(built, RecordListsSnapshot(state())));
  EXPECT_EQ(leader.Content(), "label");
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_TRUE(Same(edited, RecordListsSnapshot(state())));
}

TEST_F(AnnotationEdits, TextAndDimensionEditsMarkGeometryAndPlanesMarkContainers) {
  {
    ModelOperation op = Begin();
    ASSERT_TRUE(leader.SetContent(op, "changed").has_value());
    // The comparison is for equality, not for a set bit, so marking any further category would
    // fail too. Context 0 is the root context.
    EXPECT_EQ(ContextCategories(0), kGeometryChange);
    const auto changes = op.Commit();
    ASSERT_TRUE(changes.has_value());
  }
  {
    // The first operation has been committed, so its geometry mark does not carry over into this
    // one.
    ModelOperation op = Begin();
    ASSERT_TRUE(planeB.SetName(op, "renamed").has_value());
    EXPECT_EQ(ContextCategories(0), kContainerChange);
  }
}

TEST_F(AnnotationEdits, ReverseFlipsSignBits) {
  ModelOperation op = Begin();
  ASSERT_TRUE(planeA.Reverse(op).has_value());
  const Vec once = planeA.Plane().normal;
  EXPECT_EQ(once, (Vec{0, 0, -1}));
  // Negating (0,0,1) gives (-0,-0,-1). Negative zero compares equal to zero, so the comparison
  // above cannot see it and the sign bits are read directly. Computing 0 - x instead would give
  // positive zeros and fail here.
  EXPECT_TRUE(std::signbit(once.x));
  EXPECT_TRUE(std::signbit(once.y));
  EXPECT_EQ(planeA.Plane().origin, (Point{0, 0, 0}));
  // Reversing twice must restore the exact bits, including the positive zeros.
  ASSERT_TRUE(planeA.Reverse(op).has_value());
  const Vec twice = planeA.Plane().normal;
  EXPECT_FALSE(std::signbit(twice.x));
  EXPECT_FALSE(std::signbit(twice.y));
  EXPECT_EQ(twice, (Vec{0, 0, 1}));
}

TEST_F(AnnotationEdits, ActivatingAPlaneDeactivatesItsContextsOthers) {
  ModelOperation op = Begin();
  ASSERT_TRUE(planeB.SetActive(op, true).has_value());
  EXPECT_TRUE(planeB.IsActive());
  EXPECT_FALSE(planeA.IsActive());
  EXPECT_TRUE(inner.IsActive());  // another context keeps its plane

  // Switching planeB off does not bring planeA back, so the root context ends with no active
  // plane.
  ASSERT_TRUE(planeB.SetActive(op, false).has_value());
  EXPECT_FALSE(planeB.IsActive());
  EXPECT_FALSE(planeA.IsActive());
  EXPECT_FALSE(model.RootContext().ActiveSectionPlane().has_value());
  ASSERT_TRUE(op.Commit().has_value());

  // Deactivating an inactive plane writes nothing.
  ModelOperation again = Begin();
  ASSERT_TRUE(planeA.SetActive(again, false).has_value());
  EXPECT_TRUE(OperationJournalEmpty());
  again.Abort();

  // Undo returns to the state before the whole operation, not to the step between the two edits:
  // planeA is active again although it was switched off only as a side effect.
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_TRUE(planeA.IsActive());
  EXPECT_FALSE(planeB.IsActive());
}

TEST_F(AnnotationEdits, PlaneWithoutContextCannotBeActivated) {
  ModelOperation op = Begin();
  // The record is created directly and given no context. Its plane has a unit normal, so the
  // missing context is the only reason left for a refusal.
  detail::SectionPlaneData data;
  data.plane = {{0, 0, 0}, {1, 0, 0}};
  SectionPlane loose(weak(), Create(EntityKind::SectionPlane, data));
  const auto result = loose.SetActive(op, true);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, model::ModelErrorCode::kInvalidEntity);
  EXPECT_EQ(result.error().message, "section plane is not in a drawing context");
  // The refusal must come before the active flag is written.
  EXPECT_FALSE(loose.IsActive());
}

}  // namespace
}  // namespace model
