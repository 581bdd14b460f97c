// Solid volumes against analytic ones, and the bounds and size measures.
#include <gtest/gtest.h>

#include "model/Solids.h"
#include "model/support/SolidSupport.h"

namespace model {
namespace {

using namespace solid_testing;

// The factors become the lengths of the axis vectors, so a volume scales by the size of their
// product: 2, 3 and 1 turn the unit cube into 6, while -1 mirrors it and leaves 1.
Transform Scaling(double x, double y, double z) {
  Transform t = Transform::Identity();
  t.x_axis = {x, 0, 0};
  t.y_axis = {0, y, 0};
  t.z_axis = {0, 0, z};
  return t;
}

TEST(SolidVolumeTest, VolumesOfShellSets) {
  const Mesh unit = BoxMesh({0, 0, 0}, {1, 1, 1});
  // The 2 m cube holds 8 and the cavity takes 1, leaving 7; the 0.5 m cube added inside it later
  // brings back 0.125.
  const Mesh hollow = Joined(BoxMesh({0, 0, 0}, {2, 2, 2}), Reversed(BoxMesh({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5})));
  struct Case {
    const char* name;
    Mesh mesh;
    Transform transformation;
    // Empty where no volume may come back, as for the box short of its last face. The sphere's row
    // is empty too, but the loop checks it apart.
    std::optional<double> volume;
  };
  const Case cases[] = {
      {"unit cube", unit, Transform::Identity(), 1.0},
      {"unit cube, faces reversed", Reversed(unit), Transform::Identity(), 1.0},
      // The cavity subtracts whichever way its faces turn.
      {"2 m cube with a 1 m cavity", hollow, Transform::Identity(), 7.0},
      {"cavity faces outward", Joined(BoxMesh({0, 0, 0}, {2, 2, 2}), BoxMesh({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5})),
       Transform::Identity(), 7.0},
      // A shell inside two others counts again.
      {"solid inside the cavity", Joined(hollow, BoxMesh({0.75, 0.75, 0.75}, {1.25, 1.25, 1.25})),
       Transform::Identity(), 7.125},
      {"two disjoint cubes", Joined(unit, BoxMesh({3, 0, 0}, {4, 1, 1})), Transform::Identity(), 2.0},
      {"scaled by 2 and 3", unit, Scaling(2, 3, 1), 6.0},
      {"mirrored", unit, Scaling(-1, 1, 1), 1.0},
      {"open box", Mesh{unit.points, {unit.polygons.begin(), unit.polygons.end() - 1}}, Transform::Identity(),
       std::nullopt},
      {"empty", Mesh{}, Transform::Identity(), std::nullopt},
      {"sphere 32 x 16", SphereMesh({0.2, 0.1, 0.3}, 1.0, 32, 16), Transform::Identity(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const Group group = AddSolidGroup(m, c.mesh);
    const std::optional<double> volume = SolidVolume(group.Definition().Entities(), c.transformation);
    // The row is picked by the start of its name, so renaming it would send it to the general
    // check, which expects no volume there.
    if (std::string(c.name).starts_with("sphere")) {
      // The reference is the test's own sum over the loops.
      ASSERT_TRUE(volume.has_value());
      EXPECT_NEAR(*volume, SignedGroupVolume(group), 1e-12);
      // Flat facets with their corners on the unit sphere stay within it, so their volume falls
      // short of the ball's.
      EXPECT_LT(*volume, 4.0 / 3.0 * std::numbers::pi);
      continue;
    }
    // Stops on a mismatch, so the expected value read next is known to exist.
    ASSERT_EQ(volume.has_value(), c.volume.has_value());
    if (volume) EXPECT_NEAR(*volume, *c.volume, 1e-12);
  }
}

TEST(SolidVolumeTest, BoundsAndSizes) {
  TopologyModel m;
  const Group a = AddSolidGroup(m, BoxMesh({0, 0, 0}, {1, 1, 1}));
  // Moved to span (4, 5, 6) to (5, 6, 7), so the joint box must reach from the first cube's low
  // corner to this one's high corner.
  const Group b = AddSolidGroup(m, BoxMesh({0, 0, 0}, {1, 1, 1}), Translation({4, 5, 6}));
  const std::vector<DrawingElement> both{a, b};
  const std::optional<cgmath::BBox3<double>> box = ElementsBounds(both);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->min, (Point{0, 0, 0}));
  EXPECT_EQ(box->max, (Point{5, 6, 7}));
  EXPECT_FALSE(ElementsBounds({}).has_value());

  const cgmath::BBox3<double> sized{{0, 0, 0}, {1, 2, 3}};
  EXPECT_EQ(TransformedBoxSize(sized, Scaling(2, 2, 2)), (Vector{2, 4, 6}));
  Transform quarterTurn = Transform::Identity();
  // Local x now runs along world y, and local y along world -x. A world-aligned box would measure
  // 2 x 1 x 3, but the expected size stays 1, 2, 3 because it is taken along the box's own axes.
  quarterTurn.x_axis = {0, 1, 0};
  quarterTurn.y_axis = {-1, 0, 0};
  EXPECT_EQ(TransformedBoxSize(sized, quarterTurn), (Vector{1, 2, 3}));
  // A default-made box holds no points and gives no size, just like an absent one.
  EXPECT_FALSE(TransformedBoxSize(cgmath::BBox3<double>{}, Transform::Identity()).has_value());
  EXPECT_FALSE(TransformedBoxSize(std::nullopt, Transform::Identity()).has_value());
}

}  // namespace
}  // namespace model
