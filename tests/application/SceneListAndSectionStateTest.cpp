// The pure scene list edits and the section state of scenes: capture, compare, apply, and the
// camera aimed at a section plane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/SceneCommands.h"
#include "application/SectionState.h"
#include "model/InstancePath.h"

namespace application {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// Both optionals are left empty, so these scenes save neither layers nor sections. The tests below
// rely on that when they check that an update does not start saving layers.
SceneList Named(const std::vector<std::string>& names) {
  SceneList scenes;
  for (const std::string& name : names) scenes.push_back(model::Scene{name, model::Camera{}, std::nullopt, std::nullopt});
  return scenes;
}

std::vector<std::string> NamesOf(const SceneList& scenes) {
  std::vector<std::string> names;
  for (const model::Scene& scene : scenes) names.push_back(scene.name);
  return names;
}

TEST(SceneList, DefaultNamesTakeTheFirstFreeNumberFromTheCountOn) {
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  // The search begins at the count plus one. Two scenes named 1 and 3 start it at 3, which is
  // taken, so the result is 4 and the gap at 2 stays open. Names compare with case, so "scene 2"
  // does not occupy "Scene 2".
  const Case cases[] = {
      {{}, "Scene 1"},
      {{"Scene 1", "Scene 3"}, "Scene 4"},
      {{"Scene 2"}, "Scene 3"},
      {{"Tour"}, "Scene 2"},
      {{"scene 2"}, "Scene 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultSceneName(Named(c.names)), c.expected) << c.names.size();
}

TEST(SceneList, MovingRotatesByOnePlaceAndRefusesIndicesOutside) {
  struct Case {
    SceneMoveRequest move;
    std::vector<std::string> expected;  // empty: refused
  };
  // The second index is the final place. Moving 0 to 2 puts s0 at index 2 while s1 and s2 shift
  // one place down; moving 3 to 1 shifts s1 and s2 one place up. With four scenes, 4 is outside
  // for either index.
  const Case cases[] = {
      {{0, 2}, {"s1", "s2", "s0", "s3"}},
      {{3, 1}, {"s0", "s3", "s1", "s2"}},
      {{2, 2}, {"s0", "s1", "s2", "s3"}},
      {{4, 0}, {}},
      {{0, 4}, {}},
  };
  for (const Case& c : cases) {
    auto moved = WithMovedScene(Named({"s0", "s1", "s2", "s3"}), c.move);
    if (c.expected.empty()) {
      ASSERT_FALSE(moved.has_value());
      EXPECT_EQ(moved.error().message, "There is no such scene");
    } else {
      ASSERT_TRUE(moved.has_value());
      EXPECT_EQ(NamesOf(*moved), c.expected) << c.move.from << "->" << c.move.to;
    }
  }
}

TEST(SceneList, UpdatingAndSavingLayersKeepWhetherTheSceneSavesLayers) {
  // The ids need not exist anywhere, because these functions edit a list of scenes and take no
  // model.
  const std::vector<model::EntityId> hidden{model::EntityId(7)};
  const SectionState sections{{model::EntityId(3)}, false, true, false};
  model::Camera moved;
  moved.SetEye(Point{5, 5, 5});

  // The hidden ids are handed in for any update, but they are stored only when the scene already
  // saves layers.
  auto updated = WithUpdatedScene(Named({"a"}), 0, moved, hidden, sections);
  ASSERT_TRUE(updated.has_value());
  EXPECT_FALSE((*updated)[0].hidden_layers.has_value());  // did not save layers, still does not
  EXPECT_EQ((*updated)[0].camera.GetEye().x, 5.0);
  ASSERT_TRUE((*updated)[0].sections.has_value());
  EXPECT_EQ((*updated)[0].sections->active_planes, sections.active_planes);
  EXPECT_EQ((*updated)[0].name, "a");

  auto saving = WithSceneLayersSaved(*updated, {0, true}, hidden);
  ASSERT_TRUE(saving.has_value());
  EXPECT_EQ((*saving)[0].hidden_layers, hidden);
  // Saving again does not refresh the ids; updating does.
  auto again = WithSceneLayersSaved(*saving, {0, true}, {});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)[0].hidden_layers, hidden);
  // An empty list is handed in, so the scene ends with an empty list, not without one: it still
  // saves layers and now hides none.
  auto refreshed = WithUpdatedScene(*again, 0, moved, {}, sections);
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_EQ((*refreshed)[0].hidden_layers, std::vector<model::EntityId>{});
  // The ids are ignored when saving is switched off.
  auto stopped = WithSceneLayersSaved(*refreshed, {0, false}, hidden);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_FALSE((*stopped)[0].hidden_layers.has_value());

  // The first three have an index past the end of a list of one. The last also has an empty name,
  // and the message shows that the index is checked before the name.
  for (auto refused : {WithUpdatedScene(Named({"a"}), 1, moved, hidden, sections),
                       WithSceneLayersSaved(Named({"a"}), {1, true}, hidden), WithoutScene(Named({"a"}), 1),
                       WithRenamedScene(Named({"a"}), {1, ""})}) {
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "There is no such scene");
  }
}

TEST(SceneList, ASceneWithAnInvalidCameraIsRefusedAndLeavesNothing) {
  model::Model model = model::Model::CreateEmpty();
  model::Camera broken;
  // With the target on the eye there is no viewing direction, which makes the camera invalid.
  broken.SetTarget(broken.GetEye());
  auto applied = ApplySceneList(model, "Add scene", {model::Scene{"Bad", broken, std::nullopt, std::nullopt}});
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().code, document::DocumentErrorCode::kFailed);
  EXPECT_EQ(applied.error().message, "invalid scene");
  EXPECT_TRUE(model.Scenes().empty());
  // The refusal has to leave no step behind either, or the user could undo something that never
  // happened.
  EXPECT_EQ(model.GetUndoCount(), 0u);
}

/// A model with two section planes at the root and one inside a group's definition.
struct PlanesModel {
  // Declared before the plane handles, so it is built first and destroyed last.
  model::Model model = model::Model::CreateEmpty();
  std::vector<model::SectionPlane> root;
  model::SectionPlane inner;

  PlanesModel() {
    auto op = model.BeginOperation("setup");
    EXPECT_TRUE(op.has_value());
    // Both planes pass through (0, 0, 1); the first is horizontal and the second is the plane x =
    // 0.
    for (const Vector& n : {Vector{0, 0, 1}, Vector{1, 0, 0}}) {
      auto plane = model.RootContext().AddSectionPlane(*op, Point{0, 0, 1}, n, "P", "A");
      EXPECT_TRUE(plane.has_value());
      root.push_back(*plane);
    }
    auto group = model.RootContext().AddGroup(*op);
    EXPECT_TRUE(group.has_value());
    auto plane = group->Definition().Entities().AddSectionPlane(*op, Point{0, 0, 0}, Vector{0, 1, 0}, "Q", "B");
    EXPECT_TRUE(plane.has_value());
    inner = *plane;
    // Two planes can be active together because they lie in different contexts: this one in the
    // group's definition and root[1] at the root. root[0] stays inactive.
    EXPECT_TRUE(inner.SetActive(*op, true).has_value());
    EXPECT_TRUE(root[1].SetActive(*op, true).has_value());
    EXPECT_TRUE(op->Commit().has_value());
  }
};

TEST(SectionState, CaptureListsEachContextsActivePlaneSortedWithTheViewFlags) {
  PlanesModel m;
  viewport::View view;
  view.SetShowsSectionPlanes(false);
  view.SetShowsSectionCuts(true);
  view.SetShowsSectionFill(false);
  const SectionState state = CaptureSectionState(m.model, view);
  // The captured ids are in ascending order, whatever order the contexts are visited in, so the
  // expected list is sorted the same way.
  std::vector<model::EntityId> expected{m.root[1].Id(), m.inner.Id()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(state.active_planes, expected);
  EXPECT_FALSE(state.show_section_planes);
  // section_flag_2 carries the view's section cuts and section_flag_3 its section fill, as
  // applying them to another view shows below.
  EXPECT_TRUE(state.section_flag_2);
  EXPECT_FALSE(state.section_flag_3);

  model::Scene scene{"s", model::Camera{}, std::nullopt, state};
  EXPECT_FALSE(SectionStateDiffers(m.model, scene));
  scene.sections->show_section_planes = true;  // display flags are not compared
  EXPECT_FALSE(SectionStateDiffers(m.model, scene));
  // A scene without section state has nothing to compare, so it does not differ even though two
  // planes are active.
  EXPECT_FALSE(SectionStateDiffers(m.model, model::Scene{"none", model::Camera{}, std::nullopt, std::nullopt}));

  viewport::View shown;
  ApplySectionDisplay(shown, scene);
  // True comes from the edit to the scene above and not from the captured view, where this flag
  // was false.
  EXPECT_TRUE(shown.ShowsSectionPlanes());
  EXPECT_TRUE(shown.ShowsSectionCuts());
  EXPECT_FALSE(shown.ShowsSectionFill());
}

TEST(SectionState, ApplyingSwitchesToTheListedPlanesInEveryContext) {
  PlanesModel m;
  // Lists only root[0], while the model has root[1] and the inner plane active, so applying it has
  // to switch one plane on and two off.
  const model::Scene scene{"s", model::Camera{}, std::nullopt, SectionState{{m.root[0].Id()}, true, true, true}};
  EXPECT_TRUE(SectionStateDiffers(m.model, scene));
  auto op = m.model.BeginOperation("Show scene");
  ASSERT_TRUE(op.has_value());
  // Works inside the caller's operation and does not commit it, so the section change can share
  // one undo step with other changes.
  ASSERT_TRUE(ApplySectionState(*op, m.model, scene).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  EXPECT_TRUE(m.root[0].IsActive());
  EXPECT_FALSE(m.root[1].IsActive());
  // The scene lists no plane of the group's context, and that alone switches the inner plane off.
  EXPECT_FALSE(m.inner.IsActive());
  EXPECT_FALSE(SectionStateDiffers(m.model, scene));
}

TEST(SectionState, TheCameraLooksAlongThePlaneNormalAtTheTargetsProjection) {
  PlanesModel m;
  auto root = model::InstancePath::Root(m.model);
  ASSERT_TRUE(root.has_value());
  model::Camera camera(Point{3, 0, 5}, Point{1, 1, 0}, Vector{0, 0, 1}, true, 45.0);
  // Measured before the camera moves, because aligning keeps this distance. From (3, 0, 5) to (1,
  // 1, 0) it is the square root of 30, about 5.48.
  const double d = cgmath::Length(camera.GetTarget() - camera.GetEye());
  ASSERT_EQ(AlignViewToSectionPlane(camera, m.root[0], *root), CameraMoved::Yes);
  EXPECT_NEAR(camera.GetTarget().x, 1.0, 1e-12);
  EXPECT_NEAR(camera.GetTarget().y, 1.0, 1e-12);
  EXPECT_NEAR(camera.GetTarget().z, 1.0, 1e-12);
  // The target (1, 1, 0) projects to (1, 1, 1) on the plane z = 1, and the eye goes back from
  // there against the normal by the distance, to a z of about -4.48.
  EXPECT_NEAR(camera.GetEye().z, 1.0 - d, 1e-12);
  // With a vertical normal the z axis lies along the view and cannot serve as up, so y is used.
  // For the horizontal normal of root[1] below, z is up again.
  EXPECT_EQ(camera.GetUp().y, 1.0);  // the normal is vertical

  // Starts from the camera the first call left: its target (1, 1, 1) projects to (0, 1, 1) on the
  // plane x = 0, and the eye lands at x = -d.
  ASSERT_EQ(AlignViewToSectionPlane(camera, m.root[1], *root), CameraMoved::Yes);
  EXPECT_NEAR(camera.GetEye().x, -d, 1e-9);
  EXPECT_EQ(camera.GetUp().z, 1.0);

  // With the eye on the target the distance is zero, so there is no place for the eye to go back
  // to; the camera is reported as not moved and stays as it was.
  model::Camera collapsed(Point{1, 1, 1}, Point{1, 1, 1}, Vector{0, 0, 1}, true, 45.0);
  EXPECT_EQ(AlignViewToSectionPlane(collapsed, m.root[0], *root), CameraMoved::No);
  EXPECT_EQ(collapsed.GetEye().z, 1.0);
}

}  // namespace
}  // namespace application
