// Face triangles: areas against shapely, winding toward the normal, spikes, the projection
// basis, the lone-triangle shortcut and the failures with their messages.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "document/ExternalTool.h"
#include "model/ModelBuilder.h"
#include "model/TextureFrame.h"
#include "model/support/AccessorsFixture.h"
#include "model/support/BuilderSupport.h"
#include "scene/FaceRenderVertices.h"
#include "scene/support/SceneFixtures.h"

namespace scene::testing {
namespace {

using model::testing::AddLoopOf;
using model::testing::MakeBuilder;

// Adds up half the length of each triangle's cross product. The areas have no sign, so overlapping
// triangles or ones outside the face make the sum too large instead of cancelling out.
double TriangleAreaSum(const FaceRenderVertices& r) {
  double area = 0.0;
  // Testing t + 2 against the size keeps the loop off an empty index list and off an incomplete
  // last triangle.
  for (std::size_t t = 0; t + 2 < r.indices.size(); t += 3) {
    const Point& a = r.positions[r.indices[t]];
    area += cgmath::Length(cgmath::Cross(r.positions[r.indices[t + 1]] - a, r.positions[r.indices[t + 2]] - a)) / 2.0;
  }
  return area;
}

// Here t is an offset into the indices, so the second triangle starts at 3. The result is not
// normalised: its direction follows the winding and its length is twice the area.
Vector TriangleNormal(const FaceRenderVertices& r, std::size_t t) {
  const Point& a = r.positions[r.indices[t]];
  return cgmath::Cross(r.positions[r.indices[t + 1]] - a, r.positions[r.indices[t + 2]] - a);
}

// The rings are flat 2D points, and the placement carries them into space. The placements used are
// rotations, which keep areas, so the flat polygon's area is also the expected area of the placed
// face.
struct AreaCase {
  const char* name;
  Ring2 outer;
  std::vector<Ring2> holes;
  Transform placement;
};

/// A pentagon with a spike: the loop runs into the face from its third corner and back.
struct SpikeFace {
  model::Model model;
  model::Face face;
};

// The loop visits corners 0, 1, 2, the tip at the centre, then 2, 3 and 4: seven points, of which
// five remain once the spike is gone.
SpikeFace PentagonWithSpike() {
  model::ModelBuilder b = MakeBuilder();
  const model::Entities root = b.RootContext();
  const Ring2 ring = RegularPolygon(5, 2.0);
  std::vector<model::Vertex> v;
  for (const auto& p : ring) v.push_back(b.AddVertex(root, {p.x, p.y, 0.0}));
  const model::Vertex tip = b.AddVertex(root, {0.0, 0.0, 0.0});
  std::vector<model::EdgeUse> uses;
  for (std::size_t i = 0; i < 5; ++i) {
    uses.push_back(b.AddEdgeUse(root, b.AddEdge(root, v[i], v[(i + 1) % 5], std::nullopt, {}), model::UseDirection::Forward));
    // Edge 1 has just arrived at corner 2. Using one edge forward and then reversed leads to the
    // tip and back, so the loop stays connected when edge 2 starts at the same corner.
    if (i == 1) {
      const model::Edge spike = b.AddEdge(root, v[2], tip, std::nullopt, {});
      uses.push_back(b.AddEdgeUse(root, spike, model::UseDirection::Forward));
      uses.push_back(b.AddEdgeUse(root, spike, model::UseDirection::Reversed));
    }
  }
  const model::Loop loop = b.AddLoop(root, uses);
  const model::Face face = b.AddFace(root, std::span(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  auto built = b.Finish();
  EXPECT_TRUE(built) << built.error().message;
  return {std::move(*built), face};
}

// Writes one face with its holes into a new model. Outer ring and holes go through the same
// placement, which keeps them in one plane.
model::Model SingleFace(const Ring2& outer, const std::vector<Ring2>& holes, const Transform& placement) {
  model::ModelBuilder b = MakeBuilder();
  ShellWriter writer(b, b.RootContext());
  std::vector<std::vector<Point>> holes3;
  for (const Ring2& h : holes) holes3.push_back(Placed(h, placement));
  writer.Polygon(Placed(outer, placement), holes3);
  auto built = b.Finish();
  EXPECT_TRUE(built) << built.error().message;
  return std::move(*built);
}

// Seventeen significant digits bring a double back unchanged, so shapely measures the very polygon
// that the face is built from. This matters for slivers with heights such as 1e-7.
std::string RingText(const Ring2& ring) {
  std::ostringstream out;
  out.precision(17);
  for (const auto& p : ring) out << p.x << ' ' << p.y << ' ';
  return out.str();
}

/// shapely's areas of the cases' polygons, in order.
std::vector<double> ShapelyAreas(const std::vector<AreaCase>& cases) {
  testing_support::TempDir folder;
  const auto input = folder.Path() / "polygons.txt";
  {
    // The inner block closes the file, and so flushes it, before the command below reads it.
    std::ofstream out(input);
    for (const AreaCase& c : cases) {
      out << RingText(c.outer);
      // One polygon per line: the outer ring first, then each hole after a bar.
      for (const Ring2& h : c.holes) out << "| " << RingText(h);
      out << '\n';
    }
  }
  const auto result = testing_support::RunCommand("/usr/bin/python3 " +
                                                   testing_support::ShellQuote(SourceDir() + "/tests/scene/support/polygon_areas.py") +
                                                   " < " + testing_support::ShellQuote(input.string()));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::vector<double> areas;
  std::istringstream lines(result.output);
  // Reading stops at the first thing that is not a number. Callers therefore compare the count
  // with the number of cases.
  for (double a = 0; lines >> a;) areas.push_back(a);
  return areas;
}

// Triangulates polygons under several orientations and compares the area with an independent
// library. It also checks that the first triangle faces the normal and that no point is lost.
TEST(FaceRenderVertices, AreasMatchShapelyAndFaceTheNormal) {
  const Transform tilted = Transform::RotationAbout({1.0, 2.0, 3.0}, *cgmath::Normalized(Vector{1.0, -2.0, 0.5}), 0.7);
  const Transform upright = Transform::Rotation({1.0, 0.0, 0.0}, M_PI / 2);  // normal −y
  const Transform sideways = Transform::Rotation({0.0, 1.0, 0.0}, M_PI / 2);  // normal +x: y reference
  const std::vector<AreaCase> cases = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}, Transform::Identity()},
      {"square with hole", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{{1, 1}, {1, 3}, {3, 3}}}, tilted},
      {"L", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}, {}, upright},
      {"collinear points", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}, {}, sideways},
      {"1000-gon", RegularPolygon(1000, 5.0), {}, tilted},
      {"sliver triangle", {{0, 0}, {1, 0}, {0.5, 1e-7}}, {}, Transform::Identity()},
      {"sliver quad", {{0, 0}, {10, 0}, {10, 1e-6}, {0, 1e-6}}, {}, Transform::Identity()},
      {"two holes", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, {RegularPolygon(7, 1.0, 2.5, 2.5), {{6, 1}, {6, 4}, {9, 4}, {9, 1}}}, upright},
  };
  // One run of the script serves all cases, and its answers are matched to them by position. The
  // count is checked before the loop indexes into them.
  const std::vector<double> expected = ShapelyAreas(cases);
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const AreaCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const model::Model model = SingleFace(c.outer, c.holes, c.placement);
    const model::Face face = model.RootContext().Faces().front();
    const auto r = BuildFaceRenderVertices(face);
    ASSERT_TRUE(r) << r.error().message;
    // The tolerance is relative to the area. The sliver triangle has an area of 5e-8, so a fixed
    // tolerance of 1e-12 would be far looser for it than for the others.
    EXPECT_NEAR(TriangleAreaSum(*r), expected[i], 1e-12 * expected[i]);
    // Zero is accepted, since a triangle of collinear points has no direction of its own.
    EXPECT_GE(cgmath::Dot(TriangleNormal(*r, 0), r->normal), 0.0);
    EXPECT_NEAR(cgmath::Dot(r->normal, *face.Normal()), 1.0, 1e-15);
    // Each ring point appears once in the positions, including collinear ones. The square with a
    // triangular hole has 4 + 3 = 7.
    std::size_t points = c.outer.size();
    for (const Ring2& h : c.holes) points += h.size();
    EXPECT_EQ(r->positions.size(), points);  // hole points included
  }
}

TEST(FaceRenderVertices, SpikeIsRemovedBeforeTriangulation) {
  const SpikeFace spiked = PentagonWithSpike();
  const auto r = BuildFaceRenderVertices(spiked.face);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->positions.size(), 5u);  // the tip and the second visit of the third corner gone
  // A convex pentagon splits into 5 - 2 = 3 triangles, which makes nine indices.
  EXPECT_EQ(r->indices.size(), 9u);
  // The area of a regular polygon is n / 2 times the squared radius times sin(2 pi / n), here with
  // n = 5 and radius 2, or about 9.51. The spike encloses nothing and adds nothing.
  EXPECT_NEAR(TriangleAreaSum(*r), 2.5 * 4.0 * std::sin(2.0 * M_PI / 5), 1e-12);
}

// A face with three points must give a single triangle beginning with index 1, and its winding
// must follow the normal even when the face is turned over.
TEST(FaceRenderVertices, LoneTriangleStartsAtIndexOne) {
  struct Case {
    const char* name;
    Ring2 ring;
    Transform placement;
  };
  // Mirrored by a half turn about x, the projected points run clockwise.
  const Case cases[] = {{"facing +z", {{0, 0}, {1, 0}, {0, 1}}, Transform::Identity()},
                        {"facing -z", {{0, 0}, {1, 0}, {0, 1}}, Transform::Rotation({1.0, 0.0, 0.0}, M_PI)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Model model = SingleFace(c.ring, {}, c.placement);
    const auto r = BuildFaceRenderVertices(model.RootContext().Faces().front());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->indices.size(), 3u);
    EXPECT_EQ(r->indices[0], 1u);
    // Strictly greater than zero, because the lone triangle has an area and so must have a clear
    // direction.
    EXPECT_GT(cgmath::Dot(TriangleNormal(*r, 0), r->normal), 0.0);
  }
}

TEST(FaceRenderVertices, ProjectionBasisSwitchesAtPointNine) {
  // Both bases give the triangles; the one at 0.9 uses the y axis and must still work.
  for (const double x : {0.89, 0.9, 1.0}) {
    SCOPED_TRACE(x);
    // The z component is zero, so the normal tilts only between x and y, and its x component is
    // the value under test.
    const Vector n = *cgmath::Normalized(Vector{x, std::sqrt(1.0 - x * x), 0.0});
    // With z = 0 the normal is never parallel to the z axis, so this cross product cannot vanish.
    const Vector u = *cgmath::Normalized(cgmath::Cross(n, Vector{0.0, 0.0, 1.0}));
    // Since v is n x u, u x v gives n again. The loop 0, u, u + v, v is thus a unit square that
    // runs counterclockwise seen from the normal's side, and its area must be 1.
    const Vector v = cgmath::Cross(n, u);
    const std::vector<std::vector<Point>> loops = {{Point{} , Point{} + u, Point{} + u + v, Point{} + v}};
    const std::vector<Point> ring = loops.front();
    model::ModelBuilder b = MakeBuilder();
    ShellWriter writer(b, b.RootContext());
    writer.Polygon(ring);
    auto model = b.Finish();
    ASSERT_TRUE(model);
    const auto r = BuildFaceRenderVertices(model->RootContext().Faces().front());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_NEAR(TriangleAreaSum(*r), 1.0, 1e-12);
  }
}

/// Faces written without the validator, which would refuse them.
class UnvalidatedFaces : public model::testing::AccessorModel {};

// Texture coordinates are divided by the size of the texture, axis by axis. An axis whose size is
// zero or NaN keeps its raw coordinate, while the other axis is still scaled.
TEST(FaceRenderVertices, ATextureSizeWithoutAFiniteInverseLeavesItsAxisUnscaled) {
  const Point position{0.25, 0.75, 0.0};
  const cgmath::Vector3<double> up{0.0, 0.0, 1.0};
  // A size of 1 by 1 gives the coordinates before any scaling, from which the expected values are
  // derived.
  const cgmath::Point2<double> raw = model::TextureCoordinatesAt(position, up, {1.0, 1.0}, std::nullopt);
  // A raw coordinate of zero would stay zero under any size and could not show whether the axis
  // was scaled.
  ASSERT_TRUE(std::isfinite(raw.x) && std::isfinite(raw.y) && raw.x != 0.0 && raw.y != 0.0);
  struct Case {
    cgmath::Point2<double> size;
    cgmath::Point2<double> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{0.0, 0.0}, raw},
      {{nan, 1.0}, raw},
      {{-0.0, 2.0}, {raw.x, raw.y / 2.0}},
      {{0.5, 0.0}, {raw.x / 0.5, raw.y}},
      {{-2.0, 4.0}, {raw.x / -2.0, raw.y / 4.0}},  // a mirrored texture still repeats
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} x {}", c.size.x, c.size.y));
    const cgmath::Point2<float> uv = FaceTextureCoordinate(position, up, c.size, std::nullopt);
    EXPECT_FLOAT_EQ(uv.x, static_cast<float>(c.expected.x));
    EXPECT_FLOAT_EQ(uv.y, static_cast<float>(c.expected.y));
  }
}

// Checks error code and full message for loops that cannot be rendered: a hole with too few
// points, an outer loop without a normal, and holes that leave no area to fill.
TEST_F(UnvalidatedFaces, FailuresNameTheFace) {
  using model::testing::Points;
  const Points square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  const Points triangle = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  struct Case {
    const char* name;
    Points outer;
    std::vector<Points> holes;
    SceneErrorCode code;
    const char* message;  // {} stands for the face id
  };
  // The sizes in the message count the points of the outer loop and of the hole. The triangle case
  // matters because a face with three points in its outer loop must not be taken for a lone
  // triangle when it has a hole.
  const Case cases[] = {
      {"two-point hole", square, {{{1, 1, 0}, {2, 2, 0}}}, SceneErrorCode::kInvalidInput,
       "face has fewer than three distinct render vertices"},
      {"collinear outer loop", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {}, SceneErrorCode::kInvalidInput,
       "face {} has a degenerate normal"},
      {"hole over the whole square", square, {{{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}}},
       SceneErrorCode::kTriangulationFailed, "failed to triangulate face {} with loop sizes [4,4]"},
      {"hole over the whole triangle", triangle, {{{0, 0, 0}, {0, 4, 0}, {4, 0, 0}}},
       SceneErrorCode::kTriangulationFailed, "failed to triangulate face {} with loop sizes [3,3]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Face face = AddFace(c.outer, c.holes);
    const auto r = BuildFaceRenderVertices(face);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.code);
    // The pattern comes from the table, so it is checked at run time. The first message has no
    // placeholder, and fmt ignores the unused id there.
    EXPECT_EQ(r.error().message, fmt::format(fmt::runtime(c.message), face.Id().GetValue()));
  }
}

}  // namespace
}  // namespace scene::testing
