// The names shown for groups and component instances, and whether a path's container is
// selected in the selection's context.
#include "tools/InstanceDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"

namespace tools {
namespace {

using model::testing::Rectangle;

// Root: an unnamed and a named group, instances of an unnamed and a named definition
// (unnamed, and named), a face; inside the named group a nested group, inside the named
// definition a group.
struct Containers {
  // Starts as an empty model only so that the struct can be built before there is anything to
  // show; Make() moves the finished model in. The handles below are taken from the builder before
  // that move, and the tests use them against this model afterwards.
  model::Model model = model::Model::CreateEmpty();
  model::Group unnamedGroup;
  model::Group namedGroup;
  model::Group nestedGroup;
  model::ComponentInstance plainOfPlain;
  model::ComponentInstance plainOfNamed;
  model::ComponentInstance namedOfNamed;
  model::Group seat;  ///< inside the named definition, so in both of its instances
  model::Face face;

  // Definitions are made first, because each AddGroup and AddComponentInstance call takes the
  // definition it places. The result is returned by value, so every test gets a model of its own
  // and may erase from it without affecting another test.
  static Containers Make() {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities root = b.RootContext();
    const auto identity = cgmath::Affine3<double>::Identity();
    const auto visible = model::Visibility::Visible;
    Containers c;
    // Each group is backed by a separate unnamed definition, whereas `named` is placed twice
    // further down. That sharing is what lets one entity be reached through two different paths.
    const model::ComponentDefinition nestedOwn = b.AddDefinition("", model::ContextReservation{});
    const model::ComponentDefinition groupOwnA = b.AddDefinition("", model::ContextReservation{});
    const model::ComponentDefinition groupOwnB = b.AddDefinition("", model::ContextReservation{});
    const model::ComponentDefinition seatOwn = b.AddDefinition("", model::ContextReservation{});
    const model::ComponentDefinition plain = b.AddDefinition("", model::ContextReservation{});
    const model::ComponentDefinition named = b.AddDefinition("Chair", model::ContextReservation{});
    model::testing::AddPolygonFace(b, plain.Entities(), Rectangle(0, 0, 1, 1, 0));
    model::testing::AddPolygonFace(b, named.Entities(), Rectangle(0, 0, 1, 1, 0));
    // Added once, to the definition's entities rather than to the root, so a single handle serves
    // both chairs.
    c.seat = b.AddGroup(named.Entities(), "Seat", seatOwn, identity, std::nullopt, visible);
    c.unnamedGroup = b.AddGroup(root, "", groupOwnA, identity, std::nullopt, visible);
    c.namedGroup = b.AddGroup(root, "Walls", groupOwnB, identity, std::nullopt, visible);
    // Goes into the definition behind "Walls", so the path to it is root, then namedGroup, then
    // nestedGroup.
    c.nestedGroup = b.AddGroup(groupOwnB.Entities(), "Door", nestedOwn, identity, std::nullopt, visible);
    c.plainOfPlain = b.AddComponentInstance(root, "", plain, identity, std::nullopt, visible);
    c.plainOfNamed = b.AddComponentInstance(root, "", named, identity, std::nullopt, visible);
    c.namedOfNamed = b.AddComponentInstance(root, "Left chair", named, identity, std::nullopt, visible);
    c.face = model::testing::AddPolygonFace(b, root, Rectangle(5, 5, 6, 6, 0));
    auto built = b.Finish();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
    // function has to return one.
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    c.model = std::move(*built);
    return c;
  }
};

// A name of the entity's own wins. Without one, an instance takes its definition's name and then
// "Component", while a group goes straight to "Group". Anything that is neither gives an empty
// string.
TEST(InstanceDisplayName, NamesGroupsAndInstancesWithTheirFallbacks) {
  Containers c = Containers::Make();
  struct Case {
    model::Entity entity;
    std::string name;
  };
  // plainOfNamed has no name and shows "Chair" from its definition; namedOfNamed shares that
  // definition but shows "Left chair". The last entry passes the definition behind "Walls" instead
  // of the group, and a definition gets no display name.
  const std::vector<Case> cases = {
      {c.unnamedGroup, "Group"},      {c.namedGroup, "Walls"},        {c.plainOfPlain, "Component"},
      {c.plainOfNamed, "Chair"},      {c.namedOfNamed, "Left chair"}, {c.face, ""},
      {c.namedGroup.Definition(), ""}};
  for (const Case& k : cases) EXPECT_EQ(InstanceDisplayName(k.entity), k.name) << "entity " << k.entity.Id().GetValue();

  // The erase has to be committed before the check. The handle in `c` outlives the group, and
  // asking for its name must then give an empty string, neither the old "Walls" nor the "Group"
  // fallback.
  auto operation = c.model.BeginOperation("Erase");
  ASSERT_TRUE(operation.has_value());
  ASSERT_TRUE(c.model.RootContext().Erase(*operation, c.namedGroup).has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  EXPECT_EQ(InstanceDisplayName(c.namedGroup), "");
}

TEST(IsInstancePathSelected, OnlyAContainerPathWhoseParentIsTheSelectionsContext) {
  Containers c = Containers::Make();
  const model::InstancePath root = *model::InstancePath::Root(c.model);
  const model::InstancePath walls = *root.Append(c.namedGroup);
  const model::InstancePath door = *walls.Append(c.nestedGroup);
  const model::InstancePath chair = *root.Append(c.plainOfPlain);

  model::Selection inRoot(root);
  ASSERT_TRUE(inRoot.Add(c.namedGroup).has_value());
  EXPECT_TRUE(IsInstancePathSelected(inRoot, walls));
  EXPECT_FALSE(IsInstancePathSelected(inRoot, chair));  // not selected
  EXPECT_FALSE(IsInstancePathSelected(inRoot, root));   // no steps
  // The door's parent is `walls`, while this selection was made with `root` as its context.
  EXPECT_FALSE(IsInstancePathSelected(inRoot, door));   // parent is not the selection's context
  // Names the same two groups as `door`, but with the nested one as the path's leaf instead of a
  // further step, so the path does not stand for a container.
  EXPECT_FALSE(IsInstancePathSelected(inRoot, *walls.WithLeaf(c.nestedGroup)));  // a leaf

  model::Selection inWalls(walls);
  ASSERT_TRUE(inWalls.Add(c.nestedGroup).has_value());
  EXPECT_TRUE(IsInstancePathSelected(inWalls, door));
  // A context is not selected within itself: the parent of `walls` is `root`, not `walls`.
  EXPECT_FALSE(IsInstancePathSelected(inWalls, walls));

  // The seat is selected inside one chair; the same seat seen through the other chair is not.
  const model::InstancePath chairA = *root.Append(c.plainOfNamed);
  const model::InstancePath chairB = *root.Append(c.namedOfNamed);
  model::Selection inChairA(chairA);
  ASSERT_TRUE(inChairA.Add(c.seat).has_value());
  EXPECT_TRUE(IsInstancePathSelected(inChairA, *chairA.Append(c.seat)));
  // Both paths end in the very same entity, so comparing entities alone would wrongly answer true
  // here. Only the parent path, chairB against chairA, tells them apart.
  EXPECT_FALSE(IsInstancePathSelected(inChairA, *chairB.Append(c.seat)));
}

}  // namespace
}  // namespace tools
