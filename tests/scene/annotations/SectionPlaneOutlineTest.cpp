// Section-plane outlines (the rectangle's basis and size, the corner arrows, the plane beside
// its context) and the twelve edges of a box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/BoxEdges.h"
#include "scene/SectionPlaneOutline.h"

namespace scene {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Box = cgmath::BBox3<double>;
using Transform = cgmath::Affine3<double>;

void ExpectNear(const Point& actual, const Point& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
  EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST(SectionPlaneOutlineTest, BasisOfEachReferenceAxis) {
  struct Case {
    const char* name;
    Vector normal;
    Vector u;
    Vector v;
  };
  const Case cases[] = {
      {"normal along z takes x as reference", {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
      {"normal along x takes z as reference", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  const Point p{1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without bounds: the 1 x 1 square around the plane's point.
    const SectionPlaneOutline outline = BuildAnnotationGeometry({p, c.normal}, std::nullopt, Transform::Identity());
    ExpectNear(outline.corners[0], p - c.u * 0.5 - c.v * 0.5);
    ExpectNear(outline.corners[1], p + c.u * 0.5 - c.v * 0.5);
    ExpectNear(outline.corners[2], p + c.u * 0.5 + c.v * 0.5);
    ExpectNear(outline.corners[3], p - c.u * 0.5 + c.v * 0.5);
    // An empty box counts as none.
    EXPECT_EQ(BuildAnnotationGeometry({p, c.normal}, Box{}, Transform::Identity()).segments, outline.segments);
  }
}

TEST(SectionPlaneOutlineTest, ContextOfTenByFour) {
  // The plane z = 0 through a 4 (x) by 10 (y) context: u runs along -y, v along x.
  const Box context{{0, 0, -1}, {4, 10, 1}};
  const Vector n{0, 0, 1};
  const Transform move = Transform::Translation({100, 0, 0});
  const SectionPlaneOutline outline = BuildAnnotationGeometry({{0, 0, 0}, n}, context, move);

  // Half-sizes 6 along the 10 m side and 3 along the 4 m side, centred on the context.
  const Point centre{102, 5, 0};
  ExpectNear(outline.corners[0], centre + Vector{-3, 6, 0});
  ExpectNear(outline.corners[1], centre + Vector{-3, -6, 0});
  ExpectNear(outline.corners[2], centre + Vector{3, -6, 0});
  ExpectNear(outline.corners[3], centre + Vector{3, 6, 0});

  ASSERT_EQ(outline.segments.size(), 32u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(outline.segments[2 * i], outline.corners[i]);
    EXPECT_EQ(outline.segments[2 * i + 1], outline.corners[(i + 1) % 4]);
  }
  // Each arrow: a stem 0.6 along the normal, two barbs back 0.21 and 0.21 to the side,
  // towards and away from the centre.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Point* arrow = &outline.segments[8 + 6 * i];
    const Point corner = outline.corners[i];
    const Point tip = corner + n * 0.6;
    ExpectNear(arrow[0], corner);
    ExpectNear(arrow[1], tip);
    const Vector inward = *cgmath::Normalized(centre - corner) * 0.21;
    ExpectNear(arrow[2], tip);
    ExpectNear(arrow[3], tip - n * 0.21 + inward);
    ExpectNear(arrow[4], tip);
    ExpectNear(arrow[5], tip - n * 0.21 - inward);
  }
}

TEST(SectionPlaneOutlineTest, PlaneBesideItsContextSpansBoth) {
  // The plane's point lies 16 m beside the box, seen along the normal.
  const Box context{{0, 0, 0}, {4, 10, 0}};
  const SectionPlaneOutline outline = BuildAnnotationGeometry({{20, 0, 0}, {0, 0, 1}}, context, Transform::Identity());
  Box spanned;
  for (const Point& corner : outline.corners) spanned.Extend(corner);
  EXPECT_LE(spanned.min.x, 0.0);
  EXPECT_GE(spanned.max.x, 20.0);
  EXPECT_LE(spanned.min.y, 0.0);
  EXPECT_GE(spanned.max.y, 10.0);
  // Extents 20 and 10: half-sizes 0.1 * 20 + 10 and 0.1 * 20 + 5, centred on the middle.
  ExpectNear(spanned.min, {-2, -2, 0});
  ExpectNear(spanned.max, {22, 12, 0});
}

TEST(SectionPlaneOutlineTest, DrawingSetsTheStyleAndAddsTheSegments) {
  const SectionPlaneOutline outline = BuildAnnotationGeometry({{0, 0, 0}, {0, 1, 0}}, std::nullopt, Transform::Identity());
  viewport::ViewOverlay overlay;
  overlay.SetLineWidth(4.0f);
  overlay.SetLineStyle(viewport::LineStyle::Dashed);
  const viewport::Rgba orange{1.0f, 0.5f, 0.0f, 1.0f};
  DrawSectionPlanePreview(overlay, outline, orange);
  ASSERT_EQ(overlay.Items().size(), 1u);
  const auto& lines = std::get<viewport::OverlayPrimitive>(overlay.Items()[0]);
  EXPECT_EQ(lines.kind, viewport::OverlayPrimitiveKind::Lines);
  EXPECT_EQ(lines.points, outline.segments);
  EXPECT_EQ(lines.color, orange);
  EXPECT_EQ(lines.lineWidth, 1.0f);
  EXPECT_EQ(lines.lineStyle, viewport::LineStyle::Solid);
  EXPECT_EQ(overlay.Color(), orange);
}

TEST(BoxEdgesTest, TwelveEdgesInCornerOrder) {
  const Box box{{0, 0, 0}, {1, 2, 3}};
  const Transform move = Transform::Translation({10, 20, 30});
  std::vector<Point> segments{{-1, -1, -1}};
  CollectEdgeSegments(segments, box, move);
  const auto corner = [&](int i) { return move.ApplyPoint(box.Corner(i)); };
  const int pairs[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                            {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
  ASSERT_EQ(segments.size(), 25u);
  EXPECT_EQ(segments[0], (Point{-1, -1, -1}));
  for (int e = 0; e < 12; ++e) {
    EXPECT_EQ(segments[1 + 2 * e], corner(pairs[e][0])) << e;
    EXPECT_EQ(segments[2 + 2 * e], corner(pairs[e][1])) << e;
  }
  EXPECT_EQ(corner(7), (Point{11, 22, 33}));
}

}  // namespace
}  // namespace scene
