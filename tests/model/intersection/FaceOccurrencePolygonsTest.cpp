// Face occurrence polygons and clipping against them: frames, validation of occurrences,
// line intervals through polygons with holes, edge clipping and segment containment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/src/intersection/ClipAgainstFaces.h"
#include "model/src/intersection/FaceOccurrencePolygons.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;
using V = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;

// With x0 < x1 and y0 < y1 the corners run counter-clockwise seen from +z, so the loop's normal is
// +z. The closing edge from the last corner back to the first is implied.
std::vector<P> Square(double x0, double y0, double x1, double y1, double z = 0) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

/// A polygon in the plane z = 0 with the axes x and y.
detail::FacePolygon FlatPolygon(std::vector<std::vector<P>> loops) {
  // The frame is set by hand so that the interval and clipping tests do not depend on
  // BuildFacePolygons. It is right-handed, x cross y being the normal, and fits only loops whose
  // points have z = 0.
  detail::FacePolygon polygon;
  polygon.loops = std::move(loops);
  polygon.normal = {0, 0, 1};
  polygon.x_axis = {1, 0, 0};
  polygon.y_axis = {0, 1, 0};
  for (const auto& loop : polygon.loops) {
    for (const P& p : loop) polygon.box.Extend(p);
  }
  return polygon;
}

TEST(FaceOccurrencePolygons, FrameOffsetAndBoxFollowTheTransformedPoints) {
  StateBuilder b;
  const std::uint64_t context = b.Context();
  const FaceIds flat = b.PolygonFace(context, {Square(0, 0, 2, 2, 3)});
  // In the plane x = 5, so |normal.x| ≥ 0.9 picks the other helper axis.
  const FaceIds wall = b.PolygonFace(context, {{{5, 0, 0}, {5, 1, 0}, {5, 1, 1}, {5, 0, 1}}});
  const FaceIds line = b.PolygonFace(context, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}});
  // Results are matched to occurrences by index. The same face appears twice, so its transform
  // alone must account for the difference between entries 0 and 1.
  const std::vector<FaceOccurrence> occurrences{
      {Face(b.Shared(), flat.face), Affine::Identity(), 0},
      {Face(b.Shared(), flat.face), Affine::Scaling(-1, 1, 1), 0},
      {Face(b.Shared(), wall.face), Affine::Translation({0, 0, 10}), 0},
      {Face(b.Shared(), line.face), Affine::Identity(), 0},
  };
  const auto polygons = detail::BuildFacePolygons(b.State(), occurrences);
  ASSERT_TRUE(polygons.has_value());
  // The collinear face still takes up a slot, which keeps the indices aligned with the
  // occurrences.
  ASSERT_EQ(polygons->size(), 4u);

  ASSERT_TRUE((*polygons)[0].has_value());
  const detail::FacePolygon& a = *(*polygons)[0];
  EXPECT_EQ(a.normal, (V{0, 0, 1}));
  // The offset is the dot product of the normal with a point of the plane: (0, 0, 1) · (2, 2, 3) =
  // 3.
  EXPECT_DOUBLE_EQ(a.offset, 3.0);
  EXPECT_EQ(a.box.min, (P{0, 0, 3}));
  EXPECT_EQ(a.box.max, (P{2, 2, 3}));

  // A mirror is accepted and turns the winding, so the normal flips.
  ASSERT_TRUE((*polygons)[1].has_value());
  // Negating x turns (0,0), (2,0), (2,2) into (0,0), (-2,0), (-2,2), which runs clockwise seen
  // from +z. With normal -z the offset becomes -1 · 3 = -3.
  EXPECT_EQ((*polygons)[1]->normal, (V{0, 0, -1}));
  EXPECT_DOUBLE_EQ((*polygons)[1]->offset, -3.0);
  EXPECT_EQ((*polygons)[1]->box.min, (P{-2, 0, 3}));

  ASSERT_TRUE((*polygons)[2].has_value());
  const detail::FacePolygon& w = *(*polygons)[2];
  EXPECT_NEAR(std::abs(w.normal.x), 1.0, 1e-15);
  // Compared through the normal's own sign: the plane x = 5 has offset 5 with normal +x and -5
  // with normal -x.
  EXPECT_DOUBLE_EQ(w.offset, 5.0 * w.normal.x);
  EXPECT_EQ(w.box.min, (P{5, 0, 10}));
  // Checked on both faces because their normals take different helper axes. The cross product also
  // ties y_axis down: it must complete the frame with the right sign.
  for (const detail::FacePolygon* p : {&a, &w}) {
    EXPECT_NEAR(cgmath::Dot(p->x_axis, p->normal), 0.0, 1e-15);
    EXPECT_NEAR(cgmath::Length(p->x_axis), 1.0, 1e-15);
    const V z = cgmath::Cross(p->x_axis, p->y_axis);
    EXPECT_NEAR(cgmath::Length(z - p->normal), 0.0, 1e-15);  // right-handed
  }
  // Collinear outer loop: no usable normal, no error.
  EXPECT_FALSE((*polygons)[3].has_value());

  EXPECT_TRUE(detail::BuildFacePolygons(b.State(), {}).value().empty());
}

TEST(FaceOccurrencePolygons, BoxCoversEveryLoop) {
  StateBuilder b;
  const std::uint64_t context = b.Context();
  // A loop reaching outside the outer one is not this code's concern, but it is bounded.
  const FaceIds face = b.PolygonFace(context, {Square(0, 0, 1, 1), Square(2, 2, 3, 3)});
  const std::vector<FaceOccurrence> occurrences{{Face(b.Shared(), face.face), Affine{}, 0}};
  const auto polygons = detail::BuildFacePolygons(b.State(), occurrences);
  ASSERT_TRUE(polygons.has_value() && (*polygons)[0].has_value());
  // The outer square ends at (1, 1), so a maximum of (3, 3) can only come from the second loop.
  EXPECT_EQ((*polygons)[0]->box.max, (P{3, 3, 0}));
}

TEST(FaceOccurrencePolygons, RefusesForeignDeletedAndSingularOccurrences) {
  StateBuilder b;
  StateBuilder other;
  const std::uint64_t context = b.Context();
  const FaceIds good = b.PolygonFace(context, {Square(0, 0, 1, 1)});
  const FaceIds erased = b.PolygonFace(context, {Square(2, 0, 3, 1)});
  b.Delete(erased.face);
  const FaceIds foreign = other.PolygonFace(other.Context(), {Square(0, 0, 1, 1)});
  // The good face lies in z = 0, where this scaling moves none of its points. The refusal
  // therefore has to come from the transform itself, not from a collapsed polygon.
  const Affine singular = Affine::Scaling(1, 1, 0);
  Affine notFinite;
  notFinite.translation.x = std::nan("");

  struct Case {
    const char* name;
    FaceOccurrence occurrence;
    model::ModelErrorCode code;
    EntityId face;
  };
  const std::string deleted = "an intersected face belongs to another model or is deleted";
  const std::string transform = "an intersected face has an unsupported transform";
  // The first case breaks both rules and expects kInvalidEntity, which fixes the order: the entity
  // is checked before its transform.
  const Case cases[] = {
      {"foreign, also singular", {Face(other.Shared(), foreign.face), singular, 0}, ModelError::kInvalidEntity, foreign.face},
      {"erased", {Face(b.Shared(), erased.face), Affine{}, 0}, ModelError::kInvalidEntity, erased.face},
      {"singular", {Face(b.Shared(), good.face), singular, 0}, ModelError::kTransform, good.face},
      {"not finite", {Face(b.Shared(), good.face), notFinite, 0}, ModelError::kTransform, good.face},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good occurrence before the bad one does not hide the failure.
    const std::vector<FaceOccurrence> occurrences{{Face(b.Shared(), good.face), Affine{}, 0},
                                                  c.occurrence};
    const auto result = detail::BuildFacePolygons(b.State(), occurrences);
    // A bad occurrence fails the whole call, unlike a collinear loop, which only leaves its own
    // slot empty.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().message, c.code == model::ModelErrorCode::kInvalidEntity ? deleted : transform);
    EXPECT_EQ(result.error().entities, std::vector<EntityId>{c.face});
    EXPECT_TRUE(result.error().contexts.empty());
  }
}

TEST(LineIntervals, SquaresHolesCornersAndTinyGaps) {
  const detail::FacePolygon square = FlatPolygon({Square(0, 0, 10, 10)});
  const detail::FacePolygon holed = FlatPolygon({Square(0, 0, 10, 10), Square(4, 4, 6, 6)});
  // A hole 5e-10 wide: the line's pieces on either side are one interval.
  const detail::FacePolygon slit = FlatPolygon({Square(0, 0, 10, 10), Square(4, 2, 4 + 5e-10, 8)});
  const V alongX{1, 0, 0};
  // Heads right and down through (10, 10), along x + y = 20. That corner is the only point the
  // line shares with the square, and a single point makes no interval.
  const V diagonal{std::sqrt(0.5), -std::sqrt(0.5), 0};
  struct Case {
    const char* name;
    const detail::FacePolygon* polygon;
    P origin;
    V direction;
    std::vector<detail::LineInterval> expected;
  };
  // Intervals are distances from the origin along the unit direction. From x = -5 the square 0..10
  // gives 5..15, and the hole 4..6 takes out 9..11. A line running along a side counts as inside.
  const Case cases[] = {
      {"through the middle", &square, {-5, 5, 0}, alongX, {{5, 15}}},
      {"along the lower side", &square, {-5, 0, 0}, alongX, {{5, 15}}},
      {"touching a corner only", &square, {10, 10, 0}, diagonal, {}},
      {"across a hole", &holed, {-5, 5, 0}, alongX, {{5, 9}, {11, 15}}},
      {"across a slit", &slit, {0, 5, 0}, alongX, {{0, 10}}},
      {"no loops", nullptr, {0, 0, 0}, alongX, {}},
  };
  // Stands in for the null pointer in the table, so the loop below never dereferences it.
  const detail::FacePolygon empty = FlatPolygon({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto intervals = detail::LineIntervals(c.polygon ? *c.polygon : empty, c.origin, c.direction);
    // Fatal on a mismatch, as the loop below indexes both lists by the same i.
    ASSERT_EQ(intervals.size(), c.expected.size());
    for (std::size_t i = 0; i < intervals.size(); ++i) {
      EXPECT_NEAR(intervals[i].first, c.expected[i].first, 1e-12);
      EXPECT_NEAR(intervals[i].second, c.expected[i].second, 1e-12);
    }
  }
}

TEST(ClipLoopsToPolygon, KeepsTheInsidePiecesInEdgeDirection) {
  const detail::FacePolygon square = FlatPolygon({Square(0, 0, 10, 10)});
  std::vector<detail::Segment3> out;
  // A closed loop of two points: out along y = 5 and back.
  detail::ClipLoopsToPolygon({{{5, 5, 0}, {15, 5, 0}}}, square, out);
  // The edge out, 5 to 15, is cut to 5..10. The edge back, 15 to 5, is cut to 10..5, so each piece
  // keeps the direction of its own edge.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(cgmath::Distance(out[0].start, P{5, 5, 0}), 0.0, 1e-12);
  EXPECT_NEAR(cgmath::Distance(out[0].end, P{10, 5, 0}), 0.0, 1e-12);
  EXPECT_NEAR(cgmath::Distance(out[1].start, P{10, 5, 0}), 0.0, 1e-12);
  EXPECT_NEAR(cgmath::Distance(out[1].end, P{5, 5, 0}), 0.0, 1e-12);

  out.clear();
  // Both edges lie inside the square but are only 5e-10 long, and pieces that short are not
  // reported.
  detail::ClipLoopsToPolygon({{{5, 5, 0}, {5 + 5e-10, 5, 0}}}, square, out);
  EXPECT_TRUE(out.empty());
}

TEST(SegmentLiesOnSegment, ContainmentWithinTheTolerance) {
  const detail::Segment3 s{{0, 0, 0}, {10, 0, 0}};
  // The arguments are not interchangeable: `e` is the segment tested, `s` the one that must
  // contain it.
  struct Case {
    const char* name;
    detail::Segment3 e;
    detail::Segment3 s;
    bool expected;
  };
  // The direction of `e` does not matter. An excess of 2e-9 is too much both along the segment and
  // beside it. A containing segment of zero length is refused even when the points coincide.
  const Case cases[] = {
      {"itself", s, s, true},
      {"inside a longer one", {{2, 0, 0}, {7, 0, 0}}, s, true},
      {"reversed inside", {{7, 0, 0}, {2, 0, 0}}, s, true},
      {"sticks out by 2e-9", {{2, 0, 0}, {10 + 2e-9, 0, 0}}, s, false},
      {"beside it by 2e-9", {{2, 2e-9, 0}, {7, 2e-9, 0}}, s, false},
      {"zero-length other", {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::SegmentLiesOnSegment(c.e, c.s), c.expected);
  }
}

}  // namespace
}  // namespace model::testing
