// The visibility test that stops at the first face in front of the point, with and without
// the memo of one pass, against the form that lists every face along the ray first: the same
// answers on stacks of floors and random scenes, at the points the point pass offers and at
// random points, from perspective and parallel cameras, with and without section cuts. And the
// pass with its memo against the same pass without: the same offers and the same best.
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

// Square floors one unit apart, a turned group of floors among them and a hidden one, and
// active section planes that cut away the floors above z = 20 and the first group's top
// floors: paths governed by different planes.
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
    if (g == 0) {
      b.AddSectionPlane(inner.Entities(), {{0, 0, 2.0}, {0, 0, -1}}, "G", "G", model::SectionActivity::Active,
                        model::Visibility::Visible);
    }
    b.AddGroup(b.RootContext(), "", inner, Turn(0.4 + g, {0.5, 0.0, 2.0 * g}), std::nullopt,
               g == 0 ? model::Visibility::Visible : model::Visibility::Hidden);
  }
  b.AddSectionPlane(b.RootContext(), {{0, 0, 20.0}, {0, 0, -1}}, "A", "A", model::SectionActivity::Active,
                    model::Visibility::Visible);
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

// Random rectangles at random heights, some inside turned groups, and a few guides.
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
  for (int k = 0; k < 3; ++k) {
    b.AddGuide(b.RootContext(), {corner(random), corner(random), height(random)},
               k == 0 ? cgmath::Vector3<double>{} : cgmath::Vector3<double>{corner(random), corner(random), 0.5},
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

// The walk alone, the walk with `memo` (which keeps what earlier points left in it) and the
// whole-list form at `point`, counting the answers so that a case that never hides anything
// shows.
void ExpectSameAnswer(const View& view, const QueryScene& scene, const P3& point, const model::InstancePath* path,
                      VisibilityMemo& memo, Tally& tally) {
  const bool walked = IsPointVisible(view, scene, point, path);
  const bool listed = VisibleThroughWholeList(view, scene, point, path);
  EXPECT_EQ(walked, listed) << "walk at (" << point.x << ", " << point.y << ", " << point.z << ")";
  EXPECT_EQ(IsPointVisible(view, scene, point, path, &memo), listed)
      << "memo at (" << point.x << ", " << point.y << ", " << point.z << ")";
  ++(listed ? tally.visible : tally.hidden);
}

struct CameraCase {
  const char* name;
  P3 eye;
  P3 target;
  bool perspective;
  bool sectionCuts = false;
};

const CameraCase kCameras[] = {
    {"from above, perspective", {0.1, 0.2, 60.0}, {0.1, 0.2, 0.0}, true},
    {"slanted, perspective", {14.0, -9.0, 30.0}, {0.0, 0.0, 5.0}, true},
    {"slanted, parallel", {10.0, 7.0, 40.0}, {0.0, 0.0, 0.0}, false},
    {"from below, perspective", {0.3, -0.4, -25.0}, {0.0, 0.0, 5.0}, true},
    {"slanted, perspective, section cuts", {14.0, -9.0, 30.0}, {0.0, 0.0, 5.0}, true, true},
    {"slanted, parallel, section cuts", {10.0, 7.0, 40.0}, {0.0, 0.0, 0.0}, false, true},
};

View ViewOf(const model::Model& model, const CameraCase& camera) {
  View view;
  view.Camera() = model::Camera(camera.eye, camera.target, {0, 1, 0}, camera.perspective, 60.0);
  view.SetSize({400, 300}, {400, 300}, 1.0f);
  view.SetShowsSectionCuts(camera.sectionCuts);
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
      // In the order of the pass, and then in reverse, so that the memo is asked about
      // points in front of the faces it remembers as well as behind them.
      VisibilityMemo memo(view);
      for (const auto& [position, path] : offered) {
        ExpectSameAnswer(view, **scene, position, path ? &*path : nullptr, memo, tally);
      }
      for (auto it = offered.rbegin(); it != offered.rend(); ++it) {
        ExpectSameAnswer(view, **scene, it->first, it->second ? &*it->second : nullptr, memo, tally);
      }
    }
    // Every floor's corners, which the floors above hide from above and the floors below
    // from below, from the top floor down and back up.
    VisibilityMemo memo(view);
    for (const int direction : {-1, 1}) {
      for (int k = 0; k < 30; ++k) {
        const double z = direction < 0 ? 29 - k : k;
        for (const P3 corner : {P3{-5, -5, z}, P3{5, -5, z}, P3{5, 5, z}}) {
          ExpectSameAnswer(view, **scene, corner, nullptr, memo, tally);
        }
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
      VisibilityMemo memo(view);
      for (int k = 0; k < 150; ++k) {
        const P3 point{coordinate(random), coordinate(random), coordinate(random) * 0.5};
        ExpectSameAnswer(view, **scene, point, nullptr, memo, tally);
      }
      EXPECT_GT(tally.visible, 0);
      EXPECT_GT(tally.hidden, 0);
    }
  }
}

// Two groups apart, the first cut away by its own section plane: a memo that kept one path's
// planes for another would give one group's corners the other's answer.
TEST(PointVisibilityWalkTest, TheMemoAsksEachPathForItsOwnSectionPlanes) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  for (int g = 0; g < 2; ++g) {
    const model::ComponentDefinition inner = b.AddDefinition("", {});
    model::testing::AddPolygonFace(b, inner.Entities(), model::testing::Rectangle(-1, -1, 1, 1, 1.0));
    if (g == 0) {
      b.AddSectionPlane(inner.Entities(), {{0, 0, 0.5}, {0, 0, -1}}, "C", "C", model::SectionActivity::Active,
                        model::Visibility::Visible);
    }
    b.AddGroup(b.RootContext(), "", inner, Turn(0.0, {g == 0 ? -3.0 : 3.0, 0.0, 0.0}), std::nullopt,
               model::Visibility::Visible);
  }
  auto built = b.Finish();
  ASSERT_TRUE(built.has_value()) << built.error().message;
  const model::InstancePath root = *model::InstancePath::Root(*built);
  const View view = ViewOf(*built, {"from above, section cuts", {0, 0, 20}, {0, 0, 0}, true, true});
  const auto scene = ValidateQuery(view, root);
  ASSERT_TRUE(scene.has_value());

  // The offers near a corner of each group, taken in turns.
  std::vector<std::vector<std::pair<P3, model::InstancePath>>> offers(2);
  for (int g = 0; g < 2; ++g) {
    const std::optional<cgmath::Point2<float>> cursor = view.ProjectToScreen({g == 0 ? -2.0 : 4.0, 1.0, 1.0});
    ASSERT_TRUE(cursor.has_value());
    const CandidateFilter recorder = [&offers, g](Candidate candidate) -> std::optional<Candidate> {
      if (candidate.path && !candidate.path->Steps().empty())
        offers[g].emplace_back(candidate.position, *candidate.path);
      return candidate;
    };
    std::optional<Candidate> best;
    CollectPointCandidates(best, view, **scene, root, *cursor, cgmath::Affine3<double>::Identity(), std::nullopt,
                           recorder);
    ASSERT_FALSE(offers[g].empty());
  }
  VisibilityMemo memo(view);
  Tally tallies[2];
  for (std::size_t k = 0; k < std::max(offers[0].size(), offers[1].size()); ++k) {
    for (int g = 0; g < 2; ++g) {
      if (k >= offers[g].size()) continue;
      ExpectSameAnswer(view, **scene, offers[g][k].first, &offers[g][k].second, memo, tallies[g]);
    }
  }
  EXPECT_EQ(tallies[0].visible, 0) << "the first group is cut away";
  EXPECT_EQ(tallies[1].hidden, 0) << "nothing hides the second group";
}

// What an offer carried when it reached the filter.
struct Offered {
  InferenceKind kind = InferenceKind::None;
  P3 position{};
  std::optional<model::Edge> edge;
  std::optional<model::InstancePath> path;
  float screenDistance = 0.0f;
  double depth = 0.0;

  friend bool operator==(const Offered&, const Offered&) = default;
};

Offered OfferedOf(const Candidate& c) { return {c.kind, c.position, c.edge, c.path, c.screenDistance, c.depth}; }

// The pass in the same steps, every visibility test walking the face index on its own.
void CollectWithoutMemo(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                        const model::InstancePath& activePath, cgmath::Point2<float> cursor,
                        const std::optional<P3>& from, const CandidateFilter& filter) {
  const cgmath::Affine3<double> axes = cgmath::Affine3<double>::Identity();
  best.reset();
  OfferCandidate(view, scene, cursor,
                 Candidate(axes.ApplyPoint({0, 0, 0}), InferenceKind::Origin, 0, 0.0f, 0.0, std::nullopt, std::nullopt,
                           std::nullopt, activePath, axes, std::nullopt, {}, {}),
                 best, 8.0f, true, filter);
  const auto projection = view.Projection();
  ASSERT_TRUE(projection.has_value());
  const std::vector<NearEdge> edges = OfferNearEdges(best, view, scene, *projection, cursor, axes, from, filter);
  OfferEdgeCrossings(best, view, scene, cursor, edges, filter);
  OfferGuideCandidates(best, view, scene, *projection, cursor, axes, from, edges, filter);
}

TEST(PointVisibilityWalkTest, ThePassOffersAndKeepsWithItsMemoAsWithout) {
  std::mt19937_64 random(6413);
  std::vector<model::Model> models;
  models.push_back(Stack(30));
  for (int k = 0; k < 5; ++k) models.push_back(RandomScene(random));
  std::uniform_real_distribution<float> nearCentre(140.0f, 260.0f);
  std::uniform_real_distribution<double> coordinate(-4.0, 4.0);
  int hiddenOffers = 0;
  int kept = 0;
  for (std::size_t m = 0; m < models.size(); ++m) {
    const model::InstancePath root = *model::InstancePath::Root(models[m]);
    for (const CameraCase& camera : kCameras) {
      SCOPED_TRACE(testing::Message() << "model " << m << ", " << camera.name);
      const View view = ViewOf(models[m], camera);
      const auto scene = ValidateQuery(view, root);
      ASSERT_TRUE(scene.has_value());
      for (int c = 0; c < 10; ++c) {
        const cgmath::Point2<float> cursor{nearCentre(random), nearCentre(random) - 50.0f};
        std::optional<P3> from;
        if (c % 2 == 1) from = P3{coordinate(random), coordinate(random), 0.0};
        SCOPED_TRACE(testing::Message() << "cursor (" << cursor.x << ", " << cursor.y << ")");
        const auto recorder = [](std::vector<Offered>& into) {
          return CandidateFilter([&into](Candidate candidate) -> std::optional<Candidate> {
            into.push_back(OfferedOf(candidate));
            return candidate;
          });
        };
        std::vector<Offered> withMemo;
        std::vector<Offered> without;
        std::optional<Candidate> memoBest;
        std::optional<Candidate> plainBest;
        CollectPointCandidates(memoBest, view, **scene, root, cursor, cgmath::Affine3<double>::Identity(), from,
                               recorder(withMemo));
        CollectWithoutMemo(plainBest, view, **scene, root, cursor, from, recorder(without));
        EXPECT_EQ(withMemo, without);
        ASSERT_EQ(memoBest.has_value(), plainBest.has_value());
        if (memoBest) {
          EXPECT_EQ(OfferedOf(*memoBest), OfferedOf(*plainBest));
          ++kept;
        }
        for (const Offered& o : without) {
          hiddenOffers += IsPointVisible(view, **scene, o.position, o.path ? &*o.path : nullptr) ? 0 : 1;
        }
      }
    }
  }
  // Hidden offers are where the memo answers; kept ones where a visible point won.
  EXPECT_GT(hiddenOffers, 100);
  EXPECT_GT(kept, 20);
}

}  // namespace
}  // namespace viewport::detail
