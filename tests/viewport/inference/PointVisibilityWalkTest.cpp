// The visibility test that stops at the first face in front of the point, against the form
// that lists every face along the ray first: the same answers on stacks of floors and random
// scenes, at the points the point pass offers and at random points, from perspective and
// parallel cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/SectionPlanes.h"
#include "model/support/BuilderSupport.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/PointCandidates.h"
#include "viewport/QueryValidation.h"
#include "viewport/SceneLookups.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;

bool CutsAway(const P3& q, const cgmath::Vector3<double>& n, const P3& p) {
  const cgmath::Vector3<double> d = p - q;
  return cgmath::Dot(n, d) < -1e-9 * std::max(1.0, cgmath::Length(d));
}

// The form that asks for every face along the ray and then tests each.
bool VisibleThroughWholeList(const View& view, const QueryScene& scene, const P3& point,
                             const model::InstancePath* path) {
  if (!ProjectWithView(view, point).visible) return false;
  if (path && scene.clipToSections == 1) {
    for (const model::detail::AppliedSectionPlane& plane :
         model::detail::ActiveSectionPlanes(scene.rootPath.Context(), *path)) {
      if (CutsAway(plane.point, plane.normal, point)) return false;
    }
  }
  const model::Camera& camera = view.Camera();
  const P3 eye = camera.GetEye();
  P3 origin = eye;
  if (!camera.IsPerspective()) {
    const std::optional<cgmath::Vector3<double>> f = cgmath::Normalized(camera.GetTarget() - eye);
    if (!f) return false;
    origin = point - *f * cgmath::Dot(point - eye, *f);
  }
  const double length = cgmath::Length(point - origin);
  if (!(length > 0.0)) return true;
  const cgmath::Ray<double> ray{origin, (point - origin) / length, 0.0};
  for (const std::uint64_t number : QueryRay(scene.faceIndex, BoundedRay{ray.origin, ray.direction, length})) {
    const FaceOccurrence face = ResolveFace(scene, number);
    if (!view.IsPathVisible(face.path)) continue;
    double t = 0.0;
    if (IntersectRayWithFace(ray, face, &t) && length > t + 1e-7 * std::max(length, 1.0)) return false;
  }
  return true;
}

cgmath::Affine3<double> Turn(double angle, const cgmath::Vector3<double>& shift) {
  cgmath::Affine3<double> placement = cgmath::Affine3<double>::Identity();
  placement.x_axis = {std::cos(angle), std::sin(angle), 0};
  placement.y_axis = {-std::sin(angle), std::cos(angle), 0};
  placement.translation = shift;
  return placement;
}

// Square floors one unit apart, a turned group of floors among them and a hidden one.
model::Model Stack(int floors) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  for (int z = 0; z < floors; ++z) {
    model::testing::AddPolygonFace(b, b.RootContext(), model::testing::Rectangle(-5, -5, 5, 5, double(z)));
  }
  for (int g = 0; g < 2; ++g) {
    const model::ComponentDefinition inner = b.AddDefinition("", {});
    for (int z = 0; z < 4; ++z) {
      model::testing::AddPolygonFace(b, inner.Entities(), model::testing::Rectangle(-3, -3, 3, 3, z + 0.5));
    }
    b.AddGroup(b.RootContext(), "", inner, Turn(0.4 + g, {0.5, 0.0, 2.0 * g}), std::nullopt,
               g == 0 ? model::Visibility::Visible : model::Visibility::Hidden);
  }
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

// Random rectangles at random heights, some inside turned groups.
model::Model RandomScene(std::mt19937_64& random) {
  std::uniform_real_distribution<double> corner(-4.0, 4.0);
  std::uniform_real_distribution<double> height(-2.0, 2.0);
  model::ModelBuilder b = model::testing::MakeBuilder();
  const auto fill = [&](const model::Entities& context, int count) {
    for (int k = 0; k < count; ++k) {
      const double x0 = corner(random);
      const double y0 = corner(random);
      const double x1 = x0 + 0.5 + std::abs(corner(random));
      const double y1 = y0 + 0.5 + std::abs(corner(random));
      model::testing::AddPolygonFace(b, context, model::testing::Rectangle(x0, y0, x1, y1, height(random)));
    }
  };
  fill(b.RootContext(), 10 + static_cast<int>(random() % 20));
  for (int g = 0; g < 2; ++g) {
    const model::ComponentDefinition inner = b.AddDefinition("", {});
    fill(inner.Entities(), 6);
    b.AddGroup(b.RootContext(), "", inner, Turn(0.3 + g, {0.25 * g, -0.5, 0.1}), std::nullopt,
               model::Visibility::Visible);
  }
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

struct Tally {
  int visible = 0;
  int hidden = 0;
};

// Both forms at `point`, counting the answers so that a case that never hides anything shows.
void ExpectSameAnswer(const View& view, const QueryScene& scene, const P3& point, const model::InstancePath* path,
                      Tally& tally) {
  const bool walked = IsPointVisible(view, scene, point, path);
  EXPECT_EQ(walked, VisibleThroughWholeList(view, scene, point, path))
      << "at (" << point.x << ", " << point.y << ", " << point.z << ")";
  ++(walked ? tally.visible : tally.hidden);
}

struct CameraCase {
  const char* name;
  P3 eye;
  P3 target;
  bool perspective;
};

const CameraCase kCameras[] = {
    {"from above, perspective", {0.1, 0.2, 60.0}, {0.1, 0.2, 0.0}, true},
    {"slanted, perspective", {14.0, -9.0, 30.0}, {0.0, 0.0, 5.0}, true},
    {"slanted, parallel", {10.0, 7.0, 40.0}, {0.0, 0.0, 0.0}, false},
    {"from below, perspective", {0.3, -0.4, -25.0}, {0.0, 0.0, 5.0}, true},
};

View ViewOf(const model::Model& model, const CameraCase& camera) {
  View view;
  view.Camera() = model::Camera(camera.eye, camera.target, {0, 1, 0}, camera.perspective, 60.0);
  view.SetSize({400, 300}, {400, 300}, 1.0f);
  EXPECT_TRUE(view.BindModel(model).has_value());
  return view;
}

TEST(PointVisibilityWalkTest, OfferedPointsOfTheStackAnswerAsTheWholeListForm) {
  const model::Model model = Stack(30);
  const model::InstancePath root = *model::InstancePath::Root(model);
  std::mt19937_64 random(6411);
  std::uniform_real_distribution<float> nearCentre(150.0f, 250.0f);
  for (const CameraCase& camera : kCameras) {
    SCOPED_TRACE(camera.name);
    const View view = ViewOf(model, camera);
    const auto scene = ValidateQuery(view, root);
    ASSERT_TRUE(scene.has_value());
    Tally tally;
    for (int c = 0; c < 12; ++c) {
      const cgmath::Point2<float> cursor{nearCentre(random), nearCentre(random) - 50.0f};
      std::vector<std::pair<P3, std::optional<model::InstancePath>>> offered;
      const CandidateFilter recorder = [&offered](Candidate candidate) -> std::optional<Candidate> {
        offered.emplace_back(candidate.position, candidate.path);
        return candidate;
      };
      std::optional<Candidate> best;
      CollectPointCandidates(best, view, **scene, root, cursor, cgmath::Affine3<double>::Identity(), std::nullopt,
                             recorder);
      for (const auto& [position, path] : offered) {
        ExpectSameAnswer(view, **scene, position, path ? &*path : nullptr, tally);
      }
    }
    // Every floor's corners, which the floors above hide from above and the floors below
    // from below.
    for (int z = 0; z < 30; ++z) {
      for (const P3 corner : {P3{-5, -5, double(z)}, P3{5, -5, double(z)}, P3{5, 5, double(z)}}) {
        ExpectSameAnswer(view, **scene, corner, nullptr, tally);
      }
    }
    EXPECT_GT(tally.visible, 0);
    EXPECT_GT(tally.hidden, 0);
  }
}

TEST(PointVisibilityWalkTest, RandomScenesAnswerAsTheWholeListForm) {
  std::mt19937_64 random(6412);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  for (int sceneNumber = 0; sceneNumber < 8; ++sceneNumber) {
    const model::Model model = RandomScene(random);
    const model::InstancePath root = *model::InstancePath::Root(model);
    for (const CameraCase& camera : kCameras) {
      SCOPED_TRACE(testing::Message() << "scene " << sceneNumber << ", " << camera.name);
      const View view = ViewOf(model, camera);
      const auto scene = ValidateQuery(view, root);
      ASSERT_TRUE(scene.has_value());
      Tally tally;
      for (int k = 0; k < 150; ++k) {
        const P3 point{coordinate(random), coordinate(random), coordinate(random) * 0.5};
        ExpectSameAnswer(view, **scene, point, nullptr, tally);
      }
      EXPECT_GT(tally.visible, 0);
      EXPECT_GT(tally.hidden, 0);
    }
  }
}

}  // namespace
}  // namespace viewport::detail
