// The solid tools on boxes placed as groups, seen from above: the first click picks (and
// selects) a solid, the second combines the two in one named step that selects its result;
// refusals keep the model and the picks, an open box is refused with its reason, and a
// committed step whose result cannot be selected still hands over its change set.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/DrawingChecks.h"
#include "model/support/EditSupport.h"
#include "model/support/SolidSupport.h"
#include "tools/SolidTool.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;
using model::edit_testing::ExactDump;
using model::solid_testing::AddSolidGroup;
using model::solid_testing::BoxMesh;
using model::solid_testing::SignedGroupVolume;

// Builds a box without its top. Each of the four rim edges is then left with a single face, so the
// mesh no longer encloses a volume and serves as the non-solid case in these tests.
model::solid_testing::Mesh OpenBoxMesh(const P3& lo, const P3& hi) {
  model::solid_testing::Mesh mesh = BoxMesh(lo, hi);
  // Drop the face whose corners all lie on the top.
  std::erase_if(mesh.polygons, [&](const std::vector<std::uint32_t>& corners) {
    for (const std::uint32_t i : corners) {
      // One corner below the top is enough to keep a face. The side walls touch the top with two
      // corners each and stay; only the lid has every corner at hi.z. The comparison is exact, so
      // it relies on the corners carrying hi.z unchanged.
      if (mesh.points[i].z != hi.z) return false;
    }
    return true;
  });
  // Only the polygon list shrinks. The points stay as they were, so the corner indices of the
  // remaining faces are still right.
  return mesh;
}

// A: (0, 0, 0)–(1, 1, 1); B: (0.5, 0.5, 0.5)–(1.5, 1.5, 1.5), overlapping A; C: (3, 0, 0)–
// (4, 1, 1), apart from both; O: an open box (0, 3, 0)–(1, 4, 1) without its top. The camera
// looks straight down on them.
struct Boxes {
  // Must stay the first member: members are initialized in declaration order, and the groups, the
  // root path and, through it, the selection are all made from this model.
  model::topology_testing::TopologyModel m;
  model::Group a, b, c, o;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;
  SolidTool tool;

  // The four boxes become root groups before the body runs, so every test starts with four groups
  // at the root and the view binds a model that already holds them.
  explicit Boxes(SolidOperation operation)
      : a(AddSolidGroup(m, BoxMesh({0, 0, 0}, {1, 1, 1}))),
        b(AddSolidGroup(m, BoxMesh({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}))),
        c(AddSolidGroup(m, BoxMesh({3, 0, 0}, {4, 1, 1}))),
        o(AddSolidGroup(m, OpenBoxMesh({0, 3, 0}, {1, 4, 1}))),
        root(*model::InstancePath::Root(m.GetModel())),
        selection(root),
        tool(operation) {
    view.Camera() = model::Camera({2, 2, 20}, {2, 2, 0}, {0, 1, 0}, true, 30.0);
    view.SetSize({600, 600}, {600, 600}, 1.0f);
    EXPECT_TRUE(view.BindModel(m.GetModel()).has_value());
  }

  model::Model& Model() { return m.GetModel(); }
  // The tool edits at the root here, and the selection was made for the same root path, so it can
  // take the results.
  ToolContext Context() { return ToolContext{view, EditBinding{Model(), selection, root}}; }

  // A point that does not project fails the test but still yields a default position, so the
  // helper never reads an empty optional.
  P2 Screen(const P3& p) const {
    const std::optional<P2> screen = view.ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(P2{});
  }

  // Brings the view's query scene up to date after a committed step; otherwise the next click
  // would be resolved against the geometry from before it. Errors and answers without a change set
  // pass through untouched, and the answer is returned whole so the caller can still check it.
  ToolAnswer Synced(ToolAnswer answer) {
    if (answer && answer->changeSet) {
      auto next = view.PrepareQueryScene(Model(), &*answer->changeSet);
      EXPECT_TRUE(next.has_value());
      if (next) view.InstallQueryScene(std::move(*next));
    }
    return answer;
  }
  ToolAnswer Move(const P3& p) { return tool.OnPointerMove(Context(), 0, Screen(p)); }
  // Sends press and release with no pointer move before them, so the two positions can differ. A
  // refused press is returned at once and no release follows.
  ToolAnswer ClickAt(P2 press, P2 release) {
    if (auto down = tool.OnLeftButtonDown(Context(), 0, press); !down) return down;
    return Synced(tool.OnLeftButtonUp(Context(), 0, release));
  }
  // A full click as a user makes it: hover first, then press and release on the same spot.
  ToolAnswer Click(const P3& p) {
    if (auto moved = Move(p); !moved) return moved;
    return ClickAt(Screen(p), Screen(p));
  }
  std::string Dump() { return ExactDump(m.State()); }
};

// Points on the tops, seen from above.
constexpr P3 kOnA{0.2, 0.2, 1};
// Beyond x = 1 and y = 1, so A is not under the pointer and B's top is what the ray meets.
constexpr P3 kOnB{1.3, 1.3, 1.5};
constexpr P3 kOnC{3.5, 0.5, 1};
// The ray from the eye at (2, 2, 20) passes the height of the missing top at about (0.58, 3.43),
// inside the opening, and so reaches the floor.
constexpr P3 kInO{0.5, 3.5, 0};  // the open box's floor
// Between the boxes: A and B end at 1.5, C starts at x = 3 and the open box ends at x = 1.
constexpr P3 kNothing{2, 2.2, 0};

// The size check does not stop the test, but at(0) throws on an empty selection, so a missing
// result cannot turn into an invalid read.
model::Group OnlyResult(const model::Selection& selection) {
  EXPECT_EQ(selection.Elements().size(), 1u);
  const model::DrawingElement& e = selection.Elements().at(0);
  EXPECT_EQ(e.Kind(), model::EntityKind::Group);
  return model::Group(e.State(), e.Id());
}

TEST(SolidTool, EachOperationCombinesTheTwoPicksInOneNamedStepAndSelectsTheResult) {
  struct Case {
    SolidOperation operation;
    // A and B have volume 1 each and share a cube of side 0.5, which is 0.125. The union is 1 + 1
    // - 0.125 = 1.875, a difference is 0.875, and the three Split pieces add up to 0.875 + 0.125 +
    // 0.875 = 1.875.
    double volume;        ///< of the selected results together
    std::size_t results;  ///< groups selected
    // Starts from four. Union removes A and B and adds one, giving 3; Trim replaces B alone,
    // giving 4; Split removes two and adds three, giving 5.
    std::size_t groups;   ///< root groups after
    bool keepsFirst;      ///< the single result is the next first pick
  };
  // First A, then B: B − A for Subtract and Trim (A stays for Trim); A − B, A ∩ B, B − A for Split.
  const Case cases[] = {
      {SolidOperation::Union, 1.875, 1, 3, true},     {SolidOperation::Subtract, 0.875, 1, 3, false},
      {SolidOperation::Intersect, 0.125, 1, 3, true}, {SolidOperation::Trim, 0.875, 1, 4, false},
      {SolidOperation::Split, 1.875, 3, 5, false},    {SolidOperation::OuterShell, 1.875, 1, 3, true},
  };
  for (const Case& c : cases) {
    const std::string name(SolidTool::OperationName(c.operation));
    SCOPED_TRACE(name);
    // A new fixture for each operation, so neither the undo history nor the geometry carries over.
    Boxes s(c.operation);
    s.tool.Activate(s.Context());
    const std::string before = s.Dump();
    // Taken before the step and handed to the dump after Undo, so that the comparison covers the
    // entities that were in the table before the step.
    const std::uint64_t tableEnd = s.m.State().EntityCount();
    auto first = s.Click(kOnA);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    ASSERT_TRUE(s.tool.FirstPick().has_value());
    EXPECT_EQ(s.selection.Elements(), std::vector<model::DrawingElement>{s.a});
    auto combined = s.Click(kOnB);
    ASSERT_TRUE(combined.has_value()) << combined.error().message;
    EXPECT_TRUE(combined->handled);
    ASSERT_TRUE(combined->changeSet.has_value());
    EXPECT_EQ(s.Model().GetUndoName(), std::optional<std::string>(name));
    EXPECT_EQ(s.Model().RootContext().Groups().size(), c.groups);
    ASSERT_EQ(s.selection.Elements().size(), c.results);
    double volume = 0;
    // Summed over the selection because Split leaves three results. The volume is signed, so a
    // piece with its faces turned inside out would lower the sum and fail.
    for (const model::DrawingElement& e : s.selection.Elements()) {
      volume += SignedGroupVolume(model::Group(e.State(), e.Id()));
    }
    EXPECT_NEAR(volume, c.volume, 1e-9);
    EXPECT_EQ(s.tool.FirstPick().has_value(), c.keepsFirst);
    // Trim is the one operation that leaves the first pick in the model; the others consume both
    // solids.
    EXPECT_EQ(c.operation == SolidOperation::Trim, s.a.IsValid());
    model::testing::ExpectSound(s.m.State());
    // A single Undo has to bring back the whole starting state, which shows that the combination
    // was one step.
    ASSERT_TRUE(s.Model().Undo().has_value());
    EXPECT_EQ(ExactDump(s.m.State(), tableEnd), before);
  }
}

// Only the first click is made, so nothing is combined. Subtract and Trim ask for the cutter
// first, which matches B − A when A is clicked before B.
TEST(SolidTool, PromptsFollowTheOperationAndTheFirstPick) {
  struct Case {
    SolidOperation operation;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {SolidOperation::Subtract, "Click the solid group or component to cut with.",
       "Click the solid group or component to cut."},
      {SolidOperation::Trim, "Click the solid group or component to cut with.",
       "Click the solid group or component to cut."},
      {SolidOperation::Union, "Click the first solid group or component.",
       "Click another solid group or component to add."},
      {SolidOperation::Split, "Click the first solid group or component.",
       "Click the second solid group or component."},
  };
  for (const Case& c : cases) {
    Boxes s(c.operation);
    s.tool.Activate(s.Context());
    EXPECT_EQ(s.tool.StatusText(), c.before);
    ASSERT_TRUE(s.Click(kOnA).has_value());
    EXPECT_EQ(s.tool.StatusText(), c.after);
    EXPECT_EQ(s.tool.Guidance().prompt, c.after);
  }
}

// The result of the first union stays the first pick, so one more click is enough to add C. C
// touches nothing, yet Union takes it: 1.875 + 1 = 2.875.
TEST(SolidTool, AUnionChainAddsAThirdSolidToTheFirstResult) {
  Boxes s(SolidOperation::Union);
  s.tool.Activate(s.Context());
  ASSERT_TRUE(s.Click(kOnA).has_value());
  ASSERT_TRUE(s.Click(kOnB).has_value());
  ASSERT_TRUE(s.tool.FirstPick().has_value());
  auto chained = s.Click(kOnC);
  ASSERT_TRUE(chained.has_value()) << chained.error().message;
  EXPECT_TRUE(chained->changeSet.has_value());
  EXPECT_NEAR(SignedGroupVolume(OnlyResult(s.selection)), 2.875, 1e-9);
  EXPECT_EQ(s.Model().RootContext().Groups().size(), 2u);  // the union and the open box
}

TEST(SolidTool, OneSolidSelectedAtActivationIsTheFirstPickAnythingElseClearsTheSelection) {
  struct Case {
    const char* name;
    // Indices into the groups array below, in the order A, B, C, open box.
    std::vector<int> selected;  ///< 0 A, 1 B, 3 the open box
    bool first;
  };
  const Case cases[] = {{"one solid", {0}, true}, {"two solids", {0, 1}, false}, {"an open box", {3}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boxes s(SolidOperation::Subtract);
    const model::Group groups[] = {s.a, s.b, s.c, s.o};
    for (const int i : c.selected) ASSERT_TRUE(s.selection.Add(groups[i]).has_value());
    // The selection has to be filled before this call, since activation is where the tool adopts
    // or clears it.
    s.tool.Activate(s.Context());
    EXPECT_EQ(s.tool.FirstPick().has_value(), c.first);
    // Two solids are ambiguous as a first pick and an open box is no solid, so in both cases the
    // selection ends up empty.
    EXPECT_EQ(s.selection.Elements().size(), c.first ? 1u : 0u);
  }
}

TEST(SolidTool, TrimThatConsumesTheTargetCommitsAndSelectsNothing) {
  // The eye sits inside the cutter K, above the target C, so C's top is the nearest face.
  model::topology_testing::TopologyModel m;
  // K encloses C completely, so C minus K leaves nothing.
  const model::Group k = AddSolidGroup(m, BoxMesh({2, -2, -2}, {6, 4, 4}));
  const model::Group c = AddSolidGroup(m, BoxMesh({3, 0, 0}, {4, 1, 1}));
  const model::InstancePath root = *model::InstancePath::Root(m.GetModel());
  model::Selection selection(root);
  viewport::View view;
  view.Camera() = model::Camera({3.5, 0.5, 3}, {3.5, 0.5, 0}, {0, 1, 0}, true, 60.0);
  view.SetSize({400, 400}, {400, 400}, 1.0f);
  ASSERT_TRUE(view.BindModel(m.GetModel()).has_value());
  const ToolContext context{view, EditBinding{m.GetModel(), selection, root}};
  // K becomes the first pick through the selection, because from inside it the pointer meets C
  // first: C's top is at z = 1, K's floor at z = -2.
  ASSERT_TRUE(selection.Add(k).has_value());
  SolidTool tool(SolidOperation::Trim);
  tool.Activate(context);
  ASSERT_EQ(tool.FirstPick(), std::optional<model::DrawingElement>(k));
  const P2 onC = *view.ProjectToScreen({3.6, 0.4, 1});
  ASSERT_TRUE(tool.OnLeftButtonDown(context, 0, onC).has_value());
  auto trimmed = tool.OnLeftButtonUp(context, 0, onC);
  ASSERT_TRUE(trimmed.has_value()) << trimmed.error().message;
  // The step removed C, so there is a change set to hand over even though no result exists to
  // select.
  EXPECT_TRUE(trimmed->changeSet.has_value());
  EXPECT_EQ(m.GetModel().GetUndoName(), std::optional<std::string>("Trim"));
  EXPECT_FALSE(c.IsValid());
  EXPECT_TRUE(k.IsValid());
  EXPECT_TRUE(selection.Elements().empty());
  // With no result the tool is back at its starting state and asks for a cutter again, although K
  // still exists.
  EXPECT_FALSE(tool.FirstPick().has_value());
  EXPECT_EQ(tool.StatusText(), "Click the solid group or component to cut with.");
}

TEST(SolidTool, ARefusedOperationKeepsTheModelAndBothPicks) {
  Boxes s(SolidOperation::Split);
  s.tool.Activate(s.Context());
  ASSERT_TRUE(s.Click(kOnA).has_value());
  const std::string before = s.Dump();
  // Compared as well as the dump, because a step that changed nothing would still show up in the
  // undo history.
  const std::uint64_t undoCount = s.Model().GetUndoCount();
  auto refused = s.Click(kOnC);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            (ToolError{6, "Could not Split: the solids do not overlap, so there is nothing to split"}));
  EXPECT_EQ(s.Dump(), before);
  EXPECT_EQ(s.Model().GetUndoCount(), undoCount);
  EXPECT_EQ(s.tool.FirstPick(), std::optional<model::DrawingElement>(s.a));
  // The refused solid stays hovered and A stays picked, so the user can go on from the same state.
  ASSERT_TRUE(s.tool.Hovered().has_value());
  EXPECT_EQ(s.tool.Hovered()->entity, s.c);
  EXPECT_EQ(s.selection.Elements(), std::vector<model::DrawingElement>{s.a});
  // The next click can retry with another solid.
  auto retried = s.Click(kOnB);
  ASSERT_TRUE(retried.has_value()) << retried.error().message;
  // A and B do overlap, so the same first pick now gives the three pieces of a Split.
  EXPECT_EQ(s.selection.Elements().size(), 3u);
}

TEST(SolidTool, WhatIsNoClick) {
  Boxes s(SolidOperation::Union);
  s.tool.Activate(s.Context());
  // Pressed and released more than 4 pixels apart.
  const P2 at = s.Screen(kOnA);
  // Three pixels on both axes make a distance of about 4.24, just over the limit, so nothing is
  // picked. The call itself still succeeds.
  ASSERT_TRUE(s.ClickAt(at, {at.x + 3.0f, at.y + 3.0f}).has_value());
  EXPECT_FALSE(s.tool.FirstPick().has_value());
  ASSERT_TRUE(s.ClickAt(at, {at.x + 4.0f, at.y}).has_value());  // 4 px is still a click
  EXPECT_TRUE(s.tool.FirstPick().has_value());
  // The first pick again and empty space do nothing.
  const std::string before = s.Dump();
  // A cannot be combined with itself, and clicking it again does not unpick it either.
  ASSERT_TRUE(s.Click(kOnA).has_value());
  ASSERT_TRUE(s.Click(kNothing).has_value());
  EXPECT_EQ(s.Dump(), before);
  EXPECT_EQ(s.tool.FirstPick(), std::optional<model::DrawingElement>(s.a));
  // A release without a press is no click either.
  ASSERT_TRUE(s.tool.OnLeftButtonUp(s.Context(), 0, s.Screen(kOnB)).has_value());
  EXPECT_EQ(s.Dump(), before);
}

TEST(SolidTool, EscapeDropsTheFirstPickFromTheSelection) {
  Boxes s(SolidOperation::Subtract);
  s.tool.Activate(s.Context());
  ASSERT_TRUE(s.Click(kOnA).has_value());
  // C is added behind the tool's back. Escape may remove only what the tool itself selected, so C
  // has to survive it.
  ASSERT_TRUE(s.selection.Add(s.c).has_value());
  s.tool.Cancel(s.Context(), CancelReason::Escape);
  EXPECT_FALSE(s.tool.FirstPick().has_value());
  EXPECT_EQ(s.selection.Elements(), std::vector<model::DrawingElement>{s.c});
  EXPECT_EQ(s.tool.StatusText(), "Click the solid group or component to cut with.");
  // A first pick that leaves the selection is dropped at the next event.
  ASSERT_TRUE(s.Click(kOnB).has_value());
  s.selection.Clear();
  // The tool is not told about the cleared selection; it finds out when this move reaches it.
  ASSERT_TRUE(s.Move(kOnC).has_value());
  EXPECT_FALSE(s.tool.FirstPick().has_value());
}

TEST(SolidTool, AnOpenBoxIsRefusedWithItsReasonUntilThePointerLeavesIt) {
  Boxes s(SolidOperation::Union);
  s.tool.Activate(s.Context());
  ASSERT_TRUE(s.Move(kInO).has_value());
  ASSERT_TRUE(s.tool.Hovered().has_value());
  EXPECT_TRUE(s.tool.IsHoverRejected());
  const std::string status(s.tool.StatusText());
  EXPECT_EQ(status, "A group is not a closed solid; each of its edges must join exactly two faces.");
  EXPECT_EQ(s.view.CursorTooltip(), "Not a solid");
  // Clicking it picks nothing; the outline is not drawn for it.
  ASSERT_TRUE(s.Click(kInO).has_value());
  EXPECT_FALSE(s.tool.FirstPick().has_value());
  // Emptied first, so that whatever is found afterwards can only come from this Draw call.
  s.view.ResetOverlay();
  s.tool.Draw(s.Context());
  EXPECT_TRUE(s.view.OverlayItems().empty());
  // Leaving the box has to clear the rejection, the status text and the tooltip together, or the
  // reason would linger over empty space.
  ASSERT_TRUE(s.Move(kNothing).has_value());
  EXPECT_FALSE(s.tool.IsHoverRejected());
  EXPECT_EQ(s.tool.StatusText(), "Click the first solid group or component.");
  EXPECT_TRUE(s.view.CursorTooltip().empty());
}

TEST(SolidTool, AHoveredSolidIsOutlinedInBlueAndDiagnosedOncePerRevision) {
  Boxes s(SolidOperation::Union);
  s.tool.Activate(s.Context());
  ASSERT_TRUE(s.Move(kOnC).has_value());
  // Counted after the first hover, so the diagnosis of C is already included and only later ones
  // make a difference.
  const std::uint64_t diagnosed = s.tool.Diagnoses();
  ASSERT_TRUE(s.Move({3.6, 0.6, 1}).has_value());
  EXPECT_EQ(s.tool.Diagnoses(), diagnosed);  // the same container, the same revision
  s.view.ResetOverlay();
  s.tool.Draw(s.Context());
  bool outlined = false;
  for (const viewport::OverlayItem& item : s.view.OverlayItems()) {
    const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
    if (primitive == nullptr) continue;
    outlined = true;
    // Two end points for each edge: 12 × 2 = 24.
    EXPECT_EQ(primitive->points.size(), 24u);  // the twelve edges of C
    for (const P3& p : primitive->points) {
      // Between x = 3 and x = 4 there is only C, since B already ends at 1.5, so the range proves
      // whose outline it is.
      EXPECT_GE(p.x, 3 - 1e-9);
      EXPECT_LE(p.x, 4 + 1e-9);
    }
  }
  // Without this check an empty overlay would pass, because the loop would have nothing to test.
  EXPECT_TRUE(outlined);
  ASSERT_TRUE(s.Move(kOnB).has_value());
  EXPECT_EQ(s.tool.Diagnoses(), diagnosed + 1);
}

// The first pick was selected through the instance I1 of the definition that holds A and B,
// while the tool edits inside I2, another instance of it; I1 is then erased, so the selection
// can no longer take the result. The step is committed all the same: the answer carries its
// change set and the refusal shows as the status.
TEST(SolidTool, AResultTheSelectionRefusesStillAnswersWithTheChangeSet) {
  model::topology_testing::TopologyModel m;
  const model::Group a = AddSolidGroup(m, BoxMesh({0, 0, 0}, {1, 1, 1}));
  const model::Group b = AddSolidGroup(m, BoxMesh({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}));
  std::optional<model::ComponentInstance> i1, i2;
  {
    auto operation = m.GetModel().BeginOperation("setup");
    ASSERT_TRUE(operation.has_value());
    const std::vector<model::DrawingElement> both = {a, b};
    // Moves both groups into the definition; the instance returned here is I1, in the place where
    // they stood.
    auto made = m.Root().AddComponent(*operation, both, "Pair");
    ASSERT_TRUE(made.has_value()) << made.error().message;
    i1 = *made;
    // I2 shows the same definition shifted by 10 along x, so A's top at (0.2, 0.2, 1) is clicked
    // at (10.2, 0.2, 1) and B's at (11.3, 1.3, 1.5).
    auto placed = m.Root().AddInstance(*operation, i1->Definition(), Transform::Translation({10, 0, 0}));
    ASSERT_TRUE(placed.has_value()) << placed.error().message;
    i2 = *placed;
    ASSERT_TRUE(operation->Commit().has_value());
  }
  const model::InstancePath root = *model::InstancePath::Root(m.GetModel());
  const model::InstancePath inside = *root.Append(*i2);
  // The selection runs through I1 while the edit path above runs through I2. Both lead to the same
  // definition, which is why the first pick is still accepted.
  model::Selection selection(*root.Append(*i1));
  viewport::View view;
  view.Camera() = model::Camera({10.75, 0.75, 20}, {10.75, 0.75, 0}, {0, 1, 0}, true, 20.0);
  view.SetSize({600, 600}, {600, 600}, 1.0f);
  ASSERT_TRUE(view.BindModel(m.GetModel()).has_value());
  const ToolContext context{view, EditBinding{m.GetModel(), selection, inside}};
  SolidTool tool(SolidOperation::Subtract);
  tool.Activate(context);
  // Does not refresh the query scene after the release, so a test that changes the model between
  // clicks has to do it.
  const auto click = [&](const P3& p) {
    const P2 at = *view.ProjectToScreen(p);
    EXPECT_TRUE(tool.OnPointerMove(context, 0, at).has_value());
    EXPECT_TRUE(tool.OnLeftButtonDown(context, 0, at).has_value());
    return tool.OnLeftButtonUp(context, 0, at);
  };
  ASSERT_TRUE(click({10.2, 0.2, 1}).has_value());
  ASSERT_TRUE(tool.FirstPick().has_value());
  {
    auto operation = m.GetModel().BeginOperation("Erase");
    ASSERT_TRUE(operation.has_value());
    // The definition lives on through I2, so A and B can still be combined; only the selection's
    // path is broken.
    ASSERT_TRUE(m.Root().Erase(*operation, *i1).has_value());
    auto committed = operation->Commit();
    ASSERT_TRUE(committed.has_value());
    // The erase happened outside the tool, so the view has to be given its change set before the
    // next click is resolved.
    auto next = view.PrepareQueryScene(m.GetModel(), &*committed);
    ASSERT_TRUE(next.has_value());
    view.InstallQueryScene(std::move(*next));
  }
  // Read after the erase, so the difference of one below counts the Subtract alone.
  const std::uint64_t undoCount = m.GetModel().GetUndoCount();
  auto combined = click({11.3, 1.3, 1.5});
  // The answer must be a success: an error would lose the change set of a step that is already in
  // the model.
  ASSERT_TRUE(combined.has_value()) << combined.error().message;
  EXPECT_TRUE(combined->handled);
  ASSERT_TRUE(combined->changeSet.has_value());
  EXPECT_TRUE(combined->changeSet->IsFor(m.GetModel()));
  EXPECT_EQ(m.GetModel().GetUndoCount(), undoCount + 1);
  EXPECT_EQ(m.GetModel().GetUndoName(), std::optional<std::string>("Subtract"));
  EXPECT_EQ(tool.StatusText(), "selected element does not belong to the active context");
  // Unlike after a refused operation, pick and hover are dropped, because the step did go through
  // and consumed both solids.
  EXPECT_FALSE(tool.FirstPick().has_value());
  EXPECT_FALSE(tool.Hovered().has_value());
}

}  // namespace
}  // namespace tools
