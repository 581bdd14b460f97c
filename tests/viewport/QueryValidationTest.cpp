// Binding a query scene to the view and validating queries against it: the errors in their
// order, what binding, installing and unbinding keep, and camera-facing occurrences.
#include "viewport/QueryValidation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/support/BuilderSupport.h"
#include "viewport/View.h"

namespace viewport {
namespace {

using Affine = cgmath::Affine3<double>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Moves the model out of the result of Finish. The check is an EXPECT because the ASSERT macros
// return without a value and so don't compile in a function that returns one.
model::Model Finished(model::ModelBuilder& builder) {
  auto finished = builder.Finish();
  EXPECT_TRUE(finished.has_value());
  return std::move(*finished);
}

// A root edge and, at (3, 0, 0), an instance of a camera-facing component holding an edge
// and a guide line.
struct FacingModel {
  model::Model model;
  model::ComponentInstance instance;
  model::Edge rootEdge;
};

// With facing set to false the geometry and the paths stay the same but nothing turns, so tests
// about binding and error order can use the same model.
FacingModel MakeFacingModel(bool facing = true) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition d = b.AddDefinition("Tree", {});
  b.SetFacingCamera(d, facing);
  b.AddEdge(d.Entities(), b.AddVertex(d.Entities(), {0, 0, 0}), b.AddVertex(d.Entities(), {0, 0, 2}), std::nullopt,
            {});
  // The guide's point lies off the component's origin, so a turn has to change its position as
  // well as its direction.
  b.AddGuide(d.Entities(), {1, 0, 0}, {0, 1, 0}, model::Visibility::Visible);
  const model::Edge rootEdge = b.AddEdge(b.RootContext(), b.AddVertex(b.RootContext(), {0, 0, 0}),
                                         b.AddVertex(b.RootContext(), {1, 0, 0}), std::nullopt, {});
  Affine placed = Affine::Identity();
  // Placing the instance away from the world origin tells a turn about its own origin from a turn
  // about the world's.
  placed.translation = {3, 0, 0};
  const model::ComponentInstance instance =
      b.AddComponentInstance(b.RootContext(), "", d, placed, std::nullopt, model::Visibility::Visible);
  // The instance and edge handles were taken from the builder before it finished; the tests use
  // them on the finished model to build paths and to erase.
  return {Finished(b), instance, rootEdge};
}

// Dereferences without a check, so the model must still hold its state; a moved-from model can't
// be passed here.
model::InstancePath Root(const model::Model& model) { return *model::InstancePath::Root(model); }

// Commits one edge as its own operation, which gives the model a new revision. A failing ASSERT
// leaves this helper but not the test that called it.
void AddRootEdge(model::Model& model) {
  auto op = model.BeginOperation("Line");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(model.RootContext().AddEdge(*op, {0, 5, 0}, {1, 5, 0}, std::nullopt, model::FaceFill{}).has_value());
  ASSERT_TRUE(op->Commit().has_value());
}

TEST(QueryBindingTest, BindInstallAndUnbindKeepWhatTheyShould) {
  FacingModel m = MakeFacingModel(false);
  View view;
  EXPECT_EQ(view.QuerySceneRevision(), 0u);
  EXPECT_EQ(detail::BoundQueryScene(view), nullptr);

  view.SetInferenceLock(InferenceLock::RedAxis);
  // Planted so that binding has something to clear; without it the check after the bind would pass
  // on a fresh view.
  view.Inference().rememberedEdge = detail::RememberedEdge{{1, 2, 3}, {1, 0, 0}};
  ASSERT_TRUE(view.BindModel(m.model).has_value());
  EXPECT_EQ(view.QuerySceneRevision(), m.model.GetRevision());
  const detail::QueryScene* bound = detail::BoundQueryScene(view);
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->rootPath, Root(m.model));
  EXPECT_FALSE(view.Inference().rememberedEdge);
  EXPECT_EQ(view.InferenceLockKind(), InferenceLock::RedAxis);

  // A model without state cannot be bound: the error comes back and the scene stays.
  model::Model empty = std::move(m.model);
  // In spite of its name, `empty` now holds the state, and m.model is the one without.
  const auto refused = view.BindModel(m.model);  // NOLINT(bugprone-use-after-move): moved from on purpose
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, 0u);
  // Comparing pointers shows that the same scene object stayed, not that an equal one was built.
  EXPECT_EQ(detail::BoundQueryScene(view), bound);

  // Preparing does not install; installing keeps the lock and empties the remembered edge.
  AddRootEdge(empty);
  auto next = view.PrepareQueryScene(empty, nullptr);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(detail::BoundQueryScene(view), bound);
  // Taken before the move below hands the scene over, so the view can be checked to hold this very
  // object afterwards.
  const detail::QueryScene* prepared = next->get();
  // The bind above emptied the remembered edge, so it is planted again for the install to clear.
  view.Inference().rememberedEdge = detail::RememberedEdge{{1, 2, 3}, {1, 0, 0}};
  view.InstallQueryScene(std::move(*next));
  EXPECT_EQ(detail::BoundQueryScene(view), prepared);
  EXPECT_EQ(view.QuerySceneRevision(), empty.GetRevision());
  EXPECT_FALSE(view.Inference().rememberedEdge);
  EXPECT_EQ(view.InferenceLockKind(), InferenceLock::RedAxis);

  // The tooltip gives unbinding something to clear. The red axis lock set at the start is still on
  // here, and unlike binding and installing, unbinding drops it.
  view.SetCursorTooltip("Red axis");
  view.UnbindModel();
  EXPECT_EQ(detail::BoundQueryScene(view), nullptr);
  EXPECT_EQ(view.QuerySceneRevision(), 0u);
  EXPECT_FALSE(view.IsInferenceLocked());
  EXPECT_TRUE(view.CursorTooltip().empty());
}

// Each row's path also breaks every later check, so the rows show the order of the tests.
TEST(QueryValidationTest, FailuresComeInOrderWithTheirCodesAndChangeNothing) {
  FacingModel a = MakeFacingModel(false);
  FacingModel b = MakeFacingModel(false);
  AddRootEdge(b.model);  // another revision as well
  // This path has a leaf, comes from another model and meets a view bound at another revision. If
  // the model were compared before the leaf, the second row would report the other model instead.
  const model::InstancePath foreignLeaf = *Root(b.model).WithLeaf(b.rootEdge);

  View bound;
  ASSERT_TRUE(bound.BindModel(a.model).has_value());
  View unbound;

  struct Case {
    const char* name;
    const View* view;
    model::InstancePath path;
    std::uint32_t code;
    std::string message;
  };
  const Case cases[] = {
      {"unbound", &unbound, foreignLeaf, 0, "view has no bound model"},
      {"leaf", &bound, foreignLeaf, 2, "active path is invalid or has a leaf"},
      {"other model", &bound, Root(b.model), 2, "active path belongs to another model"},
  };
  // Makes the view differ from the scene's flag, which is still 1. A validation that copied the
  // setting before failing would leave 0 there.
  bound.SetShowsSectionCuts(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto validated = detail::ValidateQuery(*c.view, c.path);
    ASSERT_FALSE(validated.has_value());
    EXPECT_EQ(validated.error(), (ViewportError{c.code, c.message}));
  }
  EXPECT_EQ(detail::BoundQueryScene(bound)->clipToSections, 1) << "a failed validation wrote the scene";

  // A path made invalid by deleting its step.
  model::InstancePath inside = *Root(a.model).Append(a.instance);
  {
    auto op = a.model.BeginOperation("Erase");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(a.model.RootContext().Erase(*op, a.instance).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  // The erase also made the bound scene stale, so code 2 instead of 1 shows that the path is
  // tested before the revision.
  EXPECT_EQ(detail::ValidateQuery(bound, inside).error(), (ViewportError{2, "active path is invalid or has a leaf"}));

  // The root path outlives the erase, which leaves the revision as the one thing wrong.
  const auto stale = detail::ValidateQuery(bound, Root(a.model));
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error(), (ViewportError{1, "viewport queries are stale for the model revision"}));

  ASSERT_TRUE(bound.BindModel(a.model).has_value());
  const auto valid = detail::ValidateQuery(bound, Root(a.model));
  ASSERT_TRUE(valid.has_value());
  // Success hands back the bound scene itself, not a copy, after writing the view's section cut
  // setting into it.
  EXPECT_EQ(*valid, detail::BoundQueryScene(bound));
  EXPECT_EQ((*valid)->clipToSections, 0);
  bound.SetShowsSectionCuts(true);
  // The setter needs no new bind: the next validation carries the setting over, here from 0 to 1.
  EXPECT_EQ((*detail::ValidateQuery(bound, Root(a.model)))->clipToSections, 1);
}

// The effective transforms of every item below a facing instance, as raw bits.
std::vector<Affine> FacingTransforms(const detail::QueryScene& scene) {
  // Occurrences come first and guides after them, in scene order, so two snapshots of one scene
  // can be compared element by element.
  std::vector<Affine> transforms;
  for (const auto& occurrence : scene.occurrences) {
    if (occurrence.facing) transforms.push_back(occurrence.transform);
  }
  for (const auto& guide : scene.guides) {
    if (guide.facing) transforms.push_back(guide.transform);
  }
  return transforms;
}

// Stricter than comparing numbers: 0.0 and -0.0 are equal as doubles but differ here. The sizes
// are compared first so that memcmp stays inside both vectors.
bool SameBits(const std::vector<Affine>& a, const std::vector<Affine>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Affine)) == 0;
}

// Returns a writable reference into the scene, which lets a test plant values there; it must not
// outlive the scene. Chunks without a facing instance are skipped. A reference can't stand for
// "none", so that case throws, which fails the test.
detail::QueryOccurrence& FacingOccurrence(detail::QueryScene& scene) {
  for (std::size_t c = 0; c < scene.occurrences.ChunkCount(); ++c) {
    if (scene.occurrences.Chunk(c).hasFacingCamera == 0) continue;
    for (auto& occurrence : scene.occurrences.FacingChunk(c).occurrences) {
      if (occurrence.facing) return occurrence;
    }
  }
  throw std::runtime_error("no facing occurrence");
}

// `turned` is `placed` turned about its own z axis through its origin so that its front
// (the -y side) looks at `eye` seen from above.
void ExpectTurnedToward(const Affine& turned, const Affine& placed, const P3& eye) {
  constexpr double kTol = 1e-12;
  // A turn about the instance's own z axis through its origin leaves both that axis and the origin
  // where they were.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(turned.z_axis[i], placed.z_axis[i], kTol);
    EXPECT_NEAR(turned.translation[i], placed.translation[i], kTol);
  }
  // The x axis must stay level and of length 1, so this check fits placements that are upright and
  // unscaled.
  EXPECT_NEAR(turned.x_axis.z, 0.0, kTol);
  EXPECT_NEAR(std::hypot(turned.x_axis.x, turned.x_axis.y), 1.0, kTol);
  const V3 front = -turned.y_axis;
  const double toEyeX = eye.x - placed.translation.x;
  const double toEyeY = eye.y - placed.translation.y;
  // The eye's height is left out. For the eye (8, -6, 2) and the origin (3, 0, 0) the offset is
  // (5, -6) and the length about 7.81, so the front must be about (0.640, -0.768). An eye straight
  // above the origin would give length 0 and can't be checked this way.
  const double length = std::hypot(toEyeX, toEyeY);
  EXPECT_NEAR(front.x, toEyeX / length, 1e-9);
  EXPECT_NEAR(front.y, toEyeY / length, 1e-9);
}

TEST(FacingCameraTest, OrbitTurnsEnteringShowsUnturnedAndARepeatDoesNothing) {
  FacingModel m = MakeFacingModel();
  View view;
  ASSERT_TRUE(view.BindModel(m.model).has_value());
  detail::QueryScene& scene = *detail::BoundQueryScene(view);
  ASSERT_EQ(scene.hasFacingCamera, 1);
  const model::InstancePath root = Root(m.model);
  // This reference and the guide's are read again after each validation. They stay good because
  // the test doesn't bind again or install another scene.
  detail::QueryOccurrence& tree = FacingOccurrence(scene);
  ASSERT_EQ(scene.guides.size(), 1u);
  const detail::QueryGuide& guide = scene.guides.front();
  ASSERT_TRUE(guide.facing.has_value());

  struct Step {
    const char* name;
    P3 eye;
    bool inside;  // the view edits inside the instance
  };
  // From one row to the next either the eye or the active path changes, never both, so each of the
  // two has to trigger a new computation by itself.
  const Step steps[] = {
      {"first look", {8, -6, 2}, false},
      {"orbit", {-2, 4, 3}, false},
      {"enter it", {-2, 4, 3}, true},
      {"orbit inside", {9, 9, 1}, true},
      {"leave it", {9, 9, 1}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    view.Camera().SetView(step.eye, {3, 0, 1}, {0, 0, 1});
    view.SetActivePath(step.inside ? *root.Append(m.instance) : root);
    // The query's own path plays no part: the view's path decides.
    ASSERT_TRUE(detail::ValidateQuery(view, root).has_value());
    // Inside the instance the effective transform must equal the model's to the bit, so a turn
    // that merely comes out close to zero would fail.
    if (step.inside) {
      EXPECT_TRUE(SameBits({tree.transform, guide.transform}, {tree.modelTransform, guide.modelTransform}));
    } else {
      ExpectTurnedToward(tree.transform, tree.modelTransform, step.eye);
      ExpectTurnedToward(guide.transform, guide.modelTransform, step.eye);
    }
    // The guide's stored position and direction must follow its effective transform exactly.
    // Inside the instance, where nothing is turned, the point (1, 0, 0) lands at (4, 0, 0) and the
    // direction stays (0, 1, 0).
    const P3 expectedPosition = guide.transform * P3{1, 0, 0};
    const V3 expectedDirection = guide.transform * V3{0, 1, 0};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(guide.position[i], expectedPosition[i]);
      EXPECT_EQ(guide.direction[i], expectedDirection[i]);
    }

    // The same camera and path again: not one bit is written. A planted value shows it.
    const std::vector<Affine> before = FacingTransforms(scene);
    ASSERT_TRUE(detail::ValidateQuery(view, *root.Append(m.instance)).has_value());
    EXPECT_TRUE(SameBits(FacingTransforms(scene), before));
    // Equal bits alone can't tell skipped work from the same result written twice. A new
    // computation would put 3 back in place of 99.
    tree.transform.translation.x = 99;
    ASSERT_TRUE(detail::ValidateQuery(view, root).has_value());
    EXPECT_EQ(tree.transform.translation.x, 99);
    // Any change of the camera, the field of view included, computes them again.
    view.Camera().SetFieldOfView(view.Camera().GetFieldOfView() + 1.0);
    // The field of view has no part in the turn, so computing again must give the earlier bits. It
    // also replaces the planted 99 before the next step.
    ASSERT_TRUE(detail::ValidateQuery(view, root).has_value());
    EXPECT_TRUE(SameBits(FacingTransforms(scene), before));
  }
  // The root occurrence is never turned.
  EXPECT_TRUE(SameBits({scene.occurrences.front().transform}, {scene.occurrences.front().modelTransform}));
}

TEST(FacingCameraTest, ASceneWithoutFacingInstancesIsNeverWritten) {
  FacingModel m = MakeFacingModel(false);
  View view;
  ASSERT_TRUE(view.BindModel(m.model).has_value());
  // Seen from this eye a facing instance at (3, 0, 0) would have to turn, so unchanged transforms
  // mean something here.
  view.Camera().SetView({-5, 7, 1}, {0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(detail::ValidateQuery(view, Root(m.model)).has_value());
  const detail::QueryScene& scene = *detail::BoundQueryScene(view);
  EXPECT_EQ(scene.hasFacingCamera, 0);
  // The cache stays unset even after a successful validation, which shows that the camera step was
  // skipped and not run with nothing to turn.
  EXPECT_EQ(scene.cameraCache.valid, 0);
  for (const auto& occurrence : scene.occurrences) {
    EXPECT_TRUE(SameBits({occurrence.transform}, {occurrence.modelTransform}));
  }
}

}  // namespace
}  // namespace viewport
