// The closed-solid test, container labels and solid diagnostics on groups built through
// real operations.
#include <gtest/gtest.h>

#include "model/Solids.h"
#include "model/support/SolidSupport.h"

namespace model {
namespace {

using namespace solid_testing;

// The helpers below take their mesh by value, so dropping or reversing a face works on a copy and
// this shared box stays whole for the other cases.
const Mesh kUnitBox = BoxMesh({0, 0, 0}, {1, 1, 1});

// Needs at least one polygon. Dropping one from a closed mesh leaves the edges around the gap with
// a single face; the vertices stay in the list.
Mesh WithoutLastFace(Mesh mesh) {
  mesh.polygons.pop_back();
  return mesh;
}

// Reversing the corner order turns the face's normal but leaves the same edges with the same
// number of faces. A test that merely counted faces per edge would still accept the mesh. Needs at
// least one polygon.
Mesh WithFirstFaceReversed(Mesh mesh) {
  std::reverse(mesh.polygons.front().begin(), mesh.polygons.front().end());
  return mesh;
}

TEST(SolidAnalysisTest, ClosedSolidTestOfMeshes) {
  struct Case {
    const char* name;
    Mesh mesh;
    bool solid;
  };
  // The two joined boxes meet along the line x = 1, y = 1, where four faces share an edge. The fin
  // hangs on the box edge at x = 1, y = 0 and makes three faces there. The fully reversed box
  // still counts as solid: what matters is that neighbouring faces agree in direction, not that
  // they point outward.
  const Case cases[] = {
      {"box of six outward faces", kUnitBox, true},
      {"box with one face reversed", WithFirstFaceReversed(kUnitBox), false},
      {"box with one face missing", WithoutLastFace(kUnitBox), false},
      {"two boxes sharing one edge", Joined(kUnitBox, BoxMesh({1, 1, 0}, {2, 2, 1})), false},
      {"two disjoint boxes", Joined(kUnitBox, BoxMesh({3, 0, 0}, {4, 1, 1})), true},
      {"box with a box-shaped cavity of inward faces",
       Joined(BoxMesh({0, 0, 0}, {2, 2, 2}), Reversed(BoxMesh({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}))), true},
      {"all faces reversed", Reversed(kUnitBox), true},
      {"box with a fin face along one edge",
       Joined(kUnitBox, Mesh{{{1, 0, 0}, {2, -1, 0}, {2, -1, 1}, {1, 0, 1}}, {{0, 1, 2, 3}}}), false},
      {"UV sphere", SphereMesh({0, 0, 0}, 1.0, 24, 12), true},
      {"UV sphere with one face reversed", WithFirstFaceReversed(SphereMesh({0, 0, 0}, 1.0, 24, 12)), false},
      {"UV sphere with one face missing", WithoutLastFace(SphereMesh({0, 0, 0}, 1.0, 24, 12)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh model for each case keeps the meshes from touching one another.
    TopologyModel m;
    const Group group = AddSolidGroup(m, c.mesh);
    EXPECT_EQ(IsSolid(group.Definition().Entities()), c.solid);
  }
}

// Two closed boxes are spoiled by something that leaves their faces alone: a loose edge away from
// the box in one, an empty nested group in the other. A group without content and a
// default-constructed Entities, which belongs to no model, must also answer false instead of
// passing because they have no bad edge.
TEST(SolidAnalysisTest, ExtraContentBreaksTheSolid) {
  TopologyModel m;
  const Group looseEdge = AddSolidGroup(m, kUnitBox);
  const Group nested = AddSolidGroup(m, kUnitBox);
  const Group empty = AddSolidGroup(m, Mesh{});
  auto operation = m.GetModel().BeginOperation("extras");
  ASSERT_TRUE(operation.has_value());
  ASSERT_TRUE(looseEdge.Definition().Entities().AddEdge(*operation, {3, 3, 3}, {4, 3, 3}, std::nullopt, FaceFill{}));
  ASSERT_TRUE(nested.Definition().Entities().AddGroup(*operation));
  ASSERT_TRUE(operation->Commit());
  EXPECT_FALSE(IsSolid(looseEdge.Definition().Entities()));
  EXPECT_FALSE(IsSolid(nested.Definition().Entities()));
  EXPECT_FALSE(IsSolid(empty.Definition().Entities()));
  EXPECT_FALSE(IsSolid(Entities()));
}

TEST(SolidAnalysisTest, RepeatedTestsFollowEveryChange) {
  // Each answer is asked for twice, so that one kept from before a change would show.
  TopologyModel m;
  const Group box = AddSolidGroup(m, kUnitBox);
  const Group other = AddSolidGroup(m, BoxMesh({3, 0, 0}, {4, 1, 1}));
  // This one handle is kept across the operations, undo and redo below, so the answers must follow
  // the model and not the moment the handle was made.
  Entities inside = box.Definition().Entities();
  // The first call answers after a change and the second repeats the question with nothing changed
  // in between. Both must give the same result, whether it is worked out again or remembered.
  const auto solid = [&](bool expected) {
    EXPECT_EQ(IsSolid(inside), expected);
    EXPECT_EQ(IsSolid(inside), expected);
  };
  solid(true);
  {
    auto operation = m.GetModel().BeginOperation("reverse");
    ASSERT_TRUE(operation.has_value());
    // One reversed face keeps the two faces at each edge but breaks the agreement in direction, so
    // the answer flips without any change in the number of faces or edges.
    ASSERT_TRUE(inside.Faces().front().Reverse(*operation));
    solid(false);  // inside the open operation
    ASSERT_TRUE(operation->Commit());
  }
  solid(false);
  ASSERT_TRUE(m.GetModel().Undo());
  solid(true);
  ASSERT_TRUE(m.GetModel().Redo());
  solid(false);
  // This second undo brings back the closed box, so the erase below starts from a solid and a
  // false answer can be put down to the missing face.
  ASSERT_TRUE(m.GetModel().Undo());
  {
    auto operation = m.GetModel().BeginOperation("erase");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(inside.Erase(*operation, inside.Faces().back()));
    ASSERT_TRUE(operation->Commit());
  }
  solid(false);
  // The neighbouring group lives in the same model and was not edited, so a change in one
  // container must not alter the answer for another.
  EXPECT_TRUE(IsSolid(other.Definition().Entities()));
  ASSERT_TRUE(m.GetModel().Undo());
  solid(true);
  // A second model of the same content answers for itself.
  TopologyModel second;
  // The open box is built in a model of its own, while `inside` is closed again at this point. The
  // two must give opposite answers, and asking about one must not disturb the other.
  const Group open = AddSolidGroup(second, WithoutLastFace(kUnitBox));
  EXPECT_FALSE(IsSolid(open.Definition().Entities()));
  solid(true);
}

TEST(SolidAnalysisTest, LabelsAndDiagnostics) {
  TopologyModel m;
  auto operation = m.GetModel().BeginOperation("setup");
  ASSERT_TRUE(operation.has_value());
  Entities root = m.Root();
  // Component definitions come from edges made into components.
  const auto component = [&](std::string name, double y) {
    auto edge = root.AddEdge(*operation, {0, y, 0}, {1, y, 0}, std::nullopt, FaceFill{});
    EXPECT_TRUE(edge.has_value());
    const std::vector<DrawingElement> elements{edge->edges.front()};
    auto made = root.AddComponent(*operation, elements, std::move(name));
    EXPECT_TRUE(made.has_value()) << made.error().message;
    return ComponentInstance(made->State(), made->Id(), EntityKind::ComponentInstance);
  };
  const ComponentInstance chair = component("Chair", 0);
  const ComponentInstance unnamed = component("", 1);
  // An unnamed group around an unnamed instance, and the reverse.
  auto outerGroup = root.AddGroup(*operation);
  auto innerGroup = root.AddGroup(*operation);
  ASSERT_TRUE(outerGroup && innerGroup);
  ASSERT_TRUE(outerGroup->Definition().Entities().AddInstance(*operation, unnamed.Definition(), Transform::Identity()));
  // The group goes into the definition of `unnamed`, which the instance inside `outerGroup`
  // shares. One addition therefore gives a component that holds a group, and the line before gives
  // a group that holds a component.
  ASSERT_TRUE(unnamed.Definition().Entities().AddGroup(*operation));
  // "Box" holds "Leg", and also a component instance, which the message does not name.
  auto box = root.AddGroup(*operation);
  ASSERT_TRUE(box && box->SetName(*operation, "Box"));
  // The instance is added before "Leg", so the expected message cannot come from simply reporting
  // the first child that was added.
  ASSERT_TRUE(box->Definition().Entities().AddInstance(*operation, chair.Definition(), Transform::Identity()));
  auto leg = box->Definition().Entities().AddGroup(*operation);
  ASSERT_TRUE(leg && leg->SetName(*operation, "Leg"));
  // A second instance of the "Chair" definition with a name of its own, to show which of the two
  // names the label prefers.
  auto named = root.AddInstance(*operation, chair.Definition(), Transform::Identity());
  ASSERT_TRUE(named && named->SetName(*operation, "Mine"));
  auto plane = root.AddSectionPlane(*operation, {0, 0, 0}, {0, 0, 1}, "", "");
  ASSERT_TRUE(plane);
  ASSERT_TRUE(operation->Commit());
  // AddSolidGroup takes no operation, so these two groups are added after the setup operation has
  // been committed.
  const Group open = AddSolidGroup(m, WithoutLastFace(kUnitBox));
  const Group closed = AddSolidGroup(m, kUnitBox);

  // The label uses the instance's own name if it has one ("Mine"), then the name of its definition
  // ("Chair"), and otherwise the kind in words. The section plane was created with empty names and
  // is no component, so it falls through to "a group".
  EXPECT_EQ(ContainerLabel(*outerGroup), "a group");
  EXPECT_EQ(ContainerLabel(chair), "\"Chair\"");
  EXPECT_EQ(ContainerLabel(unnamed), "a component");
  EXPECT_EQ(ContainerLabel(*named), "\"Mine\"");
  EXPECT_EQ(ContainerLabel(*plane), "a group");
  struct Case {
    const char* name;
    DrawingElement element;
    std::optional<std::string> message;
  };
  // An empty message means there is nothing to complain about. The nesting cases come out before
  // any question of closedness: `outerGroup` has no faces of its own either, yet its message is
  // about the component inside it.
  const Case cases[] = {
      {"group around an instance", *outerGroup,
       "a group holds a component inside it; a solid holds only faces and edges, so explode the "
       "group around it first"},
      {"instance around a group", unnamed,
       "a component holds a group inside it; a solid holds only faces and edges, so explode the "
       "component around it first"},
      {"named group around a named group", *box,
       "\"Box\" holds \"Leg\" inside it; a solid holds only faces and edges, so explode the group "
       "around \"Leg\" first"},
      {"empty group", *innerGroup, "a group has no faces, so it is not a solid"},
      {"open box", open, "a group is not a closed solid; each of its edges must join exactly two faces"},
      {"closed box", closed, std::nullopt},
      {"section plane", *plane, "solid tools work on solid groups or components"},
      {"face", closed.Definition().Entities().Faces().front(), "solid tools work on solid groups or components"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SolidDiagnostics(c.element), c.message);
  }
  auto erase = m.GetModel().BeginOperation("erase");
  ASSERT_TRUE(erase);
  // `closed` stays in scope as a handle to an element that is now gone. Asking about it must give
  // the general refusal and not a report on the erased contents.
  const std::vector<DrawingElement> gone{closed};
  ASSERT_TRUE(root.EraseElements(*erase, gone));
  ASSERT_TRUE(erase->Commit());
  EXPECT_EQ(SolidDiagnostics(closed), "solid tools work on solid groups or components");
}

}  // namespace
}  // namespace model
