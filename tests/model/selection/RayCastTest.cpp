// Ray casting through nested, transformed and hidden containers: nearest face, path, point
// and distance, boundary hits, holes, ties, minimum distance and refused rays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/RayCast.h"
#include "model/support/BuilderSupport.h"

namespace model {
namespace {

using testing::AddPolygonFace;
using testing::MakeBuilder;
using testing::Rectangle;
using Affine = cgmath::Affine3<double>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

/// A finished model with names for the faces and containers a case expects.
struct Scenery {
  // Stays empty when the builder refuses the scene, so a test has to assert that it holds a model
  // before dereferencing it.
  std::optional<Model> model;
  // Keyed by the names that Expected::face uses. Lookups go through at(), so a name the build
  // callback did not record throws instead of matching a default face.
  std::map<std::string, Face> faces;
  std::map<std::string, DrawingElement> containers;
};

using Build = std::function<void(ModelBuilder&, Scenery&)>;

// Runs the callback on a fresh builder and then turns the builder into a model. The face and
// container handles are recorded while building and compared with hits on the finished model
// later, so they have to stay comparable across builder.Finish(). A failed build is reported here,
// but the scenery is still returned, without a model.
Scenery Finish(const Build& build) {
  ModelBuilder builder = MakeBuilder();
  Scenery scenery;
  build(builder, scenery);
  auto model = builder.Finish();
  // The message is streamed only when the check fails, so error() is not read on a successful
  // result.
  EXPECT_TRUE(model.has_value()) << model.error().message;
  if (model) scenery.model.emplace(std::move(*model));
  return scenery;
}

/// The unit square [-1, 1]² at height z in `context`.
Face Square(ModelBuilder& b, const Entities& context, double z, Visibility visibility = Visibility::Visible) {
  // The empty braces mean no holes. With z = 4 the corners run from (-1, -1, 4) to (1, 1, 4), so a
  // vertical ray through x = y = 0 meets the middle of the face.
  return AddPolygonFace(b, context, Rectangle(-1, -1, 1, 1, z), {}, std::nullopt, visibility);
}

// What a hit has to report. Names stand in for handles because the handles do not exist until the
// row's build callback has run.
struct Expected {
  std::string face;
  // Keys into Scenery::containers from the outermost container inwards; empty when the face lies
  // directly in the root.
  std::vector<std::string> steps;
  // In world coordinates, after the transforms of all containers on the path.
  P3 point;
  // Counted in lengths of the ray direction, so point = origin + distance * direction. From z = 4
  // with direction (0, 0, -2), the plane z = 0 is at 4 / 2 = 2.
  double distance;
};

// One row of the table: a scene, a ray with its minimum distance as the third value, the treatment
// of hidden geometry, and the expected outcome.
struct Case {
  const char* name;
  Build build;
  cgmath::Ray<double> ray;
  HiddenGeometry hidden;
  // No value means that the cast succeeds but meets nothing, which differs from a refused ray.
  std::optional<Expected> hit;
};

// Starts at z = 10 with a unit direction, so a face at height z is expected at distance 10 - z.
const cgmath::Ray<double> kDown{{0, 0, 10}, {0, 0, -1}, 0.0};

void OneSquare(ModelBuilder& b, Scenery& s) { s.faces["f"] = Square(b, b.RootContext(), 0); }

// The roof is added first. Hitting the roof from above and the floor from below shows that
// distance decides, not the order of adding: from z = -3 upwards the floor is at 3 and the roof at
// 7.
void FloorAndRoof(ModelBuilder& b, Scenery& s) {
  s.faces["roof"] = Square(b, b.RootContext(), 4);
  s.faces["floor"] = Square(b, b.RootContext(), 0);
}

// Rows hold callbacks, so no model is built during static initialization; the test builds one when
// it reaches the row. Rows that copy kDown rely on it being defined above.
const Case kCases[] = {
    {"direction of length 2 reports distance in its unit",
     OneSquare,
     {{0.25, 0.5, 4}, {0, 0, -2}, 0.0},
     HiddenGeometry::Excluded,
     Expected{"f", {}, {0.25, 0.5, 0}, 2.0}},
    {"nearest of two faces", FloorAndRoof, kDown, HiddenGeometry::Excluded, Expected{"roof", {}, {0, 0, 4}, 6.0}},
    {"faces are hit from behind",
     FloorAndRoof,
     {{0, 0, -3}, {0, 0, 1}, 0.0},
     HiddenGeometry::Excluded,
     Expected{"floor", {}, {0, 0, 0}, 3.0}},
    {"ray along the plane misses", OneSquare, {{-5, 0, 0}, {1, 0, 0}, 0.0}, HiddenGeometry::Excluded, std::nullopt},
    {"face behind the origin misses", OneSquare, {{0, 0, 1}, {0, 0, 1}, 0.0}, HiddenGeometry::Excluded, std::nullopt},
    {"face through the origin misses",
     OneSquare,
     {{0, 0, 0}, {0, 0, -1}, 0.0},
     HiddenGeometry::Excluded,
     std::nullopt},
    {"exactly on a corner hits",
     OneSquare,
     {{1, 1, 2}, {0, 0, -1}, 0.0},
     HiddenGeometry::Excluded,
     Expected{"f", {}, {1, 1, 0}, 2.0}},
    {"exactly on an edge hits",
     OneSquare,
     {{1, 0.3, 2}, {0, 0, -1}, 0.0},
     HiddenGeometry::Excluded,
     Expected{"f", {}, {1, 0.3, 0}, 2.0}},
    {"outside within 1e-9 of an edge hits",
     OneSquare,
     {{1 + 5e-10, 0, 2}, {0, 0, -1}, 0.0},
     HiddenGeometry::Excluded,
     Expected{"f", {}, {1 + 5e-10, 0, 0}, 2.0}},
    {"outside by 1e-8 misses", OneSquare, {{1 + 1e-8, 0, 2}, {0, 0, -1}, 0.0}, HiddenGeometry::Excluded, std::nullopt},
    {"through a hole to the face behind",
     [](ModelBuilder& b, Scenery& s) {
       // A 4 by 4 plate at z = 1 with a 2 by 2 opening. The ray passes the plate's plane at
       // distance 9 through the middle of the opening and reaches z = -1 at distance 11.
       s.faces["holed"] = AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 1),
                                         {Rectangle(-1, -1, 1, 1, 1)});
       s.faces["behind"] = Square(b, b.RootContext(), -1);
     },
     kDown, HiddenGeometry::Excluded, Expected{"behind", {}, {0, 0, -1}, 11.0}},
    {"just inside a hole, within 1e-9 of its edge, hits the holed face",
     [](ModelBuilder& b, Scenery& s) {
       // At x = 1 - 5e-10 the ray is inside the opening but closer to its edge than the tolerance,
       // so the plate counts as hit at distance 9. The square behind also covers this x, so a lost
       // tolerance would show up as a hit on "behind" at 11 rather than as a miss.
       s.faces["holed"] = AddPolygonFace(b, b.RootContext(), Rectangle(-2, -2, 2, 2, 1),
                                         {Rectangle(-1, -1, 1, 1, 1)});
       s.faces["behind"] = Square(b, b.RootContext(), -1);
     },
     {{1 - 5e-10, 0, 10}, {0, 0, -1}, 0.0},
     HiddenGeometry::Excluded,
     Expected{"holed", {}, {1 - 5e-10, 0, 1}, 9.0}},
    {"coincident faces: the first in traversal order wins",
     [](ModelBuilder& b, Scenery& s) {
       // Both squares are at distance 10, so a later face at an equal distance must not replace
       // the hit already found.
       s.faces["first"] = Square(b, b.RootContext(), 0);
       s.faces["second"] = Square(b, b.RootContext(), 0);
     },
     kDown, HiddenGeometry::Excluded, Expected{"first", {}, {0, 0, 0}, 10.0}},
    {"a hidden face is skipped",
     [](ModelBuilder& b, Scenery& s) {
       // The hidden face is the nearer one, 6 against 10, so skipping it changes the result.
       s.faces["hidden"] = Square(b, b.RootContext(), 4, Visibility::Hidden);
       s.faces["floor"] = Square(b, b.RootContext(), 0);
     },
     kDown, HiddenGeometry::Excluded, Expected{"floor", {}, {0, 0, 0}, 10.0}},
    {"a hidden face is hit with hidden geometry included",
     [](ModelBuilder& b, Scenery& s) {
       s.faces["hidden"] = Square(b, b.RootContext(), 4, Visibility::Hidden);
       s.faces["floor"] = Square(b, b.RootContext(), 0);
     },
     kDown, HiddenGeometry::Included, Expected{"hidden", {}, {0, 0, 4}, 6.0}},
    {"a face inside a hidden group is skipped",
     [](ModelBuilder& b, Scenery& s) {
       // The face itself is visible and only the group is hidden, so the cast has to apply the
       // container's visibility to what lies inside it.
       const ComponentDefinition d = b.AddDefinition("", {});
       s.faces["inside"] = Square(b, d.Entities(), 4);
       s.containers["g"] = b.AddGroup(b.RootContext(), "g", d, {}, std::nullopt, model::Visibility::Hidden);
       s.faces["floor"] = Square(b, b.RootContext(), 0);
     },
     kDown, HiddenGeometry::Excluded, Expected{"floor", {}, {0, 0, 0}, 10.0}},
    {"a face inside a hidden group is hit with hidden geometry included",
     [](ModelBuilder& b, Scenery& s) {
       const ComponentDefinition d = b.AddDefinition("", {});
       s.faces["inside"] = Square(b, d.Entities(), 4);
       s.containers["g"] = b.AddGroup(b.RootContext(), "g", d, {}, std::nullopt, model::Visibility::Hidden);
       s.faces["floor"] = Square(b, b.RootContext(), 0);
     },
     kDown, HiddenGeometry::Included, Expected{"inside", {"g"}, {0, 0, 4}, 6.0}},
    {"a group on a hidden layer stays out even with hidden geometry included",
     [](ModelBuilder& b, Scenery& s) {
       // Hiding comes from the layer here, while the group's own flag is visible.
       // HiddenGeometry::Included lifts the flag on an element but not a switched-off layer.
       const Layer off = b.AddLayer("off", Color{}, model::Visibility::Hidden);
       const ComponentDefinition d = b.AddDefinition("", {});
       s.faces["inside"] = Square(b, d.Entities(), 4);
       const Group g = b.AddGroup(b.RootContext(), "g", d, {}, std::nullopt, model::Visibility::Visible);
       // Checked separately, because a group left on its old layer would make the row fail with a
       // misleading hit on "inside".
       EXPECT_TRUE(b.SetLayer(g, off).has_value());
       s.faces["floor"] = Square(b, b.RootContext(), 0);
     },
     kDown, HiddenGeometry::Included, Expected{"floor", {}, {0, 0, 0}, 10.0}},
    {"a face on a hidden layer stays out",
     [](ModelBuilder& b, Scenery& s) {
       const Layer off = b.AddLayer("off", Color{}, model::Visibility::Hidden);
       // Not recorded in the scenery, since no expectation names it; the row passes when the floor
       // behind it is reported.
       const Face roof = Square(b, b.RootContext(), 4);
       EXPECT_TRUE(b.SetLayer(roof, off).has_value());
       s.faces["floor"] = Square(b, b.RootContext(), 0);
     },
     kDown, HiddenGeometry::Included, Expected{"floor", {}, {0, 0, 0}, 10.0}},
    {"the nearer of two instances of one definition, with its path",
     [](ModelBuilder& b, Scenery& s) {
       // Both instances share this definition and its single face, so the face alone cannot tell
       // which one was hit. The path does: "high" is at 10 - 3 = 7 and "low" at 10 - 1 = 9.
       const ComponentDefinition d = b.AddDefinition("tile", {});
       s.faces["tile"] = Square(b, d.Entities(), 0);
       s.containers["low"] = b.AddComponentInstance(
           b.RootContext(), "low", d, Affine::Translation({0, 0, 1}), std::nullopt, model::Visibility::Visible);
       s.containers["high"] = b.AddComponentInstance(
           b.RootContext(), "high", d, Affine::Translation({0, 0, 3}), std::nullopt, model::Visibility::Visible);
     },
     kDown, HiddenGeometry::Excluded, Expected{"tile", {"high"}, {0, 0, 3}, 7.0}},
    {"nested, transformed containers report world point and full path",
     [](ModelBuilder& b, Scenery& s) {
       const ComponentDefinition outer = b.AddDefinition("", {});
       const ComponentDefinition panel = b.AddDefinition("panel", {});
       // The panel stands upright in its own x-z plane after the instance's quarter turn
       // about x, scaled by 2, and the group moves it to x = 10.
       s.faces["panel"] = AddPolygonFace(b, panel.Entities(), Rectangle(0, 0, 1, 1, 0));
       // Local (x, y, 0) becomes (2x, 0, 2y), and the group then adds 10 to x, so the panel covers
       // x from 10 to 12 and z from 0 to 2 in the plane y = 0. The ray meets it at (11, 0, 1),
       // which is local (0.5, 0.5, 0). The scaling is uniform, so its order with the rotation does
       // not matter.
       const Affine turn =
           Affine::Rotation({1, 0, 0}, std::numbers::pi / 2) * Affine::Scaling(2, 2, 2);
       s.containers["g"] = b.AddGroup(b.RootContext(), "g", outer, Affine::Translation({10, 0, 0}),
                                      std::nullopt, model::Visibility::Visible);
       // Placed among the outer definition's entities, not in the root, which is why the expected
       // path is "g" and then "i".
       s.containers["i"] =
           b.AddComponentInstance(outer.Entities(), "i", panel, turn, std::nullopt, model::Visibility::Visible);
     },
     {{11, -5, 1}, {0, 1, 0}, 0.0},
     HiddenGeometry::Excluded,
     Expected{"panel", {"g", "i"}, {11, 0, 1}, 5.0}},
    {"a minimum distance skips a nearer face",
     [](ModelBuilder& b, Scenery& s) {
       // At distance 0.5 this face lies before the ray's minimum of 1.0; the other one, at 2.0, is
       // the first that counts.
       s.faces["near"] = Square(b, b.RootContext(), 9.5);
       s.faces["far"] = Square(b, b.RootContext(), 8);
     },
     {{0, 0, 10}, {0, 0, -1}, 1.0},
     HiddenGeometry::Excluded,
     Expected{"far", {}, {0, 0, 8}, 2.0}},
};

TEST(CastRay, FindsTheNearestFaceWithPathPointAndDistance) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Scenery scenery = Finish(c.build);
    ASSERT_TRUE(scenery.model.has_value());
    // The result has two layers: the outer one tells whether the cast was accepted, the inner one
    // whether it hit anything.
    const auto result = CastRay(*InstancePath::Root(*scenery.model), c.ray, c.hidden);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    if (!c.hit) {
      EXPECT_FALSE(result->has_value());
      continue;
    }
    ASSERT_TRUE(result->has_value());
    const RayHit& hit = **result;
    EXPECT_EQ(hit.face, scenery.faces.at(c.hit->face));
    // Compared with a tolerance because rotated containers bring rounding: the cosine of the
    // double nearest pi / 2 is not exactly zero.
    EXPECT_NEAR(hit.point.x, c.hit->point.x, 1e-12);
    EXPECT_NEAR(hit.point.y, c.hit->point.y, 1e-12);
    EXPECT_NEAR(hit.point.z, c.hit->point.z, 1e-12);
    EXPECT_NEAR(hit.distance, c.hit->distance, 1e-12);
    // Has to stop the test on a mismatch, because the loop below indexes the reported steps by the
    // expected count.
    ASSERT_EQ(hit.path.Steps().size(), c.hit->steps.size());
    for (std::size_t i = 0; i < c.hit->steps.size(); ++i) {
      EXPECT_EQ(hit.path.Steps()[i], scenery.containers.at(c.hit->steps[i]));
    }
    // The steps hold just the containers; the face that was hit is the leaf of the path.
    ASSERT_TRUE(hit.path.HasLeaf());
    EXPECT_EQ(*hit.path.Leaf(), hit.face);
  }
}

// The roof at z = 5 is nearer to the ray's origin than the face in the group at z = 2, but it lies
// outside the container the cast starts from. The ray and the reported point remain in world
// coordinates: local height 0 plus the group's 2.
TEST(CastRay, CastingFromInsideAContainerStaysBelowIt) {
  const Scenery scenery = Finish([](ModelBuilder& b, Scenery& s) {
    const ComponentDefinition d = b.AddDefinition("", {});
    s.faces["inside"] = Square(b, d.Entities(), 0);
    s.containers["g"] =
        b.AddGroup(b.RootContext(), "g", d, Affine::Translation({0, 0, 2}), std::nullopt, model::Visibility::Visible);
    s.faces["roof"] = Square(b, b.RootContext(), 5);
  });
  ASSERT_TRUE(scenery.model.has_value());
  const auto path = InstancePath::Make(*scenery.model, {scenery.containers.at("g")});
  ASSERT_TRUE(path.has_value());
  const auto result = CastRay(*path, kDown, HiddenGeometry::Excluded);
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->face, scenery.faces.at("inside"));
  EXPECT_EQ((*result)->point, (P3{0, 0, 2}));
}

TEST(CastRay, RefusesBadDirectionsAndPaths) {
  const Scenery scenery = Finish(OneSquare);
  ASSERT_TRUE(scenery.model.has_value());
  const InstancePath root = *InstancePath::Root(*scenery.model);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The last two directions have finite, nonzero components, yet squaring them leaves the range of
  // double: 1e200 becomes infinity and 1e-200 becomes zero. They are refused like the plainly
  // invalid ones.
  const struct {
    const char* name;
    V3 direction;
  } directions[] = {{"zero", {0, 0, 0}},
                    {"NaN", {0, nan, -1}},
                    {"infinite", {0, 0, -inf}},
                    {"squared length overflows", {1e200, 0, 0}},
                    {"squared length underflows", {1e-200, 0, 0}}};
  for (const auto& d : directions) {
    SCOPED_TRACE(d.name);
    const auto result = CastRay(root, {{0, 0, 10}, d.direction, 0.0}, HiddenGeometry::Excluded);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidOperation, "a ray needs a finite, nonzero direction"));
  }
  // A path that ends in a face names no container to search. The ray used with it is valid, so the
  // error can only come from the path.
  const auto leafPath = root.WithLeaf(scenery.faces.at("f"));
  ASSERT_TRUE(leafPath.has_value());
  const auto result = CastRay(*leafPath, kDown, HiddenGeometry::Excluded);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidEntity, "occurrence traversal requires a valid drawing context"));
}

}  // namespace
}  // namespace model
