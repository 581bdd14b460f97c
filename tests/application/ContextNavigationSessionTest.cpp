// The session's navigation requests: entering and leaving through requests, the Outliner's
// clicks and menu, and the edit path following model and display changes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "application/support/SessionFixture.h"
#include "application/support/ViewportInputs.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "support/ScratchFolder.h"

namespace application {
namespace {

using P3 = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;
using Elements = std::vector<model::DrawingElement>;

// Gives each test a model with the root holding house, and house holding one edge, the group door
// and the hidden group attic. The tests drive the session through requests and then compare its
// edit path, selection and frame snapshot. The rubber band serves as a probe: while it is drawn,
// the tool's operation is alive, and when it is gone, the operation was cancelled.
class ContextNavigationSession : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    model::Model& model = session.GetModel();
    auto op = model.BeginOperation("Build");
    ASSERT_TRUE(op.has_value());
    model::Entities root = model.RootContext();
    house = *root.AddGroup(*op);
    // The shift makes house's own coordinates differ from the world's, so a bounds check can tell
    // which of them were used.
    ASSERT_TRUE(house.SetTransformation(*op, Affine::Translation({2, 0, 0})).has_value());
    model::Entities inside = house.Definition().Entities();
    // This edge gives house its extent, from (0, 0, 0) to (4, 3, 2).
    ASSERT_TRUE(inside.AddEdge(*op, {0, 0, 0}, {4, 3, 2}, std::nullopt, model::FaceFill{}).has_value());
    door = *inside.AddGroup(*op);
    attic = *inside.AddGroup(*op);
    ASSERT_TRUE(attic.SetHidden(*op, true).has_value());
    ASSERT_TRUE(op->Commit().has_value());
    Frame();
  }

  // The path is built anew from the session's current model on each call, so it can still be used
  // after another project has been opened. InHouse() cannot, as it relies on the house made in
  // SetUp.
  model::InstancePath Root() { return *model::InstancePath::Root(session.GetModel()); }
  model::InstancePath InHouse() { return *Root().Append(house); }

  void Run(const gui::AppRequest& request) {
    // A failed assertion in this helper leaves only the helper; the calling test goes on with its
    // next line.
    auto done = session.Execute(request);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }

  /// Starts a rubber band with the Select tool; its rectangle is the tool's preview.
  void StartRubberBand() {
    using testing::Pointer;
    session.HandleViewportInput(Pointer(ViewportInputKind::MouseMove, 100, 100), kCaptureNone, kWidth, kHeight, 1.0f);
    session.HandleViewportInput(Pointer(ViewportInputKind::MouseDown, 100, 100, ViewportButton::Left), kCaptureNone,
                                kWidth, kHeight, 1.0f);
    // No release is sent, so the band from (100, 100) to (300, 250) stays in progress until
    // something cancels it.
    session.HandleViewportInput(Pointer(ViewportInputKind::MouseMove, 300, 250), kCaptureNone, kWidth, kHeight, 1.0f);
  }
  bool ToolDrawsSomething() { return !session.BuildFrameSnapshot().view_items.empty(); }

  model::Group house;
  model::Group door;
  model::Group attic;
};

TEST_F(ContextNavigationSession, RequestsEnterAndLeaveAndTheFrameDrawsTheBox) {
  EXPECT_TRUE(session.BuildFrameSnapshot().boundary_items.empty());
  Run(EnterContextAction{InHouse()});
  EXPECT_EQ(session.EditPath(), InHouse());
  // The selection has to move into the new context together with the edit path; otherwise elements
  // picked there would belong to another context.
  EXPECT_EQ(session.GetSelection().Context(), InHouse());
  EXPECT_EQ(session.CurrentToolId(), 3u);
  const drawing::FrameSnapshot frame = session.BuildFrameSnapshot();
  EXPECT_EQ(frame.boundary_items.size(), 1u);
  // The root contributes no id, so one open group gives a list of one.
  EXPECT_EQ(frame.edit_path_ids, std::vector<std::uint64_t>{house.Id().GetValue()});
  const ContextBoundary& boundary = session.Navigation().Boundary();
  ASSERT_TRUE(boundary.bounds.has_value());
  // The bounds are in house's own coordinates: the corner is the edge's end at (4, 3, 2), not (6,
  // 3, 2) as it would be in the world.
  EXPECT_EQ(boundary.bounds->max, P3(4, 3, 2));

  // The open path again: success, and the tool's operation goes on.
  StartRubberBand();
  ASSERT_TRUE(ToolDrawsSomething());
  Run(EnterContextAction{InHouse()});
  EXPECT_TRUE(ToolDrawsSomething());

  // Execute is called directly because Run would count the refusal as a failure. The refused
  // request must leave the edit path where it was.
  auto hidden = session.Execute(EnterContextAction{*InHouse().Append(attic)});
  ASSERT_FALSE(hidden.has_value());
  EXPECT_EQ(hidden.error().message, "Navigation target is hidden");
  EXPECT_EQ(session.EditPath(), InHouse());

  Run(LeaveContextAction{});
  EXPECT_TRUE(session.EditPath().IsRoot());
  EXPECT_TRUE(session.BuildFrameSnapshot().boundary_items.empty());
  Run(LeaveContextAction{});  // nothing at the root
  EXPECT_TRUE(session.EditPath().IsRoot());
}

TEST_F(ContextNavigationSession, OutlinerClicksOpenTheParentAndSelectByModifiers) {
  const model::InstancePath doorPath = *InHouse().Append(door);
  // The path names the clicked item, but the context opened is its parent: clicking door opens
  // house and selects door in it. With no modifiers (0) the click replaces the selection.
  Run(SelectOutlinerItemAction{doorPath, 0});
  EXPECT_EQ(session.EditPath(), InHouse());
  EXPECT_EQ(session.GetSelection().Elements(), Elements{door});
  // Shift toggles, Ctrl adds, both remove; the context stays.
  Run(SelectOutlinerItemAction{doorPath, 2});
  EXPECT_TRUE(session.GetSelection().Elements().empty());
  Run(SelectOutlinerItemAction{doorPath, 1});
  EXPECT_EQ(session.GetSelection().Elements(), Elements{door});
  Run(SelectOutlinerItemAction{doorPath, 3});
  EXPECT_TRUE(session.GetSelection().Elements().empty());

  // The row's menu selects the row's instance when it is not selected yet.
  Run(OpenOutlinerMenuAction{*Root().Append(house), 10.0f, 20.0f});
  EXPECT_TRUE(session.EditPath().IsRoot());
  EXPECT_EQ(session.GetSelection().Elements(), Elements{house});

  // The root path names no instance and has no parent to open, so there is nothing to select.
  auto refused = session.Execute(SelectOutlinerItemAction{Root(), 0});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "Invalid navigation target");
}

TEST_F(ContextNavigationSession, AChangeThatRemovesTheOpenContextClimbsOutAndCancelsTheTool) {
  Run(EnterContextAction{*InHouse().Append(door)});
  // A change elsewhere keeps the path and the tool's operation.
  StartRubberBand();
  ASSERT_TRUE(ToolDrawsSomething());
  // The edge goes to the root while door is open, so the session must judge whether the path
  // survives and not simply reset it on every change.
  auto unrelated = session.RunQuietTask([](document::DocumentTask& task) -> document::TaskResult {
    auto op = task.model.BeginOperation("Line");
    model::Entities root = task.model.RootContext();
    EXPECT_TRUE(root.AddEdge(*op, {9, 9, 0}, {9, 8, 0}, std::nullopt, {}).has_value());
    EXPECT_TRUE(op->Commit().has_value());
    return {};
  });
  ASSERT_TRUE(unrelated.has_value());
  EXPECT_EQ(session.EditPath(), *InHouse().Append(door));
  EXPECT_TRUE(ToolDrawsSomething());

  // Erasing the open group moves the edit path to its parent and ends the rubber band.
  const model::Group doorGroup = door;
  auto erased = session.RunQuietTask([doorGroup](document::DocumentTask& task) -> document::TaskResult {
    auto op = task.model.BeginOperation("Erase");
    const model::DrawingElement element = doorGroup;
    EXPECT_TRUE(doorGroup.Definition().IsValid());
    // The task's context is door itself, but a group is erased from the entities that contain it,
    // hence the step up to the parent.
    model::Entities parent = task.context.path.Parent()->Context();
    EXPECT_TRUE(parent.EraseElements(*op, std::span(&element, 1)).has_value());
    EXPECT_TRUE(op->Commit().has_value());
    return {};
  });
  ASSERT_TRUE(erased.has_value());
  // The path climbs only as far as it must: house still exists, so it stops there and does not go
  // to the root.
  EXPECT_EQ(session.EditPath(), InHouse());
  EXPECT_FALSE(ToolDrawsSomething());
}

// Entering a group whose definition is shared first gives it a definition of its own, as a step
// that can be undone. Undoing that step while the group is open takes away the definition being
// edited, although the group itself remains.
TEST_F(ContextNavigationSession, UndoingTheCopyOfASharedGroupLeavesIt) {
  // Two groups of one definition, as a file holds them.
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::ComponentDefinition shared = builder.AddDefinition("", {});
  const model::Entities inside = shared.Entities();
  builder.AddEdge(inside, builder.AddVertex(inside, {0, 0, 0}), builder.AddVertex(inside, {1, 1, 1}), std::nullopt, {});
  for (double x : {0.0, 5.0}) {
    builder.AddGroup(builder.RootContext(), "", shared, Affine::Translation({x, 0, 0}), std::nullopt,
                     model::Visibility::Visible);
  }
  auto built = builder.Finish();
  ASSERT_TRUE(built.has_value()) << built.error().message;
  const testing_support::ScratchFolder folder("navigation");
  const std::filesystem::path file = folder.path() / "twins.plen";
  WriteProjectAt(file, *built, std::nullopt);
  ASSERT_TRUE(session.Open(file).has_value());
  // The load waits for this answer, so it must come between Open and FinishLoad.
  ASSERT_TRUE(session.ResolvePendingReplacement(true).has_value());  // the house is unsaved
  ASSERT_TRUE(FinishLoad());
  ASSERT_EQ(session.GetModel().RootContext().Groups().size(), 2u);

  const model::Group first = session.GetModel().RootContext().Groups().front();
  // The id is kept from before entering, to show that entering changes the definition and that
  // undo restores this very one.
  const model::EntityId definition = first.Definition().Id();
  Run(EnterContextAction{*Root().Append(first)});
  EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Make group unique"));
  EXPECT_NE(first.Definition().Id(), definition);
  EXPECT_EQ(session.EditPath(), *Root().Append(first));
  StartRubberBand();
  ASSERT_TRUE(ToolDrawsSomething());

  Run(UndoAction{});
  EXPECT_EQ(first.Definition().Id(), definition);
  // The path through first would still name an existing group, but its contents are shared again;
  // staying there would let an edit reach both twins.
  EXPECT_TRUE(session.EditPath().IsRoot());
  EXPECT_FALSE(ToolDrawsSomething());
}

TEST_F(ContextNavigationSession, HidingHiddenObjectsLeavesAHiddenContext) {
  // With hidden objects shown, attic can be entered, which the first test sees refused. Its own
  // hidden flag is not changed.
  Run(RevealHiddenAction{false, true, true});
  Run(EnterContextAction{*InHouse().Append(attic)});
  EXPECT_EQ(session.EditPath(), *InHouse().Append(attic));
  StartRubberBand();
  ASSERT_TRUE(ToolDrawsSomething());
  // The second flag goes back to false, so attic is hidden again and the path climbs to house, the
  // nearest context still visible.
  Run(RevealHiddenAction{false, false, true});
  EXPECT_EQ(session.EditPath(), InHouse());
  EXPECT_TRUE(session.GetSelection().Elements().empty());
  EXPECT_FALSE(ToolDrawsSomething());
  // The boundary must follow to house, whose edge gives it bounds; attic is empty and has none to
  // offer.
  EXPECT_TRUE(session.Navigation().Boundary().bounds.has_value());
}

}  // namespace
}  // namespace application
