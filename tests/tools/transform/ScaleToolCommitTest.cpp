// The Scale tool's commits: a drag and a typed value that amends it into one "Scale" step
// equal to the typed scale alone; mirrored scales that keep outward shells; scaled copies
// and typed copy counts that replace them in one "Scale Copy" step and become the selection
// in one change; the refusals of counts and of copy factors; the zero scale; a camera-facing
// component scaled with a face; the copy guard; and an undo that makes the tool start over.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "model/Entities.h"
#include "model/FacingCamera.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "tools/CopyArray.h"
#include "tools/ScaleTool.h"
#include "tools/ViewPixels.h"
#include "tools/transform/GripSupport.h"

namespace tools {
namespace {

using namespace grip_testing;
using Triple = ScaleTool::Triple;
using Rig = GripRig<ScaleTool>;

constexpr std::string_view kCountMessage = "Enter xN or /N with a whole count from 1 to 1000.";
constexpr std::string_view kCopyRangeMessage =
    "Copies need finite scale factors between 1e-9 and 1e9; division needs positive factors.";

Pixel GripPixel(Rig& r, const Triple& g) {
  EXPECT_TRUE(r.Move({1, 1}).has_value());
  const std::vector<Triple>& grips = r.tool.Grips();
  for (std::size_t i = 0; i < grips.size(); ++i) {
    if (grips[i] == g) return *ProjectToViewPixels(r.s.view, r.tool.GripPosition(i));
  }
  ADD_FAILURE() << "no such grip";
  return {};
}

void StartScaling(Rig& r, const Triple& g) {
  ASSERT_TRUE(r.Click(GripPixel(r, g)).has_value());
  ASSERT_EQ(r.tool.CurrentState(), ScaleTool::State::Scaling);
}

/// The world origin and x-axis length of a group.
std::pair<P3, double> Placement(const model::DrawingElement& element) {
  const Affine t = model::Group(element.State(), element.Id()).Transformation();
  return {t.Origin(), cgmath::Length(t.x_axis)};
}

void ExpectSelectionIs(const GripScene& s, const std::vector<model::DrawingElement>& expected) {
  ASSERT_EQ(s.selection.Elements().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(s.selection.Elements()[i] == expected[i]) << i;
}

TEST(ScaleToolCommit, ATypedValueAfterADragAmendsTheStepToTheTypedScaleAloneAndUndoRestoresExactly) {
  Rig r;
  r.s.Select(r.s.box);
  const std::uint64_t tableEnd = r.s.TableEnd();
  const std::string before = r.s.Dump();
  const Pixel corner = GripPixel(r, {1, 1, 1});
  const ToolAnswer dragged = r.Drag(corner, *ProjectToViewPixels(r.s.view, {1.5, 1.5, 1.5}));
  ASSERT_TRUE(dragged.has_value()) << dragged.error().message;
  ASSERT_TRUE(dragged->changeSet.has_value());
  EXPECT_NEAR(r.tool.Scale()[0], 1.5, 0.05);
  EXPECT_EQ(r.tool.Guidance().prompt, "Type a scale to adjust, or choose another grip.");
  const ToolAnswer typed = r.TypeAndEnter("2");
  ASSERT_TRUE(typed.has_value()) << typed.error().message;
  ASSERT_TRUE(typed->changeSet.has_value());
  EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
  EXPECT_EQ(r.s.model.GetUndoName(), "Scale");
  EXPECT_EQ(r.tool.ValueText(), "2.000");
  r.s.ExpectSound();

  // The same scale made at once on a fresh copy of the scene: about the opposite corner, by 2.
  GripScene expected;
  {
    auto operation = expected.model.BeginOperation("Scale");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(
        expected.model.RootContext().TransformEntities(*operation, expected.box, Affine::Scaling(2, 2, 2)).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  EXPECT_EQ(r.s.DumpTo(tableEnd), expected.DumpTo(tableEnd));

  ASSERT_TRUE(r.s.model.Undo().has_value());
  EXPECT_EQ(r.s.DumpTo(tableEnd), before);
}

TEST(ScaleToolCommit, NegativeFactorsMirrorAndKeepShellsOutward) {
  for (const char* text : {"-1", "-2, 1", "-50%"}) {
    SCOPED_TRACE(text);
    Rig r;
    r.s.Select(r.s.box);
    StartScaling(r, std::string_view(text) == "-2, 1" ? Triple{1, 1, 0} : Triple{1, 0, 0});
    const ToolAnswer committed = r.TypeAndEnter(text);
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    ASSERT_TRUE(committed->changeSet.has_value());
    EXPECT_LT(r.tool.Scale()[0], 0.0);
    r.s.ExpectSound();
    const cgmath::BBox3<double> bounds = r.s.BoxBounds();
    EXPECT_NEAR(bounds.max.x, 0.0, 1e-9);  // mirrored about the face x = 0
    EXPECT_NEAR(bounds.min.x, r.tool.Scale()[0], 1e-9);
  }
}

TEST(ScaleToolCommit, CopiesAndTypedCountsReplaceEachOtherInOneStepAndBecomeTheSelection) {
  Rig r;
  r.s.Select({r.s.crate});
  const auto [origin, unit] = Placement(r.s.crate);
  ASSERT_NEAR(unit, 1.0, 1e-12);
  ASSERT_TRUE(r.Key(ToolKey::Alt)->handled);
  EXPECT_TRUE(r.tool.IsCopyMode());
  EXPECT_EQ(r.tool.Guidance().prompt, "Choose a grip to make a scaled copy.");
  StartScaling(r, {1, 1, 1});  // the anchor is the crate's own origin corner
  const struct {
    const char* text;
    std::vector<double> sizes;
  } steps[] = {
      {"2", {2}}, {"x3", {2, 4, 8}}, {"/4", {1.25, 1.5, 1.75, 2}}, {"3x", {2, 4, 8}}, {"3/", {4.0 / 3.0, 5.0 / 3.0, 2}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    const std::uint64_t revision = r.s.selection.Revision();
    const ToolAnswer committed = r.TypeAndEnter(step.text);
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    ASSERT_TRUE(committed->changeSet.has_value());
    EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
    EXPECT_EQ(r.s.model.GetUndoName(), "Scale Copy");
    EXPECT_EQ(r.tool.Guidance().prompt, "Type a count to add copies.");
    const std::vector<model::DrawingElement>& copies = r.tool.LastCopies();
    ASSERT_EQ(copies.size(), step.sizes.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
      const auto [at, size] = Placement(copies[i]);
      ExpectNear(at, origin, 1e-9);
      EXPECT_NEAR(size, step.sizes[i], 1e-9) << i;
    }
    // The copies replace the selection in one change, in the order they were made.
    ExpectSelectionIs(r.s, copies);
    EXPECT_EQ(r.s.selection.Revision(), revision + 1);
    EXPECT_EQ(r.tool.CurrentState(), ScaleTool::State::Scaled);
    r.s.ExpectSound();
  }
  EXPECT_TRUE(Placement(r.s.crate).first == origin);  // the original stays

  // A press on a grip now resets the tool, which takes the copies as its targets.
  ASSERT_TRUE(r.Press(GripPixel(r, {1, 1, 1})).has_value());
  EXPECT_EQ(r.tool.Targets().elements.size(), 3u);
}

TEST(ScaleToolCommit, CountsAndCopyFactorsOutOfRangeAreRefusedAndChangeNothing) {
  const struct {
    const char* first;  // committed with copy on
    Triple grip;
    const char* text;
    std::string_view message;
    const char* box;
  } cases[] = {
      {"2", {1, 1, 1}, "x0", kCountMessage, ""},
      {"2", {1, 1, 1}, "x1001", kCountMessage, ""},
      {"2", {1, 1, 1}, "x", kCountMessage, ""},
      {"2", {1, 1, 1}, "x3 50%", kCountMessage, ""},
      {"-1", {1, 0, 0}, "/2", kCopyRangeMessage, "Scale out of range"},
      {"2", {1, 1, 1}, "x40", kCopyRangeMessage, "Scale out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rig r;
    r.s.Select({r.s.crate});
    ASSERT_TRUE(r.Key(ToolKey::Alt)->handled);
    StartScaling(r, c.grip);
    ASSERT_TRUE(r.TypeAndEnter(c.first)->changeSet.has_value());
    const std::uint64_t tableEnd = r.s.TableEnd();
    const std::string committed = r.s.Dump();
    ASSERT_TRUE(r.Type(c.text)->handled);
    EXPECT_EQ(r.tool.Message(), c.message);
    const ValueBoxState box = r.tool.ValueBox();
    EXPECT_EQ(box.label, "Copies");
    EXPECT_EQ(box.state, ValueBoxState::kRefused);
    if (*c.box != '\0') EXPECT_EQ(box.message, c.box);
    const ToolAnswer entered = r.Key(ToolKey::Enter);
    ASSERT_TRUE(entered.has_value());
    EXPECT_FALSE(entered->changeSet.has_value());
    EXPECT_EQ(r.s.DumpTo(tableEnd), committed);
    EXPECT_EQ(r.tool.LastCopies().size(), 1u);
  }

  // In Scaling a count is no value: its marker cannot start the text.
  Rig scaling;
  scaling.s.Select({scaling.s.crate});
  ASSERT_TRUE(scaling.Key(ToolKey::Alt)->handled);
  StartScaling(scaling, {1, 1, 1});
  EXPECT_FALSE(scaling.Type("x")->handled);
  EXPECT_FALSE(scaling.tool.IsTypingValue());

  Rig preview;
  preview.s.Select({preview.s.crate});
  ASSERT_TRUE(preview.Key(ToolKey::Alt)->handled);
  StartScaling(preview, {1, 1, 1});
  ASSERT_TRUE(preview.TypeAndEnter("2")->changeSet.has_value());
  ASSERT_TRUE(preview.Type("x3")->handled);
  const ValueBoxState box = preview.tool.ValueBox();
  EXPECT_EQ(box.label, "Copies");
  EXPECT_EQ(box.state, ValueBoxState::kTyping);
  EXPECT_EQ(box.message, "→ 3 copies");
}

TEST(ScaleToolCommit, AZeroScaleIsRefusedUntilThePointerMovesOnAndTheNextClickCommits) {
  Rig r;
  r.s.Select(r.s.box);
  const std::uint64_t tableEnd = r.s.TableEnd();
  const std::string before = r.s.Dump();
  // The corner opposite the grip is a vertex: snapping onto it gives the factor 0.
  const ToolAnswer released = r.Drag(GripPixel(r, {1, 1, 1}), r.s.ScreenOf({0, 0, 0}));
  ASSERT_TRUE(released.has_value()) << released.error().message;
  EXPECT_FALSE(released->changeSet.has_value());
  EXPECT_EQ(r.tool.Scale(), (Triple{0, 0, 0}));
  EXPECT_EQ(r.tool.Guidance().prompt, "Scale cannot be zero.");
  EXPECT_TRUE(r.tool.Guidance().promptIsMessage);
  EXPECT_EQ(r.tool.CurrentState(), ScaleTool::State::Scaling);
  EXPECT_EQ(r.s.DumpTo(tableEnd), before);
  EXPECT_EQ(r.s.model.GetUndoCount(), 0u);

  const ToolAnswer clicked = r.Click(*ProjectToViewPixels(r.s.view, {1.5, 1.5, 1.5}));
  ASSERT_TRUE(clicked.has_value()) << clicked.error().message;
  EXPECT_TRUE(clicked->changeSet.has_value());
  EXPECT_EQ(r.s.model.GetUndoName(), "Scale");
  r.s.ExpectSound();
}

TEST(ScaleToolCommit, ACameraFacingComponentScaledWithAFaceGetsItsOwnTransformAndStillFacesTheCamera) {
  Rig r;
  r.s.Select({r.s.flat[0], r.s.sign});
  StartScaling(r, {1, 0, 0});
  const TransformTargets& targets = r.tool.Targets();
  const model::Camera camera = r.s.view.Camera();
  const Affine before = r.s.sign.Transformation();
  const Affine shownBefore = model::FacingCameraRotation(before, camera) * before;
  // Twice as wide about the box's low x face, in root axes. (A uniform scale needs no
  // transform of the component's own: its turn toward the camera commutes with it.)
  Affine scale = Affine::Scaling(2, 1, 1);
  scale.translation = {-targets.frameBox.min.x, 0, 0};

  const Affine transforms[] = {scale};
  const std::vector<TransformGroup> groups = targets.GroupTransforms(r.s.view, transforms);
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[0].elements.size(), 1u);
  EXPECT_TRUE(groups[0].elements[0] == r.s.flat[0]);
  ASSERT_EQ(groups[1].elements.size(), 1u);
  EXPECT_TRUE(groups[1].elements[0] == r.s.sign);
  EXPECT_EQ(groups[0].transforms.front(), scale);  // the root is the edit context
  EXPECT_FALSE(groups[1].transforms.front() == scale);

  const ToolAnswer committed = r.TypeAndEnter("2");
  ASSERT_TRUE(committed.has_value()) << committed.error().message;
  ASSERT_TRUE(committed->changeSet.has_value());
  // What the view shows of the component is the scale of what it showed before, turned
  // about its own axis toward the camera: the same place, axis, axis lengths and shear.
  const Affine after = r.s.sign.Transformation();
  const Affine shownAfter = model::FacingCameraRotation(after, camera) * after;
  const Affine wanted = scale * shownBefore;
  const auto shape = [](const Affine& t) {
    return std::array<double, 3>{cgmath::Length(t.x_axis), cgmath::Length(t.y_axis), cgmath::Dot(t.x_axis, t.y_axis)};
  };
  ExpectNear(shownAfter.Origin(), wanted.Origin(), 1e-9);
  ExpectNear(shownAfter.z_axis, wanted.z_axis, 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(shape(shownAfter)[i], shape(wanted)[i], 1e-9) << i;
  // Its front faces the viewer.
  const V3 front = cgmath::Cross(shownAfter.x_axis, shownAfter.z_axis);
  EXPECT_GT(cgmath::Dot(front, camera.GetEye() - shownAfter.Origin()), 0.0);
  // Scaling the stored placement instead would show another shape.
  const Affine naive = scale * before;
  EXPECT_GT(std::abs(shape(model::FacingCameraRotation(naive, camera) * naive)[0] - shape(wanted)[0]), 1e-3);
  const model::Face flat(r.s.flat[0].State(), r.s.flat[0].Id());
  ExpectNear(model::FaceLoopPoints(flat, Affine::Identity()).front().front(), scale.ApplyPoint({-3, 0, 0}), 1e-9);
}

TEST(ScaleToolCommit, AnUndoAfterTheCommitResetsTheToolAtItsNextEvent) {
  Rig r;
  r.s.Select(r.s.box);
  StartScaling(r, {1, 0, 0});
  ASSERT_TRUE(r.TypeAndEnter("2")->changeSet.has_value());
  ASSERT_TRUE(r.s.model.Undo().has_value());
  r.s.CatchUp();
  EXPECT_FALSE(r.Type("3")->handled);  // the stale record resets the tool
  EXPECT_EQ(r.tool.CurrentState(), ScaleTool::State::Idle);
  EXPECT_FALSE(r.tool.IsTypingValue());
  EXPECT_EQ(r.s.model.GetUndoCount(), 0u);
}

/// `count` instances of one short edge in a column, all selected.
struct Instances {
  explicit Instances(int count) : model(Build(count)), root(*model::InstancePath::Root(model)), selection(root) {
    view.Camera() = model::Camera({0, 0, 20}, {0, 0, 0}, {0, 1, 0}, true, 60.0);
    view.SetSize({800, 800}, {800, 800}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    (void)model.TakeChanges();
    EXPECT_TRUE(selection.Apply(model.RootContext().Elements(), model::SelectionMode::Replace).has_value());
  }
  static model::Model Build(int count) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::ComponentDefinition part = b.AddDefinition("part", {});
    b.AddEdge(part.Entities(), b.AddVertex(part.Entities(), {0, 0, 0}), b.AddVertex(part.Entities(), {0.5, 0, 0}),
              std::nullopt, {});
    for (int i = 0; i < count; ++i) {
      b.AddComponentInstance(b.RootContext(), "", part, Affine::Translation({1, -2 + 4.0 * i / count, 0}), std::nullopt,
                             model::Visibility::Visible);
    }
    return std::move(*b.Finish());
  }
  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }
  ToolAnswer Event(const std::function<ToolAnswer(const ToolContext&)>& event) {
    ToolAnswer answer = event(Context());
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    if (changes) {
      auto next = view.PrepareQueryScene(model, &*changes);
      EXPECT_TRUE(next.has_value());
      if (next) view.InstallQueryScene(std::move(*next));
    }
    return answer;
  }

  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;
};

std::uint64_t OverlayPointCount(const viewport::View& view) {
  std::uint64_t count = 0;
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) count += primitive->points.size();
    if (const auto* points = std::get_if<viewport::OverlayPoints>(&item)) count += points->points.size();
  }
  return count;
}

TEST(ScaleToolCommit, ACopyCountTooLargeForTheSelectionIsRefusedBeforeTheOperationAndItsPreviewStaysInBudget) {
  const int instances = static_cast<int>(kCopyEntityBound / CopyArray::kMaxCopies) + 1;
  Instances m(instances);
  ScaleTool tool;
  const auto key = [&](ToolKey k) {
    return m.Event([&](const ToolContext& c) { return tool.OnKeyDown(c, k, false, 0); });
  };
  const auto type = [&](std::string_view text) {
    for (const char ch : text) {
      EXPECT_TRUE(
          m.Event([&](const ToolContext& c) { return tool.OnCharacter(c, static_cast<unsigned char>(ch)); })->handled);
    }
  };
  ASSERT_TRUE(m.Event([&](const ToolContext& c) { return tool.OnPointerMove(c, 0, {1, 1}); }).has_value());
  ASSERT_TRUE(key(ToolKey::Alt)->handled);
  std::optional<Pixel> corner;
  for (std::size_t i = 0; i < tool.Grips().size(); ++i) {
    if (tool.Grips()[i] == Triple{1, 1, 0}) corner = ProjectToViewPixels(m.view, tool.GripPosition(i));
  }
  ASSERT_TRUE(corner.has_value());
  for (const auto& slot : {&ScaleTool::OnPointerMove, &ScaleTool::OnLeftButtonDown, &ScaleTool::OnLeftButtonUp}) {
    ASSERT_TRUE(m.Event([&](const ToolContext& c) { return (tool.*slot)(c, 0, *corner); }).has_value());
  }
  ASSERT_EQ(tool.CurrentState(), ScaleTool::State::Scaling);
  type("2");
  ASSERT_TRUE(key(ToolKey::Enter)->changeSet.has_value());
  const std::uint64_t tableEnd = m.model.State()->EntityCount();
  const std::string afterFirst = model::edit_testing::ExactDump(*m.model.State());

  type("/1000");
  m.view.ResetOverlay();
  tool.Draw(m.Context());
  const std::uint64_t drawn = OverlayPointCount(m.view);
  EXPECT_LE(drawn, kCopyPreviewPointBudget + 1000);  // the box's few points besides
  EXPECT_GT(drawn, tool.Targets().PreviewPointCount(true));

  const ToolAnswer refused = key(ToolKey::Enter);
  ASSERT_TRUE(refused.has_value()) << refused.error().message;
  EXPECT_FALSE(refused->changeSet.has_value());
  EXPECT_EQ(tool.Guidance().prompt, kTooManyCopiesMessage);
  EXPECT_EQ(model::edit_testing::ExactDump(*m.model.State(), tableEnd), afterFirst);
  EXPECT_EQ(m.model.GetUndoCount(), 1u);
  EXPECT_EQ(tool.LastCopies().size(), static_cast<std::size_t>(instances));
}

}  // namespace
}  // namespace tools
