// The scene lookups and geometric tests where picking alone would not show a fault.
#include "viewport/SceneLookups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

// The one plane passes through the origin facing +z, so points with z below 0 lie on its cut side.
// The cases pin how far behind the plane a point may fall and still be kept.
TEST(SceneLookupsTest, ACutKeepsPointsOnThePlaneAndJustBehindIt) {
  const std::vector<cgmath::Plane3<double>> planes{{{0, 0, 0}, {0, 0, 1}}};
  struct Case {
    const char* name;
    P3 point;
    bool cut;
  };
  // The tolerance has to grow with the coordinates. At x = 1 a depth of 1e-8 is cut, while at x =
  // 100 the larger depth 5e-8 is kept, so no single fixed tolerance passes both rows.
  const Case cases[] = {
      {"on the plane", {1, 0, 0}, false},
      {"1e-10 behind at unit distance", {1, 0, -1e-10}, false},
      {"1e-8 behind at unit distance", {1, 0, -1e-8}, true},
      {"5e-8 behind, 100 along", {100, 0, -5e-8}, false},
      {"5e-6 behind, 100 along", {100, 0, -5e-6}, true},
      {"in front", {0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsCutAway(planes, c.point), c.cut);
  }
  // Without planes nothing is cut, not even a point that lies 5 behind the plane used above.
  EXPECT_FALSE(IsCutAway({}, {0, 0, -5}));
}

// A 4 × 4 square at z = 0 with a 2 × 2 hole in its middle.
FaceOccurrence SquareWithHole() {
  // Static, so the model is built once and outlives the returned occurrences, whose path is made
  // from it.
  static const model::Model kEmpty = *model::testing::MakeBuilder().Finish();
  return FaceOccurrence{{}, *model::InstancePath::Root(kEmpty), cgmath::Affine3<double>::Identity(),
                        {Rectangle(-2, -2, 2, 2, 0), Rectangle(-1, -1, 1, 1, 0)}, {}};
}

// A hit needs the ray to reach the plane going forward, inside the outer loop and outside the
// hole. With the hole spanning -1 to 1, x = 1.5 falls in the ring and x = 0 in the hole.
TEST(SceneLookupsTest, ARayMeetsAFaceInsideItsOuterLoopOutsideItsHoles) {
  const FaceOccurrence face = SquareWithHole();
  struct Case {
    const char* name;
    cgmath::Ray<double> ray;
    std::optional<P3> hit;
  };
  // The first direction has length 2 to show that it need not be normalised: from z = 5 the plane
  // is reached at t = 2.5. The slanted ray starts at y = z = -3 and arrives at t = 3, where y is 0
  // and x = -1.5 is in the ring.
  const Case cases[] = {
      {"through the ring", {{1.5, 0, 5}, {0, 0, -2}, 0}, P3{1.5, 0, 0}},
      {"through the hole", {{0, 0, 5}, {0, 0, -1}, 0}, std::nullopt},
      {"outside", {{3, 0, 5}, {0, 0, -1}, 0}, std::nullopt},
      {"parallel", {{1.5, 0, 1}, {1, 0, 0}, 0}, std::nullopt},
      {"starting beyond the plane", {{1.5, 0, -1}, {0, 0, -1}, 0}, std::nullopt},
      {"slanted, from below", {{-1.5, -3, -3}, {0, 1, 1}, 0}, P3{-1.5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double t = -1;
    const auto hit = IntersectRayWithFace(c.ray, face, &t);
    ASSERT_EQ(hit.has_value(), c.hit.has_value());
    // A miss leaves no point to compare, and t is not checked for it.
    if (!hit) continue;
    EXPECT_NEAR(hit->x, c.hit->x, 1e-12);
    EXPECT_NEAR(hit->y, c.hit->y, 1e-12);
    EXPECT_NEAR(hit->z, c.hit->z, 1e-12);
    // The parameter counts lengths of the direction vector, not world units: distance 5 along a
    // direction of length 2 gives 2.5.
    EXPECT_NEAR(t, cgmath::Length(*hit - c.ray.origin) / cgmath::Length(c.ray.direction), 1e-12);
  }
  // The clip plane faces +x and so keeps x >= 0. Both rays strike the ring, at x = -1.5 and x =
  // 1.5, and the first hit is rejected because its point is cut away.
  FaceOccurrence clipped = SquareWithHole();
  clipped.clipPlanes = {{{0, 0, 0}, {1, 0, 0}}};
  EXPECT_FALSE(IntersectRayWithFace({{-1.5, 0, 5}, {0, 0, -1}, 0}, clipped).has_value());
  EXPECT_TRUE(IntersectRayWithFace({{1.5, 0, 5}, {0, 0, -1}, 0}, clipped).has_value());
}

// A face in the plane x = 0 drops the x axis; one in y = 0 the y axis.
TEST(SceneLookupsTest, PointInLoopTestsInThePlaneOfTheRemainingAxes) {
  // The last argument is the index of the dropped axis. It has to be the one the loop is flat in:
  // dropping y here instead would collapse the square to a segment along z.
  const std::vector<P3> inX{{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}};
  EXPECT_TRUE(PointInLoop({0, 1, 1}, inX, 0));
  EXPECT_FALSE(PointInLoop({0, 3, 1}, inX, 0));
  const std::vector<P3> inY{{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  EXPECT_TRUE(PointInLoop({1, 0, 1}, inY, 1));
  EXPECT_FALSE(PointInLoop({1, 0, 3}, inY, 1));
  // An empty loop contains nothing, though the same point is inside the square above.
  EXPECT_FALSE(PointInLoop({1, 0, 1}, {}, 1));
}

TEST(SceneLookupsTest, ClosestPointOnALineToARay) {
  // Skew and perpendicular: the line along x at z = 1, the ray along y at z = 0, x = 3.
  const auto foot = ClosestPointOnLineToRay({-5, 0, 1}, {2, 0, 0}, {{3, -4, 0}, {0, 1, 0}, 0});
  // The line reaches x = 3 four steps of length 2 from its start, and the ray passes below that
  // spot at y = 0. The result is the point on the line, hence z = 1 and not the ray's z = 0.
  ASSERT_TRUE(foot.has_value());
  EXPECT_NEAR(foot->x, 3, 1e-12);
  EXPECT_NEAR(foot->y, 0, 1e-12);
  EXPECT_NEAR(foot->z, 1, 1e-12);
  // Behind the ray's origin and before the line's point both count.
  const auto behind = ClosestPointOnLineToRay({5, 0, 1}, {1, 0, 0}, {{-3, 4, 0}, {0, 1, 0}, 0});
  ASSERT_TRUE(behind.has_value());
  EXPECT_NEAR(behind->x, -3, 1e-12);
  // The directions are parallel, though opposite and of different lengths, so no single closest
  // point exists and the result is empty.
  EXPECT_FALSE(ClosestPointOnLineToRay({0, 0, 1}, {0, 0, 3}, {{1, 1, 1}, {0, 0, -1}, 0}).has_value());
}

// The fraction runs from 0 at a to 1 at b and belongs to the clamped nearest point. For p = (13,
// 4) that point is b = (10, 0), giving distance 5 from the offsets 3 and 4.
TEST(SceneLookupsTest, DistanceToAScreenSegmentClampsToItsEnds) {
  struct Case {
    const char* name;
    cgmath::Point2<float> p, a, b;
    float distance, fraction;
  };
  // The row where a equals b covers a segment of zero length, whose projection would divide by
  // zero; the distance to the point and the fraction 0 are expected.
  const Case cases[] = {
      {"a equals b", {3, 4}, {0, 0}, {0, 0}, 5, 0},
      {"beyond b", {13, 4}, {0, 0}, {10, 0}, 5, 1},
      {"before a", {-3, 4}, {0, 0}, {10, 0}, 5, 0},
      {"over the middle", {4, -2}, {0, 0}, {10, 0}, 2, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects -1, so a fraction that is never written fails the check.
    float fraction = -1;
    EXPECT_FLOAT_EQ(DistanceToScreenSegment(c.p, c.a, c.b, &fraction), c.distance);
    EXPECT_FLOAT_EQ(fraction, c.fraction);
  }
}

// A component with one edge and one face, placed at x = 0 and x = 10, and a cutting plane.
struct Placed {
  // Members are destroyed in reverse order, so the scene goes before the model it was built from.
  model::Model model;
  std::unique_ptr<QueryScene> scene;
  model::ComponentInstance second;
};

Placed MakePlaced() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition definition = b.AddDefinition("Tile", {});
  const model::Entities inside = definition.Entities();
  // The tests below rely on index order: this free edge comes before the four sides of the face in
  // a placement.
  b.AddEdge(inside, b.AddVertex(inside, {0, 0, 0}), b.AddVertex(inside, {1, 0, 0}), std::nullopt, {});
  AddPolygonFace(b, inside, Rectangle(0, 1, 1, 2, 0));
  // The plane faces -z and keeps z <= 0. The tiles lie at z = 0, exactly on it, so they stay whole
  // while still carrying one clip plane.
  b.AddSectionPlane(b.RootContext(), {{0, 0, 0}, {0, 0, -1}}, "A", "A", model::SectionActivity::Active,
                    model::Visibility::Visible);
  b.AddComponentInstance(b.RootContext(), "", definition, cgmath::Affine3<double>::Identity(), std::nullopt,
                         model::Visibility::Visible);
  const model::ComponentInstance second =
      b.AddComponentInstance(b.RootContext(), "", definition, cgmath::Affine3<double>::Translation({10, 0, 0}),
                             std::nullopt, model::Visibility::Visible);
  model::Model built = *b.Finish();
  auto scene = BuildQueryScene(built, nullptr, nullptr);
  EXPECT_TRUE(scene.has_value());
  return Placed{std::move(built), std::move(*scene), second};
}

TEST(SceneLookupsTest, ResolvingTheSecondOccurrenceGivesItsOwnPathAndTransform) {
  Placed p = MakePlaced();
  // Five edges each: the free one first, then the face's.
  ASSERT_EQ(p.scene->edgeCount, 10u);
  ASSERT_EQ(p.scene->faceCount, 2u);
  // Index 5 is the first edge of the second placement, after the five of the first. Its local ends
  // x = 0 and 1 move by 10 to 10 and 11.
  const EdgeOccurrence edge = ResolveEdge(*p.scene, 5);
  EXPECT_EQ(edge.path.Steps(), std::vector<model::DrawingElement>{p.second});
  // The steps name just the containing instance; the edge itself is the path's leaf.
  EXPECT_TRUE(edge.path.HasLeaf());
  EXPECT_EQ(edge.worldStart, (P3{10, 0, 0}));
  EXPECT_EQ(edge.worldEnd, (P3{11, 0, 0}));
  EXPECT_EQ(edge.clipPlanes.size(), 1u);
  const FaceOccurrence face = ResolveFace(*p.scene, 1);
  EXPECT_EQ(face.path.Steps(), std::vector<model::DrawingElement>{p.second});
  EXPECT_EQ(face.worldLoops, (std::vector<std::vector<P3>>{Rectangle(10, 1, 11, 2, 0)}));
  EXPECT_EQ(face.transform, cgmath::Affine3<double>::Translation({10, 0, 0}));
  EXPECT_EQ(face.clipPlanes.size(), 1u);
  // Index 4 is the last edge of the first placement, so together with index 5 this pins the
  // boundary between the two.
  EXPECT_EQ(ResolveEdge(*p.scene, 4).path.Steps(), ResolveEdge(*p.scene, 0).path.Steps());
  EXPECT_EQ(ResolveEdge(*p.scene, 0).worldStart, (P3{0, 0, 0}));
  // The flag is read when an occurrence is resolved, so changing it takes effect without
  // rebuilding the scene.
  p.scene->clipToSections = 0;
  EXPECT_TRUE(ResolveEdge(*p.scene, 5).clipPlanes.empty());
  EXPECT_TRUE(ResolveFace(*p.scene, 1).clipPlanes.empty());
}

TEST(SceneLookupsTest, APathHasAPrefixWhenItsFirstStepsAreThePrefixs) {
  Placed p = MakePlaced();
  const model::InstancePath root = *model::InstancePath::Root(p.model);
  const EdgeOccurrence edge = ResolveEdge(*p.scene, 5);
  const model::InstancePath inside = *root.Append(p.second);
  // The root path has no steps and is therefore a prefix of this one.
  EXPECT_TRUE(PathHasPrefix(edge.path, root));
  EXPECT_TRUE(PathHasPrefix(edge.path, inside));
  EXPECT_FALSE(PathHasPrefix(root, inside));
  // Edge 0 comes from the same definition, but through the first placement, so the instance in its
  // path differs.
  EXPECT_FALSE(PathHasPrefix(ResolveEdge(*p.scene, 0).path, inside));
}

// Faces at z = 0 (shown) and z = 2 (hidden) over x in [0, 4]; points seen from above.
TEST(SceneLookupsTest, APointIsVisibleUnlessAShownFaceLiesInFrontOfIt) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  AddPolygonFace(b, b.RootContext(), Rectangle(0, -1, 4, 1, 0));
  // This hidden face spans x from 2 to 4, so the point (3, 0, 1) lies between it and the shown
  // face.
  AddPolygonFace(b, b.RootContext(), Rectangle(2, -1, 4, 1, 2), {}, std::nullopt, model::Visibility::Hidden);
  model::Model model = *b.Finish();
  auto scene = BuildQueryScene(model, nullptr, nullptr);
  ASSERT_TRUE(scene.has_value());
  View view;
  view.SetSize({200, 200}, {200, 200}, 1.0f);
  struct Case {
    const char* name;
    P3 point;
    bool visible;
  };
  // The first row also shows that a face does not hide a point lying on it.
  const Case cases[] = {
      {"on the face", {1, 0, 0}, true},
      {"behind the face", {1, 0, -1}, false},
      {"behind the hidden face", {3, 0, 1}, true},
      {"beside the faces", {-1, 0, -1}, true},
      // Seen from the eye it would lie behind the face; a parallel view looks straight down.
      {"beside the faces, far below", {5, 0, -2}, true},
  };
  for (const bool perspective : {true, false}) {
    // The eye sits off to the side so that a parallel view's rays leave the eye's line.
    view.Camera() = model::Camera({-6, 0, 10}, {-6, 0, 0}, {0, 1, 0}, perspective, perspective ? 120.0 : 60.0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (perspective ? ", perspective" : ", parallel"));
      // These expectations hold for a view straight down. From the eye at (-6, 0, 10), the line to
      // (5, 0, -2) crosses z = 0 at about x = 3.2, inside the shown face, so the point would be
      // hidden.
      if (perspective && c.point.x > 2) continue;
      EXPECT_EQ(IsPointVisible(view, **scene, c.point, nullptr), c.visible);
    }
  }
  view.Camera() = model::Camera({1, 0, 10}, {1, 0, 0}, {0, 1, 0}, true, 90.0);
  // The eye is at z = 10 looking down, so a point at z = 20 is behind it and not visible, although
  // no face stands between them.
  EXPECT_FALSE(IsPointVisible(view, **scene, {1, 0, 20}, nullptr));
}

}  // namespace
}  // namespace viewport::detail
