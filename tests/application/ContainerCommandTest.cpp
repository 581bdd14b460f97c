// Make group, make component with its names, explode and make unique through their checks
// and bodies: the new selection, one named step each, undo back to the exact state.
#include <gtest/gtest.h>

#include "application/ContainerCommands.h"
#include "application/EditState.h"
#include "application/support/CommandSupport.h"

namespace application::testing {
namespace {

// Rebuilds a typed group handle from the element's state and id. Nothing here tests the kind, so
// callers check Kind() first.
model::Group GroupOf(const model::DrawingElement& element) { return model::Group(element.State(), element.Id()); }

TEST(MakeGroup, PartOfABoxBecomesTheSelectedGroupInOneStep) {
  CommandModel doc;
  doc.Select({doc.box[0], doc.box[1], doc.box[2]});
  const std::string before = doc.Dump();
  const std::uint64_t table = doc.TableEnd();
  // This is a copy because the command replaces the selection the elements came from. The dump and
  // the table end are likewise read before the command, as ExpectStepUndoes needs the earlier
  // state to compare with.
  const std::vector<model::DrawingElement> copied = doc.edit.selection.Elements();
  ASSERT_TRUE(GroupSelection(doc.Model(), doc.edit, copied).has_value());
  ASSERT_EQ(doc.edit.selection.Elements().size(), 1u);
  const model::DrawingElement group = doc.edit.selection.Elements()[0];
  EXPECT_EQ(group.Kind(), model::EntityKind::Group);
  // Three of the box's six faces move into the group's definition and the other three stay at the
  // root, so the faces are moved and not duplicated.
  EXPECT_EQ(GroupOf(group).Definition().Entities().Faces().size(), 3u);
  EXPECT_EQ(doc.Model().RootContext().Faces().size(), 3u);
  doc.ExpectStepUndoes(before, table, "Make Group");
}

// The command takes its elements as an argument, apart from the selection, so the two can disagree
// about the context. Here the face lies at the root while the selection's path leads into another
// group. The step is committed by the time selecting fails, so reporting an error would tell the
// caller nothing had changed when the model had.
TEST(MakeGroup, ASelectionThatRefusesTheNewGroupStillSucceedsOnceCommitted) {
  CommandModel doc;
  const model::Group other = doc.Setup([&](model::ModelOperation& operation) {
    return *doc.Model().RootContext().AddGroup(operation);
  });
  // The selection was left inside another group: the new group cannot be selected there.
  doc.edit.selection = model::Selection(*RootPath(doc.Model()).Append(other));
  // Read after the setup, so that the difference of one below counts the command's own step alone.
  const std::uint64_t undoCount = doc.Model().GetUndoCount();
  const auto made = GroupSelection(doc.Model(), doc.edit, std::vector<model::DrawingElement>{doc.box[0]});
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_EQ(doc.Model().GetUndoCount(), undoCount + 1);
  EXPECT_EQ(doc.Model().GetUndoName(), "Make Group");
  // The selection ends up empty instead of holding an element from a context that is not its own.
  EXPECT_TRUE(doc.edit.selection.Elements().empty());
}

TEST(MakeGroup, ModelRefusalsCarryThePrefix) {
  CommandModel doc;
  // The operation stays open until the test ends, which keeps the command from beginning its own.
  // Being declared after doc, it is also destroyed before the model it belongs to.
  auto open = doc.Model().BeginOperation("other");
  ASSERT_TRUE(open.has_value());
  const auto made = GroupSelection(doc.Model(), doc.edit, std::vector<model::DrawingElement>{doc.box[0]});
  ASSERT_FALSE(made.has_value());
  // Only the prefix is compared, since the rest of the text is the model's own reason.
  EXPECT_TRUE(made.error().message.starts_with("Could not make group: ")) << made.error().message;
}

TEST(MakeComponent, ProposedNamesCountUpAndTypedNamesAreChecked) {
  CommandModel doc;
  EXPECT_EQ(NextComponentName(doc.Model()), "Component#1");
  doc.Select({doc.box[0]});
  // The proposed name passes through the same check as a typed one, and the checked result is what
  // the command receives.
  const auto first = ValidateComponentName(doc.Model(), doc.edit, NextComponentName(doc.Model()));
  ASSERT_TRUE(first.has_value());
  const std::string before = doc.Dump();
  const std::uint64_t table = doc.TableEnd();
  const std::vector<model::DrawingElement> copied = doc.edit.selection.Elements();
  ASSERT_TRUE(ComponentFromSelection(doc.Model(), doc.edit, copied, *first).has_value());
  ASSERT_EQ(doc.edit.selection.Elements().size(), 1u);
  const model::DrawingElement instance = doc.edit.selection.Elements()[0];
  ASSERT_EQ(instance.Kind(), model::EntityKind::ComponentInstance);
  EXPECT_EQ(model::ComponentInstance(instance.State(), instance.Id(), instance.Kind()).Definition().Name(),
            "Component#1");
  // What follows relies on the step being in force again after this call: Component#1 must exist
  // for the next proposal to be Component#2 and for the duplicate case to be refused.
  doc.ExpectStepUndoes(before, table, "Make Component");
  EXPECT_EQ(NextComponentName(doc.Model()), "Component#2");

  // A selection is needed before the table runs, because the check refuses an empty one whatever
  // the name. With it in place, each result depends on the typed text alone.
  doc.Select({doc.box[1]});
  struct Case {
    std::string typed;
    std::expected<std::string, std::string> result;
  };
  // Surrounding blanks, tabs and line ends are trimmed before the other checks, so "  Door\t\r\n"
  // gives "Door" and " \t " counts as empty.
  const std::vector<Case> cases = {
      {"  Door\t\r\n", "Door"},
      {"component#1", "component#1"},  // names differ in case
      {"Component#1", std::unexpected("A component with that name already exists")},
      {" \t ", std::unexpected("Enter a component name")},
      {"", std::unexpected("Enter a component name")},
      {kNotUtf8, std::unexpected("Component names must be valid UTF-8 text")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto validated = ValidateComponentName(doc.Model(), doc.edit, c.typed);
    if (c.result) {
      ASSERT_TRUE(validated.has_value()) << validated.error().message;
      EXPECT_EQ(*validated, *c.result);
    } else {
      ExpectRefused(validated, c.result.error());
    }
  }
  doc.edit.selection.Clear();
  // "Door" was accepted in the table above, so this refusal comes from the cleared selection.
  ExpectRefused(ValidateComponentName(doc.Model(), doc.edit, "Door"), "Select geometry to make a component");
}

TEST(Explode, ANestedMirroredGroupReleasesItsContentsOutward) {
  CommandModel doc;
  // The box in a group, that group in a mirrored outer group with a loose edge beside it.
  const model::Group inner = doc.GroupBox(Transform::Translation({2, 0, 0}));
  const model::Group outer = doc.Setup([&](model::ModelOperation& operation) {
    auto group = doc.Model().RootContext().MakeGroup(operation, std::vector<model::DrawingElement>{inner});
    EXPECT_TRUE(group.has_value());
    EXPECT_TRUE(group->Transform(operation, Transform::Scaling(-1, 1, 1)).has_value());
    return *group;
  });
  const model::Edge loose = doc.Setup([&](model::ModelOperation& operation) {
    auto added = doc.Model().RootContext().AddEdge(operation, {5, 5, 0}, {6, 5, 0}, std::nullopt, {});
    EXPECT_TRUE(added.has_value());
    return doc.Model().RootContext().Edges().back();
  });
  doc.Select({loose, outer});
  const auto can = CanExplode(doc.edit);
  // The result has two layers: the outer one says whether the question could be answered, the
  // inner one is the answer. Testing can alone would accept an answer of false.
  ASSERT_TRUE(can.has_value() && *can);

  const std::string before = doc.Dump();
  const std::uint64_t table = doc.TableEnd();
  const std::vector<model::DrawingElement> copied = doc.edit.selection.Elements();
  ASSERT_TRUE(ExplodeSelection(doc.Model(), doc.edit, copied).has_value());
  const auto& selected = doc.edit.selection.Elements();
  ASSERT_EQ(selected.size(), 2u);
  // The loose edge cannot be exploded, yet it stays selected and keeps its place before the
  // released group.
  EXPECT_EQ(selected[0], loose);
  ASSERT_EQ(selected[1].Kind(), model::EntityKind::Group);
  const model::Group released = GroupOf(selected[1]);
  EXPECT_TRUE(released.Transformation().IsMirroring());
  // The outer transformation is applied on top of the inner one: the inner shift of 2 along x,
  // scaled by -1, becomes -2. The group therefore keeps its place in the world when its container
  // goes.
  EXPECT_DOUBLE_EQ(released.Transformation().translation.x, -2.0);
  doc.ExpectStepUndoes(before, table, "Explode");

  // The inner group exploded too: its faces land at the root, turned outward under the mirror.
  doc.Select({released});
  const std::vector<model::DrawingElement> again = doc.edit.selection.Elements();
  ASSERT_TRUE(ExplodeSelection(doc.Model(), doc.edit, again).has_value());
  EXPECT_EQ(doc.Model().RootContext().Faces().size(), 6u);
  // Baking a mirror into faces reverses their winding, so both the topology and the direction of
  // the shells are checked once the faces lie at the root.
  model::topology_testing::ExpectValid(doc.topology.State());
  model::edit_testing::ExpectShellsOutward(doc.topology.State());

  doc.Select({loose});
  const auto nothing = CanExplode(doc.edit);
  // Having nothing to explode is an answer of false and not an error.
  ASSERT_TRUE(nothing.has_value());
  EXPECT_FALSE(*nothing);
}

TEST(MakeUnique, OneOfTwoInstancesGetsItsOwnDefinition) {
  CommandModel doc;
  doc.Select({doc.box[0]});
  const std::vector<model::DrawingElement> copied = doc.edit.selection.Elements();
  ASSERT_TRUE(ComponentFromSelection(doc.Model(), doc.edit, copied, "Panel").has_value());
  const model::DrawingElement firstElement = doc.edit.selection.Elements()[0];
  const model::ComponentInstance first(firstElement.State(), firstElement.Id(), firstElement.Kind());
  const auto can = CanMakeUnique(doc.edit);
  ASSERT_TRUE(can.has_value());
  EXPECT_FALSE(*can);  // the only instance

  // The second instance is built on the first one's definition, which is what makes the definition
  // shared and gives the command something to separate.
  const model::ComponentInstance second = doc.Setup([&](model::ModelOperation& operation) {
    return *doc.Model().RootContext().AddInstance(operation, first.Definition(), Transform::Translation({0, 3, 0}));
  });
  doc.Select({second});
  const auto shared = CanMakeUnique(doc.edit);
  ASSERT_TRUE(shared.has_value() && *shared);
  const std::string before = doc.Dump();
  const std::uint64_t table = doc.TableEnd();
  ASSERT_TRUE(MakeSelectionUnique(doc.Model(), doc.edit).has_value());
  // The instance keeps its identity and changes only the definition it refers to, so the handle
  // taken before the command still works and is still the selected element.
  EXPECT_FALSE(second.Definition() == first.Definition());
  EXPECT_EQ(doc.edit.selection.Elements(), std::vector<model::DrawingElement>{second});
  doc.ExpectStepUndoes(before, table, "Make Unique");

  doc.Select({first, second});
  const auto all = CanMakeUnique(doc.edit);
  ASSERT_TRUE(all.has_value());
  EXPECT_FALSE(*all);
}

}  // namespace
}  // namespace application::testing
