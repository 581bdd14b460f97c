// The view: sizes, display flags and what their changes reset, the inference lock, segment
// projection behind the eye, path visibility, occurrence transforms and frame snapshots.
#include "viewport/View.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "model/FacingCamera.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"

namespace viewport {
namespace {

using P3 = cgmath::Point3<double>;

// Puts one overlay item, a tooltip and a face lock with a remembered edge into the view.
void Dirty(View& view) {
  // The lock is set before its normal is written, because choosing a lock can drop the stored
  // normal, as InferenceLockSetting shows. In the other order the view might start without one of
  // the things to be reset.
  const std::array<P3, 2> line{P3{0, 0, 0}, P3{1, 0, 0}};
  view.AddOverlayLines(line);
  view.SetCursorTooltip("Drag to rotate");
  view.SetInferenceLock(InferenceLock::Face);
  view.Inference().lockNormal = cgmath::Vector3<double>{0, 0, 1};
  view.Inference().rememberedEdge = detail::RememberedEdge{{1, 2, 3}, {1, 0, 0}};
}

// All five parts must be gone. A false answer therefore only says that at least one is left, not
// that everything was kept.
bool IsClean(const View& view) {
  return view.OverlayItems().empty() && view.CursorTooltip().empty() && !view.IsInferenceLocked() &&
         !view.Inference().lockNormal && !view.Inference().rememberedEdge;
}

TEST(ViewTest, ANewViewHasTheDocumentedState) {
  const View view;
  EXPECT_EQ(view.Size(), PixelSize{});
  EXPECT_EQ(view.FramebufferSize(), PixelSize{});
  EXPECT_EQ(view.PixelScale(), 1.0f);
  EXPECT_FALSE(view.ShowsHiddenGeometry());
  EXPECT_FALSE(view.ShowsHiddenObjects());
  EXPECT_TRUE(view.ShowsGuides() && view.ShowsAxes() && view.ShowsSectionPlanes() && view.ShowsSectionCuts() &&
              view.ShowsSectionFill());
  EXPECT_FALSE(view.ActivePath().has_value());
  EXPECT_EQ(view.Camera().GetEye(), model::Camera().GetEye());
}

TEST(ViewTest, SetSizeStoresSmallSizesAsZeroAndClampsTheScale) {
  View view;
  // Each dimension is treated on its own: -5 becomes 0 while the 300 beside it stays. A scale of 0
  // is raised to 0.01, so later divisions by it remain finite.
  view.SetSize({-5, 300}, {0, 600}, 0.0f);
  EXPECT_EQ(view.Size(), (PixelSize{0, 300}));
  EXPECT_EQ(view.FramebufferSize(), (PixelSize{0, 600}));
  EXPECT_FLOAT_EQ(view.PixelScale(), 0.01f);
  // The second call shows that earlier clamping leaves no trace and that ordinary values are
  // stored as given.
  view.SetSize({800, 600}, {1600, 1200}, 2.0f);
  EXPECT_EQ(view.FramebufferSize(), (PixelSize{1600, 1200}));
  EXPECT_EQ(view.PixelScale(), 2.0f);
}

TEST(ViewTest, ResettingFlagsClearLockOverlayAndTooltipOnlyOnChange) {
  using Setter = void (View::*)(bool);
  using Getter = bool (View::*)() const;
  // Pointers to member functions let one loop run the same steps for all the flags. A new flag
  // needs just a row here, with the reset it is expected to cause.
  struct Case {
    const char* name;
    Setter set;
    Getter get;
    bool resets;
  };
  const Case cases[] = {
      {"Hidden Geometry", &View::SetShowsHiddenGeometry, &View::ShowsHiddenGeometry, true},
      {"Hidden Objects", &View::SetShowsHiddenObjects, &View::ShowsHiddenObjects, true},
      {"Guides", &View::SetShowsGuides, &View::ShowsGuides, true},
      {"Axes", &View::SetShowsAxes, &View::ShowsAxes, false},
      {"Section Planes", &View::SetShowsSectionPlanes, &View::ShowsSectionPlanes, true},
      {"Section Cuts", &View::SetShowsSectionCuts, &View::ShowsSectionCuts, true},
      {"Section Fill", &View::SetShowsSectionFill, &View::ShowsSectionFill, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View view;
    // The starting value is read and not assumed, since the two hidden flags start off and the
    // others on. Setting it again is the unchanged case, and its negation is the real change.
    const bool initial = (view.*c.get)();
    Dirty(view);
    (view.*c.set)(initial);  // unchanged: nothing is reset
    EXPECT_FALSE(IsClean(view));
    EXPECT_EQ(view.InferenceLockKind(), InferenceLock::Face);
    (view.*c.set)(!initial);
    EXPECT_EQ((view.*c.get)(), !initial);
    // The axes and the section fill must leave the state alone even when they change, so both
    // outcomes are checked here.
    EXPECT_EQ(IsClean(view), c.resets);
  }
}

TEST(ViewTest, InferenceLockSetting) {
  View view;
  Dirty(view);
  view.SetInferenceLock(InferenceLock::GreenAxis);
  EXPECT_EQ(view.InferenceLockKind(), InferenceLock::GreenAxis);
  // A new axis lock drops the normal, which belonged to the face lock, but keeps the remembered
  // edge.
  EXPECT_FALSE(view.Inference().lockNormal);
  EXPECT_TRUE(view.Inference().rememberedEdge);
  view.SetInferenceLock(InferenceLock::Perpendicular);
  // The request for a perpendicular lock ends with no lock at all here; the green axis lock does
  // not stay behind either.
  EXPECT_FALSE(view.IsInferenceLocked());
  view.ClearInferenceLock();
  // Clearing goes further than switching: it also forgets the edge that the change to the green
  // axis kept.
  EXPECT_FALSE(view.Inference().rememberedEdge);
}

TEST(ViewTest, ProjectSegmentMovesAnEndBehindTheEyeToTheNearDepth) {
  View view;
  view.Camera() = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 90.0);
  view.SetSize({200, 200}, {200, 200}, 1.0f);

  P3 a{1, -20, 0};
  P3 b{1, -30, 0};
  // The eye looks along +y from y = -10, so these ends have depths -10 and -20. With nothing in
  // front there is no segment to return.
  EXPECT_FALSE(view.ProjectSegment(a, b).has_value());

  // ProjectSegment may move the points it is given, so both are set afresh before the next call.
  a = {1, -20, 0};
  b = {1, 0, 0};
  const auto segment = view.ProjectSegment(a, b);
  ASSERT_TRUE(segment.has_value());
  EXPECT_NEAR(a.y, -10 + 1e-6, 1e-9);  // moved to depth 1e-6 along the segment
  // The end in front is left exactly as it was; only the one behind the eye moves.
  EXPECT_EQ(b, (P3{1, 0, 0}));
  const auto projectedB = view.ProjectToScreen(b);
  ASSERT_TRUE(projectedB.has_value());
  EXPECT_FLOAT_EQ(segment->b.x, projectedB->x);
  EXPECT_FLOAT_EQ(projectedB->x, 110.0f);  // 1 m right at 10 m with tan 45° = 1: a tenth of 100 px
}

TEST(ViewTest, ProjectionFailuresFoldOrReport) {
  // A new view has no size until SetSize is called. ProjectToScreen answers this with an empty
  // optional, while PickRay returns an error with a code.
  View view;  // size 0: no projection
  EXPECT_FALSE(view.ProjectToScreen({0, 0, 0}).has_value());
  const auto ray = view.PickRay({1.0f, 1.0f});
  ASSERT_FALSE(ray.has_value());
  EXPECT_EQ(ray.error().code, 3u);
  view.SetSize({100, 100}, {100, 100}, 1.0f);
  EXPECT_TRUE(view.PickRay({50.0f, 50.0f}).has_value());
}

// A group that is hidden holding a hidden edge, and a visible group beside it.
struct HiddenScene {
  // The model is empty when the builder fails, because MakeHiddenScene does not throw. Each test
  // asserts that it is present before using it.
  std::optional<model::Model> model;
  model::Group hiddenGroup;
  model::Group shownGroup;
  model::Edge hiddenEdge;
  model::Edge shownEdge;
};

HiddenScene MakeHiddenScene() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  HiddenScene s;
  const model::ComponentDefinition d = b.AddDefinition("", {});
  const model::Vertex v0 = b.AddVertex(d.Entities(), {0, 0, 0});
  const model::Vertex v1 = b.AddVertex(d.Entities(), {1, 0, 0});
  const model::Vertex v2 = b.AddVertex(d.Entities(), {1, 1, 0});
  s.hiddenEdge = b.AddEdge(d.Entities(), v0, v1, std::nullopt, model::EdgeFlags{.hidden = true});
  s.shownEdge = b.AddEdge(d.Entities(), v1, v2, std::nullopt, {});
  // Both groups place the same definition, so each edge can be reached through a hidden and
  // through a visible group. The tests can then vary the group and the edge separately.
  s.hiddenGroup = b.AddGroup(b.RootContext(), "", d, cgmath::Affine3<double>::Identity(), std::nullopt,
                             model::Visibility::Hidden);
  s.shownGroup = b.AddGroup(b.RootContext(), "", d, cgmath::Affine3<double>::Identity(), std::nullopt,
                            model::Visibility::Visible);
  auto finished = b.Finish();
  if (finished) s.model.emplace(std::move(*finished));
  return s;
}

TEST(ViewTest, PathVisibilityFollowsTheHiddenFlags) {
  const HiddenScene s = MakeHiddenScene();
  ASSERT_TRUE(s.model.has_value());
  // The first two paths contain one hidden member each, a group in one and an edge in the other,
  // so a failure points to the flag that was ignored.
  const auto throughHidden = model::InstancePath::Make(*s.model, {s.hiddenGroup, s.shownEdge});
  const auto hiddenLeaf = model::InstancePath::Make(*s.model, {s.shownGroup, s.hiddenEdge});
  const auto shown = model::InstancePath::Make(*s.model, {s.shownGroup, s.shownEdge});
  ASSERT_TRUE(throughHidden && hiddenLeaf && shown);

  View view;
  EXPECT_FALSE(view.IsPathVisible(*throughHidden));
  EXPECT_FALSE(view.IsPathVisible(*hiddenLeaf));
  EXPECT_TRUE(view.IsPathVisible(*shown));
  EXPECT_TRUE(view.IsPathVisible(*model::InstancePath::Root(*s.model)));
  EXPECT_FALSE(detail::IsElementShown(view, s.hiddenEdge));
  EXPECT_FALSE(detail::IsElementShown(view, model::Entity{}));

  view.SetShowsHiddenObjects(true);
  EXPECT_TRUE(view.IsPathVisible(*throughHidden));
  // Showing hidden objects reveals the group but not the edge. That takes the hidden geometry
  // flag, which is switched on next while the first one stays on.
  EXPECT_FALSE(view.IsPathVisible(*hiddenLeaf));
  view.SetShowsHiddenGeometry(true);
  EXPECT_TRUE(view.IsPathVisible(*hiddenLeaf));
  EXPECT_TRUE(detail::IsElementShown(view, s.hiddenEdge));
}

TEST(ViewTest, OccurrenceTransformTurnsFacingInstancesUnlessEditedInside) {
  const HiddenScene s = MakeHiddenScene();
  ASSERT_TRUE(s.model.has_value());
  const auto inside = model::InstancePath::Make(*s.model, {s.shownGroup});
  ASSERT_TRUE(inside.has_value());

  View view;
  // The eye stands off to the side between the x and y axes, so turning toward it changes the x
  // axis and cannot pass for an untouched transform.
  view.Camera() = model::Camera({10, 10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  model::ContextOccurrence occurrence{.path = *inside,
                                      .transformation = cgmath::Affine3<double>::Translation({0, 0, 1})};
  EXPECT_EQ(view.OccurrenceTransform(occurrence).translation, (cgmath::Vector3<double>{0, 0, 1}));

  occurrence.facing_camera = model::FacingCameraInstance{1, cgmath::Affine3<double>::Identity()};
  // The rotation stands on the left, so it acts after the stored placement. The same function and
  // the same operands are used as expected of the view, which is why the axes can be compared
  // exactly.
  const cgmath::Affine3<double> expected =
      model::FacingCameraRotation(cgmath::Affine3<double>::Identity(), view.Camera()) * occurrence.transformation;
  const cgmath::Affine3<double> turned = view.OccurrenceTransform(occurrence);
  EXPECT_EQ(turned.x_axis, expected.x_axis);
  EXPECT_NE(turned.x_axis, occurrence.transformation.x_axis);  // the camera looks from the side
  EXPECT_EQ(turned.translation, expected.translation);

  // The active path is now the occurrence's own path, and this alone switches the turn off; the
  // facing data and the camera are unchanged.
  view.SetActivePath(*inside);  // editing inside the facing instance: drawn as stored
  EXPECT_EQ(view.OccurrenceTransform(occurrence).x_axis, occurrence.transformation.x_axis);
}

TEST(ViewTest, SnapshotCopiesCameraSizesOverlayPathAndFlags) {
  const HiddenScene s = MakeHiddenScene();
  ASSERT_TRUE(s.model.has_value());
  View view;
  view.SetSize({640, 480}, {1280, 960}, 2.0f);
  view.SetActivePath(*model::InstancePath::Make(*s.model, {s.shownGroup}));
  const std::array<P3, 2> line{P3{0, 0, 0}, P3{1, 0, 0}};
  view.AddOverlayLines(line);
  view.SetShowsHiddenGeometry(true);  // resets the overlay
  view.SetShowsGuides(false);
  // The lines are added again only after the last setter that clears the overlay. The axes and
  // section fill setters that follow leave it in place, so the snapshot holds one item and not two
  // or none.
  view.AddOverlayLines(line);
  view.SetShowsAxes(false);
  view.SetShowsSectionFill(false);

  const drawing::FrameSnapshot frame = view.Snapshot();
  EXPECT_EQ(frame.view_width, 640);
  EXPECT_EQ(frame.framebuffer_height, 960u);
  EXPECT_EQ(frame.pixel_scale, 2.0f);
  EXPECT_EQ(frame.view_items.size(), 1u);
  // The path being edited is handed over as entity ids, here just that of the one group.
  EXPECT_EQ(frame.edit_path_ids, std::vector<std::uint64_t>{s.shownGroup.Id().GetValue()});
  EXPECT_TRUE(frame.show_hidden_geometry);
  EXPECT_FALSE(frame.show_axes);
  EXPECT_FALSE(frame.section_fills);
  EXPECT_TRUE(frame.show_guides);  // the guides flag is read from the view, not copied
  EXPECT_EQ(frame.model_id, 0u);
}

TEST(ViewTest, MoveAssignmentTakesTheState) {
  View a;
  a.SetCursorTooltip("kept");
  View b;
  // The target already exists, so this goes through assignment and not construction. Only the
  // target is read afterwards, as nothing here fixes what the source still holds.
  b = std::move(a);
  EXPECT_EQ(b.CursorTooltip(), "kept");
}

}  // namespace
}  // namespace viewport
