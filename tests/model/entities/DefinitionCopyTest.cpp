// Private definition copies: the unique-name rule, the switch of the chosen instances, the
// copied contents, the change marks and undo.
#include <gtest/gtest.h>

#include "model/support/CopySupport.h"
#include "model/Model.h"
#include "model/src/entities/DefinitionCopy.h"
#include "model/src/state/MutationWriter.h"

namespace model::testing {
namespace {

using Names = std::set<std::string, std::less<>>;

// Checks the naming rule alone with a table, then runs whole definition copies through Fixture and
// reads the result back from the model state. A trailing # with ASCII digits is cut off once, and
// the first free number from 2 upwards is appended to what remains. So Door#3 becomes Door#2 when
// that is free, A#1#7 keeps its inner #1, and Stool#2 lands in the gap at 5.
TEST(DefinitionCopy, UniqueNames) {
  struct Row {
    const char* name;
    Names taken;
    const char* expected;
  };
  const Row rows[] = {
      {"Chair", {"Chair"}, "Chair#2"},
      {"Chair#2", {"Chair#2"}, "Chair#3"},
      {"Chair#007", {"Chair#007"}, "Chair#2"},
      {"Chair#", {"Chair#"}, "Chair##2"},
      {"Chair#2a", {"Chair#2a"}, "Chair#2a#2"},
      {"A#1#7", {"A#1#7"}, "A#1#2"},
      {"", {""}, "#2"},
      {"Door#3", {"Door#2", "Door#3"}, "Door#4"},
      {"Door#3", {"Door#3"}, "Door#2"},
      {"chair", {"Chair#2", "chair"}, "chair#2"},     // letter case matters
      {"Tisch#١", {"Tisch#١"}, "Tisch#١#2"},           // only ASCII digits count
      {"Stool#2", {"Stool#2", "Stool#3", "Stool#4", "Stool#6"}, "Stool#5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(detail::UniqueDefinitionName(row.name, row.taken), row.expected);
  }
}

// Members are initialized in declaration order, and the tests depend on it: the builder must exist
// before BuildFurnished fills it, and the model takes the builder's state only after that.
struct Fixture {
  StateBuilder builder;
  Furnished f;
  Model model;

  Fixture() : f(BuildFurnished(builder)), model(builder.Shared()) {}

  detail::ModelState& State() { return *model.State(); }
  EntityId DefinitionOf(EntityId container) {
    return State().RecordAt(container).As<detail::ContainerData>().definition;
  }
  // Returns a reference into the stored record, so the tests hold it only across reads and look it
  // up again after a change.
  const detail::DefinitionData& Data(EntityId definition) {
    return State().RecordAt(definition).As<detail::DefinitionData>();
  }
  /// Copies for `instances` in one committed operation and returns its change set.
  ModelChangeSet Copy(std::vector<EntityId> instances, bool rename) {
    auto operation = model.BeginOperation("make unique");
    EXPECT_TRUE(operation.has_value());
    // The call gets the operation's serial and returns no id that is used here; tests find the
    // copy by asking a switched instance for its definition.
    detail::CopyDefinitionForInstances(State(), operation->Serial(), f.chair.id, instances, rename);
    auto changes = operation->Commit();
    EXPECT_TRUE(changes.has_value());
    return *changes;
  }
};

TEST(DefinitionCopy, OneInstanceGetsARenamedCopy) {
  Fixture t;
  const std::vector<EntityId> before = t.State().definitions.ToVector();
  const ModelChangeSet changes = t.Copy({t.f.first}, true);

  const EntityId copy = t.DefinitionOf(t.f.first);
  ASSERT_NE(copy, t.f.chair.id);
  EXPECT_EQ(t.DefinitionOf(t.f.second), t.f.chair.id);
  EXPECT_EQ(t.DefinitionOf(t.f.group), t.f.chair.id);
  EXPECT_EQ(t.State().definitions.size(), before.size() + 1);
  // Binary search presumes ascending ids, so this asks for the new definition at its sorted place
  // in the list, which a size check alone would not show.
  EXPECT_TRUE(std::binary_search(t.State().definitions.begin(), t.State().definitions.end(), copy));

  const detail::DefinitionData& data = t.Data(copy);
  EXPECT_EQ(data.name, "Chair#2");
  EXPECT_TRUE(data.faces_camera);
  EXPECT_EQ(data.plugin_data, t.Data(t.f.chair.id).plugin_data);
  EXPECT_NE(data.context, t.f.chair.context);

  // The copy's context holds the source's contents, its nested Leg placements included.
  std::map<EntityId, EntityId> copies;
  const std::vector<EntityId> sources = LiveIdsOf(t.State(), t.f.chair.context);
  const std::vector<EntityId> targets = LiveIdsOf(t.State(), data.context);
  ASSERT_EQ(sources.size(), targets.size());
  // No id map comes back from the definition copy, so sources and copies are paired by position.
  // This relies on LiveIdsOf listing both contexts in matching order; the size check above keeps
  // targets[i] in range.
  for (std::size_t i = 0; i < sources.size(); ++i) copies.emplace(sources[i], targets[i]);
  ExpectSameContents(t.State(), t.f.chair.context, data.context, copies);
  // Leg itself is not duplicated: the copied placements refer to the same definition, and the
  // lookup by definition must count them beside the originals.
  EXPECT_EQ(t.State().InstancesOfDefinition(t.f.leg.id).size(), 4U);

  // The switched instance's context (containers, transforms) and the new context (geometry,
  // transforms) are in the change set.
  EXPECT_EQ(changes.ContextCategories().at(0) & 10, 10);
  EXPECT_EQ(changes.ContextCategories().at(data.context) & 9, 9);
  EXPECT_EQ(detail::ValidateModel(t.State(), detail::HoleCheck::Complete), std::nullopt);
}

// One call makes one copy however many instances it is given, while separate calls make separate
// copies. The second call starts from Chair again, finds number 2 taken and settles on 3.
TEST(DefinitionCopy, InstancesCopiedTogetherShareOneCopy) {
  Fixture t;
  t.Copy({t.f.first}, true);
  t.Copy({t.f.second, t.f.group}, true);
  const EntityId shared = t.DefinitionOf(t.f.second);
  EXPECT_EQ(t.DefinitionOf(t.f.group), shared);
  EXPECT_NE(shared, t.DefinitionOf(t.f.first));
  EXPECT_EQ(t.Data(shared).name, "Chair#3");  // Chair#2 is taken by the first copy
  EXPECT_EQ(detail::ValidateModel(t.State(), detail::HoleCheck::Complete), std::nullopt);
}

// With rename off the copy has the same name as its source, so only the id tells the two
// definitions apart.
TEST(DefinitionCopy, WithoutRenameTheNameStays) {
  Fixture t;
  t.Copy({t.f.group}, false);
  EXPECT_EQ(t.Data(t.DefinitionOf(t.f.group)).name, "Chair");
  EXPECT_NE(t.DefinitionOf(t.f.group), t.f.chair.id);
}

TEST(DefinitionCopy, PluginDataIsNotShared) {
  Fixture t;
  t.Copy({t.f.first}, true);
  const EntityId copy = t.DefinitionOf(t.f.first);
  auto operation = t.model.BeginOperation("edit");
  ASSERT_TRUE(operation.has_value());
  {
    detail::MutationWriter writer(t.State());
    // The edit goes to the source after the copy was made. If the two shared one map, the copy
    // would read the new value as well.
    writer.Modify(t.f.chair.id).As<detail::DefinitionData>().plugin_data["maker"] = "bo";
    writer.Commit();
  }
  ASSERT_TRUE(operation->Commit().has_value());
  EXPECT_EQ(t.Data(copy).plugin_data.at("maker"), "ada");
}

TEST(DefinitionCopy, UndoRemovesTheCopy) {
  Fixture t;
  const std::vector<EntityId> definitions = t.State().definitions.ToVector();
  const auto rootElements = t.State().contexts[0].elements;
  // Both instances are switched in a single operation, so one Undo has to restore both along with
  // the definition list.
  t.Copy({t.f.first, t.f.second}, true);
  ASSERT_TRUE(t.model.Undo().has_value());
  EXPECT_EQ(t.State().definitions, definitions);
  EXPECT_EQ(t.DefinitionOf(t.f.first), t.f.chair.id);
  EXPECT_EQ(t.DefinitionOf(t.f.second), t.f.chair.id);
  EXPECT_EQ(t.State().contexts[0].elements, rootElements);
  EXPECT_EQ(detail::ValidateModel(t.State(), detail::HoleCheck::Complete), std::nullopt);
  ASSERT_TRUE(t.model.Redo().has_value());
  // The definition is looked up again through the instance after Redo, which shows that the switch
  // came back as well as the copy and its name.
  EXPECT_EQ(t.Data(t.DefinitionOf(t.f.first)).name, "Chair#2");
  EXPECT_EQ(detail::ValidateModel(t.State(), detail::HoleCheck::Complete), std::nullopt);
}

}  // namespace
}  // namespace model::testing
