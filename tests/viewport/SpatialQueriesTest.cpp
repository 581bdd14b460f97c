// The pick-square and ray queries: the box tests at their edges, and random scenes of
// transformed, nested and camera-facing occurrences checked against a scan of every element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/SpatialQueries.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Box = cgmath::BBox3<double>;
using Transform = cgmath::Affine3<double>;
using Numbers = std::vector<std::uint64_t>;

// An infinite largest parameter gives a ray with no end. The negated value starts the running
// maxima in the box tests, so the first projected corner always replaces it.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The vector must not be zero: the division by its length would give components that are not
// numbers, and these would spread into every camera or transform built from it.
V3 Unit(const V3& v) { return v / std::sqrt(cgmath::LengthSquared(v)); }

// A failed build throws, so GoogleTest fails the test with the error's message instead of running
// on into a null scene. The caller owns the scene, which stays mutable because
// TurnFacingOccurrences rewrites it.
std::unique_ptr<QueryScene> Build(const model::Model& model) {
  auto scene = BuildQueryScene(model, nullptr, nullptr);
  if (!scene) throw std::runtime_error(scene.error().message);
  return std::move(*scene);
}

model::Model Finish(model::ModelBuilder& builder) {
  auto built = builder.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

// Each call adds two vertices of its own, even where another edge already ends at the same
// position. C++ leaves open which of the two AddVertex calls runs first, so no test may rely on
// the order of the vertices.
void AddLoneEdge(model::ModelBuilder& b, const model::Entities& context, const P3& from, const P3& to) {
  b.AddEdge(context, b.AddVertex(context, from), b.AddVertex(context, to), std::nullopt, {});
}

// The default size puts the view's middle at (200, 150), the point many cases below pick at.
// Another default would invalidate the pixel positions written in their tables.
ViewProjection Projection(const model::Camera& camera, ViewSize size = {400, 300}) {
  auto projection = MakeViewProjection(camera, size);
  if (!projection) throw std::runtime_error(projection.error().message);
  return *projection;
}

// ---- The pick-square box test -------------------------------------------------------------

TEST(SpatialQueriesTest, ABoxTouchesThePickSquareByItsProjectionAndTheEyePlane) {
  // Looking along +y at the origin, which lands in the middle of a 400 × 300 view.
  const ViewProjection projection = Projection(model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  // Its front face is 9.9 from the eye. With a 45° field over 300 px one unit at depth 1 spans
  // about 362 px, so the box reaches about 0.1 / 9.9 × 362 ≈ 3.7 px to each side of the middle.
  const Box small{{-0.1, -0.1, -0.1}, {0.1, 0.1, 0.1}};
  // The eye is at y = -10, so this box runs from 2 behind it to 5 in front. Its inner side at
  // depth 5 projects to 200 + 3 / 5 × 362 ≈ 417, and as the depth shrinks toward zero the
  // projection runs off without limit. Projecting the eight corners alone would miss that.
  const Box beside{{3, -12, -0.1}, {4, -5, 0.1}};
  const Box floor{{-1, -20, -2}, {1, 5, -2}};
  // The box's right edge on the screen is taken from ProjectPoint itself instead of being written
  // as a number, because the aperture 0 case picks exactly on it and a rounded constant could fall
  // just outside.
  float right = -kInfinity;
  for (int i = 0; i < 8; ++i) right = std::max(right, ProjectPoint(projection, small.Corner(i)).screen.x);
  // This confirms that world +x runs to the right on the screen, on which the offsets of right + 5
  // rely.
  ASSERT_GT(right, 200.0f);
  struct Case {
    const char* name;
    Box box;
    cgmath::Point2<float> point;
    float aperture;
    bool touches;
  };
  // The aperture is half the square's side. With the pick 5 px beside the edge, an aperture of 6
  // overlaps the box by 1 px and one of 4 stops 1 px short. An aperture of 1e6 covers the whole
  // view, so a false there can come only from the box having nothing in front of the eye or being
  // empty.
  const Case kCases[] = {
      {"under the point", small, {200, 150}, 0, true},
      {"far from the point", small, {20, 20}, 6, false},
      {"at its projected edge, aperture 0", small, {right, 150}, 0, true},
      {"5 px beside it, aperture 6", small, {right + 5, 150}, 6, true},
      {"5 px beside it, aperture 4", small, {right + 5, 150}, 4, false},
      {"behind the eye", {{-1, -30, -1}, {1, -20, 1}}, {200, 150}, 1e6f, false},
      {"around the eye", {{-1, -11, -1}, {1, -9, 1}}, {20, 20}, 0, true},
      // Beside the eye and reaching 5 in front of it: its front part starts at x ≈ 417 and
      // runs off to the right.
      {"beside the eye, the pick on its front part", beside, {420, 150}, 0, true},
      {"beside the eye, the pick far along its front part", beside, {1e6f, 150}, 0, true},
      {"beside the eye, the pick short of its front part", beside, {410, 150}, 0, false},
      {"beside the eye, the square reaching its front part", beside, {410, 150}, 10, true},
      {"beside the eye, the pick in the middle", beside, {200, 150}, 6, false},
      {"beside the eye, the pick on the far side", beside, {-1e6f, 150}, 6, false},
      // A floor 2 below the eye from 10 behind it to 15 in front: seen from y ≈ 198 down.
      {"under the eye, the pick above the horizon", floor, {200, 100}, 0, false},
      {"under the eye, the pick short of its far end", floor, {200, 190}, 0, false},
      {"under the eye, the pick on its front part", floor, {200, 200}, 0, true},
      {"under the eye, the pick below the view", floor, {200, 1e6f}, 0, true},
      {"flat, seen edge on", {{-1, 0, 0}, {1, 0, 0}}, {200, 150}, 0, true},
      {"empty", Box{}, {200, 150}, 1e6f, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BoxTouchesPickSquare(PickSquare{projection, c.point, c.aperture}, c.box), c.touches);
  }
}

// The bounds are a one-sided filter. Excludes may keep a box that the exact test then rejects, but
// it must not drop one that the exact test accepts, or the pick would lose an element. The cases
// fix both answers, and each exclusion is checked against BoxTouchesPickSquare.
TEST(SpatialQueriesTest, TheSquaresBoundsDropOnlyBoxesThatCannotTouchIt) {
  const ViewProjection perspective = Projection(model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  const ViewProjection parallel = Projection(model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, false, 45.0));
  const Box small{{-0.1, -0.1, -0.1}, {0.1, 0.1, 0.1}};
  float right = -kInfinity;
  for (int i = 0; i < 8; ++i) right = std::max(right, ProjectPoint(perspective, small.Corner(i)).screen.x);
  // Every ordered comparison with this value is false. The case using it expects such a box to be
  // kept, not dropped.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    // This is a reference, so both projections have to outlive the table. They are locals declared
    // before it.
    const ViewProjection& projection;
    Box box;
    cgmath::Point2<float> point;
    float aperture;
    bool excluded;
  };
  // The kept boxes are not all touching ones: the empty box is kept here although the exact test
  // rejects it. The two kinds of projection differ behind the eye. Perspective drops a box lying
  // wholly there, while the parallel view keeps one from 10 to 20 behind the eye, since only its
  // place across the view direction counts.
  const Case kCases[] = {
      {"under the point", perspective, small, {200, 150}, 0, false},
      {"far from the point", perspective, small, {20, 20}, 6, true},
      {"5 px beside it, aperture 4", perspective, small, {right + 5, 150}, 4, true},
      {"5 px beside it, aperture 6", perspective, small, {right + 5, 150}, 6, false},
      // Within the 1e-2 pixels the bounds keep.
      {"0.005 px beside it, aperture 0", perspective, small, {right + 0.005f, 150}, 0, false},
      {"around the eye", perspective, {{-1, -11, -1}, {1, -9, 1}}, {20, 20}, 0, false},
      {"beside the eye, behind it", perspective, {{3, -14, -0.1}, {4, -12, 0.1}}, {200, 150}, 6, true},
      {"parallel, under the point", parallel, small, {200, 150}, 0, false},
      {"parallel, far from the point", parallel, small, {20, 20}, 6, true},
      {"parallel, behind the eye under the point",
       parallel,
       {{-0.1, -30, -0.1}, {0.1, -20, 0.1}},
       {200, 150},
       0,
       false},
      {"not a number", perspective, {{kNaN, 5, 5}, {kNaN, 6, 6}}, {20, 20}, 0, false},
      {"empty", perspective, Box{}, {20, 20}, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PickSquare square{c.projection, c.point, c.aperture};
    EXPECT_EQ(PickSquareBounds(square).Excludes(c.box), c.excluded);
    // Only an exclusion makes a promise about the exact test. A box that is kept may touch the
    // square or not, so nothing is checked for it.
    if (c.excluded) {
      EXPECT_FALSE(BoxTouchesPickSquare(square, c.box));
    }
  }

  // Random views, some from inside the boxes' space: an excluded box, and every box inside
  // it, fails the exact test.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int excluded = 0;
  for (int view = 0; view < 40; ++view) {
    // Every fourth view has its eye just 2 from the target, among box centres spread over ±30, ±30
    // and ±15, so many boxes lie behind or around it. The parallel views come every third time. As
    // 3 and 4 share no factor, both kinds get near and far eyes.
    const double distance = view % 4 == 0 ? 2.0 : 10.0 + 40 * unit(random);
    const V3 direction = Unit(V3{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5});
    const P3 target{(unit(random) - 0.5) * 20, (unit(random) - 0.5) * 20, 0};
    const ViewProjection projection = Projection(
        model::Camera(target + direction * distance, target, {0, 0, 1}, view % 3 != 2, 30 + 40 * unit(random)));
    for (int pick = 0; pick < 30; ++pick) {
      // The picks cycle through a bare point, a square 12 px wide and one 80 px wide.
      const float aperture = pick % 3 == 0 ? 0.0f : pick % 3 == 1 ? 6.0f : 40.0f;
      const PickSquare square{projection, {float(unit(random) * 400), float(unit(random) * 300)}, aperture};
      const PickSquareBounds bounds(square);
      for (int b = 0; b < 20; ++b) {
        const P3 centre{(unit(random) - 0.5) * 60, (unit(random) - 0.5) * 60, (unit(random) - 0.5) * 30};
        // The exponent runs from -2 to 1, so each half extent lies between 0.01 and 10 with every
        // power of ten equally likely. That gives slivers and plates as well as cubes; a draw of
        // 0.5, for example, gives 10^-0.5 ≈ 0.32.
        const V3 half{std::pow(10.0, 3 * unit(random) - 2), std::pow(10.0, 3 * unit(random) - 2),
                      std::pow(10.0, 3 * unit(random) - 2)};
        const Box box{centre - half, centre + half};
        if (!bounds.Excludes(box)) continue;
        ++excluded;
        ASSERT_FALSE(BoxTouchesPickSquare(square, box)) << view << " " << pick << " " << b;
        for (int inner = 0; inner < 4; ++inner) {
          // Two random points of the box become opposite corners of a smaller one. Extend sorts
          // them on each axis, so neither has to be the lower one. The inner boxes stand for
          // children in a tree: dropping a parent is right only if nothing inside it could touch
          // the square.
          const P3 a = box.min + V3{unit(random) * 2 * half.x, unit(random) * 2 * half.y, unit(random) * 2 * half.z};
          const P3 z = box.min + V3{unit(random) * 2 * half.x, unit(random) * 2 * half.y, unit(random) * 2 * half.z};
          Box part = Box::FromPoint(a);
          part.Extend(z);
          ASSERT_FALSE(BoxTouchesPickSquare(square, part)) << view << " " << pick << " " << b << " " << inner;
        }
      }
    }
  }
  // Most random boxes lie outside a narrow square's sight lines.
  EXPECT_GT(excluded, 40 * 30 * 20 / 4);
}

// ---- The ray query at the edges of a box --------------------------------------------------

TEST(SpatialQueriesTest, TheRayQueryPadsTheBoxAndCountsOnlyParametersFromZeroToTheLargest) {
  // One edge across the unit cube: its box is [0, 1] on every axis.
  model::ModelBuilder b = model::testing::MakeBuilder();
  // The query works on the edge's box and not on the edge. The ray in the plane y = 1 at z = 0.5
  // passes the diagonal by, yet the table expects it to find the edge.
  AddLoneEdge(b, b.RootContext(), {0, 0, 0}, {1, 1, 1});
  const model::Model model = Finish(b);
  const auto scene = Build(model);
  struct Case {
    const char* name;
    BoundedRay ray;
    bool hits;
  };
  // Parameters count in lengths of the direction, which need not be a unit vector. From x = -3 the
  // box starts at parameter 3, so a limit of 2.9 misses and one of exactly 3.0 hits. The long
  // direction gets there at 5 / 1e6 = 5e-6, below its limit of 5.5e-6. The diagonal ray is within
  // the box's x range for 1 to 2 and within its z range for 2.5 to 3.5; these do not overlap, so
  // it misses.
  const Case kCases[] = {
      {"through the box", {{-1, 0.5, 0.5}, {1, 0, 0}, kInfinity}, true},
      {"parallel to a face, outside the slab", {{-1, 2, 0.5}, {1, 0, 0}, kInfinity}, false},
      {"parallel, in the plane of a face", {{-1, 1, 0.5}, {1, 0, 0}, kInfinity}, true},
      {"ends before the box", {{-3, 0.5, 0.5}, {1, 0, 0}, 2.9}, false},
      {"ends at the box", {{-3, 0.5, 0.5}, {1, 0, 0}, 3.0}, true},
      {"the box behind the origin", {{3, 0.5, 0.5}, {1, 0, 0}, kInfinity}, false},
      {"from a point on a face within the padding", {{1 + 5e-8, 0.5, 0.5}, {1, 0, 0}, kInfinity}, true},
      {"from a point beyond the padding", {{1 + 1e-6, 0.5, 0.5}, {1, 0, 0}, kInfinity}, false},
      {"a long direction", {{-5, -5, -5}, {1e6, 1e6, 1e6}, 5.5e-6}, true},
      {"diagonal past an edge", {{-1, 0.5, 3.5}, {1, 0, -1}, kInfinity}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // With braces, Numbers{0} is a list holding the one element number 0. Written with parentheses
    // it would be an empty vector, and the hitting cases would then expect no result.
    EXPECT_EQ(QueryRay(scene->edgeIndex, c.ray), c.hits ? Numbers{0} : Numbers{});
  }
}

TEST(SpatialQueriesTest, IndexesWithoutOccurrencesOrNodesFindNothing) {
  const model::Model model = model::Model::CreateEmpty();
  const auto scene = Build(model);
  const ViewProjection projection = Projection(model::Camera());
  // The square covers the whole view and the ray has no end, so an empty answer can only come from
  // there being nothing to find.
  const PickSquare square{projection, {200, 150}, 1e6f};
  const BoundedRay ray{{0, 0, 0}, {1, 0, 0}, kInfinity};
  // This index is default-constructed and not taken from a scene, so the queries also have to cope
  // with one that was never filled.
  const ElementIndex unlisted;
  const ElementIndex& edges = scene->edgeIndex;
  const ElementIndex& faces = scene->faceIndex;
  for (const ElementIndex* index : {&edges, &faces, &unlisted}) {
    EXPECT_TRUE(QueryPickSquare(*index, square).empty());
    EXPECT_TRUE(QueryRay(*index, ray).empty());
  }
}

TEST(SpatialQueriesTest, TwoPlacementsOfOneGeometryAtOnePlaceGiveTwoNumbers) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  AddLoneEdge(b, b.RootContext(), {0, 5, 0}, {1, 5, 0});
  const model::ComponentDefinition definition = b.AddDefinition("", {});
  model::testing::AddPolygonFace(b, definition.Entities(), model::testing::Rectangle(0, 0, 1, 1, 0));
  // Both instances get the same transform, so their elements coincide in space and only their
  // numbers tell them apart. A query that merged equal boxes would return too few.
  for (int k = 0; k < 2; ++k) {
    b.AddComponentInstance(b.RootContext(), "", definition, Transform::Translation({2, 0, 0}), std::nullopt,
                           model::Visibility::Visible);
  }
  const model::Model model = Finish(b);
  const auto scene = Build(model);
  const BoundedRay down{{2.5, 0.5, 3}, {0, 0, -1}, kInfinity};
  EXPECT_EQ(QueryRay(scene->faceIndex, down), (Numbers{0, 1}));
  // The edges x = 2 and x = 3 at y = 0 of both placements, after the root's edge (number 0).
  const BoundedRay along{{0, 0, 0}, {1, 0, 0}, kInfinity};
  // The root's edge lies at y = 5, away from the ray. Of the four edges of each rectangle the ray
  // runs along the bottom one and touches the ends of the two sides, while the one at y = 1 is out
  // of reach: 2 × 3 = 6.
  const Numbers edges = QueryRay(scene->edgeIndex, along);
  ASSERT_EQ(edges.size(), 6u);  // each placement's bottom edge and its two sides end on the ray
  EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end()));
  // Number 0 is the root's edge, so the first placement holds 1 to 4 and the second starts at 5.
  // Three hits in each range show that neither placement answered for the other.
  EXPECT_EQ(std::count_if(edges.begin(), edges.end(), [](std::uint64_t n) { return n >= 1 && n < 5; }), 3);
  EXPECT_EQ(std::count_if(edges.begin(), edges.end(), [](std::uint64_t n) { return n >= 5; }), 3);
}

// ---- Random scenes against a scan of every element ----------------------------------------

/// A random model: triangles and lone edges in the root context and in four definitions,
/// each definition placed by random transforms (rotated, scaled, mirrored, translated, and
/// once untransformed), definitions nested in later ones, one definition facing the camera.
model::Model RandomModel(std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The spread is the full width: each coordinate moves by at most half of it to either side.
  const auto around = [&](const P3& at, double spread) {
    return P3{at.x + (unit(random) - 0.5) * spread, at.y + (unit(random) - 0.5) * spread,
              at.z + (unit(random) - 0.5) * spread};
  };
  model::ModelBuilder b = model::testing::MakeBuilder();
  // Elements a cell apart, so that nothing in one context touches anything else.
  const auto fill = [&](const model::Entities& context) {
    // Cells are 4 apart along x. Triangle corners stay within 1 of (4i, 0, 0) and edge ends within
    // 1 of (4i, 3, 0), so triangles keep y from -1 to 1 and lone edges y from 2 to 4. A larger
    // spread would let neighbours meet.
    for (int i = 0; i < 4; ++i) {
      const P3 cell{4.0 * i, 0, 0};
      model::testing::AddPolygonFace(b, context, {around(cell, 2), around(cell, 2), around(cell, 2)});
      AddLoneEdge(b, context, around({cell.x, 3, 0}, 2), around({cell.x, 3, 0}, 2));
    }
  };
  fill(b.RootContext());
  const auto randomTransform = [&](bool identity) {
    // The early return draws no random numbers, so the identity placement leaves the generator
    // where it was.
    if (identity) return Transform::Identity();
    const V3 axis = Unit(V3{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5});
    const double mirror = unit(random) < 0.3 ? -1.0 : 1.0;
    // The product applies from right to left: scale, then rotate, then translate. The factors stay
    // between 0.5 and 1.5 in size, so no placement flattens its geometry, and a negative x factor,
    // drawn about three times in ten, mirrors it.
    return Transform::Translation({(unit(random) - 0.5) * 40, (unit(random) - 0.5) * 40, (unit(random) - 0.5) * 10}) *
           Transform::Rotation(axis, unit(random) * 2 * std::numbers::pi) *
           Transform::Scaling(mirror * (0.5 + unit(random)), 0.5 + unit(random), 0.5 + unit(random));
  };
  std::vector<model::ComponentDefinition> definitions;
  for (int d = 0; d < 4; ++d) {
    definitions.push_back(b.AddDefinition("", {}));
    fill(definitions.back().Entities());
    // Each definition holds an instance of the one before it, so the nesting cannot form a cycle.
    // Placing definition 3 brings in all four, one inside the other.
    if (d > 0) {
      b.AddComponentInstance(definitions[d].Entities(), "", definitions[d - 1], randomTransform(false), std::nullopt,
                             model::Visibility::Visible);
    }
  }
  // Definition 1 is placed directly in the root and also sits inside definitions 2 and 3, and it
  // contains definition 0. Facing occurrences thus turn up at several depths and with content
  // nested below them.
  b.SetFacingCamera(definitions[1], true);
  // The six placements use definitions 0, 1, 2, 3, 0 and 1, and the first of them is the
  // untransformed one.
  for (int k = 0; k < 6; ++k) {
    b.AddComponentInstance(b.RootContext(), "", definitions[k % 4], randomTransform(k == 0), std::nullopt,
                           model::Visibility::Visible);
  }
  b.AddGroup(b.RootContext(), "", definitions[3], randomTransform(false), std::nullopt, model::Visibility::Visible);
  return Finish(b);
}

/// Turns every camera-facing occurrence about its frame's z axis, as the view does for a
/// camera: the index boxes must hold every turn.
void TurnFacingOccurrences(QueryScene& scene, double angle) {
  for (std::size_t c = 0; c < scene.occurrences.ChunkCount(); ++c) {
    // The flag is read first, so FacingChunk is called only for chunks that hold a facing
    // occurrence.
    if (scene.occurrences.Chunk(c).hasFacingCamera == 0) continue;
    for (QueryOccurrence& occurrence : scene.occurrences.FacingChunk(c).occurrences) {
      if (!occurrence.facing) continue;
      const Transform& frame = occurrence.facing->frame;
      // The turn is applied to modelTransform and not to the current transform, so a second call
      // replaces the first turn instead of adding to it. The frame's z axis may carry a scale and
      // is brought to unit length. The index is left as it was built, which is what puts its boxes
      // to the test.
      occurrence.transform =
          Transform::RotationAbout(frame.Origin(), Unit(frame.z_axis), angle) * occurrence.modelTransform;
    }
  }
}

/// Every element of the index's kind with its number and world points, from the scene's
/// records and the occurrences' effective transforms.
struct WorldElement {
  // The number is the one the queries return: the occurrence's first edge or face number plus the
  // position within its geometry.
  std::uint64_t number;
  std::vector<P3> points;
  Box box;
};

// Kind 0 selects edges and any other value faces. The elements come out in the order of
// occurrences and then of their geometry, and the scan is later compared with the query's result
// as a whole list, so this order matters. Call it after TurnFacingOccurrences, since it reads the
// transforms as they stand.
std::vector<WorldElement> WorldElements(const QueryScene& scene, int kind) {
  std::vector<WorldElement> elements;
  for (std::size_t k = 0; k < scene.occurrences.size(); ++k) {
    const QueryOccurrence& occurrence = scene.occurrences[k];
    const QueryGeometry& geometry = *occurrence.geometry;
    const std::size_t count = kind == 0 ? geometry.edges.size() : geometry.faces.size();
    const std::uint64_t first = kind == 0 ? scene.occurrences.FirstEdge(k) : scene.occurrences.FirstFace(k);
    for (std::size_t i = 0; i < count; ++i) {
      WorldElement element{first + i, {}, {}};
      if (kind == 0) {
        element.points = {geometry.edges[i].startPosition, geometry.edges[i].endPosition};
      } else {
        for (const auto& loop : geometry.faces[i].loops)
          element.points.insert(element.points.end(), loop.begin(), loop.end());
      }
      // The points are copies, so moving them into world space in place leaves the shared geometry
      // untouched for the next occurrence that uses it. The box is built from the moved points;
      // transforming a local box instead would make it larger than the element.
      for (P3& p : element.points) {
        p = occurrence.transform.ApplyPoint(p);
        element.box.Extend(p);
      }
      elements.push_back(std::move(element));
    }
  }
  return elements;
}

/// A point of the element: on an edge, or inside a triangle.
P3 PointOn(const WorldElement& element, std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double s = unit(random);
  // Limiting t to 1 - s keeps s + t at or below 1, hence the point inside the triangle: with s =
  // 0.75, t stays under 0.25. For an edge t goes unused, but it is drawn all the same, so both
  // kinds take two draws.
  const double t = unit(random) * (1 - s);
  const P3& a = element.points[0];
  const P3& b = element.points[1];
  if (element.points.size() == 2) return a + (b - a) * s;
  const P3& c = element.points[2];
  return a + (b - a) * s + (c - a) * t;
}

/// The slab test on a box padded by `pad` times its largest coordinate on each axis.
bool RayMeetsPaddedBox(const BoundedRay& ray, const Box& box, double pad) {
  // The interval from start to end holds the parameters still inside every slab looked at so far.
  // Starting at 0 and at the ray's limit rules out hits behind the origin or past the end.
  double start = 0.0;
  double end = ray.largestParameter;
  for (int axis = 0; axis < 3; ++axis) {
    const auto get = [axis](const auto& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
    // The padding grows with the coordinates: at pad 1e-6 a side reaching to 40 gains 4e-5, while
    // an axis on which the box is 0 at both ends gains nothing.
    const double grow = pad * std::max(std::abs(get(box.min)), std::abs(get(box.max)));
    const double lo = get(box.min) - grow;
    const double hi = get(box.max) + grow;
    const double o = get(ray.origin);
    const double d = get(ray.direction);
    // A ray parallel to the slab is inside it for its whole length or not at all. Dividing here
    // would give 0 / 0 for an origin exactly on a bound.
    if (d == 0.0) {
      if (o < lo || o > hi) return false;
      continue;
    }
    const double t0 = (lo - o) / d;
    const double t1 = (hi - o) / d;
    // With a negative direction the upper bound is met first, so the two parameters are sorted
    // before they narrow the interval.
    start = std::max(start, std::min(t0, t1));
    end = std::min(end, std::max(t0, t1));
    if (start > end) return false;
  }
  return true;
}

// The binary search needs ascending numbers. The ray test asserts that order before it calls this.
bool Holds(const Numbers& numbers, std::uint64_t n) { return std::binary_search(numbers.begin(), numbers.end(), n); }

TEST(SpatialQueriesTest, RandomScenesAgreeWithAScanOfEveryElement) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // The seed names the scene in a failure trace. It repeats a scene within one build only,
    // because C++ leaves open the order in which function arguments make their draws. The checks
    // therefore compare with a scan and hold no fixed results.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const model::Model model = RandomModel(random);
    const auto scene = Build(model);
    // Without a facing occurrence the turn below would do nothing, and the facing case would go
    // untested.
    ASSERT_EQ(scene->hasFacingCamera, 1);
    TurnFacingOccurrences(*scene, unit(random) * 2 * std::numbers::pi);

    for (const int kind : {0, 1}) {
      SCOPED_TRACE(kind == 0 ? "edges" : "faces");
      const ElementIndex& index = kind == 0 ? scene->edgeIndex : scene->faceIndex;
      const std::vector<WorldElement> elements = WorldElements(*scene, kind);
      // Equal counts show that the scan covers every number the index can return.
      ASSERT_EQ(elements.size(), kind == 0 ? scene->edgeCount : scene->faceCount);

      for (int view = 0; view < 6; ++view) {
        // Cameras from afar and from inside the scene, so that boxes straddle the eye plane.
        const double distance = view < 2 ? 3.0 : 20.0 + 40 * unit(random);
        const V3 direction = Unit(V3{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5});
        const P3 target{(unit(random) - 0.5) * 20, (unit(random) - 0.5) * 20, 0};
        const model::Camera camera(target + direction * distance, target, {0, 0, 1}, view % 3 != 2,
                                   30 + 40 * unit(random));
        const ViewProjection projection = Projection(camera);
        for (int pick = 0; pick < 20; ++pick) {
          const float aperture = pick % 3 == 0 ? 0.0f : pick % 3 == 1 ? 6.0f : 40.0f;
          const PickSquare square{projection, {float(unit(random) * 400), float(unit(random) * 300)}, aperture};
          Numbers scanned;
          for (const WorldElement& element : elements) {
            if (BoxTouchesPickSquare(square, element.box)) scanned.push_back(element.number);
          }
          // The lists must match exactly, order included. The index boxes have to hold every turn
          // of a facing element, but the answer has to follow from its box as it is turned now.
          ASSERT_EQ(QueryPickSquare(index, square), scanned);
        }
        // A pick at the projection of a point on an element finds it.
        for (int pick = 0; pick < 20; ++pick) {
          const WorldElement& element = elements[random() % elements.size()];
          const ProjectedPoint p = ProjectPoint(projection, PointOn(element, random));
          // A point that the projection reports as not visible gives no screen position to pick
          // at.
          if (!p.visible) continue;
          EXPECT_TRUE(Holds(QueryPickSquare(index, PickSquare{projection, p.screen, 0.0f}), element.number));
        }
      }

      for (int cast = 0; cast < 60; ++cast) {
        const P3 origin{(unit(random) - 0.5) * 60, (unit(random) - 0.5) * 60, (unit(random) - 0.5) * 30};
        const WorldElement& aim = elements[random() % elements.size()];
        const P3 target = PointOn(aim, random);
        // Toward a point of an element, reaching it (parameter 1) or stopping short; and in a
        // random direction.
        const double largest = cast % 3 == 0 ? kInfinity : cast % 3 == 1 ? 1.0 : unit(random);
        // The difference is not normalised, which puts the target at parameter 1. The random
        // direction has a z of exactly 0, so the parallel branch of the slab test is used too.
        const V3 direction = cast % 4 == 3 ? V3{unit(random) - 0.5, unit(random) - 0.5, 0.0} : V3(target - origin);
        const BoundedRay ray{origin, direction, largest};
        const Numbers found = QueryRay(index, ray);
        ASSERT_TRUE(std::is_sorted(found.begin(), found.end()));
        // In a sorted list equal numbers are neighbours, so this rules out an element reported
        // twice.
        ASSERT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end());
        for (const WorldElement& element : elements) {
          // Met without padding: found; not met with ten times the padding: not found.
          if (RayMeetsPaddedBox(ray, element.box, 0.0)) EXPECT_TRUE(Holds(found, element.number)) << element.number;
          // A box met only with some padding falls between the two checks and may be found or not.
          // That leaves room for rounding at grazing hits.
          if (!RayMeetsPaddedBox(ray, element.box, 1e-6)) EXPECT_FALSE(Holds(found, element.number)) << element.number;
        }
        // A limit below 1 may end the ray before its target, and a random direction has no target,
        // so neither says anything about the aimed element.
        if (cast % 4 != 3 && largest >= 1.0) EXPECT_TRUE(Holds(found, aim.number));
      }
    }
  }
}

// ---- A ground grid reaching behind the eye --------------------------------------------------

/// Whether segment a–b on the screen meets the square [point ± aperture].
bool SegmentMeetsSquare(cgmath::Point2<double> a, cgmath::Point2<double> b, cgmath::Point2<double> point,
                        double aperture) {
  // The segment is cut against the square's two ranges in turn, and what remains of the parameters
  // 0 to 1 is the part inside both. An empty rest means a miss; a single shared point counts as a
  // meeting.
  double start = 0.0;
  double end = 1.0;
  const double from[2] = {a.x, a.y};
  const double delta[2] = {b.x - a.x, b.y - a.y};
  const double centre[2] = {point.x, point.y};
  for (int axis = 0; axis < 2; ++axis) {
    const double lo = centre[axis] - aperture;
    const double hi = centre[axis] + aperture;
    // An upright or level segment does not move along one axis, so its position there decides
    // alone and the division by zero is avoided.
    if (delta[axis] == 0.0) {
      if (from[axis] < lo || from[axis] > hi) return false;
      continue;
    }
    const double t0 = (lo - from[axis]) / delta[axis];
    const double t1 = (hi - from[axis]) / delta[axis];
    start = std::max(start, std::min(t0, t1));
    end = std::min(end, std::max(t0, t1));
    if (start > end) return false;
  }
  return true;
}

TEST(SpatialQueriesTest, PicksOverAGridReachingBehindTheEyeFindJustTheEdgesWhosePartInFrontComesNear) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Lone edges of a 24 × 24 grid of unit cells at a random offset.
    constexpr int kSide = 24;
    // The grid starts between -12 and -11 and is 24 wide, so it reaches at least 11 to every side
    // of the origin. The eyes stay within 4 of it and always have grid behind them.
    const V3 offset{-kSide / 2 + unit(random), -kSide / 2 + unit(random), 0};
    model::ModelBuilder b = model::testing::MakeBuilder();
    std::vector<std::pair<P3, P3>> segments;
    for (int i = 0; i <= kSide; ++i) {
      for (int j = 0; j < kSide; ++j) {
        // The edges run along x or y, so the box of each is the edge itself with no thickness.
        // That lets a query on boxes be judged by the segment it stands for. The loops give 25 ×
        // 24 × 2 = 1,200 edges.
        segments.emplace_back(P3{double(j), double(i), 0} + offset, P3{double(j + 1), double(i), 0} + offset);
        segments.emplace_back(P3{double(i), double(j), 0} + offset, P3{double(i), double(j + 1), 0} + offset);
      }
    }
    for (const auto& [from, to] : segments) AddLoneEdge(b, b.RootContext(), from, to);
    const model::Model model = Finish(b);
    const auto scene = Build(model);
    const std::vector<WorldElement> elements = WorldElements(*scene, 0);
    ASSERT_EQ(elements.size(), segments.size());

    for (int view = 0; view < 8; ++view) {
      // A low eye over the grid looking down across it: the grid reaches behind the eye.
      const double height = 0.3 + 3 * unit(random);
      const double heading = unit(random) * 2 * std::numbers::pi;
      const P3 eye{(unit(random) - 0.5) * 8, (unit(random) - 0.5) * 8, height};
      // The heading has length 1 on the ground and the drop is 0.2 to 1.2, so the view looks
      // between about 11° and 50° below the horizon.
      const P3 target = eye + V3{std::cos(heading), std::sin(heading), -0.2 - unit(random)};
      const model::Camera camera(eye, target, {0, 0, 1}, true, 30 + 40 * unit(random));
      const ViewProjection projection = Projection(camera);
      int straddling = 0;
      for (const WorldElement& element : elements) {
        const double da = cgmath::Dot(element.points[0] - eye, projection.forward);
        const double db = cgmath::Dot(element.points[1] - eye, projection.forward);
        // The depths along the view direction have different signs just when the edge passes
        // through the eye plane. The assertion after the loop makes sure that every view contains
        // such edges.
        if ((da > 0) != (db > 0)) ++straddling;
      }
      ASSERT_GT(straddling, 0);

      for (int pick = 0; pick < 30; ++pick) {
        const double aperture = pick % 3 == 0 ? 0.0 : pick % 3 == 1 ? 6.0 : 40.0;
        const cgmath::Point2<double> at{unit(random) * 400, unit(random) * 300};
        // The square takes the pick rounded to float while the checks use the double. Near 400 px
        // the difference is a few hundred-thousandths of a pixel, far below the margins used
        // below.
        const PickSquare square{projection, {float(at.x), float(at.y)}, float(aperture)};
        const Numbers found = QueryPickSquare(scene->edgeIndex, square);
        for (const WorldElement& element : elements) {
          // The part of the edge from `near` in front of the eye on, projected.
          const auto front =
              [&](double near) -> std::optional<std::pair<cgmath::Point2<double>, cgmath::Point2<double>>> {
            P3 a = element.points[0];
            P3 b = element.points[1];
            const double da = cgmath::Dot(a - eye, projection.forward);
            const double db = cgmath::Dot(b - eye, projection.forward);
            // With both ends nearer than the limit nothing is left to project. Past this line at
            // most one end is short, so at most one of the two moves below takes place and its
            // divisor is not zero.
            if (da < near && db < near) return std::nullopt;
            // The end slides along the edge to the depth asked for. From depth -1 to 3 with a
            // limit near 0 it moves a quarter of the way. Projecting it from behind the eye would
            // put it on the wrong side of the screen.
            if (da < near) a = a + (b - a) * ((near - da) / (db - da));
            if (db < near) b = b + (a - b) * ((near - db) / (da - db));
            const ProjectedPoint pa = ProjectPoint(projection, a);
            const ProjectedPoint pb = ProjectPoint(projection, b);
            return std::pair{cgmath::Point2<double>{pa.screen.x, pa.screen.y},
                             cgmath::Point2<double>{pb.screen.x, pb.screen.y}};
          };
          // Shown within the square (a hair inside its boundary): found.
          const auto shown = front(1e-6);
          if (shown && SegmentMeetsSquare(shown->first, shown->second, at, aperture - 0.01)) {
            EXPECT_TRUE(Holds(found, element.number)) << element.number;
          }
          // The screen rectangle of its part in front of the eye more than 2 px from the
          // square: not found. A crossing of the eye plane close beside the eye's vertical
          // plane spreads its rectangle by the box's growth, so those are left out.
          const auto reach = front(1.5e-9);
          // An edge with no part in front of the eye must stay out of the result at every
          // aperture.
          if (!reach) {
            EXPECT_FALSE(Holds(found, element.number)) << element.number;
            continue;
          }
          const P3 a = element.points[0];
          const P3 b = element.points[1];
          const double da = cgmath::Dot(a - eye, projection.forward);
          const double db = cgmath::Dot(b - eye, projection.forward);
          if ((da > 0) != (db > 0)) {
            // The depth falls evenly along the edge, so it is zero at da / (da - db): with depths
            // 3 and -1 that is three quarters of the way from a to b.
            const P3 crossing = a + (b - a) * (da / (da - db));
            if (std::abs(cgmath::Dot(crossing - eye, projection.right)) < 1e-3) continue;
          }
          const double left = std::min(reach->first.x, reach->second.x);
          const double right = std::max(reach->first.x, reach->second.x);
          const double top = std::min(reach->first.y, reach->second.y);
          const double bottom = std::max(reach->first.y, reach->second.y);
          // Edges whose rectangle comes within 2 px of the square without being shown inside it
          // are not judged either way.
          const double far = aperture + 2;
          if (left > at.x + far || right < at.x - far || top > at.y + far || bottom < at.y - far) {
            EXPECT_FALSE(Holds(found, element.number)) << element.number;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace viewport::detail
