// The bounds of the shown edges under a path in a caller's frame, checked on random nested
// scenes against a walk of the model itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/View.h"

namespace viewport {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;
using Box = cgmath::BBox3<double>;

View TopView() {
  View view;
  view.SetSize({200, 200}, {200, 200}, 1.0f);
  view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
  return view;
}

// A general affine map: rotation, uneven scale, shear and a translation.
Affine RandomAffine(std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // z lies between 0.5 and 2.5, so the axis is at least 0.5 long and the division below cannot be
  // by zero.
  const V3 axis{unit(rng), unit(rng), unit(rng) + 1.5};
  Affine a = Affine::Rotation(axis * (1.0 / cgmath::Length(axis)), 3.0 * unit(rng));
  // The factors run from 0.5 to 1.5, so no axis collapses or flips.
  a = a * Affine::Scaling(1.0 + 0.5 * unit(rng), 1.0 + 0.5 * unit(rng), 1.0 + 0.5 * unit(rng));
  // Adding a part of x to y skews the axes without changing the determinant, so the map stays
  // invertible. A box mapped by its corners can then come out larger than the box of the mapped
  // points, which the comparison with the reference would catch.
  a.y_axis = a.y_axis + a.x_axis * (0.3 * unit(rng));
  a.translation = {5 * unit(rng), 5 * unit(rng), 5 * unit(rng)};
  return a;
}

// Definitions that hold random edges (some soft, hidden or on a hidden layer) and instances of
// earlier definitions, some hidden or on the hidden layer; the root holds edges and instances.
model::Model RandomModel(std::mt19937& rng) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Layer off = b.AddLayer("Off", model::Color{}, model::Visibility::Hidden);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  std::uniform_int_distribution<int> roll(0, 9);
  const auto fill = [&](const model::Entities& context, const std::vector<model::ComponentDefinition>& inner) {
    // Rolls from 0 to 9 give 1 to 4 edges, so a context holds at least one, though possibly none
    // that is shown.
    const int edges = 1 + roll(rng) % 4;
    for (int i = 0; i < edges; ++i) {
      const model::EdgeFlags flags{.soft = roll(rng) < 3, .smooth = false, .hidden = roll(rng) < 2};
      const model::Edge edge =
          b.AddEdge(context, b.AddVertex(context, {coordinate(rng), coordinate(rng), coordinate(rng)}),
                    b.AddVertex(context, {coordinate(rng), coordinate(rng), coordinate(rng)}), std::nullopt, flags);
      if (roll(rng) == 0) EXPECT_TRUE(b.SetLayer(edge, off).has_value());
    }
    // The first definition has no earlier ones to place, and the modulo by inner.size() below
    // needs a size above zero.
    if (inner.empty()) return;
    const int instances = roll(rng) % 3;
    for (int i = 0; i < instances; ++i) {
      const model::ComponentDefinition& definition = inner[static_cast<std::size_t>(roll(rng)) % inner.size()];
      const model::Visibility visibility = roll(rng) < 2 ? model::Visibility::Hidden : model::Visibility::Visible;
      const model::ComponentInstance instance =
          b.AddComponentInstance(context, "Part", definition, RandomAffine(rng), std::nullopt, visibility);
      if (roll(rng) == 0) EXPECT_TRUE(b.SetLayer(instance, off).has_value());
    }
  };
  std::vector<model::ComponentDefinition> definitions;
  for (int d = 0; d < 4; ++d) {
    const model::ComponentDefinition definition =
        b.AddDefinition("Part " + std::to_string(d), model::ContextReservation{});
    // Filling before the push means a definition can place only those made before it. That rules
    // out cycles and limits the depth to four instances, which is why Walk and CollectPaths end.
    fill(definition.Entities(), definitions);
    definitions.push_back(definition);
  }
  fill(b.RootContext(), definitions);
  auto finished = b.Finish();
  EXPECT_TRUE(finished.has_value()) << (finished ? "" : finished.error().message);
  return std::move(*finished);
}

// The two ways of hiding differ: a hidden layer wins over the display flags, while the container's
// own hidden flag gives way when hidden objects are shown.
bool ContainerShown(const model::DrawingElement& container, bool hiddenObjects) {
  return container.IsLayerVisible() && (!container.IsHidden() || hiddenObjects);
}

// The reference: every edge the display flags show, reached through shown containers.
void Walk(const model::Entities& context, const Affine& world, const Affine& toFrame, bool hiddenGeometry,
          bool hiddenObjects, std::optional<Box>& box) {
  for (const model::Edge& edge : context.Edges()) {
    if (!edge.IsLayerVisible()) continue;
    // Edges follow the hidden geometry flag and containers the hidden objects flag, so the test
    // can set the two against each other.
    if ((edge.IsHidden() || edge.IsSoft()) && !hiddenGeometry) continue;
    // Made at the first shown edge, so a context that shows nothing yields no box rather than an
    // empty one.
    if (!box) box = Box{};
    box->Extend(toFrame.ApplyPoint(world.ApplyPoint(edge.Start().Position())));
    box->Extend(toFrame.ApplyPoint(world.ApplyPoint(edge.End().Position())));
  }
  for (const model::ComponentInstance& instance : context.Instances()) {
    if (!ContainerShown(instance, hiddenObjects)) continue;
    // The child stands on the right: a point goes through the instance's transformation first,
    // then through that of its surroundings.
    Walk(instance.Definition().Entities(), world * instance.Transformation(), toFrame, hiddenGeometry, hiddenObjects,
         box);
  }
}

std::optional<Box> Reference(const model::InstancePath& path, const Affine& toFrame, bool hiddenGeometry,
                             bool hiddenObjects) {
  // Walk checks the containers below the path but not those the path runs through, so these are
  // checked here. The root path has no steps and passes.
  for (const model::DrawingElement& step : path.Steps()) {
    if (!ContainerShown(step, hiddenObjects)) return std::nullopt;
  }
  std::optional<Box> box;
  Walk(path.Context(), path.Transformation(), toFrame, hiddenGeometry, hiddenObjects, box);
  return box;
}

// Every path from the root down through instances, hidden ones included.
void CollectPaths(const model::InstancePath& path, std::vector<model::InstancePath>& paths) {
  paths.push_back(path);
  for (const model::ComponentInstance& instance : path.Context().Instances()) {
    auto inner = path.Append(instance);
    ASSERT_TRUE(inner.has_value());
    CollectPaths(*inner, paths);
  }
}

void ExpectNear(const std::optional<Box>& actual, const std::optional<Box>& expected) {
  ASSERT_EQ(actual.has_value(), expected.has_value());
  if (!expected) return;
  const auto near = [](const P3& a, const P3& b) {
    // The allowance grows with the size of the coordinates: for (100, 0, 0) it is 1e-9 * 101,
    // about 1e-7.
    const double scale = 1e-9 * (1.0 + std::abs(b.x) + std::abs(b.y) + std::abs(b.z));
    EXPECT_NEAR(a.x, b.x, scale);
    EXPECT_NEAR(a.y, b.y, scale);
    EXPECT_NEAR(a.z, b.z, scale);
  };
  near(actual->min, expected->min);
  near(actual->max, expected->max);
}

TEST(PathBoundsInFrameTest, RandomScenesMatchAWalkOfTheShownEdges) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const model::Model model = RandomModel(rng);
    View view = TopView();
    ASSERT_TRUE(view.BindModel(model).has_value());
    std::vector<model::InstancePath> paths;
    CollectPaths(*model::InstancePath::Root(model), paths);
    for (const bool hiddenGeometry : {false, true}) {
      for (const bool hiddenObjects : {false, true}) {
        // The flags change on a view that stays bound, so the bounds have to follow them at query
        // time and not from the time of binding.
        view.SetShowsHiddenGeometry(hiddenGeometry);
        view.SetShowsHiddenObjects(hiddenObjects);
        for (std::size_t p = 0; p < paths.size(); ++p) {
          SCOPED_TRACE("path " + std::to_string(p) + (hiddenGeometry ? ", hidden geometry" : "") +
                       (hiddenObjects ? ", hidden objects" : ""));
          // A fresh frame for each query, drawn from the generator that made the model, so the
          // seed fixes it as well.
          const Affine toFrame = RandomAffine(rng);
          ExpectNear(view.PathBoundsInFrame(paths[p], toFrame),
                     Reference(paths[p], toFrame, hiddenGeometry, hiddenObjects));
        }
      }
    }
  }
}

// A soft edge and a face's edges in a group; faces themselves add nothing.
TEST(PathBoundsInFrameTest, SoftEdgesCountOnlyWhileHiddenGeometryShows) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition definition = b.AddDefinition("Box", model::ContextReservation{});
  const model::Entities inner = definition.Entities();
  model::testing::AddPolygonFace(b, inner, model::testing::Rectangle(0, 0, 1, 1, 0));
  b.AddEdge(inner, b.AddVertex(inner, {0, 0, 0}), b.AddVertex(inner, {0, 0, 4}), std::nullopt,
            model::EdgeFlags{.soft = true, .smooth = true});
  Affine moved = Affine::Identity();
  moved.translation = {10, 0, 0};
  const model::Group group =
      b.AddGroup(b.RootContext(), "Box", definition, moved, std::nullopt, model::Visibility::Visible);
  model::Model model = *b.Finish();
  const model::InstancePath path = *model::InstancePath::Root(model)->Append(group);
  View view = TopView();
  ASSERT_TRUE(view.BindModel(model).has_value());
  // Into the group's own frame: the box is the local one.
  const Affine toGroup = moved.Inverse();
  auto box = view.PathBoundsInFrame(path, toGroup);
  ASSERT_TRUE(box.has_value());
  // Moving by 10 and back by -10 is exact in doubles, so the corners can be compared for equality.
  // The soft edge up to z = 4 does not count yet.
  EXPECT_EQ(box->min, P3(0, 0, 0));
  EXPECT_EQ(box->max, P3(1, 1, 0));
  view.SetShowsHiddenGeometry(true);
  box = view.PathBoundsInFrame(path, toGroup);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->max, P3(1, 1, 4));
}

TEST(PathBoundsInFrameTest, APathNotInTheBoundSceneHasNoBounds) {
  std::mt19937 rng(7);
  model::Model model = RandomModel(rng);
  // The same seed gives two models of equal content, so the refusal below must rest on which model
  // a path belongs to.
  std::mt19937 otherRng(7);
  const model::Model other = RandomModel(otherRng);
  const model::InstancePath root = *model::InstancePath::Root(model);
  View view = TopView();
  view.SetShowsHiddenGeometry(true);
  EXPECT_FALSE(view.PathBoundsInFrame(root, Affine::Identity()).has_value()) << "unbound";
  ASSERT_TRUE(view.BindModel(model).has_value());
  ASSERT_TRUE(view.PathBoundsInFrame(root, Affine::Identity()).has_value());
  EXPECT_FALSE(view.PathBoundsInFrame(*model::InstancePath::Root(other), Affine::Identity()).has_value())
      << "another model's path";
  // RandomModel puts at least one edge in the root, so front() has an element to return.
  const model::Edge edge = root.Context().Edges().front();
  EXPECT_FALSE(view.PathBoundsInFrame(*root.WithLeaf(edge), Affine::Identity()).has_value()) << "a leaf path";
  EXPECT_FALSE(view.PathBoundsInFrame(model::InstancePath{}, Affine::Identity()).has_value()) << "empty path";

  // An edit the scene has not caught up with.
  auto op = model.BeginOperation("Hide");
  ASSERT_TRUE(op.has_value());
  // Hidden geometry is shown, so hiding the edge would leave the bounds as they were. The absent
  // result below can thus come only from the scene being at the older revision.
  ASSERT_TRUE(edge.SetHidden(*op, true).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  EXPECT_FALSE(view.PathBoundsInFrame(*model::InstancePath::Root(model), Affine::Identity()).has_value())
      << "stale scene";
}

}  // namespace
}  // namespace viewport
