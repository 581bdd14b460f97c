// The walks under the pointer that leave parts of the index out: the pick square by the shape
// of each box, the point pass behind a face that covers the square, and the face hits nearer
// boxes first. Each is checked against a scan of every element, or against the pass without
// the shortcut, on random grids seen from low eyes, instanced grids and stacks of floors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/CandidateSources.h"
#include "viewport/PointCandidates.h"
#include "viewport/QueryValidation.h"
#include "viewport/SceneLookups.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Box = cgmath::BBox3<double>;
using Transform = cgmath::Affine3<double>;
using Numbers = std::vector<std::uint64_t>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

V3 Unit(const V3& v) { return v / cgmath::Length(v); }

model::Model Finish(model::ModelBuilder& builder) {
  auto built = builder.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// A model bound to an 400 × 300 view.
struct Bound {
  model::Model model;
  View view;
  model::InstancePath root;

  explicit Bound(model::Model built) : model(std::move(built)), root(*model::InstancePath::Root(model)) {
    view.SetSize({400, 300}, {400, 300}, 1.0f);
    if (!view.BindModel(model)) throw std::runtime_error("cannot bind the model");
  }

  const QueryScene& Scene() {
    auto scene = ValidateQuery(view, root);
    if (!scene) throw std::runtime_error(scene.error().message);
    return **scene;
  }
  ViewProjection Projection() const {
    auto projection = view.Projection();
    if (!projection) throw std::runtime_error(projection.error().message);
    return *projection;
  }
};

/// Every element of the index's kind: its number and its world box.
std::vector<std::pair<std::uint64_t, Box>> WorldBoxes(const QueryScene& scene, int kind) {
  std::vector<std::pair<std::uint64_t, Box>> boxes;
  const std::uint64_t count = kind == 0 ? scene.edgeCount : scene.faceCount;
  for (std::uint64_t n = 0; n < count; ++n) {
    Box box;
    if (kind == 0) {
      const EdgeOccurrence edge = ResolveEdge(scene, n);
      box.Extend(edge.worldStart);
      box.Extend(edge.worldEnd);
    } else {
      for (const auto& loop : ResolveFace(scene, n).worldLoops) {
        for (const P3& p : loop) box.Extend(p);
      }
    }
    boxes.emplace_back(n, box);
  }
  return boxes;
}

Transform RandomPlacement(std::mt19937& random, double spread) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const V3 axis = Unit(V3{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5 + 2.0});
  return Transform::Translation({(unit(random) - 0.5) * spread, (unit(random) - 0.5) * spread, unit(random)}) *
         Transform::Rotation(axis, unit(random) * 2 * std::numbers::pi) *
         Transform::Scaling(0.5 + unit(random), 0.5 + unit(random), 0.5 + unit(random));
}

/// A ground grid of unit faces in the root, the same grid in a definition placed three times
/// (once untransformed, twice turned, scaled and lifted), and a few random triangles above.
model::Model GridModel(std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  model::ModelBuilder b = model::testing::MakeBuilder();
  for (int y = -10; y < 10; ++y) {
    for (int x = -10; x < 10; ++x) AddPolygonFace(b, b.RootContext(), Rectangle(x, y, x + 1, y + 1, 0));
  }
  const model::ComponentDefinition grid = b.AddDefinition("", {});
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) AddPolygonFace(b, grid.Entities(), Rectangle(x, y, x + 1, y + 1, 0.5));
  }
  for (int k = 0; k < 3; ++k) {
    b.AddComponentInstance(b.RootContext(), "", grid, k == 0 ? Transform::Identity() : RandomPlacement(random, 16),
                           std::nullopt, model::Visibility::Visible);
  }
  const auto around = [&](double spread) {
    return P3{(unit(random) - 0.5) * spread, (unit(random) - 0.5) * spread, 0.2 + unit(random) * 3};
  };
  for (int k = 0; k < 6; ++k) AddPolygonFace(b, b.RootContext(), {around(16), around(16), around(16)});
  return Finish(b);
}

/// A camera low over the grid looking across it, high above it, or parallel.
model::Camera RandomGridCamera(std::mt19937& random, int kind) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double heading = unit(random) * 2 * std::numbers::pi;
  const P3 eye{(unit(random) - 0.5) * 12, (unit(random) - 0.5) * 12,
               kind == 0 ? 0.05 + unit(random) : 4 + unit(random) * 10};
  const V3 look{std::cos(heading), std::sin(heading), kind == 0 ? -0.05 - unit(random) * 0.5 : -1.0 - unit(random)};
  return model::Camera(eye, eye + look * 5.0, {0, 0, 1}, kind != 2, 30 + 40 * unit(random));
}

// ---- The pick square by the shape of each box ----------------------------------------------

TEST(PickWalksTest, ALongThinBoxAslantIsNoCandidateWhereOnlyItsRectangleSpansTheSquare) {
  // Seen from a corner, a thin strip of ground along x runs aslant over the screen: its
  // screen rectangle spans much that the strip leaves empty.
  auto projection = MakeViewProjection(model::Camera({-10, -10, 8}, {0, 0, 0}, {0, 0, 1}, true, 45.0), {400, 300});
  ASSERT_TRUE(projection.has_value());
  const Box strip{{-6, -0.05, 0}, {6, 0.05, 0}};
  const cgmath::Point2<float> a = ProjectPoint(*projection, {-6, 0, 0}).screen;
  const cgmath::Point2<float> b = ProjectPoint(*projection, {6, 0, 0}).screen;
  const cgmath::Point2<float> along{a.x + 0.5f * (b.x - a.x), a.y + 0.5f * (b.y - a.y)};
  // Inside the rectangle, at a tenth of the way across and nine tenths of the way down.
  const cgmath::Point2<float> aside{a.x + 0.1f * (b.x - a.x), a.y + 0.9f * (b.y - a.y)};
  const float off = DistanceToScreenSegment(aside, a, b);
  ASSERT_GT(off, 30.0f);
  struct Case {
    const char* name;
    cgmath::Point2<float> point;
    float aperture;
    bool touches;
  };
  const Case kCases[] = {
      {"where the strip passes", along, 2, true},
      {"inside the rectangle, off the strip", aside, 8, false},
      {"off the strip, the square reaching it", aside, off + 2, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BoxTouchesPickSquare(PickSquare{*projection, c.point, c.aperture}, strip), c.touches);
  }
}

TEST(PickWalksTest, ALongBoxReachingBehindTheEyeIsNoCandidateBesideTheSightLines) {
  // A low eye over a strip of ground that runs under the eye from behind it to far ahead,
  // 3 m to the side: its rectangle on the screen is unbounded, its part in front lies left.
  auto projection = MakeViewProjection(model::Camera({0, 0, 1}, {0, 10, 0}, {0, 0, 1}, true, 60.0), {400, 300});
  ASSERT_TRUE(projection.has_value());
  const Box strip{{-3.2, -50, 0}, {-3, 50, 0}};
  const cgmath::Point2<float> far = ProjectPoint(*projection, {-3.1, 40, 0}).screen;
  EXPECT_TRUE(BoxTouchesPickSquare(PickSquare{*projection, far, 2}, strip));
  EXPECT_FALSE(BoxTouchesPickSquare(PickSquare{*projection, {200, 200}, 8}, strip));
  EXPECT_FALSE(BoxTouchesPickSquare(PickSquare{*projection, {380, 160}, 8}, strip));
}

TEST(PickWalksTest, GridsSeenFromLowEyesAgreeWithAScanOfEveryElement) {
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Bound bound(GridModel(random));
    for (int view = 0; view < 6; ++view) {
      SCOPED_TRACE(view);
      bound.view.Camera() = RandomGridCamera(random, view % 3);
      const QueryScene& scene = bound.Scene();
      const ViewProjection projection = bound.Projection();
      const std::vector<std::pair<std::uint64_t, Box>> edges = WorldBoxes(scene, 0);
      const std::vector<std::pair<std::uint64_t, Box>> faces = WorldBoxes(scene, 1);
      const P3 eye = bound.view.Camera().GetEye();
      for (int pick = 0; pick < 12; ++pick) {
        const float aperture = pick % 3 == 0 ? 0.0f : pick % 3 == 1 ? 8.01f : 40.0f;
        const PickSquare square{projection, {float(unit(random) * 400), float(unit(random) * 300)}, aperture};
        // An occluder plane across the view at a random depth.
        const V3 normal = Unit(projection.forward + V3{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5});
        const PickOccluder occluder{eye + projection.forward * (0.5 + unit(random) * 8), normal, eye};
        for (const auto* elements : {&edges, &faces}) {
          const ElementIndex& index = elements == &edges ? scene.edgeIndex : scene.faceIndex;
          Numbers touching;
          Numbers unhidden;
          for (const auto& [number, box] : *elements) {
            if (!BoxTouchesPickSquare(square, box)) continue;
            touching.push_back(number);
            if (!OccluderHidesBox(occluder, box)) unhidden.push_back(number);
          }
          ASSERT_EQ(QueryPickSquare(index, square), touching);
          ASSERT_EQ(QueryPickSquare(index, square, &occluder), unhidden);
        }
        // The ray walk, kept to the boxes within a random reach of the eye.
        const std::optional<cgmath::Ray<double>> ray = PickRayAt(bound.view, square.point);
        ASSERT_TRUE(ray.has_value());
        const BoundedRay bounded{ray->origin, ray->direction};
        const double reach = unit(random) * 30;
        const auto within = [&](const Box& box) {
          const P3 closest{std::clamp(eye.x, box.min.x, box.max.x), std::clamp(eye.y, box.min.y, box.max.y),
                           std::clamp(eye.z, box.min.z, box.max.z)};
          return cgmath::Distance(closest, eye) <= reach;
        };
        Numbers scanned;
        for (const auto& [number, box] : faces) {
          if (RayMeetsBox(bounded, box) && within(box)) scanned.push_back(number);
        }
        Numbers walked;
        WalkRayElements(scene.faceIndex, bounded, within, [&](std::uint64_t n) { walked.push_back(n); });
        std::sort(walked.begin(), walked.end());
        ASSERT_EQ(walked, scanned);
      }
    }
  }
}

// ---- Face hits nearer boxes first -----------------------------------------------------------

/// The face hits as found before the walk skipped boxes: every face the ray query lists is
/// intersected, and the nearest hit on each side of the eye decides.
std::vector<FaceHit> EveryFaceHit(const View& view, const QueryScene& scene, const cgmath::Ray<double>& ray) {
  const model::Camera& camera = view.Camera();
  const V3 forward = Unit(camera.GetTarget() - camera.GetEye());
  const auto distanceOf = [&](const P3& p) {
    return camera.IsPerspective() ? cgmath::Distance(p, camera.GetEye()) : cgmath::Dot(p - camera.GetEye(), forward);
  };
  std::vector<std::pair<FaceHit, double>> hits;
  double ahead = std::numeric_limits<double>::infinity();
  double behind = std::numeric_limits<double>::infinity();
  for (const std::uint64_t element : QueryRay(scene.faceIndex, BoundedRay{ray.origin, ray.direction})) {
    FaceOccurrence occurrence = ResolveFace(scene, element);
    if (!view.IsPathVisible(occurrence.path)) continue;
    const std::optional<P3> point = IntersectRayWithFace(ray, occurrence);
    if (!point) continue;
    const double d = distanceOf(*point);
    if (d >= 0) ahead = std::min(ahead, d);
    if (d <= 0) behind = std::min(behind, -d);
    hits.push_back({FaceHit{element, std::move(occurrence), *point}, d});
  }
  std::vector<FaceHit> visible;
  for (auto& [hit, d] : hits) {
    if (!ProjectWithView(view, hit.point).visible) continue;
    if (std::abs(d) > (d >= 0 ? ahead : behind) + 1e-7 * std::max(std::abs(d), 1.0)) continue;
    visible.push_back(std::move(hit));
  }
  return visible;
}

void ExpectSameHits(const std::vector<FaceHit>& found, const std::vector<FaceHit>& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].element, expected[i].element) << i;
    EXPECT_EQ(found[i].point, expected[i].point) << i;
    EXPECT_EQ(found[i].occurrence.path, expected[i].occurrence.path) << i;
  }
}

/// Floors stacked one above the other, each a little tilted, some holed, some inside
/// instances; lone edges between them; the camera above the top one.
model::Model StackModel(std::mt19937& random, int floors) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition slab = b.AddDefinition("", {});
  AddPolygonFace(b, slab.Entities(), Rectangle(-2, -2, 2, 2, 0), {Rectangle(-0.5, -0.5, 0.5, 0.5, 0)});
  const auto vertex = [&](const P3& p) { return b.AddVertex(b.RootContext(), p); };
  for (int z = 0; z < floors; ++z) {
    const double h = z * (0.2 + unit(random));
    const double tilt = (unit(random) - 0.5) * 0.2;
    const double size = 1 + unit(random) * 3;
    if (z % 5 == 4) {
      b.AddComponentInstance(b.RootContext(), "", slab,
                             Transform::Translation({(unit(random) - 0.5), (unit(random) - 0.5), h}) *
                                 Transform::Rotation({0, 0, 1}, unit(random) * 6),
                             std::nullopt, model::Visibility::Visible);
    } else {
      model::testing::Loop3 outer = Rectangle(-size, -size, size, size, h);
      for (P3& p : outer) p.z += tilt * p.x;
      std::vector<model::testing::Loop3> holes;
      if (z % 3 == 1) {
        holes.push_back(Rectangle(-0.3, -0.3, 0.3, 0.3, h));
        for (P3& p : holes.back()) p.z += tilt * p.x;
      }
      AddPolygonFace(b, b.RootContext(), outer, holes);
      if (z % 7 == 0 || z + 1 == floors) {
        // A second face in the same plane over the middle: both are hit at one distance.
        model::testing::Loop3 over = Rectangle(-0.8, -0.8, 0.8, 0.8, h);
        for (P3& p : over) p.z += tilt * p.x;
        AddPolygonFace(b, b.RootContext(), over);
      }
    }
    const P3 a{(unit(random) - 0.5) * 2, (unit(random) - 0.5) * 2, h - 0.1};
    b.AddEdge(b.RootContext(), vertex(a), vertex(a + V3{unit(random) - 0.5, unit(random) - 0.5, 0.05}), std::nullopt,
              {});
  }
  return Finish(b);
}

TEST(PickWalksTest, FaceHitsMatchTheHitsOfEveryFaceAlongTheRay) {
  int pruned = 0;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const bool stack : {false, true}) {
      Bound bound(stack ? StackModel(random, 40) : GridModel(random));
      for (int view = 0; view < 6; ++view) {
        if (stack) {
          const P3 eye{(unit(random) - 0.5) * 2, (unit(random) - 0.5) * 2, 60 + unit(random) * 20};
          bound.view.Camera() = model::Camera(eye, eye + V3{unit(random) - 0.5, unit(random) - 0.5, -3.0}, {0, 1, 0},
                                              view % 3 != 2, 20 + 40 * unit(random));
        } else {
          bound.view.Camera() = RandomGridCamera(random, view % 3);
        }
        const QueryScene& scene = bound.Scene();
        for (int pick = 0; pick < 20; ++pick) {
          const std::optional<cgmath::Ray<double>> ray =
              PickRayAt(bound.view, {float(unit(random) * 400), float(unit(random) * 300)});
          ASSERT_TRUE(ray.has_value());
          const std::vector<FaceHit> expected = EveryFaceHit(bound.view, scene, *ray);
          ExpectSameHits(FindVisibleFaceHits(bound.view, scene, *ray), expected);
          if (QueryRay(scene.faceIndex, BoundedRay{ray->origin, ray->direction}).size() > expected.size() + 3) ++pruned;
        }
      }
    }
  }
  // Rays through several floors, where most hits lie behind the nearest one.
  EXPECT_GT(pruned, 20);
}

// ---- The point pass behind a covering face --------------------------------------------------

/// What decides between candidates, and what they carry.
void ExpectSameBest(const std::optional<Candidate>& found, const std::optional<Candidate>& expected) {
  ASSERT_EQ(found.has_value(), expected.has_value());
  if (!found) return;
  EXPECT_EQ(found->kind, expected->kind);
  EXPECT_EQ(found->position, expected->position);
  EXPECT_EQ(found->screenDistance, expected->screenDistance);
  EXPECT_EQ(found->depth, expected->depth);
  EXPECT_EQ(found->edge, expected->edge);
  EXPECT_EQ(found->vertex, expected->vertex);
  EXPECT_EQ(found->path, expected->path);
}

TEST(PickWalksTest, ThePointPassKeepsItsAnswerWhenItSkipsTheEdgesBehindACoveringFace) {
  int occluded = 0;
  int skipped = 0;
  int hiddenChecked = 0;
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Bound bound(StackModel(random, 60));
    for (int view = 0; view < 5; ++view) {
      // From far above, so that the lower floors' edges come within the square.
      const P3 eye{(unit(random) - 0.5), (unit(random) - 0.5), 80 + unit(random) * 40};
      bound.view.Camera() = model::Camera(eye, eye + V3{(unit(random) - 0.5) * 0.1, (unit(random) - 0.5) * 0.1, -1.0},
                                          {0, 1, 0}, view != 4, 10 + 30 * unit(random));
      const QueryScene& scene = bound.Scene();
      const ViewProjection projection = bound.Projection();
      const std::optional<cgmath::Point2<float>> centre = bound.view.ProjectToScreen({0, 0, 0});
      ASSERT_TRUE(centre.has_value());
      for (int pick = 0; pick < 25; ++pick) {
        const cgmath::Point2<float> cursor{centre->x + float((unit(random) - 0.5) * 160),
                                           centre->y + float((unit(random) - 0.5) * 160)};
        const std::optional<cgmath::Ray<double>> ray = PickRayAt(bound.view, cursor);
        ASSERT_TRUE(ray.has_value());
        const std::vector<FaceHit> hits = FindVisibleFaceHits(bound.view, scene, *ray);
        const std::optional<PickOccluder> occluder = FindPickOccluder(bound.view, cursor, hits);
        if (!occluder) continue;
        ++occluded;
        const PickSquare square{projection, cursor, 8.01f};
        if (QueryPickSquare(scene.edgeIndex, square, &*occluder).size() <
            QueryPickSquare(scene.edgeIndex, square).size()) {
          ++skipped;
        }
        const std::optional<P3> from =
            pick % 2 == 0 ? std::nullopt : std::optional<P3>(P3{unit(random) - 0.5, unit(random) - 0.5, 10});
        std::optional<Candidate> whole;
        std::optional<Candidate> shortened;
        CollectPointCandidates(whole, bound.view, scene, bound.root, cursor, Transform::Identity(), from, {});
        CollectPointCandidates(shortened, bound.view, scene, bound.root, cursor, Transform::Identity(), from, {},
                               &*occluder);
        ExpectSameBest(shortened, whole);
        // Every point of an edge the occluder hides that lies inside the square is hidden.
        for (const std::uint64_t number : QueryPickSquare(scene.edgeIndex, square)) {
          const EdgeOccurrence edge = ResolveEdge(scene, number);
          Box box = Box::FromPoint(edge.worldStart);
          box.Extend(edge.worldEnd);
          if (!OccluderHidesBox(*occluder, box)) continue;
          for (const double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const P3 p = edge.worldStart + (edge.worldEnd - edge.worldStart) * s;
            const ProjectedPoint projected = ProjectPoint(projection, p);
            if (!projected.visible || std::abs(projected.screen.x - cursor.x) > 8.01f ||
                std::abs(projected.screen.y - cursor.y) > 8.01f) {
              continue;
            }
            ++hiddenChecked;
            EXPECT_FALSE(IsPointVisible(bound.view, scene, p, nullptr)) << number << " at " << s;
          }
        }
      }
    }
  }
  EXPECT_GT(occluded, 50);
  EXPECT_GT(skipped, 20);
  EXPECT_GT(hiddenChecked, 50);
}

TEST(PickWalksTest, AFaceOccludesTheSquareOnlyWhereItSurelyCoversItFromTheEye) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 0));                                        // 0: plain
  AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 0), {Rectangle(-0.1, -0.1, 0.1, 0.1, 0)});  // 1: hole
  AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 0), {Rectangle(1, 1, 1.5, 1.5, 0)});  // 2: hole aside
  AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 0), {}, std::nullopt, model::Visibility::Hidden);  // 3
  Bound bound(Finish(b));
  const QueryScene& scene = bound.Scene();
  ASSERT_EQ(scene.faceCount, 4u);
  struct Case {
    const char* name;
    std::uint64_t face;
    model::Camera camera;
    cgmath::Point2<float> cursor;
    bool occludes;
  };
  // 400 × 300 pixels; from 10 m above at 45 degrees, a pixel is about 2.8 cm at the ground.
  const model::Camera above({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 45.0);
  const model::Camera parallel({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, false, 45.0);
  const model::Camera grazing({0, -60, 0.02}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  const model::Camera below({0, 0, -10}, {0, 0, 0}, {0, 1, 0}, true, 45.0);
  const Case kCases[] = {
      {"the square well inside", 0, above, {200, 150}, true},
      {"seen from below", 0, below, {200, 150}, true},
      {"parallel camera", 0, parallel, {200, 150}, true},
      {"the square across the border", 0, above, {200 + 2 / 0.0276f - 3, 150}, false},
      {"a hole under the square", 1, above, {200, 150}, false},
      {"a hole beside the square", 2, above, {200, 150}, true},
      {"a hidden face", 3, above, {200, 150}, false},
      {"sight lines grazing the face", 0, grazing, {200, 150}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bound.view.Camera() = c.camera;
    const ViewProjection projection = bound.Projection();
    const std::optional<PickOccluder> occluder =
        PickSquareOccluder(bound.view, PickSquare{projection, c.cursor, 8.01f}, ResolveFace(bound.Scene(), c.face));
    ASSERT_EQ(occluder.has_value(), c.occludes);
    if (!occluder) continue;
    // Away from the eye; a point a metre beyond the plane is hidden, one in front is not.
    EXPECT_GT(cgmath::Dot(occluder->normal, projection.forward), 0.0);
    const P3 onPlane = occluder->origin;
    EXPECT_TRUE(OccluderHidesBox(*occluder, Box::FromPoint(onPlane + occluder->normal)));
    EXPECT_FALSE(OccluderHidesBox(*occluder, Box::FromPoint(onPlane - occluder->normal)));
    EXPECT_FALSE(OccluderHidesBox(*occluder, Box::FromPoint(onPlane + occluder->normal * 1e-9)));
  }
}

}  // namespace
}  // namespace viewport::detail
