// Context navigation: entering and leaving groups and components, the Outliner's target, the
// edit path's revalidation after undo and display changes, and the boundary box.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "application/ContextNavigation.h"
#include "application/FrameRecording.h"
#include "application/SessionDocument.h"
#include "cgmath/Affine3.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelChangeSet.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "render/FrameSnapshot.h"
#include "viewport/View.h"

namespace application {
namespace {

using Affine = cgmath::Affine3<double>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Box = cgmath::BBox3<double>;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Starts from a default box and extends it by both corners, so the result is the extent the two
// points span.
Box MakeBox(P3 min, P3 max) {
  Box box;
  box.Extend(min);
  box.Extend(max);
  return box;
}

// ---- RayHitsBoundary ----------------------------------------------------------------------------

TEST(RayHitsBoundary, SlabsParallelRaysAndNaNsFollowTheAxisOrder) {
  // With an identity transform, world and local coordinates agree here, so the rows that use this
  // box test the slab arithmetic alone.
  const ContextBoundary unit{MakeBox({0, 0, 0}, {1, 1, 1}), Affine::Identity()};
  // Placed at (10, 0, 0) and stretched to twice its size along x.
  Affine placed = Affine::Scaling(2, 1, 1);
  // The translation is set after the scaling and is not scaled by it: local x 0..1 covers world x
  // 10..12. A ray at x = 11.5 therefore hits, although it would miss an unstretched box at 10..11.
  placed.translation = {10, 0, 0};
  const ContextBoundary moved{MakeBox({0, 0, 0}, {1, 1, 1}), placed};
  // A z scale of 0 leaves the transform without an inverse, so a ray cannot be brought into the
  // box's coordinates. The answer is a miss, even for a ray aimed at the middle of the flattened
  // square.
  const ContextBoundary flat{MakeBox({0, 0, 0}, {1, 1, 1}), Affine::Scaling(1, 1, 0)};
  const ContextBoundary empty{std::nullopt, Affine::Identity()};
  // Finite, but too small to invert: a nest of two groups scaled by 2e-5 each.
  const ContextBoundary tiny{MakeBox({0, 0, 0}, {1, 1, 1}), Affine::Scaling(4e-10, 4e-10, 4e-10)};
  // The boundary is held by pointer, so the boxes above must outlive the table.
  struct Case {
    const char* name;
    const ContextBoundary* boundary;
    P3 origin;
    V3 direction;
    bool hits;
  };
  // Each direction runs along one axis, which leaves the ray parallel to the other two slabs. For
  // the first row the x slab is entered at t = 1 and left at t = 2; from x = 3 the same slab gives
  // t = -3 and -2, both behind the origin. The row for the tiny transform aims at 2e-10, the
  // middle of a box 4e-10 wide, so its miss comes from the transform and not from the aim.
  const Case cases[] = {
      {"through the middle", &unit, {-1, 0.5, 0.5}, {1, 0, 0}, true},
      {"pointing away", &unit, {3, 0.5, 0.5}, {1, 0, 0}, false},
      {"from inside", &unit, {0.5, 0.5, 0.5}, {0, 1, 0}, true},
      {"beside the box", &unit, {-1, 2, 0.5}, {1, 0, 0}, false},
      {"parallel inside the x slab", &unit, {0.5, 0.5, -1}, {0, 0, 1}, true},
      {"parallel outside the x slab", &unit, {2, 0.5, -1}, {0, 0, 1}, false},
      {"parallel below the x slab", &unit, {-2, 0.5, -1}, {0, 0, 1}, false},
      // 0 times an infinite reciprocal: on x the NaN leaves the interval open, on y it misses.
      {"NaN on x", &unit, {0, 0.5, -1}, {0, 0, 1}, true},
      {"NaN on y", &unit, {0.5, 0, -1}, {0, 0, 1}, false},
      {"placed box hit in world space", &moved, {11.5, -1, 0.5}, {0, 1, 0}, true},
      {"placed box missed where the local box lies", &moved, {0.5, -1, 0.5}, {0, 1, 0}, false},
      {"a transform scaled to zero", &flat, {0.5, 0.5, -1}, {0, 0, 1}, false},
      {"a transform too small to invert", &tiny, {2e-10, 2e-10, -1}, {0, 0, 1}, false},
      {"no bounds", &empty, {0.5, 0.5, -1}, {0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RayHitsBoundary(*c.boundary, cgmath::Ray<double>{c.origin, c.direction, 0.0}), c.hits);
  }
}

// ---- Fixture: a model, its view and an edit context ------------------------------------------

class NavigationTest : public ::testing::Test {
 protected:
  // Made anew from the current model on each call, so after Install it names the root of the new
  // model. A path kept from before that still belongs to the old one.
  model::InstancePath Root() const { return *model::InstancePath::Root(model); }

  // Runs the body inside one operation, which makes one undo step, and then binds the view again.
  // An ASSERT that fails inside the body leaves only the body: the commit below still runs, and so
  // does the rest of the test.
  template <typename F>
  void Edit(F body, std::string name = "Edit") {
    auto op = model.BeginOperation(std::move(name));
    ASSERT_TRUE(op.has_value());
    body(*op);
    ASSERT_TRUE(op->Commit().has_value());
    Bind();
  }
  void Bind() { ASSERT_TRUE(view.BindModel(model).has_value()); }

  // The function returns a value, and ASSERT macros work only in functions returning void, so the
  // checks here are EXPECTs.
  static model::Group AddGroup(model::ModelOperation& op, model::Entities context, const Affine& placement) {
    auto group = context.AddGroup(op);
    EXPECT_TRUE(group.has_value());
    EXPECT_TRUE(group->SetTransformation(op, placement).has_value());
    return *group;
  }
  // Both points are in the context's own coordinates. An edge added inside a group moved by (5, 0,
  // 0) keeps its local numbers and appears 5 further along x in the model.
  static void AddEdge(model::ModelOperation& op, model::Entities context, P3 a, P3 b) {
    ASSERT_TRUE(context.AddEdge(op, a, b, std::nullopt, model::FaceFill{}).has_value());
  }
  // The contents belong to the definition, not to the instance, so groups that share a definition
  // share these entities. Ask again after entering a shared group, because the group then has
  // another definition.
  static model::Entities Inside(const model::Container& container) { return container.Definition().Entities(); }

  /// The session's order: validate, make unique, apply.
  std::expected<void, document::DocumentError> Navigate(const model::InstancePath& target, NavigationMode mode,
                                                        OutlinerClickMode clickMode = 0) {
    // Validation comes before any change. A refused target returns from here with the model, the
    // context and the view as they were.
    auto plan = ContextNavigation::ValidateTarget(model, context, view, target, mode, clickMode);
    if (!plan) return std::unexpected(plan.error());
    // Stopping here keeps a repeated entry from copying a definition or adding an undo step.
    if (plan->unchanged) return {};
    // The returned path can differ from the target: once a shared group is copied, the steps below
    // it must name the copy's entities. Apply therefore gets this path and not the target.
    auto path = ContextNavigation::MakeGroupsUnique(model, *plan);
    if (!path)
      return std::unexpected(document::DocumentError{document::DocumentErrorCode::kFailed, path.error().message});
    // The result is kept instead of returned at once, so that the binding and the boundary refresh
    // below also run when applying fails.
    auto applied = navigation.Apply(context, model, view, *path, *plan, clickMode);
    Bind();  // the session synchronises here
    // Refreshed after the binding, so the box is measured through a view that knows any definition
    // copied above.
    navigation.RefreshBoundary(context, view);
    return applied;
  }

  /// Replaces the model by one a builder made, as a loaded file gives it.
  void Install(model::Model built) {
    // The model is replaced first because Root() on the next line reads it. The navigation is then
    // reset, since the path and box it keeps belong to the model that is gone.
    model = std::move(built);
    context = document::EditContext(Root());
    navigation.Reset();
    Bind();
  }

  // Must stay above the context: members are initialised in the order of their declaration, and
  // the context's initialiser calls Root(), which reads the model.
  model::Model model = *MakeEmptyModel(model::UnitSettings{4, 3, true});
  viewport::View view;
  document::EditContext context{Root()};
  ContextNavigation navigation;
};

// ---- Entering ----------------------------------------------------------------------------------

TEST_F(NavigationTest, EnteringAGroupOpensItsInsideAndFramesIt) {
  model::Group group;
  Edit([&](model::ModelOperation& op) {
    // This edge lies at x -50..-40, far outside the group. A box that took in the root's contents
    // would show it at once in its minimum.
    AddEdge(op, model.RootContext(), {-50, 0, 0}, {-40, 0, 0});
    group = AddGroup(op, model.RootContext(), Affine::Translation({5, 0, 0}));
    // Neither edge alone spans the expected box: this one stays at z = 0 and the next one stays at
    // x = 1 and y = 2. Only both together give (0,0,0) to (1,2,3).
    AddEdge(op, Inside(group), {0, 0, 0}, {1, 2, 0});
    AddEdge(op, Inside(group), {1, 2, 0}, {1, 2, 3});
  });
  EXPECT_TRUE(navigation.BoundaryLines().empty());
  // Read after the setup edit, so a later difference could come only from entering the group.
  const std::optional<std::string> undoName = model.GetUndoName();

  const model::InstancePath path = *Root().Append(group);
  ASSERT_TRUE(Navigate(path, NavigationMode::Enter).has_value());
  // The open path is held by the context, by the view and by the selection. The three must agree
  // after each navigation.
  EXPECT_EQ(context.path, path);
  EXPECT_EQ(view.ActivePath(), path);
  EXPECT_EQ(context.selection.Context(), path);
  EXPECT_TRUE(context.selection.Elements().empty());
  EXPECT_EQ(navigation.DefinitionIds(), std::vector<model::EntityId>{group.Definition().Id()});
  EXPECT_EQ(model.GetUndoName(), undoName) << "a group with one instance is not copied";

  // The box holds the group's own edges in its own coordinates, not the root's edge.
  const ContextBoundary& boundary = navigation.Boundary();
  // An ASSERT, because the lines below dereference the bounds.
  ASSERT_TRUE(boundary.bounds.has_value());
  EXPECT_EQ(boundary.bounds->min, P3(0, 0, 0));
  EXPECT_EQ(boundary.bounds->max, P3(1, 2, 3));
  // The bounds stay in the group's coordinates and the placement is kept beside them. Only the
  // boundary lines are given in model coordinates.
  EXPECT_EQ(boundary.transform, Affine::Translation({5, 0, 0}));
  const std::vector<P3> lines = navigation.BoundaryLines();
  // Twelve box edges with two end points each. Index 23 is read below, so a shorter list has to
  // stop the test here.
  ASSERT_EQ(lines.size(), 24u);
  // Corner 0 to corner 1 first (x from max), then 0 to 2 and 0 to 4; corner 7 is the far one.
  EXPECT_EQ(lines[0], P3(5, 0, 0));
  EXPECT_EQ(lines[1], P3(6, 0, 0));
  // Odd indices are segment ends. Index 3 ends the second segment at corner 2, local (0, 2, 0),
  // which the placement moves to (5, 2, 0); index 5 ends the third at corner 4.
  EXPECT_EQ(lines[3], P3(5, 2, 0));
  EXPECT_EQ(lines[5], P3(5, 0, 3));
  EXPECT_EQ(lines[23], P3(6, 2, 3));
  // A diagonal would differ on two or three axes and a collapsed segment on none. The exact
  // comparison with zero works because whole numbers moved by 5 carry no rounding error.
  for (std::size_t k = 0; k < lines.size(); k += 2) {
    const V3 d = lines[k + 1] - lines[k];
    const int axes = (d.x != 0) + (d.y != 0) + (d.z != 0);
    EXPECT_EQ(axes, 1) << "segment " << k / 2 << " runs along one axis";
  }

  // Leaving through the parent: no box at the root.
  navigation.SetEditPath(context, view, *path.Parent());
  EXPECT_TRUE(context.path.IsRoot());
  // The kept box, its lines and the definition ids must go together; a leftover box would still
  // frame the group that has been left.
  EXPECT_FALSE(navigation.Boundary().bounds.has_value());
  EXPECT_TRUE(navigation.BoundaryLines().empty());
  EXPECT_TRUE(navigation.DefinitionIds().empty());
}

// Two groups sharing one definition that holds a nested group, and two instances of one
// component, as a file gives them.
struct SharedModel {
  // Optional, so the struct can be filled step by step and the model put in last. The tests move
  // the model out into the fixture and go on using the handles beside it.
  std::optional<model::Model> model;
  model::Group first;
  model::Group second;
  model::Group nested;  ///< inside the shared definition
  model::ComponentInstance chair;
  model::ComponentInstance otherChair;
};

// Built without operations, so the finished model has no undo step. The tests rely on that when
// they take CanUndo as a sign that a definition was copied.
SharedModel BuildSharedModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Entities root = builder.RootContext();
  // The builder joins vertices and not points, so the two ends are added to the same context
  // before the edge.
  const auto edge = [&](const model::Entities& context, P3 a, P3 b) {
    builder.AddEdge(context, builder.AddVertex(context, a), builder.AddVertex(context, b), std::nullopt, {});
  };
  const model::ComponentDefinition nestedDefinition = builder.AddDefinition("", {});
  edge(nestedDefinition.Entities(), {0, 0, 0}, {0, 0, 1});
  const model::ComponentDefinition shared = builder.AddDefinition("", {});
  edge(shared.Entities(), {0, 0, 0}, {1, 0, 0});
  // Placed once in the shared definition but reached through both groups. The same handle
  // therefore serves as the second step of a path through either of them.
  const model::Group nested = builder.AddGroup(shared.Entities(), "", nestedDefinition, Affine::Identity(),
                                               std::nullopt, model::Visibility::Visible);
  const model::ComponentDefinition chairDefinition = builder.AddDefinition("Chair", {});
  edge(chairDefinition.Entities(), {0, 0, 0}, {0, 1, 0});
  SharedModel made;
  made.first = builder.AddGroup(root, "", shared, Affine::Identity(), std::nullopt, model::Visibility::Visible);
  // Differs from the first group only in its placement. Having two instances is what makes the
  // definition shared and forces a copy on entry.
  made.second =
      builder.AddGroup(root, "", shared, Affine::Translation({3, 0, 0}), std::nullopt, model::Visibility::Visible);
  made.chair = builder.AddComponentInstance(root, "", chairDefinition, Affine::Translation({0, 5, 0}), std::nullopt,
                                            model::Visibility::Visible);
  made.otherChair = builder.AddComponentInstance(root, "", chairDefinition, Affine::Translation({0, 9, 0}),
                                                 std::nullopt, model::Visibility::Visible);
  made.nested = nested;
  auto model = builder.Finish();
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // result that holds a model.
  EXPECT_TRUE(model.has_value()) << model.error().message;
  made.model.emplace(std::move(*model));
  return made;
}

TEST_F(NavigationTest, EnteringASharedGroupCopiesItsDefinitionOnceAndWalksIntoTheCopy) {
  SharedModel shared = BuildSharedModel();
  const model::Group first = shared.first;
  const model::Group second = shared.second;
  const model::Group nested = shared.nested;
  // Read before entering, because afterwards the first group answers with the id of its copy.
  const model::EntityId sharedDefinition = first.Definition().Id();
  Install(std::move(*shared.model));
  // Starting without undo steps means that the step found below was made by entering.
  ASSERT_FALSE(model.CanUndo());

  // The target runs through the original nested group; the walk follows into the copy.
  const model::InstancePath target = *Root().Append(first)->Append(nested);
  ASSERT_TRUE(Navigate(target, NavigationMode::Enter).has_value());
  EXPECT_EQ(model.GetUndoName(), std::optional<std::string>("Make group unique"));
  // The entered group gets the copy and the other keeps the original, so edits made in the open
  // context do not reach the second group.
  EXPECT_NE(first.Definition().Id(), sharedDefinition);
  EXPECT_EQ(second.Definition().Id(), sharedDefinition);
  ASSERT_EQ(context.path.Steps().size(), 2u);
  // The group itself stays the same entity and only its definition is exchanged. Steps inside that
  // definition therefore change, while the step that names the group does not.
  EXPECT_EQ(context.path.Steps()[0], first);
  EXPECT_NE(context.path.Steps()[1], nested) << "the second step lies in the copied definition";
  EXPECT_TRUE(first.Definition().Entities().Contains(context.path.Steps()[1]));
  // The nested group had one instance inside the shared definition; its copy has one too.
  EXPECT_EQ(navigation.DefinitionIds()[0], first.Definition().Id());

  // Undo gives the group its shared definition back: the path climbs to the root.
  ASSERT_TRUE(model.Undo().has_value());
  // Undo does not go through Edit, so the view has to be bound by hand before the path is checked
  // against it.
  Bind();
  EXPECT_TRUE(navigation.Revalidate(context, model, view));
  // If only the missing nested copy counted, the path would stop at the first group. It goes up to
  // the root because the first group no longer has the definition that was opened.
  EXPECT_TRUE(context.path.IsRoot());
  EXPECT_EQ(first.Definition().Id(), sharedDefinition);
}

// The chair has two instances, just like the shared group in the test before, so the kind of
// container alone decides whether a copy is made. Editing one chair is meant to change the other
// as well.
TEST_F(NavigationTest, ComponentsAreNeverCopiedAndAnOpenPathIsUnchanged) {
  SharedModel shared = BuildSharedModel();
  const model::ComponentInstance chair = shared.chair;
  const model::EntityId definition = chair.Definition().Id();
  Install(std::move(*shared.model));

  const model::InstancePath path = *Root().Append(chair);
  ASSERT_TRUE(Navigate(path, NavigationMode::Enter).has_value());
  EXPECT_EQ(context.path, path);
  EXPECT_EQ(chair.Definition().Id(), definition);
  EXPECT_FALSE(model.CanUndo()) << "entering a component leaves no undo step";

  // Asked directly because Navigate answers an unchanged plan with plain success and hides the
  // flag.
  auto again = ContextNavigation::ValidateTarget(model, context, view, path, NavigationMode::Enter, 0);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->unchanged);
}

TEST_F(NavigationTest, RefusedTargetsSayWhyAndChangeNothing) {
  model::Group visible;
  model::Group hidden;
  model::Group insideHidden;
  model::Group leaf;
  Edit([&](model::ModelOperation& op) {
    visible = AddGroup(op, model.RootContext(), Affine::Identity());
    leaf = AddGroup(op, Inside(visible), Affine::Identity());
    hidden = AddGroup(op, model.RootContext(), Affine::Identity());
    // This group is not hidden itself; only its parent is. It shows that visibility is judged
    // along the path and not just at its last step.
    insideHidden = AddGroup(op, Inside(hidden), Affine::Identity());
    ASSERT_TRUE(hidden.SetHidden(op, true).has_value());
  });
  // Its root path has no steps, like this model's own root, so only the model it belongs to can
  // tell the two apart.
  model::Model other = *MakeEmptyModel(model::UnitSettings{4, 3, true});
  const model::InstancePath inVisible = *Root().Append(visible);
  // A context other than the root is opened first. If a refused target threw the path back to the
  // root, the check at the end of the loop would notice.
  navigation.SetEditPath(context, view, inVisible);

  struct Case {
    const char* name;
    model::InstancePath target;
    NavigationMode mode;
    std::string message;
  };
  // The two messages about hidden objects follow the modes. Enter opens the target and so names
  // the target; Outliner opens the parent and selects the target in it, so it names the parent.
  // That is also why the root is refused in Outliner mode: it has no parent. A leaf is refused
  // even when it is a group, since an open path consists of steps only.
  const Case cases[] = {
      {"an empty path", model::InstancePath(), NavigationMode::Enter, "Invalid navigation target"},
      {"a path with a leaf", *Root().WithLeaf(visible), NavigationMode::Enter, "Invalid navigation target"},
      {"another model's root", *model::InstancePath::Root(other), NavigationMode::Enter, "Invalid navigation target"},
      {"the root in Outliner mode", Root(), NavigationMode::Outliner, "Invalid navigation target"},
      {"a hidden group", *Root().Append(hidden), NavigationMode::Enter, "Navigation target is hidden"},
      {"an instance in a hidden group", *Root().Append(hidden)->Append(insideHidden), NavigationMode::Outliner,
       "Navigation parent is hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto planned = ContextNavigation::ValidateTarget(model, context, view, c.target, c.mode, 0);
    ASSERT_FALSE(planned.has_value());
    // Compares the code and the text together. The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(planned.error(), (document::DocumentError{document::DocumentErrorCode::kFailed, c.message}));
    EXPECT_EQ(context.path, inVisible);
  }
  // The hidden group opens while hidden objects are shown.
  view.SetShowsHiddenObjects(true);
  EXPECT_TRUE(ContextNavigation::ValidateTarget(model, context, view, *Root().Append(hidden), NavigationMode::Enter, 0)
                  .has_value());
}

// ---- The Outliner ------------------------------------------------------------------------------

TEST_F(NavigationTest, OutlinerClicksChangeTheSelectionByMode) {
  model::Group a;
  model::Group b;
  model::Group inner;
  Edit([&](model::ModelOperation& op) {
    a = AddGroup(op, model.RootContext(), Affine::Identity());
    b = AddGroup(op, model.RootContext(), Affine::Identity());
    // Lies one level deeper than the other two and serves below as a click into another context.
    inner = AddGroup(op, Inside(a), Affine::Identity());
  });
  using Elements = std::vector<model::DrawingElement>;
  struct Case {
    const char* name;
    model::Group clicked;
    OutlinerClickMode mode;
    Elements selected;
  };
  // The selection holds `a` at the root before each click.
  const Case cases[] = {
      {"select only", b, 0, {b}}, {"add", b, 1, {a, b}},        {"toggle off", a, 2, {}}, {"toggle on", b, 2, {a, b}},
      {"remove", a, 3, {}},       {"remove absent", b, 3, {a}}, {"no change", b, 4, {a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so no click sees what the one before it left. Every case starts
    // from {a}.
    model::Selection current(Root());
    ASSERT_TRUE(current.Add(a).has_value());
    auto selection = OutlinerTarget(model, current, *Root().Append(c.clicked), c.mode);
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->Context(), Root());
    // Compares vectors and therefore the order too: an added element must come after the one
    // already selected.
    EXPECT_EQ(selection->Elements(), c.selected);
    EXPECT_EQ(current.Elements(), Elements{a}) << "the current selection is not touched";
  }
  // A click into another context always selects only the clicked instance.
  model::Selection current(Root());
  ASSERT_TRUE(current.Add(a).has_value());
  const model::InstancePath inA = *Root().Append(a);
  // Toggling in the same context would keep `a` beside the new element. Here `a` lies in the root
  // and `inner` in the group, and since a selection has a single context, `a` has to go.
  auto elsewhere = OutlinerTarget(model, current, *inA.Append(inner), 2);
  ASSERT_TRUE(elsewhere.has_value());
  EXPECT_EQ(elsewhere->Context(), inA);
  EXPECT_EQ(elsewhere->Elements(), Elements{inner});

  // Neither path ends in a container step, so there is no parent to open and nothing in it to
  // select.
  for (const model::InstancePath& bad : {Root(), *Root().WithLeaf(a)}) {
    auto refused = OutlinerTarget(model, current, bad, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Outliner target is not a valid container occurrence");
  }

  // Through the navigation: the parent opens and the instance is selected.
  ASSERT_TRUE(Navigate(*inA.Append(inner), NavigationMode::Outliner, 0).has_value());
  // Outliner mode opens the parent of the target, while Enter opens the target itself.
  EXPECT_EQ(context.path, inA);
  EXPECT_EQ(context.selection.Elements(), Elements{inner});
  // For an unchanged plan both the open context and the resulting selection must already match.
  // Mode 1 adds `inner`, which is selected, so nothing is left to do.
  auto same = ContextNavigation::ValidateTarget(model, context, view, *inA.Append(inner), NavigationMode::Outliner, 1);
  ASSERT_TRUE(same.has_value());
  EXPECT_TRUE(same->unchanged) << "adding what is selected changes nothing";
}

// ---- Revalidation --------------------------------------------------------------------------------

// After an edit only the selected elements it touched and those selected since the last look
// are looked at again; the selection must end as a walk of every element leaves it.
TEST_F(NavigationTest, AfterAnEditTheSelectionEndsAsAWalkOfEveryElementLeavesIt) {
  // The four edges are parallel and do not touch, so none is split or joined on insertion and the
  // count below can be exact.
  Edit([&](model::ModelOperation& op) {
    for (const double y : {0.0, 1.0, 2.0, 3.0}) AddEdge(op, model.RootContext(), {0, y, 0}, {1, y, 0});
  });
  const std::vector<model::Edge> edges = model.RootContext().Edges();
  ASSERT_EQ(edges.size(), 4u);
  ASSERT_TRUE(context.selection.Apply({edges.begin(), edges.end()}, model::SelectionMode::Replace).has_value());
  // Runs the same state through two ways. The context is copied before either call can change it;
  // one navigation gets the change set, and a fresh one without it looks at every element. Both
  // selections must come out equal.
  const auto revalidate = [&](std::size_t selected) {
    document::EditContext walked = context;
    ContextNavigation everything;
    const std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    ASSERT_TRUE(changes.has_value());
    // False says that the open path stayed, not that the selection did. An edge can leave the
    // selection while both calls return false.
    EXPECT_FALSE(navigation.Revalidate(context, model, view, &*changes));
    EXPECT_FALSE(everything.Revalidate(walked, model, view));
    EXPECT_EQ(context.selection.Elements(), walked.selection.Elements());
    EXPECT_EQ(context.selection.Elements().size(), selected);
  };
  // At x 5..6 the new line stays clear of the selected edges at x 0..1, so the edit touches none
  // of them.
  const auto lineBeside = [&](double y) {
    Edit([&](model::ModelOperation& op) { AddEdge(op, model.RootContext(), {5, y, 0}, {6, y, 0}); });
  };
  {
    SCOPED_TRACE("a line drawn beside");
    lineBeside(0);
    revalidate(4);
  }
  {
    SCOPED_TRACE("a selected edge hidden");
    Edit([&](model::ModelOperation& op) { ASSERT_TRUE(edges[0].SetHidden(op, true).has_value()); });
    revalidate(3);
  }
  {
    SCOPED_TRACE("the hidden edge selected again, then a line drawn beside");
    // The edge left the selection in the block before, so this brings it from 3 to 4 elements
    // although the edge is still hidden. The next edit does not touch the edge, so the change set
    // alone would not lead back to it; it is found because it was selected since the last look.
    ASSERT_EQ(context.selection.Add(edges[0]), true);
    lineBeside(1);
    revalidate(3);
  }
  std::optional<model::Layer> layer;
  {
    SCOPED_TRACE("a selected edge put on a new layer");
    Edit([&](model::ModelOperation& op) {
      auto created = model.CreateLayer(op, "Other", model::Color{0.5f, 0.5f, 0.5f, 1.0f});
      ASSERT_TRUE(created.has_value());
      layer = *created;
      ASSERT_TRUE(edges[1].SetLayer(op, layer).has_value());
    });
    // The new layer is still visible, so the edit touches a selected edge without removing it.
    revalidate(3);
  }
  {
    SCOPED_TRACE("that layer hidden");
    ASSERT_TRUE(layer.has_value());
    // This edit changes the layer and not the edge. The edge on it must still be found, which
    // brings the selection from 3 to 2.
    Edit([&](model::ModelOperation& op) { ASSERT_TRUE(layer->SetVisible(op, false).has_value()); });
    revalidate(2);
  }
}

// The nest is outer, hidden, deep. Only the middle group carries the hidden flag, so a path to the
// innermost one has to climb two levels to reach a visible context.
TEST_F(NavigationTest, HidingTheOpenContextClimbsToTheFirstVisibleAncestor) {
  model::Group outer;
  model::Group hidden;
  model::Group deep;
  model::Group shown;
  Edit([&](model::ModelOperation& op) {
    outer = AddGroup(op, model.RootContext(), Affine::Identity());
    hidden = AddGroup(op, Inside(outer), Affine::Identity());
    shown = AddGroup(op, Inside(outer), Affine::Identity());
    deep = AddGroup(op, Inside(hidden), Affine::Identity());
    ASSERT_TRUE(hidden.SetHidden(op, true).has_value());
  });
  // Has to come before navigating: while hidden objects are not shown, a path through the hidden
  // group is refused.
  view.SetShowsHiddenObjects(true);
  const model::InstancePath inOuter = *Root().Append(outer);
  ASSERT_TRUE(Navigate(*inOuter.Append(hidden)->Append(deep), NavigationMode::Enter).has_value());

  // Nothing changed: the path stays.
  EXPECT_FALSE(navigation.Revalidate(context, model, view));
  // Neither an edit nor a new binding follows, so Revalidate has to read the display flag from the
  // view itself.
  view.SetShowsHiddenObjects(false);
  EXPECT_TRUE(navigation.Revalidate(context, model, view));
  EXPECT_EQ(context.path, inOuter);
  EXPECT_TRUE(context.selection.Elements().empty());

  // In a context that stays, only what is no longer shown leaves the selection.
  view.SetShowsHiddenObjects(true);
  ASSERT_TRUE(context.selection.Add(hidden).has_value());
  ASSERT_TRUE(context.selection.Add(shown).has_value());
  view.SetShowsHiddenObjects(false);
  // The path is still valid, so the answer is false although one element leaves the selection.
  EXPECT_FALSE(navigation.Revalidate(context, model, view));
  EXPECT_EQ(context.path, inOuter);
  EXPECT_EQ(context.selection.Elements(), std::vector<model::DrawingElement>{shown});
}

// ---- The boundary: unchecked inverses ---------------------------------------------------------------

TEST_F(NavigationTest, AContextWhoseScaleCannotBeInvertedHasNoBoxAndEveryRayMisses) {
  // Each placement alone passes the check; their product is too small to invert.
  const Affine tiny = Affine::Scaling(2e-5, 2e-5, 2e-5);
  model::Group outer;
  model::Group inner;
  Edit([&](model::ModelOperation& op) {
    // The scales multiply along the path: 2e-5 times 2e-5 is 4e-10 on each axis, the scale of the
    // tiny box in the ray test above.
    outer = AddGroup(op, model.RootContext(), tiny);
    inner = AddGroup(op, Inside(outer), tiny);
    AddEdge(op, Inside(inner), {0, 0, 0}, {1, 1, 1});
  });
  // Entering still succeeds. A context without a usable box can be opened; it just has no frame.
  ASSERT_TRUE(Navigate(*Root().Append(outer)->Append(inner), NavigationMode::Enter).has_value());
  const ContextBoundary& boundary = navigation.Boundary();
  EXPECT_FALSE(boundary.bounds.has_value());
  EXPECT_TRUE(navigation.BoundaryLines().empty());
  EXPECT_FALSE(RayHitsBoundary(boundary, {{0, 0, -1}, {0, 0, 1}, 0.0}));

  // One level up the box is there again.
  navigation.SetEditPath(context, view, *Root().Append(outer));
  // Here the path's scale is 2e-5 alone, which can be inverted, and the inner group's edge counts
  // as contents of the outer one.
  EXPECT_TRUE(navigation.Boundary().bounds.has_value());
}

// ---- The boundary: camera-facing components ----------------------------------------------------

model::Camera CameraAround(double angle) {
  // The eye circles the z axis at radius 20 and height 5, so its distance to the target stays the
  // same and only the direction of view changes.
  return model::Camera({20 * std::cos(angle), 20 * std::sin(angle), 5}, {0, 0, 0}, {0, 0, 1}, true, 35.0);
}

// Measuring again is needed only when something inside turns with the camera and the camera has
// moved. The test checks both conditions one after the other.
TEST_F(NavigationTest, AFacingComponentInsideMakesTheBoxFollowTheCameraOnlyWhenItMoves) {
  model::Group group;
  model::ComponentInstance sign;
  Edit([&](model::ModelOperation& op) {
    group = AddGroup(op, model.RootContext(), Affine::Identity());
    // A flat sign standing off its origin, so that turning it moves its box.
    AddEdge(op, Inside(group), {2, 0, 0}, {6, 0, 0});
    model::Entities inside = Inside(group);
    // Wraps all the group holds into one component, so the box of the group is that of the sign.
    auto made = inside.AddComponent(op, inside.Elements(), "Sign");
    ASSERT_TRUE(made.has_value());
    sign = *made;
    // The flag belongs to the definition and so holds for each instance of it.
    ASSERT_TRUE(sign.Definition().SetFacingCamera(op, true).has_value());
  });
  // Set before entering, because the box measured on entry is the one for this direction.
  view.Camera() = CameraAround(0.0);
  ASSERT_TRUE(Navigate(*Root().Append(group), NavigationMode::Enter).has_value());
  EXPECT_TRUE(navigation.IsCameraDependent());
  // A copy and not a reference, since the navigation replaces its bounds further down.
  const std::optional<Box> before = navigation.Boundary().bounds;
  ASSERT_TRUE(before.has_value());

  // The camera stays: nothing is measured, even when the display would give another box.
  view.SetShowsHiddenGeometry(true);
  navigation.RefreshIfCameraMoved(context, view);
  EXPECT_EQ(navigation.Boundary().bounds->min, before->min);
  view.SetShowsHiddenGeometry(false);

  // The camera moves: the box follows and equals a full refresh.
  view.Camera() = CameraAround(std::numbers::pi / 3);
  navigation.RefreshIfCameraMoved(context, view);
  // A fresh navigation has no earlier box to reuse, so its refresh measures everything. The
  // results are compared exactly, which requires both ways to do the same arithmetic.
  ContextNavigation full;
  full.RefreshBoundary(context, view);
  ASSERT_TRUE(navigation.Boundary().bounds.has_value());
  EXPECT_NE(navigation.Boundary().bounds->min, before->min);
  EXPECT_EQ(navigation.Boundary().bounds->min, full.Boundary().bounds->min);
  EXPECT_EQ(navigation.Boundary().bounds->max, full.Boundary().bounds->max);

  // Inside the facing component itself nothing turns while it is edited.
  ASSERT_TRUE(Navigate(*Root().Append(group)->Append(sign), NavigationMode::Enter).has_value());
  // The box now belongs to the sign's own inside. Its contents do not turn against it, so no
  // camera move needs to measure it again.
  EXPECT_FALSE(navigation.IsCameraDependent());
}

// Random nests of groups and camera-facing components; after each camera move the kept box
// equals a fresh full refresh.
TEST_F(NavigationTest, TheFollowedBoxEqualsAFullRefreshOnRandomModels) {
  // The fixed seed makes a failing round repeatable. The distributions may give other numbers with
  // another standard library, so no check relies on particular values.
  std::mt19937 random(67);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
  std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
  // Counts boxes that really changed. Without it the test would also pass if no random nest ever
  // turned.
  int moved = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Gives each round its own model, root context and reset navigation, so no box is carried over
    // from the round before.
    Install(*MakeEmptyModel(model::UnitSettings{4, 3, true}));
    model::Group open;
    Edit([&](model::ModelOperation& op) {
      open = AddGroup(op, model.RootContext(), Affine::Translation({coordinate(random), 0, 0}));
      AddEdge(op, model.RootContext(), {100, 100, 0}, {101, 100, 0});
      // The places where a new edge can go. The list grows as containers are made, which is how
      // nests of several levels arise.
      std::vector<model::Entities> contexts{Inside(open)};
      const int pieces = 3 + static_cast<int>(random() % 5);
      for (int k = 0; k < pieces; ++k) {
        // Held by value, because the push_back calls below can move the vector's storage.
        model::Entities where = contexts[random() % contexts.size()];
        const P3 a{coordinate(random), coordinate(random), coordinate(random)};
        const P3 b{coordinate(random), coordinate(random), coordinate(random)};
        AddEdge(op, where, a, b);
        if (random() % 2 == 0) {
          // Wrap the new edge into a component, facing the camera or not.
          std::vector<model::DrawingElement> edges;
          for (const model::Edge& edge : where.Edges()) edges.push_back(edge);
          auto component = where.AddComponent(op, std::vector<model::DrawingElement>{edges.back()}, "Part");
          ASSERT_TRUE(component.has_value());
          // Turns about two in three components into facing ones, so nests mix contents that turn
          // with contents that stay.
          ASSERT_TRUE(component->Definition().SetFacingCamera(op, random() % 3 != 0).has_value());
          ASSERT_TRUE(
              component
                  ->SetTransformation(op, Affine::RotationAbout({coordinate(random), 0, 0}, {0, 0, 1}, angle(random)))
                  .has_value());
          contexts.push_back(component->Definition().Entities());
        } else if (random() % 2 == 0) {
          contexts.push_back(Inside(AddGroup(op, where, Affine::Translation({0, coordinate(random), 0}))));
        }
      }
    });
    view.Camera() = CameraAround(angle(random));
    ASSERT_TRUE(Navigate(*Root().Append(open), NavigationMode::Enter).has_value());
    // The same navigation goes through four camera moves, so an error kept from one frame would
    // show in the next.
    for (int frame = 0; frame < 4; ++frame) {
      // Copied before the refresh, to tell at the end of the loop whether the box changed.
      const std::optional<Box> last = navigation.Boundary().bounds;
      view.Camera() = CameraAround(angle(random));
      navigation.RefreshIfCameraMoved(context, view);
      ContextNavigation full;
      full.RefreshBoundary(context, view);
      EXPECT_EQ(navigation.IsCameraDependent(), full.IsCameraDependent());
      const std::optional<Box>& kept = navigation.Boundary().bounds;
      // Checked before either box is dereferenced. If both are missing, there is nothing to
      // compare in this frame.
      ASSERT_EQ(kept.has_value(), full.Boundary().bounds.has_value());
      if (!kept) continue;
      if (navigation.IsCameraDependent()) {
        EXPECT_EQ(kept->min, full.Boundary().bounds->min);
        EXPECT_EQ(kept->max, full.Boundary().bounds->max);
      }
      if (last && (last->min != kept->min || last->max != kept->max)) ++moved;
    }
  }
  EXPECT_GT(moved, 0) << "some box must have turned with the camera";
}

// ---- Frame recording ---------------------------------------------------------------------------

TEST_F(NavigationTest, TheFrameDrawsTheBoxDashedInDarkGrey) {
  model::Group group;
  Edit([&](model::ModelOperation& op) {
    group = AddGroup(op, model.RootContext(), Affine::Translation({1, 0, 0}));
    AddEdge(op, Inside(group), {0, 0, 0}, {1, 1, 1});
  });
  drawing::FrameSnapshot frame;
  // At the root there is no box, so recording must add nothing, not even an empty primitive.
  RecordEditContext(frame, context.path, navigation);
  EXPECT_TRUE(frame.boundary_items.empty());

  ASSERT_TRUE(Navigate(*Root().Append(group), NavigationMode::Enter).has_value());
  RecordEditContext(frame, context.path, navigation);
  // All 24 points go into one primitive, so the box takes a single item in the frame.
  ASSERT_EQ(frame.boundary_items.size(), 1u);
  // get_if gives null when the item is of another kind; the check below stops the test before it
  // is dereferenced.
  const auto* lines = std::get_if<viewport::OverlayPrimitive>(&frame.boundary_items[0]);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->kind, viewport::OverlayPrimitiveKind::Lines);
  const std::vector<P3> expected = navigation.BoundaryLines();
  ASSERT_EQ(expected.size(), 24u);
  EXPECT_EQ(expected[0], P3(1, 0, 0));
  EXPECT_EQ(lines->points, expected);
  EXPECT_EQ(lines->color, (viewport::Rgba{0.25f, 0.25f, 0.25f, 1.0f}));
  EXPECT_EQ(lines->lineWidth, 1.0f);
  EXPECT_EQ(lines->lineStyle, viewport::LineStyle::Dashed);
  // These are the ids of the groups on the path, not of their definitions as in DefinitionIds().
  EXPECT_EQ(frame.edit_path_ids, std::vector<std::uint64_t>{group.Id().GetValue()});
}

}  // namespace
}  // namespace application
