// The Paint tool: what a click paints (a face, the group it lies in, nothing for an edge in
// the context or a drag), the texture it carries, what Alt and the material picker pick, and
// its refusals. Each edit is one undo step "Paint" and undoing it gives the old model back.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/EditSupport.h"
#include "tools/PaintTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using Pixel = cgmath::Point2<float>;
using model::edit_testing::ExactDump;

constexpr PaintColor kColor{0.25f, 0.55f, 0.85f, 1.0f};
// The same four numbers as kColor in the model's own type. The tool is given one and the expected
// edits use the other, so the two must be changed together.
constexpr model::Color kModelColor{0.25f, 0.55f, 0.85f, 1.0f};
// The placements of the textured face A and of face B (inches; scaled and moved).
const model::UvTransform kPlacementA{{0.5, 0.0, 0.0, 0.0, 0.5, 0.0, 3.0, 1.0, 1.0}};
// Differs from kPlacementA, so a test can tell whether B kept its own placement, took over A's or
// lost it.
const model::UvTransform kPlacementB{{2.0, 0.0, 0.0, 0.0, 2.0, 0.0, -1.0, 4.0, 1.0}};

// The tool holds a pointer to this object, and tests set the fields after the tool has been made.
// The values must therefore be read at the time of the click, and the object must outlive the
// tool.
struct FixedPaint : PaintSource {
  std::optional<PaintColor> color = kColor;
  std::optional<model::Material> material;
  std::optional<PaintRecord> record;

  std::optional<PaintColor> CurrentPaint() const override { return color; }
  std::optional<model::Material> CurrentMaterial() const override { return material; }
  std::optional<PaintRecord> CurrentPaintRecord() const override { return record; }
};

model::Face AddFace(model::ModelBuilder& b, const model::Entities& context, const model::testing::Loop3& outer,
                    const std::optional<model::Material>& material, const std::optional<model::UvTransform>& placement) {
  const model::Loop loop = model::testing::AddLoopOf(b, context, outer);
  return b.AddFace(context, std::span(&loop, 1), material, model::Visibility::Visible, placement);
}

// Makes two new vertices for each edge, so the edge stays free of the faces around it.
model::Edge AddEdge(model::ModelBuilder& b, const model::Entities& context, const P3& s, const P3& e) {
  return b.AddEdge(context, b.AddVertex(context, s), b.AddVertex(context, e), std::nullopt, {});
}

// Seen from (0, 0, 10) looking down, 90 degrees in 200 pixels: 10 pixels a unit at z = 0.
//   A: root face (−9, −9)–(−1, −1), textured Brick with kPlacementA;
//   B: root face (1, −9)–(9, −1), unpainted, with kPlacementB;
//   E1: root edge (1, 0)–(9, 0);
//   G: group painted Green holding face C (1, 1)–(9, 9), unpainted, and edge E2 (−8, 5)–(−2, 5).
struct PaintScene {
  // The handles come first: building the model fills them in.
  model::Material green;
  model::Material brick;
  model::Face a;
  model::Face b;
  model::Face c;
  model::Group g;
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;

  // The root path is taken from the finished model and the selection from the root path, so the
  // order of the members must stay as declared.
  PaintScene() : model(Build(*this)), root(*model::InstancePath::Root(model)), selection(root) {
    // The middle of the view is the origin, so B's centre (5, -5) appears 50 pixels to the right
    // of it and 50 below. Tests can therefore reason about distances in whole pixels.
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    Rebind();
  }

  static model::Model Build(PaintScene& s) {
    using model::testing::Rectangle;
    model::ModelBuilder m = model::testing::MakeBuilder();
    s.green = m.AddMaterial("Green", {0, 1, 0, 1}, std::nullopt);
    s.brick = m.AddMaterial("Brick", {0.5f, 0.2f, 0.1f, 1}, model::ImageTexture{{1, 2, 3, 4}, 2.0, 2.0});
    s.a = AddFace(m, m.RootContext(), Rectangle(-9, -9, -1, -1, 0), s.brick, kPlacementA);
    // B has a placement but no material. This lets the tests see what painting does to a placement
    // that was there before.
    s.b = AddFace(m, m.RootContext(), Rectangle(1, -9, 9, -1, 0), std::nullopt, kPlacementB);
    AddEdge(m, m.RootContext(), {1, 0, 0}, {9, 0, 0});
    const model::ComponentDefinition own = m.AddDefinition("", {});
    // C and E2 belong to the group's definition, not to the root. The group is placed with the
    // identity, so their coordinates are the same in both, yet a click on them reaches the root
    // only through the group.
    s.c = AddFace(m, own.Entities(), Rectangle(1, 1, 9, 9, 0), std::nullopt, std::nullopt);
    AddEdge(m, own.Entities(), {-8, 5, 0}, {-2, 5, 0});
    s.g = m.AddGroup(m.RootContext(), "", own, cgmath::Affine3<double>::Identity(), s.green, model::Visibility::Visible);
    auto built = m.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  void Rebind() { EXPECT_TRUE(view.BindModel(model).has_value()); }
  ToolContext Bound() { return ToolContext{view, EditBinding{model, selection, root}}; }
  // The point must be in view, since the result is used unchecked. Only the projection is
  // involved, so this also works after the model has been unbound from the view.
  Pixel At(const P3& p) const { return *view.ProjectToScreen(p); }
  std::string Dump() const { return ExactDump(*model.State()); }
  /// Tombstones past `tableEnd` (entities an undone edit made) left out.
  std::string Dump(std::uint64_t tableEnd) const { return ExactDump(*model.State(), tableEnd); }

  // A press at `press` and a release at `release` with the given modifiers.
  ToolAnswer Click(PaintTool& tool, Pixel press, Pixel release, Modifiers atPress = 0, Modifiers atRelease = 0) {
    // The press only has to be accepted; the answer worth checking is the one to the release,
    // where the tool paints or picks. Modifiers are given separately because Alt may be held at
    // just one of the two.
    EXPECT_TRUE(tool.OnLeftButtonDown(Bound(), atPress, press).value_or(ToolResult()).handled);
    return tool.OnLeftButtonUp(Bound(), atRelease, release);
  }
};

const P3 kCenterA{-5, -5, 0};
const P3 kCenterB{5, -5, 0};
// B ends at y = -1 and C starts at y = 1, so this point is 10 pixels from both and only the edge
// is near it.
const P3 kOnE1{5, 0, 0};
const P3 kCenterC{5, 5, 0};
const P3 kOnE2{-5, 5, 0};
// A ends 15 pixels below this point, E2 is 45 pixels above it, and E1 starts 60 pixels to the
// right, so nothing is within reach.
const P3 kEmpty{-5, 0.5, 0};

// The model after `edit`, made by hand on a fresh scene inside one operation.
std::string DumpAfter(const std::function<void(PaintScene&, model::ModelOperation&)>& edit) {
  // Building the scene the same way twice gives the same entities in the same order, so the two
  // dumps can be compared as text. The edit receives this scene and must use its handles, not
  // those of the scene under test.
  PaintScene expected;
  auto operation = expected.model.BeginOperation("Paint");
  EXPECT_TRUE(operation.has_value());
  edit(expected, *operation);
  EXPECT_TRUE(operation->Commit().has_value());
  return expected.Dump();
}

TEST(PaintToolTest, AClickPaintsTheFaceOrTheContainerUnderItInOneUndoStep) {
  using Edit = std::function<void(PaintScene&, model::ModelOperation&)>;
  // The sample of a face in the plane z = 0 with no placement: it carries the default
  // projection onto B, which then keeps no placement of its own.
  const PaintRecord plainRecord{};
  // The edit describes the expected result through direct model calls, which keeps the expectation
  // independent of the tool's own code.
  struct Case {
    const char* name;
    bool brick;                         // the current material is Brick (else only the colour)
    // Without a record only the material is set, and the face keeps the placement it had; with
    // one, the placement is replaced or cleared.
    std::optional<PaintRecord> record;  // current record, with Brick
    P3 press;
    Pixel releaseOffset;
    Edit edit;  // none: the model stays as it was
  };
  // The two release cases mark the limit between a click and a drag: 4.0 pixels still paints, 4.1
  // does not. Where the edit is null, the click is still handled but must leave the model alone.
  const Case cases[] = {
      {"a face, with the colour", false, std::nullopt, kCenterB, {0, 0},
       [](PaintScene& s, model::ModelOperation& op) { ASSERT_TRUE(s.b.PaintColor(op, kModelColor)); }},
      {"a face, with a material and no record", true, std::nullopt, kCenterB, {0, 0},
       [](PaintScene& s, model::ModelOperation& op) { ASSERT_TRUE(s.b.SetMaterial(op, s.brick)); }},
      {"a face in a group paints the group", false, std::nullopt, kCenterC, {0, 0},
       [](PaintScene& s, model::ModelOperation& op) { ASSERT_TRUE(s.g.PaintColor(op, kModelColor)); }},
      {"an edge in a group paints the group", false, std::nullopt, kOnE2, {0, 0},
       [](PaintScene& s, model::ModelOperation& op) { ASSERT_TRUE(s.g.PaintColor(op, kModelColor)); }},
      {"released 4.0 px away", false, std::nullopt, kCenterB, {4.0f, 0},
       [](PaintScene& s, model::ModelOperation& op) { ASSERT_TRUE(s.b.PaintColor(op, kModelColor)); }},
      {"released 4.1 px away", false, std::nullopt, kCenterB, {0, 4.1f}, nullptr},
      {"an edge in the context", false, std::nullopt, kOnE1, {0, 0}, nullptr},
      {"empty space", false, std::nullopt, kEmpty, {0, 0}, nullptr},
      // B lies in A's plane: the carried placement continues A's texture, kPlacementA.
      {"a textured material carries its placement", true, std::nullopt, kCenterB, {0, 0},
       [](PaintScene& s, model::ModelOperation& op) {
         ASSERT_TRUE(s.b.SetMaterial(op, s.brick));
         ASSERT_TRUE(s.b.SetTexturePlacement(op, kPlacementA));
       }},
      {"an identity placement is cleared", true, plainRecord, kCenterB, {0, 0},
       [](PaintScene& s, model::ModelOperation& op) {
         ASSERT_TRUE(s.b.SetMaterial(op, s.brick));
         ASSERT_TRUE(s.b.SetTexturePlacement(op, std::nullopt));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintScene scene;
    FixedPaint paint;
    PaintTool tool(&paint, false);
    if (c.brick) {
      paint.material = scene.brick;
      paint.record = c.record;
      // This case cannot keep its record in the table, because it has to come from a pick on the
      // scene built for this run. Picking first and painting next also tests the two halves of the
      // tool together.
      if (std::string(c.name) == "a textured material carries its placement") {
        // The record the tool picked from A with an Alt-click.
        const ToolAnswer picked = scene.Click(tool, scene.At(kCenterA), scene.At(kCenterA), kAlt, kAlt);
        ASSERT_TRUE(picked.has_value());
        ASSERT_EQ(picked->request.index(), 2u);
        paint.record = std::get<PaintPickRequest>(picked->request).record;
        ASSERT_TRUE(paint.record.has_value());
      }
    }
    const std::string before = scene.Dump();
    // The size of the table before the edit. After the undo it is the limit for the dump, so
    // entries left behind by the edit do not count as a difference.
    const std::uint64_t tableEnd = scene.model.State()->EntityCount();
    const std::uint64_t undoCount = scene.model.GetUndoCount();
    const Pixel press = scene.At(c.press);
    const ToolAnswer answer = scene.Click(tool, press, {press.x + c.releaseOffset.x, press.y + c.releaseOffset.y});
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_TRUE(answer->handled);
    // Index 0 means the answer carries no pick request, so a paint click does not also change the
    // current material.
    EXPECT_EQ(answer->request.index(), 0u);
    EXPECT_FALSE(answer->nextTool.has_value());
    if (!c.edit) {
      EXPECT_FALSE(answer->changeSet.has_value());
      EXPECT_EQ(scene.Dump(), before);
      EXPECT_EQ(scene.model.GetUndoCount(), undoCount);
      continue;
    }
    EXPECT_TRUE(answer->changeSet.has_value());
    // The whole table is compared here, without a limit, so anything extra that the tool created
    // would show up too.
    EXPECT_EQ(scene.Dump(), DumpAfter(c.edit));
    EXPECT_EQ(scene.model.GetUndoCount(), undoCount + 1);
    EXPECT_EQ(scene.model.GetUndoName(), "Paint");
    ASSERT_TRUE(scene.model.Undo().has_value());
    EXPECT_EQ(scene.Dump(tableEnd), before);
  }
}

TEST(PaintToolTest, AltOrThePickerPicksThePaintAndLeavesTheModel) {
  struct Case {
    const char* name;
    bool picker;
    Modifiers atPress;
    // Alt at either end of the click is enough to pick, which is why the first two cases hold it
    // at one end only.
    Modifiers atRelease;
    P3 at;
    bool brick;   // picks Brick with A's record; else the material below
    bool green;   // picks Green (else nothing)
  };
  // An unpainted face or edge takes the paint of the group around it. B has no painted container,
  // so picking there gives no material.
  const Case cases[] = {
      {"Alt at press only", false, kAlt, 0, kCenterA, true, false},
      {"Alt at release only", false, 0, kAlt, kCenterA, true, false},
      {"the picker", true, 0, 0, kCenterA, true, false},
      {"an unpainted face in a painted group", false, kAlt, kAlt, kCenterC, false, true},
      {"an edge in a painted group, the picker", true, 0, 0, kOnE2, false, true},
      {"an unpainted face with no painted container", false, kAlt, kAlt, kCenterB, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintScene scene;
    FixedPaint paint;
    PaintTool tool(&paint, c.picker);
    const std::string before = scene.Dump();
    const ToolAnswer answer = scene.Click(tool, scene.At(c.at), scene.At(c.at), c.atPress, c.atRelease);
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_TRUE(answer->handled);
    EXPECT_FALSE(answer->changeSet.has_value());
    EXPECT_EQ(scene.Dump(), before);
    // The picker hands over to tool 17 after one pick, while Alt in the Paint tool keeps that tool
    // active.
    EXPECT_EQ(answer->nextTool, c.picker ? std::optional<ToolId>(17) : std::nullopt);
    // Index 2 is the pick request. It is sent even when there is nothing to pick, with an empty
    // material, so the host can tell that from a click that did not pick.
    ASSERT_EQ(answer->request.index(), 2u);
    const PaintPickRequest& request = std::get<PaintPickRequest>(answer->request);
    if (c.brick) {
      EXPECT_EQ(request.material, scene.brick);
      ASSERT_TRUE(request.record.has_value());
      // The record keeps the placement together with the normal of the face it came from, here
      // straight up. Both are needed to carry the texture on to another face.
      EXPECT_EQ(request.record->placement, kPlacementA);
      EXPECT_EQ(request.record->normal, (cgmath::Vector3<double>{0, 0, 1}));
    } else {
      EXPECT_EQ(request.material, c.green ? std::optional(scene.green) : std::nullopt);
      // Paint taken from a group has no face placement behind it, so there is nothing to record.
      EXPECT_FALSE(request.record.has_value());
    }
  }
}

TEST(PaintToolTest, AltIsTrackedByEveryEventAndForgottenOnCancel) {
  FixedPaint paint;
  PaintTool tool(&paint, false);
  PaintScene scene;
  const ToolContext context = scene.Bound();
  const std::string painting = "Click a face or object to paint. Alt-click picks a material. Escape cancels.";
  const std::string picking = "Click a surface to pick its material. Escape cancels.";
  EXPECT_EQ(tool.StatusText(), painting);

  // Here the modifiers are 0, so the Alt key event alone must switch the tool to picking.
  EXPECT_TRUE(tool.OnKeyDown(context, ToolKey::Alt, false, 0)->handled);
  EXPECT_TRUE(tool.IsPickingMaterial());
  EXPECT_EQ(tool.StatusText(), picking);
  EXPECT_EQ(tool.Guidance().prompt, picking);
  EXPECT_TRUE(tool.OnKeyUp(context, ToolKey::Alt, 0)->handled);
  EXPECT_FALSE(tool.IsPickingMaterial());
  // S means nothing to the tool and stays unhandled, but its modifiers still count. This catches
  // an Alt that was pressed while another window had the keyboard.
  EXPECT_FALSE(tool.OnKeyDown(context, ToolKey::S, false, kAlt)->handled);
  EXPECT_TRUE(tool.IsPickingMaterial());
  EXPECT_FALSE(tool.OnKeyUp(context, ToolKey::S, 0)->handled);
  EXPECT_FALSE(tool.IsPickingMaterial());
  EXPECT_TRUE(tool.OnPointerMove(context, kAlt, {10, 10})->handled);
  EXPECT_TRUE(tool.IsPickingMaterial());
  // Alt is still down as far as the last event said. Cancel has to clear it, or the next click
  // would pick instead of paint.
  tool.Cancel(context, CancelReason::Escape);
  EXPECT_FALSE(tool.IsPickingMaterial());

  // A cancelled press is dropped: the release paints nothing.
  const std::string before = scene.Dump();
  ASSERT_TRUE(tool.OnLeftButtonDown(context, 0, scene.At(kCenterB))->handled);
  // Suspend drops the press just as a cancel does. The release is still reported as handled, so it
  // does not fall through to the host as a stray click.
  tool.Suspend(context);
  const ToolAnswer released = tool.OnLeftButtonUp(context, 0, scene.At(kCenterB));
  ASSERT_TRUE(released.has_value());
  EXPECT_TRUE(released->handled);
  EXPECT_FALSE(released->changeSet.has_value());
  EXPECT_EQ(scene.Dump(), before);

  const ToolGuidance guidance = tool.Guidance();
  EXPECT_EQ(guidance.prompt, painting);
  ASSERT_EQ(guidance.keyHints.size(), 2u);
  EXPECT_EQ(guidance.keyHints[0].key, "ALT");
  EXPECT_EQ(guidance.keyHints[0].second, "CLICK");
  EXPECT_EQ(guidance.keyHints[0].action, "Pick material");
  EXPECT_EQ(guidance.keyHints[1].key, "ESC");
  EXPECT_EQ(guidance.keyHints[1].action, "Cancel");
}

// Escape leads out of the picker to tool 17. Choosing the picker again must not, or it could not
// stay active; the Paint tool itself never asks for another tool.
TEST(PaintToolTest, EscapeInThePickerReturnsToPaint) {
  FixedPaint paint;
  const PaintTool picker(&paint, true);
  const PaintTool painter(&paint, false);
  EXPECT_EQ(picker.ToolAfterCancel(CancelReason::Escape), std::optional<ToolId>(17));
  EXPECT_EQ(picker.ToolAfterCancel(CancelReason::Reselected), std::nullopt);
  EXPECT_EQ(painter.ToolAfterCancel(CancelReason::Escape), std::nullopt);
  EXPECT_TRUE(picker.IsPickingMaterial());
  EXPECT_FALSE(painter.IsPickingMaterial());
}

TEST(PaintToolTest, PickAndModelFailuresAreToolErrorsAndChangeNothing) {
  FixedPaint paint;
  {
    PaintScene scene;
    PaintTool tool(&paint, false);
    // The press does not need the model, so Click still finds it handled; the failure comes from
    // the pick at the release.
    scene.view.UnbindModel();
    const ToolAnswer answer = scene.Click(tool, scene.At(kCenterB), scene.At(kCenterB));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), (ToolError{5, "view has no bound model"}));
  }
  {
    PaintScene scene;
    PaintTool tool(&paint, false);
    const std::string before = scene.Dump();
    // While this operation is open the model accepts no other, so the tool's own attempt to begin
    // one fails. The error must reach the caller with its text.
    auto open = scene.model.BeginOperation("Other");
    ASSERT_TRUE(open.has_value());
    const ToolAnswer answer = scene.Click(tool, scene.At(kCenterB), scene.At(kCenterB));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), (ToolError{6, "model operations cannot be nested"}));
    // Ends the outer operation before the dump, so the comparison shows that neither it nor the
    // refused click left anything behind.
    open->Abort();
    EXPECT_EQ(scene.Dump(), before);
  }
  {
    // Without a binding a click does nothing.
    PaintScene scene;
    PaintTool tool(&paint, false);
    const std::string before = scene.Dump();
    // The events are sent by hand because Click passes a context with a binding.
    ASSERT_TRUE(tool.OnLeftButtonDown(ToolContext{scene.view, std::nullopt}, 0, scene.At(kCenterB))->handled);
    const ToolAnswer answer = tool.OnLeftButtonUp(ToolContext{scene.view, std::nullopt}, 0, scene.At(kCenterB));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->handled);
    EXPECT_EQ(scene.Dump(), before);
  }
}

}  // namespace
}  // namespace tools
